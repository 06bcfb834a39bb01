#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <DKinematicData.h>
#include <DLineApproach.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

namespace {

/// Up to this 1 - (u1.u2)^2 the two lines count as parallel.
constexpr double kParallelLimit = 1.0e-15;
/// DOCA to beat for the first pair of the crude vertex, cm.
constexpr double kNoPairYet = 9.9e9;

DVector3 UnitDirection(const DKinematicData* locParticle) {
  const DVector3& momentum = locParticle->momentum();
  return momentum * (1.0 / momentum.Mag());
}

// ---- Matching a reaction against the generated combination

/// One step of either side, reduced to what the match compares.
struct StepTypes {
  Particle_t initial = Unknown;
  Particle_t target = Unknown;
  std::vector<Particle_t> finals;                  // every final type, missing ones included
  std::vector<std::pair<Particle_t, int>> decays;  // (type, index of the step it decays in)
  bool inclusive = false;                          // the missing particle is Unknown
};

/// The reaction's steps; a final particle decays in the first later step of its type that no
/// earlier particle claimed.
std::vector<StepTypes> ReactionSteps(const DReaction* locReaction) {
  const size_t n = locReaction->Get_NumReactionSteps();
  std::vector<StepTypes> steps(n);
  std::vector<bool> claimed(n, false);
  for (size_t i = 0; i < n; ++i) {
    const DReactionStep* step = locReaction->Get_ReactionStep(i);
    steps[i].initial = step->Get_InitialParticleID();
    steps[i].target = step->Get_TargetParticleID();
    const int missing = step->Get_MissingParticleIndex();
    for (size_t k = 0; k < step->Get_NumFinalParticleIDs(); ++k) {
      const Particle_t type = step->Get_FinalParticleID(k);
      if (static_cast<int>(k) == missing && type == Unknown) {
        steps[i].inclusive = true;
        continue;
      }
      steps[i].finals.push_back(type);
      if (static_cast<int>(k) == missing) continue;
      for (size_t j = i + 1; j < n; ++j) {
        if (claimed[j] || locReaction->Get_ReactionStep(j)->Get_InitialParticleID() != type)
          continue;
        claimed[j] = true;
        steps[i].decays.emplace_back(type, static_cast<int>(j));
        break;
      }
    }
  }
  return steps;
}

/// The generated combination's steps, with the decays its blueprint steps record.
std::vector<StepTypes> ThrownSteps(const DParticleCombo* locThrownCombo) {
  std::vector<StepTypes> steps(locThrownCombo->Get_NumParticleComboSteps());
  for (size_t i = 0; i < steps.size(); ++i) {
    const DParticleComboStep* step = locThrownCombo->Get_ParticleComboStep(i);
    if (!step) continue;
    steps[i].initial = step->Get_InitialParticleID();
    steps[i].target = step->Get_TargetParticleID();
    for (size_t k = 0; k < step->Get_NumFinalParticles(); ++k) {
      const Particle_t type = step->Get_FinalParticleID(k);
      steps[i].finals.push_back(type);
      const int decay = step->Get_DecayStepIndex(k);
      if (decay >= 0) steps[i].decays.emplace_back(type, decay);
    }
  }
  return steps;
}

/// The reaction's final types equal the generated ones counted with multiplicity; an inclusive
/// reaction step needs only to be contained in the generated one.
bool SameFinalTypes(std::vector<Particle_t> reaction, std::vector<Particle_t> thrown,
                    bool inclusive) {
  std::sort(reaction.begin(), reaction.end());
  std::sort(thrown.begin(), thrown.end());
  if (!inclusive) return reaction == thrown;
  return std::includes(thrown.begin(), thrown.end(), reaction.begin(), reaction.end());
}

class ChainMatch {
 public:
  ChainMatch(std::vector<StepTypes> reaction, std::vector<StepTypes> thrown)
      : reaction_(std::move(reaction)), thrown_(std::move(thrown)) {}

  /// Reaction step r against generated step t, decays followed; `depth` bounds malformed loops.
  bool Match(size_t r, size_t t, size_t depth) const {
    if (r >= reaction_.size() || t >= thrown_.size()) return false;
    if (depth > reaction_.size() + thrown_.size()) return false;
    const StepTypes& rs = reaction_[r];
    const StepTypes& ts = thrown_[t];
    if (RemapParticleID(rs.initial) != RemapParticleID(ts.initial)) return false;
    if (rs.target != Unknown && ts.target != Unknown && rs.target != ts.target) return false;
    if (!SameFinalTypes(rs.finals, ts.finals, rs.inclusive)) return false;
    std::vector<bool> used(ts.decays.size(), false);
    return AssignDecays(rs, ts, 0, used, depth);
  }

 private:
  /// Gives each decay of the reaction step, from the k-th on, its own generated decay of the
  /// same type whose step matches; tries every choice.
  bool AssignDecays(const StepTypes& rs, const StepTypes& ts, size_t k, std::vector<bool>& used,
                    size_t depth) const {
    if (k == rs.decays.size()) return true;
    for (size_t m = 0; m < ts.decays.size(); ++m) {
      if (used[m] || ts.decays[m].first != rs.decays[k].first) continue;
      if (!Match(static_cast<size_t>(rs.decays[k].second), static_cast<size_t>(ts.decays[m].second),
                 depth + 1))
        continue;
      used[m] = true;
      if (AssignDecays(rs, ts, k + 1, used, depth)) return true;
      used[m] = false;
    }
    return false;
  }

  std::vector<StepTypes> reaction_;
  std::vector<StepTypes> thrown_;
};

}  // namespace

// ---- Generated events

void DAnalysisUtilities::Get_ThrownParticleSteps(mota::JEventLoop* locEventLoop,
                                                 DThrownSteps& locThrownSteps) const {
  std::vector<const DMCThrown*> thrown;
  locEventLoop->Get(thrown);
  Build_ThrownDecayChain(thrown, locThrownSteps);
}

bool DAnalysisUtilities::Check_ThrownsMatchReaction(mota::JEventLoop* locEventLoop,
                                                    const DReaction* locReaction,
                                                    bool locExclusiveMatchFlag) const {
  std::vector<const DParticleCombo*> thrown_combos;
  locEventLoop->Get(thrown_combos, "Thrown");
  if (thrown_combos.empty() || !locReaction) return false;
  const DParticleCombo* thrown = thrown_combos.front();
  if (locReaction->Get_NumReactionSteps() == 0 || thrown->Get_NumParticleComboSteps() == 0)
    return false;
  if (locExclusiveMatchFlag &&
      locReaction->Get_NumReactionSteps() != thrown->Get_NumParticleComboSteps())
    return false;
  const ChainMatch match(ReactionSteps(locReaction), ThrownSteps(thrown));
  return match.Match(0, 0, 0);
}

// ---- Vertices and distances

double DAnalysisUtilities::Calc_DOCA(const DVector3& locUnitDir1, const DVector3& locUnitDir2,
                                     const DVector3& locVertex1, const DVector3& locVertex2,
                                     DVector3& locPOCA1, DVector3& locPOCA2) const {
  // Parallel lines, as a track and itself through a vertex: the distance of the second point
  // from the first line.
  const DLineApproach approach =
      ClosestApproach(locVertex1, locUnitDir1, locVertex2, locUnitDir2, kParallelLimit);
  locPOCA1 = locVertex1 + approach.s * locUnitDir1;
  locPOCA2 = locVertex2 + approach.t * locUnitDir2;
  return (locPOCA1 - locPOCA2).Mag();
}

double DAnalysisUtilities::Calc_DOCA(const DKinematicData* locKinematicData1,
                                     const DKinematicData* locKinematicData2) const {
  DVector3 poca1;
  DVector3 poca2;
  return Calc_DOCA(UnitDirection(locKinematicData1), UnitDirection(locKinematicData2),
                   locKinematicData1->position(), locKinematicData2->position(), poca1, poca2);
}

double DAnalysisUtilities::Calc_DOCAToVertex(const DKinematicData* locKinematicData,
                                             const TVector3& locVertex) const {
  const DVector3 direction = UnitDirection(locKinematicData);
  DVector3 poca1;
  DVector3 poca2;
  return Calc_DOCA(direction, direction, locKinematicData->position(), locVertex, poca1, poca2);
}

template <class List>
TVector3 DAnalysisUtilities::CrudeVertexOf(const List& locParticles) const {
  if (locParticles.empty()) return TVector3(0.0, 0.0, dTargetZCenter);
  if (locParticles.size() == 1) return locParticles.front()->position();
  double best_doca = kNoPairYet;
  TVector3 vertex;
  for (size_t i = 0; i < locParticles.size(); ++i) {
    for (size_t j = i + 1; j < locParticles.size(); ++j) {
      DVector3 poca1;
      DVector3 poca2;
      const double doca =
          Calc_DOCA(UnitDirection(locParticles[i]), UnitDirection(locParticles[j]),
                    locParticles[i]->position(), locParticles[j]->position(), poca1, poca2);
      if (doca < best_doca) {
        best_doca = doca;
        vertex = 0.5 * (poca1 + poca2);
      }
    }
  }
  return vertex;
}

TVector3 DAnalysisUtilities::Calc_CrudeVertex(
    const std::deque<const DKinematicData*>& locParticles) const {
  return CrudeVertexOf(locParticles);
}

TVector3 DAnalysisUtilities::Calc_CrudeVertex(
    const std::vector<const DTrackTimeBased*>& locTracks) const {
  return CrudeVertexOf(locTracks);
}

TVector3 DAnalysisUtilities::Calc_CrudeVertex(
    const std::deque<const DTrackTimeBased*>& locTracks) const {
  return CrudeVertexOf(locTracks);
}

// ---- Four-momenta

TLorentzVector DAnalysisUtilities::Calc_FinalStateP4(const DParticleCombo* locParticleCombo,
                                                     size_t locStepIndex,
                                                     ParticleSet& locSourceObjects,
                                                     bool locUseKinFitDataFlag) const {
  return FinalStateP4(locParticleCombo, locStepIndex, locSourceObjects, locUseKinFitDataFlag, 0);
}

TLorentzVector DAnalysisUtilities::Calc_FinalStateP4(const DParticleCombo* locParticleCombo,
                                                     size_t locStepIndex,
                                                     bool locUseKinFitDataFlag) const {
  ParticleSet pairs;
  return FinalStateP4(locParticleCombo, locStepIndex, pairs, locUseKinFitDataFlag, 0);
}

// P4 = sum of the detected final particles, plus for each decaying one its own (fitted,
// fixed-mass) four-momentum or the sum of its decay step; zero once a missing particle is met.
TLorentzVector DAnalysisUtilities::FinalStateP4(const DParticleCombo* locParticleCombo,
                                                size_t locStepIndex, ParticleSet& locSourceObjects,
                                                bool locUseKinFitDataFlag, size_t locDepth) const {
  const TLorentzVector zero;
  if (!locParticleCombo) return zero;
  if (locUseKinFitDataFlag && !locParticleCombo->Get_KinFitResults()) locUseKinFitDataFlag = false;
  const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(locStepIndex);
  if (!step || locDepth > locParticleCombo->Get_NumParticleComboSteps()) return zero;
  DParticleComboStep::Particles particles;
  if (locUseKinFitDataFlag)
    step->Get_FinalParticles(particles);
  else
    step->Get_FinalParticles_Measured(particles);

  TLorentzVector sum;
  for (size_t i = 0; i < particles.size(); ++i) {
    const int decay = step->Get_DecayStepIndex(i);
    if (decay == -1) return zero;
    const DKinematicData* particle = particles[i];
    if (decay >= 0) {
      const auto decay_step = static_cast<size_t>(decay);
      if (locUseKinFitDataFlag && IsFixedMass(step->Get_FinalParticleID(i))) {
        if (particle) sum += particle->lorentzMomentum();
        FinalStateP4(locParticleCombo, decay_step, locSourceObjects, true, locDepth + 1);
      } else {
        sum += FinalStateP4(locParticleCombo, decay_step, locSourceObjects, locUseKinFitDataFlag,
                            locDepth + 1);
      }
      continue;
    }
    if (!particle) continue;
    sum += particle->lorentzMomentum();
    locSourceObjects.insert({step->Get_FinalParticle_SourceObject(i), particle->PID()});
  }
  return sum;
}

TLorentzVector DAnalysisUtilities::Calc_MissingP4(const DParticleCombo* locParticleCombo,
                                                  size_t locStepIndex, int locUpToStepIndex,
                                                  std::deque<Particle_t> locUpThroughPIDs,
                                                  ParticleSet& locSourceObjects,
                                                  bool locUseKinFitDataFlag) const {
  return MissingP4(locParticleCombo, locStepIndex, locUpToStepIndex, std::move(locUpThroughPIDs),
                   locSourceObjects, locUseKinFitDataFlag, 0);
}

TLorentzVector DAnalysisUtilities::Calc_MissingP4(const DParticleCombo* locParticleCombo,
                                                  size_t locStepIndex, int locUpToStepIndex,
                                                  std::deque<Particle_t> locUpThroughPIDs,
                                                  bool locUseKinFitDataFlag) const {
  ParticleSet pairs;
  return MissingP4(locParticleCombo, locStepIndex, locUpToStepIndex, std::move(locUpThroughPIDs),
                   pairs, locUseKinFitDataFlag, 0);
}

TLorentzVector DAnalysisUtilities::Calc_MissingP4(const DParticleCombo* locParticleCombo,
                                                  ParticleSet& locSourceObjects,
                                                  bool locUseKinFitDataFlag) const {
  return MissingP4(locParticleCombo, 0, -1, {}, locSourceObjects, locUseKinFitDataFlag, 0);
}

TLorentzVector DAnalysisUtilities::Calc_MissingP4(const DParticleCombo* locParticleCombo,
                                                  bool locUseKinFitDataFlag) const {
  ParticleSet pairs;
  return MissingP4(locParticleCombo, 0, -1, {}, pairs, locUseKinFitDataFlag, 0);
}

// P_miss = (beam + target at step 0) - sum of the taken detected final particles, decays
// followed into their steps.
TLorentzVector DAnalysisUtilities::MissingP4(const DParticleCombo* locParticleCombo,
                                             size_t locStepIndex, int locUpToStepIndex,
                                             std::deque<Particle_t> locUpThroughPIDs,
                                             ParticleSet& locSourceObjects,
                                             bool locUseKinFitDataFlag, size_t locDepth) const {
  TLorentzVector missing;
  if (!locParticleCombo) return missing;
  if (locUseKinFitDataFlag && !locParticleCombo->Get_KinFitResults()) locUseKinFitDataFlag = false;
  const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(locStepIndex);
  if (!step || locDepth > locParticleCombo->Get_NumParticleComboSteps()) return missing;

  if (locStepIndex == 0) {
    const DKinematicData* measured_beam = step->Get_InitialParticle_Measured();
    const DKinematicData* beam = locUseKinFitDataFlag ? step->Get_InitialParticle() : measured_beam;
    if (measured_beam) locSourceObjects.insert({measured_beam, measured_beam->PID()});
    if (beam) missing += beam->lorentzMomentum();
    if (const DKinematicData* target = step->Get_TargetParticle()) {
      locSourceObjects.insert({target, target->PID()});
      missing += target->lorentzMomentum();
    }
  }

  DParticleComboStep::Particles particles;
  if (locUseKinFitDataFlag)
    step->Get_FinalParticles(particles);
  else
    step->Get_FinalParticles_Measured(particles);
  const bool at_up_to_step = static_cast<int>(locStepIndex) == locUpToStepIndex;
  for (size_t i = 0; i < particles.size(); ++i) {
    if (!step->Get_ParticleComboBlueprintStep()) continue;
    const int decay = step->Get_DecayStepIndex(i);
    if (decay == -1 || decay == -3) continue;
    const Particle_t type = step->Get_FinalParticleID(i);
    if (at_up_to_step) {
      const auto found = std::find(locUpThroughPIDs.begin(), locUpThroughPIDs.end(), type);
      if (found == locUpThroughPIDs.end()) continue;
      locUpThroughPIDs.erase(found);
    }
    if (decay == -2) {
      if (particles[i]) missing -= particles[i]->lorentzMomentum();
      locSourceObjects.insert({step->Get_FinalParticle_SourceObject(i), type});
    } else {
      missing += MissingP4(locParticleCombo, static_cast<size_t>(decay), locUpToStepIndex,
                           locUpThroughPIDs, locSourceObjects, locUseKinFitDataFlag, locDepth + 1);
    }
  }
  return missing;
}

// ---- What a combination leaves over

void DAnalysisUtilities::Get_DetectedSourceObjects(
    const DParticleCombo* locParticleCombo, int locCharge,
    std::deque<const mota::JObject*>& locSourceObjects) const {
  locSourceObjects.clear();
  if (!locParticleCombo) return;
  for (size_t s = 0; s < locParticleCombo->Get_NumParticleComboSteps(); ++s) {
    const DParticleComboStep* step = locParticleCombo->Get_ParticleComboStep(s);
    if (!step) continue;
    for (size_t i = 0; i < step->Get_NumFinalParticles(); ++i) {
      if (!step->Is_FinalParticleDetected(i)) continue;
      const bool charged = step->Is_FinalParticleCharged(i);
      if ((locCharge == 1 && !charged) || (locCharge == 2 && charged)) continue;
      if (const mota::JObject* source = step->Get_FinalParticle_SourceObject(i))
        locSourceObjects.push_back(source);
    }
  }
}

// A track counts as used when it is a source of the combination or, because a selection may
// copy its tracks, when its best hypothesis shares the candidate of a source's.
void DAnalysisUtilities::Get_UnusedChargedTracks(
    mota::JEventLoop* locEventLoop, const DParticleCombo* locParticleCombo,
    std::deque<const DChargedTrack*>& locUnusedChargedTracks) const {
  locUnusedChargedTracks.clear();
  std::vector<const DChargedTrack*> tracks;
  locEventLoop->Get(tracks, dTrackSelectionTag.c_str());
  std::deque<const mota::JObject*> sources;
  Get_DetectedSourceObjects(locParticleCombo, 1, sources);
  std::unordered_set<const mota::JObject*> used(sources.begin(), sources.end());
  std::unordered_set<mota::oid_t> used_candidates;
  for (const mota::JObject* source : sources) {
    const auto* track = dynamic_cast<const DChargedTrack*>(source);
    if (!track) continue;
    for (const DChargedTrackHypothesis* hypothesis : track->dChargedTrackHypotheses)
      used_candidates.insert(hypothesis->candidateid);
  }
  for (const DChargedTrack* track : tracks) {
    if (used.count(track)) continue;
    const DChargedTrackHypothesis* best = track->Get_BestFOM();
    if (best && used_candidates.count(best->candidateid)) continue;
    locUnusedChargedTracks.push_back(track);
  }
}

void DAnalysisUtilities::Get_UnusedNeutralParticles(
    mota::JEventLoop* locEventLoop, const DParticleCombo* locParticleCombo,
    std::deque<const DNeutralParticle*>& locUnusedNeutralParticles) const {
  locUnusedNeutralParticles.clear();
  std::vector<const DNeutralParticle*> neutrals;
  locEventLoop->Get(neutrals, dShowerSelectionTag.c_str());
  std::deque<const mota::JObject*> sources;
  Get_DetectedSourceObjects(locParticleCombo, 2, sources);
  const std::unordered_set<const mota::JObject*> used_showers(sources.begin(), sources.end());
  for (const DNeutralParticle* neutral : neutrals) {
    if (used_showers.count(static_cast<const mota::JObject*>(neutral->dNeutralShower))) continue;
    locUnusedNeutralParticles.push_back(neutral);
  }
}
