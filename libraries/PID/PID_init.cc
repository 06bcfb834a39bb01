#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCReaction.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <PID/DBeamPhoton_factory.h>
#include <PID/DChargedTrackHypothesis_factory.h>
#include <PID/DChargedTrack_factory.h>
#include <PID/DDetectorMatches_factory.h>
#include <PID/DEventRFBunch_factory.h>
#include <PID/DEventRFBunch_factory_Thrown.h>
#include <PID/DNeutralParticleHypothesis_factory.h>
#include <PID/DNeutralParticle_factory.h>
#include <PID/DNeutralShower_factory.h>
#include <PID/DParticleID_factory.h>
#include <PID/PID_init.h>

jerror_t PID_init(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DMCReaction>());
  loop->AddFactory(new mota::JFactory<DBeamPhoton>("MCGEN"));
  loop->AddFactory(new DBeamPhoton_factory());
  loop->AddFactory(new DBeamPhoton_factory_TRUTH());
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  loop->AddFactory(new DChargedTrack_factory());
  loop->AddFactory(new DChargedTrack_factory_PreSelect());
  loop->AddFactory(new DChargedTrackHypothesis_factory());
  loop->AddFactory(new DNeutralParticle_factory());
  loop->AddFactory(new DNeutralParticle_factory_PreSelect());
  loop->AddFactory(new DNeutralParticleHypothesis_factory());
  loop->AddFactory(new DNeutralShower_factory());
  loop->AddFactory(new DNeutralShower_factory_PreSelect());
  loop->AddFactory(new DEventRFBunch_factory());
  loop->AddFactory(new DEventRFBunch_factory_Thrown());
  loop->AddFactory(new DDetectorMatches_factory());
  loop->AddFactory(new DDetectorMatches_factory_WireBased());
  return NOERROR;
}
