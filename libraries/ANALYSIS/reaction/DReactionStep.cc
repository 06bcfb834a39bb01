#include <ANALYSIS/reaction/DReactionStep.h>
#include <ANALYSIS/reaction/StepLabels.h>
#include <MOTA/JFatalError.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace {

/// A definition the analysis cannot handle: no later stage could recover, so the run ends.
[[noreturn]] void RefuseDefinition(const char* locMessage) {
  throw mota::JFatalError(locMessage, 1);
}

}  // namespace

void DReactionStep::Reset() {
  *this = DReactionStep();
}

void DReactionStep::Set_InitialParticleID(Particle_t locPID, bool) {
  if (IsResonance(locPID)) RefuseDefinition("ERROR: CANNOT SET RESONANCE PID. ABORTING.");
  dInitialParticleID = locPID;
}

void DReactionStep::Add_FinalParticleID(Particle_t locPID, bool locIsMissingFlag) {
  if (IsResonance(locPID)) RefuseDefinition("ERROR: CANNOT SET RESONANCE PID. ABORTING.");
  if (locIsMissingFlag) {
    if (dMissingParticleIndex != -1) {
      RefuseDefinition("ERROR: MORE THAN ONE MISSING PARTICLE. ABORTING.");
    }
    dFinalParticleIDs.push_back(locPID);
    dMissingParticleIndex = static_cast<int>(dFinalParticleIDs.size()) - 1;
    return;
  }
  if (locPID == Unknown) {
    RefuseDefinition("ERROR: CANNOT SET UNKNOWN PID AS NON-MISSING FINAL PARTICLE. ABORTING.");
  }
  dFinalParticleIDs.push_back(locPID);
}

Particle_t DReactionStep::Get_FinalParticleID(size_t locFinalParticleIndex) const {
  if (locFinalParticleIndex >= dFinalParticleIDs.size()) return Unknown;
  return dFinalParticleIDs[locFinalParticleIndex];
}

bool DReactionStep::Get_MissingPID(Particle_t& locPID) const {
  if (dMissingParticleIndex < 0 ||
      static_cast<size_t>(dMissingParticleIndex) >= dFinalParticleIDs.size()) {
    return false;
  }
  locPID = dFinalParticleIDs[dMissingParticleIndex];
  return true;
}

template <class Keep>
void DReactionStep::Get_NonMissingFinalPIDs(std::deque<Particle_t>& locPIDs, Keep keep) const {
  locPIDs.clear();
  for (size_t i = 0; i < dFinalParticleIDs.size(); ++i) {
    if (static_cast<int>(i) == dMissingParticleIndex) continue;
    if (keep(ParticleCharge(dFinalParticleIDs[i]))) locPIDs.push_back(dFinalParticleIDs[i]);
  }
}

void DReactionStep::Get_NonMissingFinalPIDs(std::deque<Particle_t>& locPIDs) const {
  Get_NonMissingFinalPIDs(locPIDs, [](int) { return true; });
}

void DReactionStep::Get_NonMissingFinalChargedPIDs(std::deque<Particle_t>& locPIDs) const {
  Get_NonMissingFinalPIDs(locPIDs, [](int locCharge) { return locCharge != 0; });
}

void DReactionStep::Get_NonMissingFinalNeutralPIDs(std::deque<Particle_t>& locPIDs) const {
  Get_NonMissingFinalPIDs(locPIDs, [](int locCharge) { return locCharge == 0; });
}

bool DReactionStep::Are_ParticlesIdentical(const DReactionStep* locReactionStep,
                                           bool locExceptMissingUnknownInInputFlag) const {
  if (dInitialParticleID != locReactionStep->Get_InitialParticleID()) return false;
  if (dTargetParticleID != locReactionStep->Get_TargetParticleID()) return false;

  Particle_t locOtherMissingPID = Unknown;
  const bool locExcused = locExceptMissingUnknownInInputFlag &&
                          locReactionStep->Get_MissingPID(locOtherMissingPID) &&
                          locOtherMissingPID == Unknown;
  const size_t locOtherCount = locReactionStep->Get_NumFinalParticleIDs() - (locExcused ? 1 : 0);
  if (dFinalParticleIDs.size() != locOtherCount) return false;

  // Order does not matter and repeats must match in number: strike each match off a copy.
  std::deque<Particle_t> locUnmatched;
  locReactionStep->Get_FinalParticleIDs(locUnmatched);
  for (Particle_t locPID : dFinalParticleIDs) {
    const auto locFound = std::find(locUnmatched.begin(), locUnmatched.end(), locPID);
    if (locFound == locUnmatched.end()) return false;
    locUnmatched.erase(locFound);
  }
  return true;
}

std::string DReactionStep::Get_StepName() const {
  return step_labels::PlainName(dInitialParticleID, dTargetParticleID, dFinalParticleIDs,
                                dMissingParticleIndex);
}

std::string DReactionStep::Get_StepROOTName() const {
  return Get_InitialParticlesROOTName() + "#rightarrow" + Get_FinalParticlesROOTName();
}

std::string DReactionStep::Get_InitialParticlesROOTName() const {
  return step_labels::InitialROOTName(dInitialParticleID, dTargetParticleID);
}

std::string DReactionStep::Get_FinalParticlesROOTName() const {
  return step_labels::FinalROOTName(dFinalParticleIDs, dMissingParticleIndex, true);
}

void DReactionStep::Get_FinalParticlesROOTName(std::deque<std::string>& locParticleNames) const {
  step_labels::FinalROOTNames(dFinalParticleIDs, dMissingParticleIndex, locParticleNames);
}

std::string DReactionStep::Get_FinalNonMissingParticlesROOTName() const {
  return step_labels::FinalROOTName(dFinalParticleIDs, dMissingParticleIndex, false);
}
