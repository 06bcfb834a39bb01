#include <KINFITTER/DKinFitChain.h>

#include <DLineApproach.h>

namespace {

/// Two tracks whose directions have sin^2 of their angle up to this fix no vertex.
constexpr double kParallelLimit = 1e-12;

bool HasP4(DKinFitType type) {
  return type == d_P4Fit || type == d_P4AndVertexFit || type == d_P4AndSpacetimeFit;
}

bool HasVertex(DKinFitType type) {
  return type == d_VertexFit || type == d_SpacetimeFit || type == d_P4AndVertexFit ||
         type == d_P4AndSpacetimeFit;
}

bool HasTime(DKinFitType type) {
  return type == d_SpacetimeFit || type == d_P4AndSpacetimeFit;
}

}  // namespace

bool DKinFitChain::Check() const {
  if (dSteps.empty() || dSteps[0].dInitialParticle == nullptr) return false;
  std::vector<int> parents(dSteps.size(), 0);
  int missing = 0;
  for (size_t s = 0; s < dSteps.size(); s++) {
    const DKinFitChainStep& step = dSteps[s];
    const size_t count = step.dFinalPIDs.size();
    if (step.dFinalParticles.size() != count || step.dDecayStepIndices.size() != count)
      return false;
    for (size_t j = 0; j < count; j++) {
      const int decay = step.dDecayStepIndices[j];
      if (decay == DKinFitChainStep::kDetected && step.dFinalParticles[j] == nullptr) return false;
      if (decay == DKinFitChainStep::kMissing) missing++;
      if (decay >= 0) {
        if (decay <= static_cast<int>(s) || decay >= static_cast<int>(dSteps.size())) return false;
        parents[decay]++;
      }
      if (decay < DKinFitChainStep::kDetected) return false;
    }
  }
  for (size_t s = 1; s < dSteps.size(); s++) {
    if (parents[s] != 1) return false;
  }
  return missing <= 1;
}

bool DKinFitChain::Holds_Missing(size_t locStep) const {
  const DKinFitChainStep& step = dSteps[locStep];
  for (size_t j = 0; j < step.dDecayStepIndices.size(); j++) {
    const int decay = step.dDecayStepIndices[j];
    if (decay == DKinFitChainStep::kMissing) return true;
    if (decay >= 0 && Holds_Missing(decay)) return true;
  }
  return false;
}

// Midpoint of the closest approach of the two tracks' straight lines; parallel tracks fix no
// point, and the production guess stands.
TVector3 DKinFitChain::Guess_Vertex(size_t locStep, const TVector3& locProductionGuess) const {
  std::vector<const DKinematicData*> tracks;
  for (size_t s = locStep; s < dSteps.size() && tracks.size() < 2; s++) {
    if (s != locStep && dVertexOfStep[s] != dVertexOfStep[locStep]) continue;
    const DKinFitChainStep& step = dSteps[s];
    for (size_t j = 0; j < step.dFinalParticles.size() && tracks.size() < 2; j++) {
      const DKinematicData* particle = step.dFinalParticles[j];
      if (particle != nullptr && ParticleCharge(particle->PID()) != 0) tracks.push_back(particle);
    }
  }
  // One track: its measured point, near its vertex and away from the production vertex (a
  // flying particle whose two vertices coincide would fix nothing of its direction).
  if (tracks.size() == 1) return tracks[0]->position();
  if (tracks.empty()) return locProductionGuess;
  const TVector3 u1 = tracks[0]->momentum().Unit(), u2 = tracks[1]->momentum().Unit();
  const DLineApproach approach =
      ClosestApproach(tracks[0]->position(), u1, tracks[1]->position(), u2, kParallelLimit);
  if (approach.parallel) return locProductionGuess;
  return 0.5 * (tracks[0]->position() + approach.s * u1 + tracks[1]->position() + approach.t * u2);
}

bool DKinFitChain::Set_Up(DKinFitter_Quorl& locFitter, DKinFitType locKinFitType,
                          const TLorentzVector& locSpacetimeGuess) {
  if (locKinFitType == d_NoFit || !Check()) return false;
  const size_t num_steps = dSteps.size();
  const bool with_p4 = HasP4(locKinFitType);
  for (size_t s = 1; s < num_steps && !with_p4; s++) {
    if (Holds_Missing(s)) return false;
  }
  dFinal.assign(num_steps, {});
  dInitial.assign(num_steps, nullptr);
  dTarget.assign(num_steps, nullptr);
  dVertexOfStep.assign(num_steps, -1);
  dVertices.clear();
  dParent.assign(num_steps, 0);
  dParentSlot.assign(num_steps, 0);

  Make_StepParticles(locFitter, with_p4);
  Make_DecayingParticles(locFitter);
  for (size_t s = 0; s < num_steps; s++) {
    if (dInitial[s] == nullptr) return false;
  }

  std::vector<const DKinFitConstraint*> constraints;
  if (with_p4) Add_P4Constraints(locFitter, constraints);
  if (HasVertex(locKinFitType))
    Add_VertexConstraints(locFitter, HasTime(locKinFitType), locSpacetimeGuess, constraints);
  for (const DKinFitConstraint* constraint : constraints) {
    if (constraint == nullptr) return false;
  }
  for (const DKinFitConstraint* constraint : constraints)
    locFitter.Set_Constraint(constraint);
  return true;
}

// Beam, targets, detected and missing particles; each decay step learns the step and slot of
// the particle that decays in it.
void DKinFitChain::Make_StepParticles(DKinFitter_Quorl& locFitter, bool locWithP4) {
  dInitial[0] = locFitter.Make_BeamParticle(dSteps[0].dInitialParticle);
  for (size_t s = 0; s < dSteps.size(); s++) {
    const DKinFitChainStep& step = dSteps[s];
    if (step.dTargetPID != Unknown) dTarget[s] = locFitter.Make_TargetParticle(step.dTargetPID);
    dFinal[s].assign(step.dFinalPIDs.size(), nullptr);
    for (size_t j = 0; j < step.dFinalPIDs.size(); j++) {
      const int decay = step.dDecayStepIndices[j];
      if (decay == DKinFitChainStep::kDetected) {
        dFinal[s][j] = locFitter.Make_DetectedParticle(step.dFinalParticles[j]);
      } else if (decay == DKinFitChainStep::kMissing) {
        if (locWithP4) dFinal[s][j] = locFitter.Make_MissingParticle(step.dFinalPIDs[j]);
      } else {
        dParent[decay] = s;
        dParentSlot[decay] = j;
      }
    }
  }
}

void DKinFitChain::Make_DecayingParticles(DKinFitter_Quorl& locFitter) {
  const size_t num_steps = dSteps.size();
  // Decaying particles defined by their products, from the last step up.
  for (size_t s = num_steps; s-- > 1;) {
    if (Holds_Missing(s)) continue;
    std::deque<const DKinFitParticle*> products(dFinal[s].begin(), dFinal[s].end());
    dInitial[s] = locFitter.Make_DecayingParticle(Decaying_PID(s), products);
    dFinal[dParent[s]][dParentSlot[s]] = dInitial[s];
  }
  // Decaying particles whose decay holds the missing particle: by their production step, downwards.
  for (size_t s = 1; s < num_steps; s++) {
    if (!Holds_Missing(s)) continue;
    const size_t p = dParent[s];
    std::deque<const DKinFitParticle*> others;
    for (size_t j = 0; j < dFinal[p].size(); j++) {
      if (j != dParentSlot[s]) others.push_back(dFinal[p][j]);
    }
    dInitial[s] = locFitter.Make_DecayingParticle_AtProductionVertex(Decaying_PID(s),
                                                                     InitialState(p), others);
    dFinal[p][dParentSlot[s]] = dInitial[s];
  }
}

// Four-momentum conservation at the step that holds the missing particle (step 0 without one),
// and the mass constraints asked for of fixed-mass decaying particles.
void DKinFitChain::Add_P4Constraints(DKinFitter_Quorl& locFitter,
                                     std::vector<const DKinFitConstraint*>& locConstraints) const {
  size_t p4_step = 0;
  for (size_t s = 0; s < dSteps.size(); s++) {
    for (int decay : dSteps[s].dDecayStepIndices) {
      if (decay == DKinFitChainStep::kMissing) p4_step = s;
    }
  }
  std::deque<const DKinFitParticle*> final_state(dFinal[p4_step].begin(), dFinal[p4_step].end());
  locConstraints.push_back(locFitter.Make_P4Constraint(InitialState(p4_step), final_state));
  for (size_t s = 1; s < dSteps.size(); s++) {
    if (dSteps[s].dApplyMassConstraintFlag && IsFixedMass(Decaying_PID(s))) {
      locConstraints.push_back(locFitter.Make_MassConstraint(dInitial[s]));
    }
  }
}

// One vertex (or spacetime) constraint per vertex: steps that decay at once share their
// parent's vertex, and a vertex holds every final particle of its steps that does not decay
// there.
void DKinFitChain::Add_VertexConstraints(DKinFitter_Quorl& locFitter, bool locWithTime,
                                         const TLorentzVector& locSpacetimeGuess,
                                         std::vector<const DKinFitConstraint*>& locConstraints) {
  const size_t num_steps = dSteps.size();
  for (size_t s = 0; s < num_steps; s++) {
    const bool detached = s > 0 && IsDetachedVertex(Decaying_PID(s));
    dVertexOfStep[s] = (s == 0 || detached) ? static_cast<int>(s) : dVertexOfStep[dParent[s]];
  }
  for (size_t s = 0; s < num_steps; s++) {
    if (dVertexOfStep[s] != static_cast<int>(s)) continue;
    std::deque<const DKinFitParticle*> final_state;
    for (size_t t = s; t < num_steps; t++) {
      if (dVertexOfStep[t] != static_cast<int>(s)) continue;
      for (size_t j = 0; j < dFinal[t].size(); j++) {
        const int decay = dSteps[t].dDecayStepIndices[j];
        if (decay >= 0 && dVertexOfStep[decay] == static_cast<int>(s)) continue;  // decays here
        if (dFinal[t][j] == nullptr) continue;  // a missing particle without four-momentum fit
        final_state.push_back(dFinal[t][j]);
      }
    }
    const TVector3 guess =
        s == 0 ? locSpacetimeGuess.Vect() : Guess_Vertex(s, locSpacetimeGuess.Vect());
    const DKinFitConstraint_Vertex* vertex =
        locWithTime
            ? locFitter.Make_SpacetimeConstraint(InitialState(s), final_state,
                                                 TLorentzVector(guess, locSpacetimeGuess.T()))
            : locFitter.Make_VertexConstraint(InitialState(s), final_state, guess);
    dVertices.push_back(vertex);
    locConstraints.push_back(vertex);
  }
}

Particle_t DKinFitChain::Decaying_PID(size_t locStep) const {
  return dSteps[dParent[locStep]].dFinalPIDs[dParentSlot[locStep]];
}

std::deque<const DKinFitParticle*> DKinFitChain::InitialState(size_t locStep) const {
  std::deque<const DKinFitParticle*> initial_state = {dInitial[locStep]};
  if (dTarget[locStep] != nullptr) initial_state.push_back(dTarget[locStep]);
  return initial_state;
}

const DKinFitParticle* DKinFitChain::Get_FinalParticle(size_t locStep, size_t locIndex) const {
  if (locStep >= dFinal.size() || locIndex >= dFinal[locStep].size()) return nullptr;
  return dFinal[locStep][locIndex];
}

const DKinFitParticle* DKinFitChain::Get_DecayingParticle(size_t locStep) const {
  return (locStep == 0 || locStep >= dInitial.size()) ? nullptr : dInitial[locStep];
}

const DKinFitConstraint_Vertex* DKinFitChain::Get_VertexConstraint(size_t locStep) const {
  if (locStep >= dVertexOfStep.size() || dVertexOfStep[locStep] < 0) return nullptr;
  int index = 0;
  for (size_t s = 0; s < static_cast<size_t>(dVertexOfStep[locStep]); s++) {
    if (dVertexOfStep[s] == static_cast<int>(s)) index++;
  }
  return index < static_cast<int>(dVertices.size()) ? dVertices[index] : nullptr;
}
