#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/StepLabels.h>
#include <DKinematicData.h>

void DParticleComboStep::Reset() {
  dMeasuredStep = nullptr;
  dParticleComboBlueprintStep = nullptr;
  dInitialParticle = nullptr;
  dTargetParticle = nullptr;
  dFinalParticles.clear();
}

Particle_t DParticleComboStep::Get_InitialParticleID() const {
  return dParticleComboBlueprintStep ? dParticleComboBlueprintStep->Get_InitialParticleID()
                                     : Unknown;
}

Particle_t DParticleComboStep::Get_TargetParticleID() const {
  return dParticleComboBlueprintStep ? dParticleComboBlueprintStep->Get_TargetParticleID()
                                     : Unknown;
}

Particle_t DParticleComboStep::Get_FinalParticleID(size_t locFinalParticleIndex) const {
  return dParticleComboBlueprintStep
             ? dParticleComboBlueprintStep->Get_FinalParticleID(locFinalParticleIndex)
             : Unknown;
}

int DParticleComboStep::Get_DecayStepIndex(size_t locFinalParticleIndex) const {
  return dParticleComboBlueprintStep
             ? dParticleComboBlueprintStep->Get_DecayStepIndex(locFinalParticleIndex)
             : -3;
}

int DParticleComboStep::Get_MissingParticleIndex() const {
  return dParticleComboBlueprintStep ? dParticleComboBlueprintStep->Get_MissingParticleIndex() : -2;
}

int DParticleComboStep::Get_InitialParticleDecayFromStepIndex() const {
  return dParticleComboBlueprintStep
             ? dParticleComboBlueprintStep->Get_InitialParticleDecayFromStepIndex()
             : -2;
}

bool DParticleComboStep::Is_FinalParticleCharged(size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dFinalParticles.size()) return false;
  return ParticleCharge(Get_FinalParticleID(locFinalParticleIndex)) != 0;
}

bool DParticleComboStep::Is_FinalParticleNeutral(size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dFinalParticles.size()) return false;
  return ParticleCharge(Get_FinalParticleID(locFinalParticleIndex)) == 0;
}

const DParticleComboStep& DParticleComboStep::MeasuredEnd() const {
  const DParticleComboStep* locStep = this;
  while (locStep->dMeasuredStep)
    locStep = locStep->dMeasuredStep;
  return *locStep;
}

const DKinematicData* DParticleComboStep::Get_InitialParticle_Measured() const {
  return dMeasuredStep ? dMeasuredStep->dInitialParticle : dInitialParticle;
}

const DKinematicData* DParticleComboStep::Get_FinalParticle(size_t locFinalParticleIndex) const {
  return locFinalParticleIndex < dFinalParticles.size() ? dFinalParticles[locFinalParticleIndex]
                                                        : nullptr;
}

const DKinematicData* DParticleComboStep::Get_FinalParticle_Measured(
    size_t locFinalParticleIndex) const {
  return MeasuredEnd().Get_FinalParticle(locFinalParticleIndex);
}

const mota::JObject* DParticleComboStep::Get_FinalParticle_SourceObject(
    size_t locFinalParticleIndex) const {
  if (!dParticleComboBlueprintStep) return nullptr;
  return dParticleComboBlueprintStep->Get_FinalParticle_SourceObject(locFinalParticleIndex);
}

const DKinematicData* DParticleComboStep::Get_MissingParticle() const {
  const int locMissingIndex = Get_MissingParticleIndex();
  return locMissingIndex >= 0 ? Get_FinalParticle(locMissingIndex) : nullptr;
}

void DParticleComboStep::Get_FinalParticles(Particle_t locPID, Particles& locParticles) const {
  locParticles.clear();
  for (size_t i = 0; i < dFinalParticles.size(); ++i) {
    if (Get_FinalParticleID(i) == locPID) locParticles.push_back(dFinalParticles[i]);
  }
}

void DParticleComboStep::Get_FinalParticles_Measured(Particles& locParticles) const {
  MeasuredEnd().Get_FinalParticles(locParticles);
}

void DParticleComboStep::Get_FinalParticles_Measured(Particle_t locPID,
                                                     Particles& locParticles) const {
  MeasuredEnd().Get_FinalParticles(locPID, locParticles);
}

template <class Keep>
void DParticleComboStep::Get_DetectedFinalParticles(Particles& locParticles, Keep keep) const {
  locParticles.clear();
  for (size_t i = 0; i < dFinalParticles.size(); ++i) {
    if (!Is_FinalParticleDetected(i)) continue;
    if (keep(ParticleCharge(Get_FinalParticleID(i)))) locParticles.push_back(dFinalParticles[i]);
  }
}

void DParticleComboStep::Get_DetectedFinalParticles(Particles& locParticles) const {
  Get_DetectedFinalParticles(locParticles, [](int) { return true; });
}

void DParticleComboStep::Get_DetectedFinalChargedParticles(Particles& locParticles) const {
  Get_DetectedFinalParticles(locParticles, [](int locCharge) { return locCharge != 0; });
}

void DParticleComboStep::Get_DetectedFinalNeutralParticles(Particles& locParticles) const {
  Get_DetectedFinalParticles(locParticles, [](int locCharge) { return locCharge == 0; });
}

void DParticleComboStep::Get_DetectedFinalParticles_Measured(Particles& locParticles) const {
  MeasuredEnd().Get_DetectedFinalParticles(locParticles);
}

void DParticleComboStep::Get_DetectedFinalChargedParticles_Measured(Particles& locParticles) const {
  MeasuredEnd().Get_DetectedFinalChargedParticles(locParticles);
}

void DParticleComboStep::Get_DetectedFinalNeutralParticles_Measured(Particles& locParticles) const {
  MeasuredEnd().Get_DetectedFinalNeutralParticles(locParticles);
}

bool DParticleComboStep::operator==(const DParticleComboStep& locParticleComboStep) const {
  const DParticleComboStep& locOther = locParticleComboStep;
  if (dParticleComboBlueprintStep != locOther.dParticleComboBlueprintStep) return false;
  if ((dMeasuredStep == nullptr) != (locOther.dMeasuredStep == nullptr)) return false;
  if (dMeasuredStep && !(*dMeasuredStep == *locOther.dMeasuredStep)) return false;
  if (dInitialParticle != locOther.dInitialParticle) return false;
  if (dTargetParticle != locOther.dTargetParticle) return false;
  return dFinalParticles == locOther.dFinalParticles;
}

void DParticleComboStep::Get_LabelTypes(std::deque<Particle_t>& locFinalPIDs,
                                        int& locMissingIndex) const {
  locFinalPIDs.clear();
  if (dParticleComboBlueprintStep) dParticleComboBlueprintStep->Get_FinalParticleIDs(locFinalPIDs);
  locMissingIndex = Get_MissingParticleIndex();
}

std::string DParticleComboStep::Get_StepName() const {
  std::deque<Particle_t> locFinalPIDs;
  int locMissingIndex = -1;
  Get_LabelTypes(locFinalPIDs, locMissingIndex);
  return step_labels::PlainName(Get_InitialParticleID(), Get_TargetParticleID(), locFinalPIDs,
                                locMissingIndex);
}

std::string DParticleComboStep::Get_StepROOTName() const {
  if (!dParticleComboBlueprintStep || !dParticleComboBlueprintStep->Get_ReactionStep()) return "";
  return Get_InitialParticlesROOTName() + "#rightarrow" + Get_FinalParticlesROOTName();
}

std::string DParticleComboStep::Get_InitialParticlesROOTName() const {
  if (!dParticleComboBlueprintStep || !dParticleComboBlueprintStep->Get_ReactionStep()) return "";
  return step_labels::InitialROOTName(Get_InitialParticleID(), Get_TargetParticleID());
}

std::string DParticleComboStep::Get_FinalDetectedParticlesROOTName() const {
  std::deque<Particle_t> locFinalPIDs;
  int locMissingIndex = -1;
  Get_LabelTypes(locFinalPIDs, locMissingIndex);
  return step_labels::FinalROOTName(locFinalPIDs, locMissingIndex, false);
}

std::string DParticleComboStep::Get_FinalParticlesROOTName() const {
  std::deque<Particle_t> locFinalPIDs;
  int locMissingIndex = -1;
  Get_LabelTypes(locFinalPIDs, locMissingIndex);
  return step_labels::FinalROOTName(locFinalPIDs, locMissingIndex, true);
}

void DParticleComboStep::Get_FinalParticlesROOTName(
    std::deque<std::string>& locParticleNames) const {
  std::deque<Particle_t> locFinalPIDs;
  int locMissingIndex = -1;
  Get_LabelTypes(locFinalPIDs, locMissingIndex);
  step_labels::FinalROOTNames(locFinalPIDs, locMissingIndex, locParticleNames);
}
