// DAnalysisUtilities: the computations that the analysis factories, cuts, histogram actions and
// tree writer share: the generated decay chain and its comparison with a reaction, crude vertices
// and distances of closest approach of straight tracks, the final-state and missing
// four-momenta of a combination, and the tracks and neutral particles a combination leaves
// unused.
//
// A caller may rely on:
// - one object per event loop (DAnalysisUtilities_factory, PERSISTANT), fetched with the empty
//   tag; every operation is const and keeps no state from call to call;
// - lengths in cm, four-momenta in GeV;
// - a list that an operation fills is emptied first; a particle set ("pairs in and out") is only
//   added to, so a caller can gather the particles of several calls in one set;
// - with the use-kinematic-fit flag set and no fit result on the combination, every
//   four-momentum is the one computed from the measured particles.
#ifndef ANALYSIS_DANALYSISUTILITIES_H
#define ANALYSIS_DANALYSISUTILITIES_H

#include <DVector3.h>
#include <MCTRUTH/DThrownDecayChain.h>
#include <MOTA/JObject.h>
#include <particleType.h>

#include <TLorentzVector.h>
#include <TVector3.h>

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace mota {
class JEventLoop;
}
class DChargedTrack;
class DKinematicData;
class DNeutralParticle;
class DParticleCombo;
class DReaction;
class DTrackTimeBased;

class DAnalysisUtilities : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DAnalysisUtilities)

  /// The particles behind a four-momentum: (source object, type) pairs. The source is the
  /// track, shower or beam photon that fills a particle; null where none is known.
  using ParticleSet = std::set<std::pair<const mota::JObject*, Particle_t>>;

  /// Target centre z (cm), the crude vertex of no track; from the geometry at the factory's
  /// first run.
  double dTargetZCenter = 65.0;
  /// Tags of the charged tracks and neutral particles that Get_Unused* start from.
  std::string dTrackSelectionTag = "PreSelect";
  std::string dShowerSelectionTag = "PreSelect";

  // ---- Generated events

  /// The generated decay chain of the current event, from its DMCThrown objects (empty tag);
  /// see MCTRUTH/DThrownDecayChain.h. `locThrownSteps` is emptied first; no generated particle
  /// leaves it empty.
  void Get_ThrownParticleSteps(mota::JEventLoop* locEventLoop, DThrownSteps& locThrownSteps) const;

  /// True when the event's generated combination (DParticleCombo "Thrown") matches the reaction:
  /// the reaction's production step and the generated one have the same initial and target
  /// types (a target left Unknown on either side matches any), and every step of the reaction
  /// is found in the generated chain with the same initial type and the same final types
  /// counted with multiplicity (the reaction's missing particle included), each decaying
  /// particle of the reaction decaying in the chain into a matching step. Without
  /// `locExclusiveMatchFlag` the chain may hold further decays of particles that the reaction
  /// takes as final; with it the numbers of steps must be equal. False without a generated
  /// combination.
  bool Check_ThrownsMatchReaction(mota::JEventLoop* locEventLoop, const DReaction* locReaction,
                                  bool locExclusiveMatchFlag) const;

  // ---- Vertices and distances of straight tracks

  /// No track: (0, 0, dTargetZCenter); one: its position; more: the midpoint of the points of
  /// closest approach of the pair (in list order, first index then second) with the smallest
  /// DOCA, a pair replacing the best only when strictly closer, starting from 9.9e9 cm.
  TVector3 Calc_CrudeVertex(const std::deque<const DKinematicData*>& locParticles) const;
  TVector3 Calc_CrudeVertex(const std::vector<const DTrackTimeBased*>& locTracks) const;
  TVector3 Calc_CrudeVertex(const std::deque<const DTrackTimeBased*>& locTracks) const;

  /// DOCA (cm) of the straight lines through each particle's position along its momentum.
  double Calc_DOCA(const DKinematicData* locKinematicData1,
                   const DKinematicData* locKinematicData2) const;
  /// The same with the points of closest approach POCA_i = P_i + s_i u_i of the lines through
  /// P1, P2 along the unit directions u1, u2, as ClosestApproach gives them; the result is
  /// |POCA1 - POCA2|. Lines with 1 - (u1.u2)^2 not above 1e-15 count as parallel: then
  /// POCA2 = P2 and POCA1 is its foot on the first line, s1 = -(P1 - P2).u1.
  double Calc_DOCA(const DVector3& locUnitDir1, const DVector3& locUnitDir2,
                   const DVector3& locVertex1, const DVector3& locVertex2, DVector3& locPOCA1,
                   DVector3& locPOCA2) const;
  /// Distance (cm) from `locVertex` to the straight line of the particle.
  double Calc_DOCAToVertex(const DKinematicData* locKinematicData, const TVector3& locVertex) const;

  // ---- Four-momenta of a combination

  /// Summed four-momentum of the final state of step `locStepIndex`, decays expanded; the zero
  /// vector past the last step, and as soon as a missing particle is met (the pairs inserted
  /// so far stay in the set). With the fit flag and a fixed-mass decaying particle, the fitted
  /// decaying particle's own four-momentum stands for its decay (its products' pairs are still
  /// collected).
  TLorentzVector Calc_FinalStateP4(const DParticleCombo* locParticleCombo, size_t locStepIndex,
                                   ParticleSet& locSourceObjects, bool locUseKinFitDataFlag) const;
  TLorentzVector Calc_FinalStateP4(const DParticleCombo* locParticleCombo, size_t locStepIndex,
                                   bool locUseKinFitDataFlag) const;

  /// Missing four-momentum: beam plus target (at step 0) minus the detected final particles of
  /// the decay chain from step `locStepIndex`. At step `locUpToStepIndex` only the types still in
  /// `locUpThroughPIDs` are taken, each taking one entry away from the list.
  TLorentzVector Calc_MissingP4(const DParticleCombo* locParticleCombo, size_t locStepIndex,
                                int locUpToStepIndex, std::deque<Particle_t> locUpThroughPIDs,
                                ParticleSet& locSourceObjects, bool locUseKinFitDataFlag) const;
  TLorentzVector Calc_MissingP4(const DParticleCombo* locParticleCombo, size_t locStepIndex,
                                int locUpToStepIndex, std::deque<Particle_t> locUpThroughPIDs,
                                bool locUseKinFitDataFlag) const;
  /// Beam plus target minus every detected final particle of the whole reaction.
  TLorentzVector Calc_MissingP4(const DParticleCombo* locParticleCombo,
                                ParticleSet& locSourceObjects, bool locUseKinFitDataFlag) const;
  TLorentzVector Calc_MissingP4(const DParticleCombo* locParticleCombo,
                                bool locUseKinFitDataFlag) const;

  // ---- What a combination leaves over

  /// The event's DChargedTrack objects of dTrackSelectionTag, in their order, less the source
  /// tracks of the combination's detected charged particles.
  void Get_UnusedChargedTracks(mota::JEventLoop* locEventLoop,
                               const DParticleCombo* locParticleCombo,
                               std::deque<const DChargedTrack*>& locUnusedChargedTracks) const;
  /// The event's DNeutralParticle objects of dShowerSelectionTag, in their order, less those
  /// whose shower is a source shower of the combination's detected neutral particles.
  void Get_UnusedNeutralParticles(
      mota::JEventLoop* locEventLoop, const DParticleCombo* locParticleCombo,
      std::deque<const DNeutralParticle*>& locUnusedNeutralParticles) const;

  /// The source objects (DChargedTrack or DNeutralShower) of every detected final particle of
  /// the combination, step by step; charged ones when `locCharge` is 1, neutral ones when 2,
  /// all when 0.
  void Get_DetectedSourceObjects(const DParticleCombo* locParticleCombo, int locCharge,
                                 std::deque<const mota::JObject*>& locSourceObjects) const;

 private:
  template <class List>
  TVector3 CrudeVertexOf(const List& locParticles) const;
  TLorentzVector FinalStateP4(const DParticleCombo* locParticleCombo, size_t locStepIndex,
                              ParticleSet& locSourceObjects, bool locUseKinFitDataFlag,
                              size_t locDepth) const;
  TLorentzVector MissingP4(const DParticleCombo* locParticleCombo, size_t locStepIndex,
                           int locUpToStepIndex, std::deque<Particle_t> locUpThroughPIDs,
                           ParticleSet& locSourceObjects, bool locUseKinFitDataFlag,
                           size_t locDepth) const;
};

#endif  // ANALYSIS_DANALYSISUTILITIES_H
