// Cut on the tracks' chamber hit patterns: every detected charged particle's time-based track
// (the DTrackTimeBased associated with its hypothesis) must pass Check_TrackHitPattern
// (PID/DTrackHitPattern.h): no central superlayer between the innermost and outermost hit ones
// with fewer than the minimum rings, no forward package before the outermost hit one with fewer
// than the minimum planes. A particle without a track fails.
#ifndef ANALYSIS_DCUTACTION_TRACKHITPATTERN_H
#define ANALYSIS_DCUTACTION_TRACKHITPATTERN_H

#include <ANALYSIS/actions/DAnalysisAction.h>

#include <string>

class DParticleID_PID1;
namespace mota {
class JObject;
}

class DCutAction_TrackHitPattern : public DAnalysisAction {
 public:
  DCutAction_TrackHitPattern(const DReaction* locReaction,
                             unsigned int locMinHitRingsPerCDCSuperlayer = 2,
                             unsigned int locMinHitPlanesPerFDCPackage = 4,
                             std::string locActionUniqueString = "")
      : DAnalysisAction(locReaction, "Cut_TrackHitPattern", false,
                        std::move(locActionUniqueString)),
        dMinHitRingsPerCDCSuperlayer(locMinHitRingsPerCDCSuperlayer),
        dMinHitPlanesPerFDCPackage(locMinHitPlanesPerFDCPackage) {}

  /// Fetches the loop's DParticleID.
  void Initialize(mota::JEventLoop* locEventLoop) override;
  bool Perform_Action(mota::JEventLoop* locEventLoop,
                      const DParticleCombo* locParticleCombo) override;
  /// A time-based, wire-based or candidate track passes; false for any other object.
  bool Cut_TrackHitPattern(const mota::JObject* locTrack) const;

  unsigned int dMinHitRingsPerCDCSuperlayer;
  unsigned int dMinHitPlanesPerFDCPackage;

 private:
  const DParticleID_PID1* dParticleID = nullptr;
};

#endif  // ANALYSIS_DCUTACTION_TRACKHITPATTERN_H
