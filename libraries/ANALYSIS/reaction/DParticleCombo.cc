#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralShower.h>

void DParticleCombo::Reset() {
  dReaction = nullptr;
  dKinFitResults = nullptr;
  dEventRFBunch = nullptr;
  dParticleComboSteps.clear();
}

void DParticleCombo::Set_ParticleComboStep(const DParticleComboStep* locParticleComboStep,
                                           size_t locStepIndex) {
  if (locStepIndex < dParticleComboSteps.size()) {
    dParticleComboSteps[locStepIndex] = locParticleComboStep;
  }
}

void DParticleCombo::Get_ParticleComboSteps(
    Particle_t locInitialPID,
    std::deque<const DParticleComboStep*>& locParticleComboStepDeque) const {
  locParticleComboStepDeque.clear();
  for (const DParticleComboStep* locStep : dParticleComboSteps) {
    if (locStep->Get_InitialParticleID() == locInitialPID) {
      locParticleComboStepDeque.push_back(locStep);
    }
  }
}

bool DParticleCombo::Get_ApplyKinFitMassConstraintOnInitialParticleFlag(size_t locStepIndex) const {
  if (!dReaction) return false;
  return dReaction->Get_ReactionStep(locStepIndex)
      ->Get_ApplyKinFitMassConstraintOnInitialParticleFlag();
}

template <class Collect>
void DParticleCombo::JoinSteps(Particles& locParticles, Collect collect) const {
  locParticles.clear();
  Particles locOfStep;
  for (const DParticleComboStep* locStep : dParticleComboSteps) {
    if (!collect(*locStep, locOfStep)) continue;
    locParticles.insert(locParticles.end(), locOfStep.begin(), locOfStep.end());
  }
}

void DParticleCombo::JoinEachStep(Particles& locParticles, StepQuery locQuery) const {
  JoinSteps(locParticles, [locQuery](const DParticleComboStep& locStep, Particles& locList) {
    (locStep.*locQuery)(locList);
    return true;
  });
}

void DParticleCombo::Get_DetectedFinalParticles(Particles& locParticles) const {
  JoinEachStep(locParticles, &DParticleComboStep::Get_DetectedFinalParticles);
}

void DParticleCombo::Get_DetectedFinalChargedParticles(Particles& locParticles) const {
  JoinEachStep(locParticles, &DParticleComboStep::Get_DetectedFinalChargedParticles);
}

void DParticleCombo::Get_DetectedFinalNeutralParticles(Particles& locParticles) const {
  JoinEachStep(locParticles, &DParticleComboStep::Get_DetectedFinalNeutralParticles);
}

void DParticleCombo::Get_DetectedFinalParticles_Measured(Particles& locParticles) const {
  JoinEachStep(locParticles, &DParticleComboStep::Get_DetectedFinalParticles_Measured);
}

void DParticleCombo::Get_DetectedFinalChargedParticles_Measured(Particles& locParticles) const {
  JoinEachStep(locParticles, &DParticleComboStep::Get_DetectedFinalChargedParticles_Measured);
}

void DParticleCombo::Get_DetectedFinalNeutralParticles_Measured(Particles& locParticles) const {
  JoinEachStep(locParticles, &DParticleComboStep::Get_DetectedFinalNeutralParticles_Measured);
}

void DParticleCombo::Get_FinalParticles(Particle_t locPID, Particles& locParticles) const {
  JoinSteps(locParticles, [locPID](const DParticleComboStep& locStep, Particles& locList) {
    locStep.Get_FinalParticles(locPID, locList);
    return true;
  });
}

void DParticleCombo::Get_FinalParticles_Measured(Particle_t locStepInitialPID, Particle_t locPID,
                                                 Particles& locParticles) const {
  JoinSteps(locParticles,
            [locStepInitialPID, locPID](const DParticleComboStep& locStep, Particles& locList) {
              if (locStep.Get_InitialParticleID() != locStepInitialPID) return false;
              locStep.Get_FinalParticles_Measured(locPID, locList);
              return true;
            });
}

const DKinematicData* DParticleCombo::Get_MissingParticle() const {
  for (const DParticleComboStep* locStep : dParticleComboSteps) {
    if (locStep->Get_MissingParticleIndex() >= 0) return locStep->Get_MissingParticle();
  }
  return nullptr;
}

DLorentzVector DParticleCombo::Get_EventVertex() const {
  if (dParticleComboSteps.empty()) return DLorentzVector();
  return dParticleComboSteps.front()->Get_SpacetimeVertex();
}

void DParticleCombo::Get_DecayChainParticles_Measured(int locStepIndex,
                                                      Particles& locMeasuredParticles) const {
  locMeasuredParticles.clear();
  Get_DecayChainParticles_Measured_Recursive(locStepIndex, locMeasuredParticles);
}

void DParticleCombo::Get_DecayChainParticles_Measured_Recursive(
    int locStepIndex, Particles& locMeasuredParticles) const {
  if (locStepIndex < 0 || static_cast<size_t>(locStepIndex) >= dParticleComboSteps.size()) return;
  const DParticleComboStep* locStep = dParticleComboSteps[locStepIndex];
  if (const DKinematicData* locInitial = locStep->Get_InitialParticle_Measured()) {
    locMeasuredParticles.push_back(locInitial);
  }
  for (size_t i = 0; i < locStep->Get_NumFinalParticles(); ++i) {
    const int locDecayStepIndex = locStep->Get_DecayStepIndex(i);
    if (locDecayStepIndex >= 0) {
      Get_DecayChainParticles_Measured_Recursive(locDecayStepIndex, locMeasuredParticles);
    } else if (locDecayStepIndex == -2) {
      locMeasuredParticles.push_back(locStep->Get_FinalParticle_Measured(i));
    }
  }
}

std::set<std::pair<const mota::JObject*, Particle_t>>
DParticleCombo::Get_DecayingParticleSourceObjects(size_t locStepIndex) const {
  std::set<std::pair<const mota::JObject*, Particle_t>> locSourceObjects;
  const DParticleComboStep* locStep = dParticleComboSteps[locStepIndex];
  for (size_t i = 0; i < locStep->Get_NumFinalParticles(); ++i) {
    const int locDecayStepIndex = locStep->Get_DecayStepIndex(i);
    if (locDecayStepIndex == -2) {
      locSourceObjects.emplace(locStep->Get_FinalParticle_SourceObject(i),
                               locStep->Get_FinalParticleID(i));
    } else if (locDecayStepIndex >= 0) {
      const auto locOfDecay = Get_DecayingParticleSourceObjects(locDecayStepIndex);
      locSourceObjects.insert(locOfDecay.begin(), locOfDecay.end());
    }
  }
  return locSourceObjects;
}

template <class Source>
void DParticleCombo::Get_SourceObjects(std::deque<const Source*>& locSources) const {
  locSources.clear();
  for (const DParticleComboStep* locStep : dParticleComboSteps) {
    const DParticleComboBlueprintStep* locBlueprintStep = locStep->Get_ParticleComboBlueprintStep();
    for (size_t i = 0; i < locBlueprintStep->Get_NumFinalParticleSourceObjects(); ++i) {
      if (const auto* locSource =
              dynamic_cast<const Source*>(locBlueprintStep->Get_FinalParticle_SourceObject(i))) {
        locSources.push_back(locSource);
      }
    }
  }
}

void DParticleCombo::Get_DetectedFinalChargedParticles_SourceObjects(
    std::deque<const DChargedTrack*>& locSourceChargedTracks) const {
  Get_SourceObjects(locSourceChargedTracks);
}

void DParticleCombo::Get_DetectedFinalNeutralParticles_SourceObjects(
    std::deque<const DNeutralShower*>& locSourceNeutralShowers) const {
  Get_SourceObjects(locSourceNeutralShowers);
}

bool DParticleCombo::Check_AreMeasuredParticlesIdentical(
    const DParticleCombo* locParticleCombo) const {
  if (dParticleComboSteps.size() != locParticleCombo->dParticleComboSteps.size()) return false;
  Particles locMine;
  Particles locTheirs;
  for (size_t i = 0; i < dParticleComboSteps.size(); ++i) {
    const DParticleComboStep* locStep = dParticleComboSteps[i];
    const DParticleComboStep* locOther = locParticleCombo->dParticleComboSteps[i];
    if (locStep->Get_InitialParticle_Measured() != locOther->Get_InitialParticle_Measured()) {
      return false;
    }
    if (locStep->Get_TargetParticle() != locOther->Get_TargetParticle()) return false;
    locStep->Get_FinalParticles_Measured(locMine);
    locOther->Get_FinalParticles_Measured(locTheirs);
    if (locMine != locTheirs) return false;
  }
  return true;
}
