#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/reaction/DReaction.h>

#include <algorithm>

namespace {

/// The charge selector of the detected-type queries.
bool ChargeSelected(Particle_t locPID, int locChargeFlag) {
  const int locCharge = ParticleCharge(locPID);
  switch (locChargeFlag) {
    case 1:
      return locCharge != 0;
    case 2:
      return locCharge == 0;
    case 3:
      return locCharge > 0;
    case 4:
      return locCharge < 0;
    default:
      return true;
  }
}

bool Contains(const std::deque<Particle_t>& locPIDs, Particle_t locPID) {
  return std::find(locPIDs.begin(), locPIDs.end(), locPID) != locPIDs.end();
}

}  // namespace

DReaction::DReaction(std::string locReactionName) : dReactionName(std::move(locReactionName)) {}

DReaction::~DReaction() {
  for (DAnalysisAction* locAction : dAnalysisActions)
    delete locAction;
  for (DAnalysisAction* locAction : dComboPreSelectionActions)
    delete locAction;
}

bool DReaction::Get_InvariantMassCut(Particle_t locStepInitialPID, double& locMinInvariantMass,
                                     double& locMaxInvariantMass) const {
  const auto locCut = dInvariantMassCuts.find(locStepInitialPID);
  if (locCut == dInvariantMassCuts.end()) return false;
  locMinInvariantMass = locCut->second.first;
  locMaxInvariantMass = locCut->second.second;
  return true;
}

void DReaction::Get_ReactionSteps(Particle_t locInitialPID,
                                  std::deque<const DReactionStep*>& locReactionSteps) const {
  locReactionSteps.clear();
  for (const DReactionStep* locStep : dReactionSteps) {
    if (locStep->Get_InitialParticleID() == locInitialPID) locReactionSteps.push_back(locStep);
  }
}

bool DReaction::Get_MissingPID(Particle_t& locPID) const {
  for (const DReactionStep* locStep : dReactionSteps) {
    if (locStep->Get_MissingPID(locPID)) return true;
  }
  return false;
}

bool DReaction::Check_IsDecayingParticle(Particle_t locPID, size_t locSearchStartIndex) const {
  for (size_t i = locSearchStartIndex; i < dReactionSteps.size(); ++i) {
    if (dReactionSteps[i]->Get_InitialParticleID() == locPID) return true;
  }
  return false;
}

bool DReaction::Check_AreStepsIdentical(const DReaction* locReaction) const {
  return dReactionSteps == locReaction->dReactionSteps;
}

void DReaction::Get_FinalStatePIDs(std::deque<Particle_t>& locFinalStatePIDs,
                                   bool locIncludeDuplicatesFlag) const {
  locFinalStatePIDs.clear();
  for (size_t i = 0; i < dReactionSteps.size(); ++i) {
    const DReactionStep* locStep = dReactionSteps[i];
    for (size_t j = 0; j < locStep->Get_NumFinalParticleIDs(); ++j) {
      const Particle_t locPID = locStep->Get_FinalParticleID(j);
      if (Check_IsDecayingParticle(locPID, i + 1)) continue;
      if (!locIncludeDuplicatesFlag && Contains(locFinalStatePIDs, locPID)) continue;
      locFinalStatePIDs.push_back(locPID);
    }
  }
}

void DReaction::Get_DetectedFinalPIDs_Step(size_t locStepIndex, int locChargeFlag,
                                           bool locIncludeDuplicatesFlag,
                                           std::deque<Particle_t>& locDetectedPIDs) const {
  const DReactionStep* locStep = dReactionSteps[locStepIndex];
  const int locMissingIndex = locStep->Get_MissingParticleIndex();
  for (size_t j = 0; j < locStep->Get_NumFinalParticleIDs(); ++j) {
    if (static_cast<int>(j) == locMissingIndex) continue;
    const Particle_t locPID = locStep->Get_FinalParticleID(j);
    if (!ChargeSelected(locPID, locChargeFlag)) continue;
    if (Check_IsDecayingParticle(locPID, locStepIndex + 1)) continue;
    if (!locIncludeDuplicatesFlag && Contains(locDetectedPIDs, locPID)) continue;
    locDetectedPIDs.push_back(locPID);
  }
}

void DReaction::Get_DetectedFinalPIDs(std::deque<Particle_t>& locDetectedPIDs, int locChargeFlag,
                                      bool locIncludeDuplicatesFlag) const {
  locDetectedPIDs.clear();
  for (size_t i = 0; i < dReactionSteps.size(); ++i)
    Get_DetectedFinalPIDs_Step(i, locChargeFlag, locIncludeDuplicatesFlag, locDetectedPIDs);
}

void DReaction::Get_DetectedFinalPIDs(std::deque<std::deque<Particle_t>>& locDetectedPIDs,
                                      int locChargeFlag, bool locIncludeDuplicatesFlag) const {
  locDetectedPIDs.assign(dReactionSteps.size(), std::deque<Particle_t>());
  for (size_t i = 0; i < dReactionSteps.size(); ++i)
    Get_DetectedFinalPIDs_Step(i, locChargeFlag, locIncludeDuplicatesFlag, locDetectedPIDs[i]);
}

std::string DReaction::Get_DetectedParticlesROOTName() const {
  std::deque<Particle_t> locDetectedPIDs;
  Get_DetectedFinalPIDs(locDetectedPIDs, 0, true);
  std::string locName;
  for (Particle_t locPID : locDetectedPIDs)
    locName += ParticleName_ROOT(locPID);
  return locName;
}

std::string DReaction::Get_InitialParticlesROOTName() const {
  if (dReactionSteps.empty()) return "";
  return dReactionSteps.front()->Get_InitialParticlesROOTName();
}

std::string DReaction::Get_DecayChainFinalParticlesROOTNames(
    size_t locStepIndex, int locUpToStepIndex, std::deque<Particle_t> locUpThroughPIDs,
    bool locKinFitResultsFlag, bool locExpandDecayingParticlesFlag) const {
  const DReactionStep* locStep = Get_ReactionStep(locStepIndex);
  if (!locStep) return "";
  const int locMissingIndex = locStep->Get_MissingParticleIndex();
  const bool locIsUpToStep = static_cast<int>(locStepIndex) == locUpToStepIndex;
  std::string locName;
  for (size_t j = 0; j < locStep->Get_NumFinalParticleIDs(); ++j) {
    if (static_cast<int>(j) == locMissingIndex) continue;
    const Particle_t locPID = locStep->Get_FinalParticleID(j);
    if (locIsUpToStep) {
      const auto locListed = std::find(locUpThroughPIDs.begin(), locUpThroughPIDs.end(), locPID);
      if (locListed == locUpThroughPIDs.end()) continue;
      locUpThroughPIDs.erase(locListed);
    }
    if (locKinFitResultsFlag && IsFixedMass(locPID) && !locExpandDecayingParticlesFlag) {
      locName += ParticleName_ROOT(locPID);
      continue;
    }
    size_t locDecayStepIndex = locStepIndex + 1;
    while (locDecayStepIndex < dReactionSteps.size() &&
           dReactionSteps[locDecayStepIndex]->Get_InitialParticleID() != locPID) {
      ++locDecayStepIndex;
    }
    if (locDecayStepIndex < dReactionSteps.size()) {
      locName += Get_DecayChainFinalParticlesROOTNames(locDecayStepIndex, locUpToStepIndex,
                                                       locUpThroughPIDs, locKinFitResultsFlag,
                                                       locExpandDecayingParticlesFlag);
    } else {
      locName += ParticleName_ROOT(locPID);
    }
  }
  return locName;
}

std::string DReaction::Get_DecayChainFinalParticlesROOTNames(
    Particle_t locInitialPID, int locUpToStepIndex, std::deque<Particle_t> locUpThroughPIDs,
    bool locKinFitResultsFlag) const {
  for (size_t i = 0; i < dReactionSteps.size(); ++i) {
    if (dReactionSteps[i]->Get_InitialParticleID() != locInitialPID) continue;
    return Get_DecayChainFinalParticlesROOTNames(i, locUpToStepIndex, std::move(locUpThroughPIDs),
                                                 locKinFitResultsFlag, false);
  }
  return "";
}

std::string DReaction::Get_DecayChainFinalParticlesROOTNames(Particle_t locInitialPID,
                                                             bool locKinFitResultsFlag) const {
  return Get_DecayChainFinalParticlesROOTNames(locInitialPID, -1, std::deque<Particle_t>(),
                                               locKinFitResultsFlag);
}
