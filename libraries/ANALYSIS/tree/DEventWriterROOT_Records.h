// The tree writer's working records: what it gathers once per event before it takes the ROOT
// lock, what it gathers per combination, and the values that one hypothesis gives a particle
// group. Used only by the writer's sources.
#ifndef ANALYSIS_TREE_DEVENTWRITERROOT_RECORDS_H
#define ANALYSIS_TREE_DEVENTWRITERROOT_RECORDS_H

#include <ANALYSIS/tree/DEventWriterROOT.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

class DMCReaction;
namespace mota {
class JEventSource;
}

/// The objects of one event and the identifiers built from them, shared by every tree entry of
/// the event.
struct DTreeEventRecord {
  /// The event: its source, run, number and the loop's count of processed events.
  struct Key {
    const mota::JEventSource* dSource = nullptr;
    int32_t dRun = 0;
    uint64_t dEvent = 0;
    uint64_t dLoopCount = 0;
    bool operator==(const Key& locOther) const {
      return dSource == locOther.dSource && dRun == locOther.dRun && dEvent == locOther.dEvent &&
             dLoopCount == locOther.dLoopCount;
    }
  };
  Key dKey;

  // Generated content, fetched first.
  std::vector<const DMCThrown*> dMCThrowns_FinalState;
  std::vector<const DMCThrown*> dMCThrowns_Decaying;
  std::vector<const DEventRFBunch*> dThrownEventRFBunches;
  const DMCReaction* dMCReaction = nullptr;  ///< the first generated reaction, null for none
  DThrownBlock dThrownBlock;

  // Reconstructed content, fetched when a reaction tree is first filled in the event.
  bool dHasReconstruction = false;
  std::vector<const DChargedTrack*> dChargedTracks;
  const DDetectorMatches* dDetectorMatches = nullptr;
  const DMCThrownMatching* dMCThrownMatching = nullptr;  ///< null without truth matching
  std::vector<const DNeutralShower*> dNeutralShowers;
  std::vector<const DBeamPhoton*> dBeamPhotons;

  /// Neutral identifiers continue after the largest best-hypothesis candidate identifier.
  uint64_t dMaxChargedID = 0;
  std::map<const DNeutralShower*, int> dShowerToIDMap;
  std::map<const DBeamPhoton*, int> dBeamToIDMap;
  /// Per thrown particle (array order): the identifier of its matched reconstructed object (-1
  /// for none) and the match's figure of merit; a reaction keeps those at its minimum or above.
  std::vector<std::pair<int, double>> dThrownMatches;
};

/// The values of one hypothesis in a particle group. Neutral hypotheses carry 0 in every tracking
/// and energy-loss value.
struct DTreeParticleValues {
  bool dIsCharged = false;
  int dObjectID = -1;
  int dMatchID = -1;
  int dPID = 0;
  unsigned int dNDF_Tracking = 0;
  unsigned int dNDF_Timing = 0;
  unsigned int dNDF_DCdEdx = 0;
  float dChiSq_Tracking = 0.0f;
  float dChiSq_Timing = 0.0f;           ///< of this hypothesis
  float dChiSq_Timing_Measured = 0.0f;  ///< of the measured hypothesis at the same place
  float dChiSq_DCdEdx = 0.0f;
  float dAvgBeta_Timing = 0.0f;
  float dHitTime = 0.0f;
  float ddEdx_CDC = 0.0f;
  float ddEdx_FDC = 0.0f;
  float ddEdx_TOF = 0.0f;
  float ddEdx_ST = 0.0f;
  float dEnergy_BCAL = 0.0f;
  float dEnergy_FCAL = 0.0f;
  float dTrackBCAL_DeltaPhi = 999.0f;
  float dTrackBCAL_DeltaZ = 999.0f;
  float dTrackFCAL_DOCA = 999.0f;
  TLorentzVector dX4;
  TLorentzVector dP4;
};

/// What one combination needs from the event loop, gathered before the lock is taken: the
/// values of its unused hypotheses, charged ones first.
struct DTreeComboInputs {
  std::vector<const DTreeParticleValues*> dUnused;
};

#endif  // ANALYSIS_TREE_DEVENTWRITERROOT_RECORDS_H
