#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <MOTA/JObject.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralShower.h>

#include <functional>

void DParticleComboBlueprintStep::Reset() {
  *this = DParticleComboBlueprintStep();
}

void DParticleComboBlueprintStep::Add_FinalParticle_SourceObject(const mota::JObject* locObject,
                                                                 int locDecayStepIndex) {
  dFinalParticleSourceObjects.push_back(locObject);
  dDecayStepIndices.push_back(static_cast<int8_t>(locDecayStepIndex));
}

const mota::JObject* DParticleComboBlueprintStep::Pop_FinalParticle_SourceObject() {
  if (dFinalParticleSourceObjects.empty()) return nullptr;
  const mota::JObject* locObject = dFinalParticleSourceObjects.back();
  dFinalParticleSourceObjects.pop_back();
  dDecayStepIndices.pop_back();
  return locObject;
}

const mota::JObject* DParticleComboBlueprintStep::Get_FinalParticle_SourceObject(
    size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dFinalParticleSourceObjects.size()) return nullptr;
  return dFinalParticleSourceObjects[locFinalParticleIndex];
}

Particle_t DParticleComboBlueprintStep::Get_InitialParticleID() const {
  return dReactionStep ? dReactionStep->Get_InitialParticleID() : Unknown;
}

Particle_t DParticleComboBlueprintStep::Get_TargetParticleID() const {
  return dReactionStep ? dReactionStep->Get_TargetParticleID() : Unknown;
}

Particle_t DParticleComboBlueprintStep::Get_FinalParticleID(size_t locFinalParticleIndex) const {
  return dReactionStep ? dReactionStep->Get_FinalParticleID(locFinalParticleIndex) : Unknown;
}

void DParticleComboBlueprintStep::Get_FinalParticleIDs(
    std::deque<Particle_t>& locFinalParticleIDs) const {
  if (dReactionStep) dReactionStep->Get_FinalParticleIDs(locFinalParticleIDs);
}

int DParticleComboBlueprintStep::Get_DecayStepIndex(size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dDecayStepIndices.size()) return -1;
  return dDecayStepIndices[locFinalParticleIndex];
}

int DParticleComboBlueprintStep::Get_MissingParticleIndex() const {
  for (size_t i = 0; i < dDecayStepIndices.size(); ++i) {
    if (dDecayStepIndices[i] == -1) return static_cast<int>(i);
  }
  return -1;
}

bool DParticleComboBlueprintStep::Is_FinalParticleCharged(size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dFinalParticleSourceObjects.size()) return false;
  return ParticleCharge(Get_FinalParticleID(locFinalParticleIndex)) != 0;
}

bool DParticleComboBlueprintStep::Is_FinalParticleNeutral(size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dFinalParticleSourceObjects.size()) return false;
  return ParticleCharge(Get_FinalParticleID(locFinalParticleIndex)) == 0;
}

void DParticleComboBlueprintStep::Get_DetectedNeutralShowerSourceObjects(
    std::deque<std::pair<const DNeutralShower*, Particle_t>>& locNeutralShowers) const {
  locNeutralShowers.clear();
  for (size_t i = 0; i < dFinalParticleSourceObjects.size(); ++i) {
    const mota::JObject* locObject = dFinalParticleSourceObjects[i];
    if (!locObject) continue;
    const Particle_t locPID = Get_FinalParticleID(i);
    if (ParticleCharge(locPID) != 0) continue;
    locNeutralShowers.emplace_back(dynamic_cast<const DNeutralShower*>(locObject), locPID);
  }
}

void DParticleComboBlueprintStep::Get_DetectedChargedTrackSourceObjects(
    std::deque<std::pair<const DChargedTrack*, Particle_t>>& locChargedTracks) const {
  locChargedTracks.clear();
  for (size_t i = 0; i < dFinalParticleSourceObjects.size(); ++i) {
    const mota::JObject* locObject = dFinalParticleSourceObjects[i];
    if (!locObject) continue;
    const Particle_t locPID = Get_FinalParticleID(i);
    if (ParticleCharge(locPID) == 0) continue;
    locChargedTracks.emplace_back(dynamic_cast<const DChargedTrack*>(locObject), locPID);
  }
}

bool DParticleComboBlueprintStep::operator<(
    const DParticleComboBlueprintStep& locParticleComboBlueprintStep) const {
  const DParticleComboBlueprintStep& locOther = locParticleComboBlueprintStep;
  // Addresses compared as unsigned values, through std::less (a total order on pointers).
  std::less<const void*> locAddressLess;
  if (dReactionStep != locOther.dReactionStep) {
    return locAddressLess(dReactionStep, locOther.dReactionStep);
  }
  if (dInitialParticleDecayFromStepIndex != locOther.dInitialParticleDecayFromStepIndex) {
    return dInitialParticleDecayFromStepIndex < locOther.dInitialParticleDecayFromStepIndex;
  }
  if (dFinalParticleSourceObjects.size() != locOther.dFinalParticleSourceObjects.size()) {
    return dFinalParticleSourceObjects.size() < locOther.dFinalParticleSourceObjects.size();
  }
  for (size_t i = 0; i < dFinalParticleSourceObjects.size(); ++i) {
    const mota::JObject* locMine = dFinalParticleSourceObjects[i];
    const mota::JObject* locTheirs = locOther.dFinalParticleSourceObjects[i];
    if (locMine != locTheirs) return locAddressLess(locMine, locTheirs);
  }
  if (dDecayStepIndices.size() != locOther.dDecayStepIndices.size()) {
    return dDecayStepIndices.size() < locOther.dDecayStepIndices.size();
  }
  for (size_t i = 0; i < dDecayStepIndices.size(); ++i) {
    if (dDecayStepIndices[i] != locOther.dDecayStepIndices[i]) {
      return dDecayStepIndices[i] < locOther.dDecayStepIndices[i];
    }
  }
  return false;
}

bool DParticleComboBlueprintStep::operator==(
    const DParticleComboBlueprintStep& locParticleComboBlueprintStep) const {
  const DParticleComboBlueprintStep& locOther = locParticleComboBlueprintStep;
  return dReactionStep == locOther.dReactionStep &&
         dInitialParticleDecayFromStepIndex == locOther.dInitialParticleDecayFromStepIndex &&
         dFinalParticleSourceObjects == locOther.dFinalParticleSourceObjects &&
         dDecayStepIndices == locOther.dDecayStepIndices;
}
