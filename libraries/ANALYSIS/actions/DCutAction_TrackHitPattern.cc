#include <ANALYSIS/actions/DCutAction_TrackHitPattern.h>
#include <ANALYSIS/actions/DetectedParticles.h>
#include <DKinematicData.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DTrackHitPattern.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

void DCutAction_TrackHitPattern::Initialize(mota::JEventLoop* locEventLoop) {
  const DParticleID* service = nullptr;
  locEventLoop->GetSingle(service);
  dParticleID = dynamic_cast<const DParticleID_PID1*>(service);
  if (!dParticleID)
    throw mota::JException("Cut_TrackHitPattern: the DParticleID service is no DParticleID_PID1");
}

bool DCutAction_TrackHitPattern::Cut_TrackHitPattern(const mota::JObject* locTrack) const {
  return Check_TrackHitPattern(*dParticleID, locTrack, dMinHitRingsPerCDCSuperlayer,
                               dMinHitPlanesPerFDCPackage);
}

bool DCutAction_TrackHitPattern::Perform_Action(mota::JEventLoop*,
                                                const DParticleCombo* locParticleCombo) {
  for (const DetectedParticle& particle : DetectedParticlesOf(locParticleCombo, false, 1)) {
    const DTrackTimeBased* track = nullptr;
    if (particle.measured) particle.measured->GetSingle(track);
    if (!track || !Cut_TrackHitPattern(track)) return false;
  }
  return true;
}
