#include <ANALYSIS/combos/DParticleComboBlueprint_factory.h>
#include <units.h>

#include <ANALYSIS/combos/DComboPools.h>
#include <ANALYSIS/hypotheses/DTrackTimeBased_factory_Combo.h>
#include <MOTA/JParameterManager.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DDetectorMatches.h>
#include <PID/DNeutralShower.h>
#include <PID/DVertex.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using std::cout;
using std::endl;

namespace {

/// A massive neutral faster than light by its flight time is taken at this speed (units of c).
constexpr double kMaxNeutralBeta = 0.9999;
/// A lighter hypothesis stands for a heavy particle when the wanted mass reaches the proton's
/// less this much, GeV.
constexpr double kProtonMassTolerance = 0.001;

bool HasHypothesisOfCharge(const DChargedTrack* locTrack, int locCharge) {
  for (const DChargedTrackHypothesis* locHypothesis : locTrack->dChargedTrackHypotheses) {
    if (ParticleCharge(locHypothesis->PID()) == locCharge) return true;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Set-up

jerror_t DParticleComboBlueprint_factory::init() {
  MAX_DParticleComboBlueprintStepPoolSize = 100;
  dParticleComboBlueprintStepPool.Set_MaxSize(MAX_DParticleComboBlueprintStepPoolSize);
  dDebugLevel = 0;
  dTrackSelectionTag = "PreSelect";
  dShowerSelectionTag = "PreSelect";
  dMinProtonMomentum.first = false;
  dMaxExtraGoodTracks.first = false;
  dAvailablePIDs = {Proton, KPlus, PiPlus, KMinus, PiMinus};
  return NOERROR;
}

jerror_t DParticleComboBlueprint_factory::brun(mota::JEventLoop* locEventLoop, int32_t) {
  dTrackTimeBasedFactory_Combo = dynamic_cast<DTrackTimeBased_factory_Combo*>(
      locEventLoop->GetFactory("DTrackTimeBased", "Combo", false));

  if (gPARMS) {
    gPARMS->SetDefaultParameter("COMBOBLUEPRINTS:DEBUG_LEVEL", dDebugLevel, "");
    gPARMS->SetDefaultParameter("COMBO:TRACK_SELECT_TAG", dTrackSelectionTag, "");
    gPARMS->SetDefaultParameter("COMBO:SHOWER_SELECT_TAG", dShowerSelectionTag, "");
  }
  Read_GivenCutParameter("COMBO:MIN_PROTON_MOMENTUM", dMinProtonMomentum);
  Read_GivenCutParameter("COMBO:MAX_EXTRA_GOOD_TRACKS", dMaxExtraGoodTracks);

  std::vector<const DReaction*> locReactions;
  Get_Reactions(locEventLoop, locReactions);
  MAX_DParticleComboBlueprintStepPoolSize = 100 * locReactions.size();
  dParticleComboBlueprintStepPool.Set_MaxSize(MAX_DParticleComboBlueprintStepPoolSize);
  return NOERROR;
}

void DParticleComboBlueprint_factory::Get_Reactions(
    mota::JEventLoop* locEventLoop, std::vector<const DReaction*>& locReactions) const {
  Get_AnalysisReactions(locEventLoop, locReactions);
}

jerror_t DParticleComboBlueprint_factory::evnt(mota::JEventLoop* locEventLoop, int) {
  Reset_Pools();
  dBlueprintStepMap.clear();
  dSavedBlueprintSteps.clear();
  dChargedTracks.clear();
  dNeutralShowers.clear();

  std::vector<const DReaction*> locReactions;
  Get_Reactions(locEventLoop, locReactions);

  locEventLoop->GetSingle(dVertex);
  locEventLoop->GetSingle(dDetectorMatches);
  locEventLoop->Get(dChargedTracks, dTrackSelectionTag.c_str());
  locEventLoop->Get(dNeutralShowers, dShowerSelectionTag.c_str());

  dPositiveChargedTracks.clear();
  dNegativeChargedTracks.clear();
  for (const DChargedTrack* locTrack : dChargedTracks) {
    if (HasHypothesisOfCharge(locTrack, 1)) dPositiveChargedTracks.push_back(locTrack);
    if (HasHypothesisOfCharge(locTrack, -1)) dNegativeChargedTracks.push_back(locTrack);
  }
  if (dDebugLevel > 0) {
    cout << "#+, #-, #0 particles = " << dPositiveChargedTracks.size() << ", "
         << dNegativeChargedTracks.size() << ", " << dNeutralShowers.size() << endl;
  }

  for (const DReaction* locReaction : locReactions)
    Build_ParticleComboBlueprints(locReaction);
  return NOERROR;
}

jerror_t DParticleComboBlueprint_factory::fini() {
  dBlueprintStepMap.clear();
  dSavedBlueprintSteps.clear();
  dParticleComboBlueprintStepPool.Clear();
  return NOERROR;
}

DParticleComboBlueprintStep*
DParticleComboBlueprint_factory::Get_ParticleComboBlueprintStepResource() {
  return dParticleComboBlueprintStepPool.Get(
      [](DParticleComboBlueprintStep& locStep) { locStep.Reset(); });
}

// ---------------------------------------------------------------------------------------------
// Candidates

const mota::JObject* DParticleComboBlueprint_factory::Grab_DetectedParticle(
    const DReaction* locReaction, Particle_t locAnalysisPID, int& locResumeAtIndex) {
  const int locCharge = ParticleCharge(locAnalysisPID);
  if (dDebugLevel > 10) {
    cout << "Grab_DetectedTrack: PID, Charge = " << ParticleType(locAnalysisPID) << ", "
         << locCharge << endl;
  }
  if (locCharge == 0) return Grab_NeutralShower(dNeutralShowers, locResumeAtIndex);
  const auto& locTracks = (locCharge > 0) ? dPositiveChargedTracks : dNegativeChargedTracks;
  return Grab_DetectedTrack(locReaction, locAnalysisPID, locTracks, locResumeAtIndex);
}

const DNeutralShower* DParticleComboBlueprint_factory::Grab_NeutralShower(
    const std::vector<const DNeutralShower*>& locNeutralShowers, int& locResumeAtIndex) {
  if (dDebugLevel > 10) {
    cout << "Grab_NeutralShower: resume at, #possible = " << locResumeAtIndex << ", "
         << locNeutralShowers.size() << endl;
  }
  while (locResumeAtIndex < static_cast<int>(locNeutralShowers.size())) {
    const DNeutralShower* locShower = locNeutralShowers[locResumeAtIndex++];
    if (dCurrentComboSourceObjects.count(locShower) == 0) return locShower;
    if (dDebugLevel > 20) {
      cout << "Source object already in use for locResumeAtIndex = " << locResumeAtIndex - 1
           << endl;
    }
  }
  return nullptr;
}

const DChargedTrack* DParticleComboBlueprint_factory::Grab_DetectedTrack(
    const DReaction* locReaction, Particle_t locAnalysisPID,
    const std::vector<const DChargedTrack*>& locTracks, int& locResumeAtIndex) {
  if (dDebugLevel > 10) {
    cout << "Grab_DetectedTrack: resume at, #possible = " << locResumeAtIndex << ", "
         << locTracks.size() << endl;
  }
  const double locProtonMass = ParticleMass(Proton);
  while (locResumeAtIndex < static_cast<int>(locTracks.size())) {
    const DChargedTrack* locTrack = locTracks[locResumeAtIndex++];
    if (dCurrentComboSourceObjects.count(locTrack) != 0) {
      if (dDebugLevel > 20) {
        cout << "Source object already in use for locResumeAtIndex = " << locResumeAtIndex - 1
             << endl;
      }
      continue;
    }
    const DChargedTrackHypothesis* locHypothesis =
        Get_ChargedHypothesisToUse(locTrack, locAnalysisPID);
    if (!locHypothesis) continue;

    const std::pair<bool, double> locMinProtonMomentum =
        dMinProtonMomentum.first ? dMinProtonMomentum : locReaction->Get_MinProtonMomentum();
    if (!locMinProtonMomentum.first) return locTrack;
    // Only a lighter hypothesis standing in for a proton or a heavier particle is tested.
    const bool locLightForHeavy =
        locHypothesis->mass() < locProtonMass &&
        ParticleMass(locAnalysisPID) >= locProtonMass - kProtonMassTolerance;
    if (!locLightForHeavy) return locTrack;
    const double locMomentum = locHypothesis->momentum().Mag();
    if (dDebugLevel > 20) cout << "Proton candidate, momentum = " << locMomentum << endl;
    if (locMinProtonMomentum.second > locMomentum) {
      if (dDebugLevel > 20)
        cout << "Track momentum too low to be " << ParticleType(locAnalysisPID) << endl;
      continue;
    }
    return locTrack;
  }
  return nullptr;
}

const DChargedTrackHypothesis* DParticleComboBlueprint_factory::Get_ChargedHypothesisToUse(
    const DChargedTrack* locChargedTrack, Particle_t locAnalysisPID) const {
  if (const DChargedTrackHypothesis* locOwn = locChargedTrack->Get_Hypothesis(locAnalysisPID))
    return locOwn;
  if (dAvailablePIDs.count(locAnalysisPID) != 0) return nullptr;
  if (dTrackTimeBasedFactory_Combo) {
    for (Particle_t locSubstitute :
         dTrackTimeBasedFactory_Combo->Get_ParticleIDsToTry(locAnalysisPID)) {
      if (const DChargedTrackHypothesis* locHypothesis =
              locChargedTrack->Get_Hypothesis(locSubstitute))
        return locHypothesis;
    }
  }
  return locChargedTrack->Get_BestFOM();
}

int DParticleComboBlueprint_factory::Grab_DecayingParticle(Particle_t locAnalysisPID,
                                                           int& locResumeAtIndex,
                                                           const DReaction* locReaction,
                                                           int locStepIndex,
                                                           int locParticleIndex) const {
  const char* locName = ParticleType(locAnalysisPID);
  auto NoDecay = [&] {
    if (dDebugLevel > 10) cout << locName << " does not decay later in the reaction." << endl;
    return -2;
  };
  if (locResumeAtIndex > 0) return NoDecay();
  if (dDebugLevel > 10) cout << "check if " << locName << " decays later in the reaction." << endl;
  switch (locAnalysisPID) {
    case Gamma:
    case Positron:
    case Electron:
    case Proton:
    case AntiProton:
      return NoDecay();
    default:
      break;
  }

  // The k-th earlier occurrence of the type decays in the (k+1)-th step starting with it. A
  // missing particle is never a decaying one, so it takes no decay step from the count.
  int locNumEarlier = 0;
  for (int locStep = 0; locStep <= locStepIndex; ++locStep) {
    const DReactionStep* locReactionStep = locReaction->Get_ReactionStep(locStep);
    const int locEnd = (locStep == locStepIndex)
                           ? locParticleIndex
                           : static_cast<int>(locReactionStep->Get_NumFinalParticleIDs());
    for (int locParticle = 0; locParticle < locEnd; ++locParticle) {
      if (locParticle == locReactionStep->Get_MissingParticleIndex()) continue;
      if (locReactionStep->Get_FinalParticleID(locParticle) == locAnalysisPID) ++locNumEarlier;
    }
  }
  int locStepPIDCount = 0;
  for (size_t locStep = 0; locStep < locReaction->Get_NumReactionSteps(); ++locStep) {
    if (locReaction->Get_ReactionStep(locStep)->Get_InitialParticleID() != locAnalysisPID) continue;
    if (++locStepPIDCount > locNumEarlier) {
      locResumeAtIndex = 1;
      if (dDebugLevel > 10)
        cout << locName << " decays later in the reaction, at step index " << locStep << endl;
      return static_cast<int>(locStep);
    }
  }
  return NoDecay();
}

// ---------------------------------------------------------------------------------------------
// Search

void DParticleComboBlueprint_factory::Build_ParticleComboBlueprints(const DReaction* locReaction) {
  if (dDebugLevel > 0) {
    cout << "Reaction Name, # Reaction steps = " << locReaction->Get_ReactionName() << ", "
         << locReaction->Get_NumReactionSteps() << endl;
  }
  if (locReaction->Get_NumReactionSteps() == 0) return;

  size_t locNumStepsWithMissing = 0;
  for (size_t locStep = 0; locStep < locReaction->Get_NumReactionSteps(); ++locStep) {
    if (locReaction->Get_ReactionStep(locStep)->Get_MissingParticleIndex() != -1)
      ++locNumStepsWithMissing;
  }
  if (locNumStepsWithMissing > 1) {
    cout << "ERROR: Too many missing particles in DReaction.  No DParticleComboBlueprints "
            "generated."
         << endl;
    return;
  }

  ParticleTable locResumeAtIndexDeque;
  ParticleTable locNumPossibilitiesDeque;
  StepFromMap locInitialParticleStepFromIndexMap;
  DecayStepMap locFinalStateDecayStepIndexMap;
  if (!Setup_ComboLoop(locReaction, locResumeAtIndexDeque, locNumPossibilitiesDeque,
                       locInitialParticleStepFromIndexMap, locFinalStateDecayStepIndexMap)) {
    if (dDebugLevel > 0) {
      cout << "not enough detected particles with the correct charges for the event: no combos "
              "found."
           << endl;
    }
    return;
  }
  if (dDebugLevel > 10) {
    Print_Tables(locResumeAtIndexDeque, locNumPossibilitiesDeque,
                 locInitialParticleStepFromIndexMap, locFinalStateDecayStepIndexMap);
  }

  dCurrentComboSourceObjects.clear();
  Find_Combos(locReaction, locResumeAtIndexDeque, locNumPossibilitiesDeque,
              locInitialParticleStepFromIndexMap, locFinalStateDecayStepIndexMap);
  if (dDebugLevel > 10) Print_Pointers();
}

bool DParticleComboBlueprint_factory::Setup_ComboLoop(
    const DReaction* locReaction, ParticleTable& locResumeAtIndexDeque,
    ParticleTable& locNumPossibilitiesDeque, StepFromMap& locInitialParticleStepFromIndexMap,
    DecayStepMap& locFinalStateDecayStepIndexMap) {
  locResumeAtIndexDeque.clear();
  locNumPossibilitiesDeque.clear();
  locInitialParticleStepFromIndexMap[0] = -1;

  size_t locNumNeededPositive = 0;
  size_t locNumNeededNegative = 0;
  size_t locNumNeededCharged = 0;
  size_t locNumNeededNeutral = 0;
  const int locNumSteps = static_cast<int>(locReaction->Get_NumReactionSteps());
  for (int locStep = 0; locStep < locNumSteps; ++locStep) {
    const DReactionStep* locReactionStep = locReaction->Get_ReactionStep(locStep);
    const int locNumFinal = static_cast<int>(locReactionStep->Get_NumFinalParticleIDs());
    // A step without products leaves the search nothing to back up over.
    if (locNumFinal == 0) return false;
    locResumeAtIndexDeque.emplace_back(locNumFinal, 0);
    std::deque<int> locPossibilities;
    for (int locParticle = 0; locParticle < locNumFinal; ++locParticle) {
      if (locParticle == locReactionStep->Get_MissingParticleIndex()) {
        locPossibilities.push_back(1);
        continue;
      }
      const Particle_t locPID = locReactionStep->Get_FinalParticleID(locParticle);
      int locResumeAtIndex = 0;
      const int locDecayStep =
          Grab_DecayingParticle(locPID, locResumeAtIndex, locReaction, locStep, locParticle);
      if (locDecayStep >= 0) {
        if (dDebugLevel > 10) cout << "decaying particle" << endl;
        locPossibilities.push_back(1);
        locFinalStateDecayStepIndexMap[{locStep, locParticle}] = locDecayStep;
        locInitialParticleStepFromIndexMap[locDecayStep] = locStep;
        continue;
      }
      const int locCharge = ParticleCharge(locPID);
      if (locCharge > 0) {
        ++locNumNeededPositive;
        ++locNumNeededCharged;
        locPossibilities.push_back(static_cast<int>(dPositiveChargedTracks.size()));
      } else if (locCharge < 0) {
        ++locNumNeededNegative;
        ++locNumNeededCharged;
        locPossibilities.push_back(static_cast<int>(dNegativeChargedTracks.size()));
      } else {
        ++locNumNeededNeutral;
        locPossibilities.push_back(static_cast<int>(dNeutralShowers.size()));
      }
    }
    locNumPossibilitiesDeque.push_back(std::move(locPossibilities));
  }

  if (locNumNeededPositive > dPositiveChargedTracks.size() ||
      locNumNeededNegative > dNegativeChargedTracks.size() ||
      locNumNeededCharged > dChargedTracks.size() || locNumNeededNeutral > dNeutralShowers.size())
    return false;

  const std::pair<bool, size_t> locMaxExtraGoodTracks =
      dMaxExtraGoodTracks.first ? dMaxExtraGoodTracks : locReaction->Get_MaxExtraGoodTracks();
  if (locMaxExtraGoodTracks.first && dChargedTracks.size() > locNumNeededPositive +
                                                                 locNumNeededNegative +
                                                                 locMaxExtraGoodTracks.second)
    return false;

  for (int locStep = 0; locStep < locNumSteps; ++locStep) {
    if (locInitialParticleStepFromIndexMap.count(locStep) == 0) return false;
  }
  return true;
}

void DParticleComboBlueprint_factory::Find_Combos(const DReaction* locReaction,
                                                  ParticleTable& locResumeAtIndexDeque,
                                                  const ParticleTable& locNumPossibilitiesDeque,
                                                  StepFromMap& locInitialParticleStepFromIndexMap,
                                                  DecayStepMap& locFinalStateDecayStepIndexMap) {
  const int locNumSteps = static_cast<int>(locReaction->Get_NumReactionSteps());
  auto* locParticleComboBlueprint = new DParticleComboBlueprint();
  locParticleComboBlueprint->Set_Reaction(locReaction);
  int locStepIndex = locNumSteps - 1;
  int locParticleIndex = 0;
  DParticleComboBlueprintStep* locStep = Get_ParticleComboBlueprintStepResource();
  locStep->Set_ReactionStep(locReaction->Get_ReactionStep(locStepIndex));
  locStep->Set_InitialParticleDecayFromStepIndex(locInitialParticleStepFromIndexMap[locStepIndex]);

  while (true) {
    if (dDebugLevel > 10) {
      cout << "do loop: step & particle indices = " << locStepIndex << ", " << locParticleIndex
           << endl;
    }
    const DReactionStep* locReactionStep = locReaction->Get_ReactionStep(locStepIndex);
    if (locParticleIndex == static_cast<int>(locReactionStep->Get_NumFinalParticleIDs())) {
      if (dDebugLevel > 10) cout << "end of reaction step" << endl;
      if (!Handle_EndOfReactionStep(locReaction, locParticleComboBlueprint, locStep, locStepIndex,
                                    locParticleIndex, locResumeAtIndexDeque,
                                    locNumPossibilitiesDeque, locInitialParticleStepFromIndexMap))
        break;
      continue;
    }

    const int locMissingParticleIndex = locReactionStep->Get_MissingParticleIndex();
    const Particle_t locAnalysisPID = locReactionStep->Get_FinalParticleID(locParticleIndex);
    int& locResumeAtIndex = locResumeAtIndexDeque[locStepIndex][locParticleIndex];
    if (dDebugLevel > 10) {
      cout << "do loop: locAnalysisPID, locMissingParticleIndex, locResumeAtIndex = "
           << ParticleType(locAnalysisPID) << ", " << locMissingParticleIndex << ", "
           << locResumeAtIndex << endl;
    }

    if (locParticleIndex == locMissingParticleIndex) {
      if (dDebugLevel > 10) cout << "missing particle" << endl;
      locStep->Add_FinalParticle_SourceObject(nullptr, -1);
      locResumeAtIndex = 1;
      ++locParticleIndex;
      continue;
    }
    const auto locDecay = locFinalStateDecayStepIndexMap.find({locStepIndex, locParticleIndex});
    if (locDecay != locFinalStateDecayStepIndexMap.end()) {
      if (dDebugLevel > 10) cout << "decaying particle" << endl;
      locStep->Add_FinalParticle_SourceObject(nullptr, locDecay->second);
      locResumeAtIndex = 1;
      ++locParticleIndex;
      continue;
    }

    // Identical particles of a step take their candidates in list order.
    for (int locEarlier = locParticleIndex - 1; locEarlier >= 0; --locEarlier) {
      if (locEarlier == locMissingParticleIndex) continue;
      if (locReactionStep->Get_FinalParticleID(locEarlier) != locAnalysisPID) continue;
      const int locEarlierResumeAt = locResumeAtIndexDeque[locStepIndex][locEarlier];
      if (locResumeAtIndex < locEarlierResumeAt) locResumeAtIndex = locEarlierResumeAt;
      if (dDebugLevel > 10)
        cout << "dupe type in step; locResumeAtIndex = " << locResumeAtIndex << endl;
      break;
    }

    const mota::JObject* locSourceObject =
        Grab_DetectedParticle(locReaction, locAnalysisPID, locResumeAtIndex);
    if (!locSourceObject) {
      if (dDebugLevel > 10) cout << "can't find detected particle" << endl;
      if (!Handle_Decursion(locParticleComboBlueprint, locResumeAtIndexDeque,
                            locNumPossibilitiesDeque, locParticleIndex, locStepIndex, locStep))
        break;
      continue;
    }
    if (dDebugLevel > 10)
      cout << "detected track found, locResumeAtIndex now = " << locResumeAtIndex << endl;
    locStep->Add_FinalParticle_SourceObject(locSourceObject, -2);
    dCurrentComboSourceObjects.insert(locSourceObject);
    ++locParticleIndex;
  }
  delete locParticleComboBlueprint;
}

bool DParticleComboBlueprint_factory::Handle_EndOfReactionStep(
    const DReaction* locReaction, DParticleComboBlueprint*& locParticleComboBlueprint,
    DParticleComboBlueprintStep*& locParticleComboBlueprintStep, int& locStepIndex,
    int& locParticleIndex, ParticleTable& locResumeAtIndexDeque,
    const ParticleTable& locNumPossibilitiesDeque,
    StepFromMap& locInitialParticleStepFromIndexMap) {
  auto Decurse = [&] {
    return Handle_Decursion(locParticleComboBlueprint, locResumeAtIndexDeque,
                            locNumPossibilitiesDeque, locParticleIndex, locStepIndex,
                            locParticleComboBlueprintStep);
  };
  const size_t locNumSteps = locReaction->Get_NumReactionSteps();

  if (Check_IfDuplicateStepCombo(locParticleComboBlueprint, locParticleComboBlueprintStep,
                                 locStepIndex, locResumeAtIndexDeque, locNumPossibilitiesDeque)) {
    if (dDebugLevel > 10) cout << "duplicate step combo" << endl;
    return Decurse();
  }

  double locMinInvariantMass = 0.0;
  double locMaxInvariantMass = 0.0;
  DLorentzVector locFinalStateP4;
  if (locReaction->Get_InvariantMassCut(locParticleComboBlueprintStep->Get_InitialParticleID(),
                                        locMinInvariantMass, locMaxInvariantMass) &&
      Calc_FinalStateP4(locNumSteps, locParticleComboBlueprint, locParticleComboBlueprintStep, -1,
                        locFinalStateP4)) {
    // M = sqrt(E^2 - |p|^2), negative for a space-like sum; a mass that is not a number lies
    // in no window.
    const double locInvariantMass = locFinalStateP4.M();
    if (!(locInvariantMass >= locMinInvariantMass && locInvariantMass <= locMaxInvariantMass)) {
      if (dDebugLevel > 10) cout << "bad invariant mass" << endl;
      return Decurse();
    }
  }

  const DParticleComboBlueprintStep* locCompletedStep = locParticleComboBlueprintStep;
  const auto locShared = dBlueprintStepMap.find(*locParticleComboBlueprintStep);
  if (locShared != dBlueprintStepMap.end()) {
    Recycle_ParticleComboBlueprintStep(locParticleComboBlueprintStep);
    locCompletedStep = locShared->second;
  }
  locParticleComboBlueprint->Prepend_ParticleComboBlueprintStep(locCompletedStep);
  --locStepIndex;
  if (dDebugLevel > 10) {
    cout << "handle end: new step index, #steps = " << locStepIndex << ", " << locNumSteps << endl;
  }

  if (locStepIndex != -1) {
    locParticleIndex = 0;
    locParticleComboBlueprintStep = Get_ParticleComboBlueprintStepResource();
    locParticleComboBlueprintStep->Set_ReactionStep(locReaction->Get_ReactionStep(locStepIndex));
    locParticleComboBlueprintStep->Set_InitialParticleDecayFromStepIndex(
        locInitialParticleStepFromIndexMap[locStepIndex]);
    return true;
  }

  if (dDebugLevel > 10) cout << "save combo" << endl;
  _data.push_back(locParticleComboBlueprint);
  for (size_t locStep = 0;
       locStep < locParticleComboBlueprint->Get_NumParticleComboBlueprintSteps(); ++locStep) {
    const DParticleComboBlueprintStep* locSavedStep =
        locParticleComboBlueprint->Get_ParticleComboBlueprintStep(locStep);
    if (dSavedBlueprintSteps.insert(locSavedStep).second)
      dBlueprintStepMap[*locSavedStep] = locSavedStep;
  }
  // The saved blueprint is never touched again; the search goes on in a copy.
  locParticleComboBlueprint = new DParticleComboBlueprint(*locParticleComboBlueprint);
  locParticleComboBlueprintStep = nullptr;
  return Decurse();
}

void DParticleComboBlueprint_factory::Pop_SourceObject(DParticleComboBlueprintStep* locStep) {
  dCurrentComboSourceObjects.erase(locStep->Pop_FinalParticle_SourceObject());
}

bool DParticleComboBlueprint_factory::Handle_Decursion(
    DParticleComboBlueprint* locParticleComboBlueprint, ParticleTable& locResumeAtIndexDeque,
    const ParticleTable& locNumPossibilitiesDeque, int& locParticleIndex, int& locStepIndex,
    DParticleComboBlueprintStep*& locParticleComboBlueprintStep) {
  const int locNumSteps = static_cast<int>(locResumeAtIndexDeque.size());
  auto PrintCursor = [&](const char* locPrefix) {
    if (dDebugLevel <= 50) return;
    cout << locPrefix << locResumeAtIndexDeque[locStepIndex][locParticleIndex] << ", "
         << locNumPossibilitiesDeque[locStepIndex][locParticleIndex] << endl;
  };
  auto PrintFullCursor = [&] {
    if (dDebugLevel <= 50) return;
    cout << "step index, particle index, resume at, #possible = " << locStepIndex << ", "
         << locParticleIndex << ", " << locResumeAtIndexDeque[locStepIndex][locParticleIndex]
         << ", " << locNumPossibilitiesDeque[locStepIndex][locParticleIndex] << endl;
  };
  // The step's particle count is the row length of the tables.
  auto NumParticles = [&](int locStep) {
    return static_cast<int>(locResumeAtIndexDeque[locStep].size());
  };

  do {
    if (dDebugLevel > 50) {
      cout << "decursion: step, particle indices = " << locStepIndex << ", " << locParticleIndex
           << endl;
    }
    if (locStepIndex == -1) {
      if (dDebugLevel > 50) cout << "just saved blueprint" << endl;
      locStepIndex = 0;
      locParticleComboBlueprintStep = Get_ParticleComboBlueprintStepResource();
      *locParticleComboBlueprintStep = *locParticleComboBlueprint->Pop_ParticleComboBlueprintStep();
      locParticleIndex =
          static_cast<int>(locParticleComboBlueprintStep->Get_NumFinalParticleSourceObjects()) - 1;
      Pop_SourceObject(locParticleComboBlueprintStep);
      PrintFullCursor();
      continue;
    }
    if (locParticleIndex == NumParticles(locStepIndex)) {
      // Rejected at the end of the step: the last particle tries its next candidate.
      if (dDebugLevel > 50) cout << "failed at end of a step" << endl;
      --locParticleIndex;
      Pop_SourceObject(locParticleComboBlueprintStep);
      PrintFullCursor();
      continue;
    }

    locResumeAtIndexDeque[locStepIndex][locParticleIndex] = 0;
    --locParticleIndex;
    if (locParticleIndex >= 0) {
      Pop_SourceObject(locParticleComboBlueprintStep);
    } else {
      if (dDebugLevel > 50) cout << "pop the step" << endl;
      ++locStepIndex;
      if (locStepIndex == locNumSteps) return false;
      const DParticleComboBlueprintStep* locRemoved =
          locParticleComboBlueprint->Pop_ParticleComboBlueprintStep();
      if (dSavedBlueprintSteps.count(locRemoved) == 0) {
        // Not part of a saved blueprint: taken back and changed in place.
        Recycle_ParticleComboBlueprintStep(locParticleComboBlueprintStep);
        locParticleComboBlueprintStep = const_cast<DParticleComboBlueprintStep*>(locRemoved);
      } else {
        *locParticleComboBlueprintStep = *locRemoved;
      }
      locParticleIndex =
          static_cast<int>(locParticleComboBlueprintStep->Get_NumFinalParticleSourceObjects()) - 1;
      Pop_SourceObject(locParticleComboBlueprintStep);
    }
    PrintCursor("resume at, #possible = ");
  } while (locResumeAtIndexDeque[locStepIndex][locParticleIndex] ==
           locNumPossibilitiesDeque[locStepIndex][locParticleIndex]);
  return true;
}

const DParticleComboBlueprintStep* DParticleComboBlueprint_factory::Get_FutureStep(
    const DParticleComboBlueprint* locParticleComboBlueprint, size_t locTotalNumSteps,
    int locStepIndex) {
  // The blueprint holds the steps after the cursor: reaction step k sits at B - (N - k).
  const long locPosition =
      static_cast<long>(locParticleComboBlueprint->Get_NumParticleComboBlueprintSteps()) -
      (static_cast<long>(locTotalNumSteps) - locStepIndex);
  if (locPosition < 0) return nullptr;
  return locParticleComboBlueprint->Get_ParticleComboBlueprintStep(
      static_cast<size_t>(locPosition));
}

bool DParticleComboBlueprint_factory::Check_IfDuplicateStepCombo(
    const DParticleComboBlueprint* locParticleComboBlueprint,
    const DParticleComboBlueprintStep* locCurrentStep, int locStepIndex,
    ParticleTable& locResumeAtIndexDeque, const ParticleTable&) const {
  const size_t locNumParticles = locCurrentStep->Get_NumFinalParticleSourceObjects();
  bool locAnyDetected = false;
  for (size_t locParticle = 0; locParticle < locNumParticles; ++locParticle)
    locAnyDetected |= locCurrentStep->Is_FinalParticleDetected(locParticle);
  if (!locAnyDetected) return false;

  const size_t locNumFuture = locParticleComboBlueprint->Get_NumParticleComboBlueprintSteps();
  for (size_t locFuture = 0; locFuture < locNumFuture; ++locFuture) {
    const DParticleComboBlueprintStep* locFutureStep =
        locParticleComboBlueprint->Get_ParticleComboBlueprintStep(locFuture);
    // Only steps that decay from the same step are permutations of each other; identical
    // steps of different parents are different assignments.
    if (locFutureStep->Get_InitialParticleDecayFromStepIndex() !=
        locCurrentStep->Get_InitialParticleDecayFromStepIndex())
      continue;
    if (!Check_IfStepsAreIdentical(locParticleComboBlueprint, locCurrentStep, locFutureStep))
      continue;
    const int locFutureStepIndex =
        static_cast<int>(locResumeAtIndexDeque.size() - locNumFuture + locFuture);
    if (dDebugLevel > 10) {
      cout << "step at index = " << locStepIndex << " matches a future step at index "
           << locFutureStepIndex << endl;
    }

    size_t locFutureFirst = 0;
    for (size_t locParticle = 0; locParticle < locFutureStep->Get_NumFinalParticleSourceObjects();
         ++locParticle) {
      if (locFutureStep->Is_FinalParticleDetected(locParticle)) {
        locFutureFirst = locParticle;
        break;
      }
    }
    const Particle_t locFutureFirstPID = locFutureStep->Get_FinalParticleID(locFutureFirst);
    const int locFutureResumeAtIndex = locResumeAtIndexDeque[locFutureStepIndex][locFutureFirst];

    int locCurrentParticle = -1;
    for (size_t locParticle = 0; locParticle < locNumParticles; ++locParticle) {
      if (locCurrentStep->Get_FinalParticleID(locParticle) == locFutureFirstPID) {
        locCurrentParticle = static_cast<int>(locParticle);
        break;
      }
    }
    if (locCurrentParticle < 0) continue;
    int& locCurrentResumeAtIndex = locResumeAtIndexDeque[locStepIndex][locCurrentParticle];
    if (dDebugLevel > 10) {
      cout << "future first pid, future resume index, current resume index = "
           << static_cast<int>(locFutureFirstPID) << ", " << locFutureResumeAtIndex << ", "
           << locCurrentResumeAtIndex << endl;
    }
    if (locCurrentResumeAtIndex >= locFutureResumeAtIndex) {
      if (dDebugLevel > 10) cout << "combo is ok (step is duplicate, but combo is not)" << endl;
      return false;
    }
    // A permutation: the candidates the last particle would try before the future step's are
    // rejected anyway, so its search resumes there.
    if (locCurrentParticle == static_cast<int>(locNumParticles) - 1) {
      locCurrentResumeAtIndex = locFutureResumeAtIndex;
      if (dDebugLevel > 10) cout << "resume-at index updated to " << locFutureResumeAtIndex << endl;
    }
    if (dDebugLevel > 10) cout << "duplicate step, force abort" << endl;
    return true;
  }
  if (dDebugLevel > 10)
    cout << "step at index = " << locStepIndex << " has no similar steps." << endl;
  return false;
}

bool DParticleComboBlueprint_factory::Check_IfStepsAreIdentical(
    const DParticleComboBlueprint* locParticleComboBlueprint,
    const DParticleComboBlueprintStep* locCurrentStep,
    const DParticleComboBlueprintStep* locPreviousStep) const {
  if (locCurrentStep->Get_MissingParticleIndex() != -1 ||
      locPreviousStep->Get_MissingParticleIndex() != -1)
    return false;
  if (locCurrentStep->Get_InitialParticleID() != locPreviousStep->Get_InitialParticleID() ||
      locCurrentStep->Get_TargetParticleID() != locPreviousStep->Get_TargetParticleID())
    return false;
  const size_t locNumParticles = locCurrentStep->Get_NumFinalParticleSourceObjects();
  if (locNumParticles != locPreviousStep->Get_NumFinalParticleSourceObjects()) return false;

  std::vector<Particle_t> locCurrentPIDs;
  std::vector<Particle_t> locPreviousPIDs;
  for (size_t locParticle = 0; locParticle < locNumParticles; ++locParticle) {
    locCurrentPIDs.push_back(locCurrentStep->Get_FinalParticleID(locParticle));
    locPreviousPIDs.push_back(locPreviousStep->Get_FinalParticleID(locParticle));
  }
  std::vector<Particle_t> locSortedCurrent = locCurrentPIDs;
  std::vector<Particle_t> locSortedPrevious = locPreviousPIDs;
  std::sort(locSortedCurrent.begin(), locSortedCurrent.end());
  std::sort(locSortedPrevious.begin(), locSortedPrevious.end());
  if (locSortedCurrent != locSortedPrevious) return false;

  // Decaying particles of each type must pair off with identical decay steps.
  const size_t locTotalNumSteps = locParticleComboBlueprint->Get_Reaction()->Get_NumReactionSteps();
  std::set<Particle_t> locDecayingPIDs;
  for (size_t locParticle = 0; locParticle < locNumParticles; ++locParticle) {
    if (locCurrentStep->Is_FinalParticleDecaying(locParticle))
      locDecayingPIDs.insert(locCurrentPIDs[locParticle]);
  }
  for (Particle_t locPID : locDecayingPIDs) {
    std::vector<int> locCurrentDecays;
    std::vector<int> locPreviousDecays;
    for (size_t locParticle = 0; locParticle < locNumParticles; ++locParticle) {
      if (locCurrentPIDs[locParticle] == locPID &&
          locCurrentStep->Is_FinalParticleDecaying(locParticle))
        locCurrentDecays.push_back(locCurrentStep->Get_DecayStepIndex(locParticle));
      if (locPreviousPIDs[locParticle] == locPID &&
          locPreviousStep->Is_FinalParticleDecaying(locParticle))
        locPreviousDecays.push_back(locPreviousStep->Get_DecayStepIndex(locParticle));
    }
    for (int locCurrentDecay : locCurrentDecays) {
      const DParticleComboBlueprintStep* locCurrentDecayStep =
          Get_FutureStep(locParticleComboBlueprint, locTotalNumSteps, locCurrentDecay);
      if (!locCurrentDecayStep) return false;
      auto locMatch = std::find_if(
          locPreviousDecays.begin(), locPreviousDecays.end(), [&](int locPreviousDecay) {
            const DParticleComboBlueprintStep* locPreviousDecayStep =
                Get_FutureStep(locParticleComboBlueprint, locTotalNumSteps, locPreviousDecay);
            return locPreviousDecayStep &&
                   Check_IfStepsAreIdentical(locParticleComboBlueprint, locCurrentDecayStep,
                                             locPreviousDecayStep);
          });
      if (locMatch == locPreviousDecays.end()) return false;
      locPreviousDecays.erase(locMatch);
    }
  }
  return true;
}

bool DParticleComboBlueprint_factory::Calc_FinalStateP4(
    size_t locTotalNumSteps, const DParticleComboBlueprint* locParticleComboBlueprint,
    const DParticleComboBlueprintStep* locNewParticleComboBlueprintStep, int locStepIndexToGrab,
    DLorentzVector& locFinalStateP4) const {
  const DParticleComboBlueprintStep* locStep =
      (locStepIndexToGrab == -1)
          ? locNewParticleComboBlueprintStep
          : Get_FutureStep(locParticleComboBlueprint, locTotalNumSteps, locStepIndexToGrab);
  if (!locStep) return false;

  double locPx = 0.0;
  double locPy = 0.0;
  double locPz = 0.0;
  double locE = 0.0;
  for (size_t locParticle = 0; locParticle < locStep->Get_NumFinalParticleSourceObjects();
       ++locParticle) {
    const int locDecayStep = locStep->Get_DecayStepIndex(locParticle);
    if (locDecayStep == -1) return false;
    if (locDecayStep >= 0) {
      DLorentzVector locDecayP4;
      if (!Calc_FinalStateP4(locTotalNumSteps, locParticleComboBlueprint,
                             locNewParticleComboBlueprintStep, locDecayStep, locDecayP4))
        return false;
      locPx += locDecayP4.Px();
      locPy += locDecayP4.Py();
      locPz += locDecayP4.Pz();
      locE += locDecayP4.E();
      continue;
    }
    const Particle_t locPID = locStep->Get_FinalParticleID(locParticle);
    const double locMass = ParticleMass(locPID);
    const mota::JObject* locSource = locStep->Get_FinalParticle_SourceObject(locParticle);
    if (ParticleCharge(locPID) != 0) {
      // The hypothesis gives the momentum; the energy takes the wanted type's mass.
      const auto* locTrack = dynamic_cast<const DChargedTrack*>(locSource);
      const DChargedTrackHypothesis* locHypothesis =
          locTrack ? Get_ChargedHypothesisToUse(locTrack, locPID) : nullptr;
      if (!locHypothesis) return false;
      const DVector3& locMomentum = locHypothesis->momentum();
      locPx += locMomentum.Px();
      locPy += locMomentum.Py();
      locPz += locMomentum.Pz();
      locE += std::sqrt(locMomentum.Mag2() + locMass * locMass);
      continue;
    }

    const auto* locShower = dynamic_cast<const DNeutralShower*>(locSource);
    if (!locShower || !dVertex) return false;
    const double locDx = locShower->dSpacetimeVertex.X() - dVertex->dSpacetimeVertex.X();
    const double locDy = locShower->dSpacetimeVertex.Y() - dVertex->dSpacetimeVertex.Y();
    const double locDz = locShower->dSpacetimeVertex.Z() - dVertex->dSpacetimeVertex.Z();
    const double locPathLength = std::sqrt(locDx * locDx + locDy * locDy + locDz * locDz);
    double locP = 0.0;
    double locParticleE = 0.0;
    if (locPID == Gamma) {
      locP = locShower->dEnergy;
      locParticleE = locShower->dEnergy;
    } else {
      // beta = L / (c dt), kept below 1 and at least 0 (a shower before the vertex gives 0);
      // |p| = m beta / sqrt(1 - beta^2).
      const double locFlightTime = locShower->dSpacetimeVertex.T() - dVertex->dSpacetimeVertex.T();
      double locBeta = locPathLength / (locFlightTime * k_c);
      if (locBeta >= 1.0) locBeta = kMaxNeutralBeta;
      if (locBeta < 0.0) locBeta = 0.0;
      locP = locMass * locBeta / std::sqrt(1.0 - locBeta * locBeta);
      locParticleE = std::sqrt(locP * locP + locMass * locMass);
    }
    if (locPathLength > 0.0) {
      const double locScale = locP / locPathLength;
      locPx += locDx * locScale;
      locPy += locDy * locScale;
      locPz += locDz * locScale;
    }
    locE += locParticleE;
  }
  locFinalStateP4.SetPxPyPzE(locPx, locPy, locPz, locE);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Debug printout

void DParticleComboBlueprint_factory::Print_Tables(
    const ParticleTable& locResumeAtIndexDeque, const ParticleTable& locNumPossibilitiesDeque,
    const StepFromMap& locInitialParticleStepFromIndexMap,
    const DecayStepMap& locFinalStateDecayStepIndexMap) const {
  const std::pair<const char*, const ParticleTable*> locTables[] = {
      {"locResumeAtIndexDeque: ", &locResumeAtIndexDeque},
      {"locNumPossibilitiesDeque: ", &locNumPossibilitiesDeque}};
  for (const auto& locTable : locTables) {
    cout << locTable.first;
    for (const auto& locRow : *locTable.second) {
      for (int locValue : locRow)
        cout << locValue << ", ";
      cout << ";";
    }
    cout << endl;
  }
  cout << "locInitialParticleStepFromIndexMap: " << endl;
  for (const auto& locEntry : locInitialParticleStepFromIndexMap)
    cout << locEntry.first << ", " << locEntry.second << endl;
  cout << "locFinalStateDecayStepIndexMap: " << endl;
  for (const auto& locEntry : locFinalStateDecayStepIndexMap) {
    cout << locEntry.first.first << ", " << locEntry.first.second << ": " << locEntry.second
         << endl;
  }
}

void DParticleComboBlueprint_factory::Print_Pointers() const {
  cout << "print pointers: " << endl;
  for (size_t locCombo = 0; locCombo < _data.size(); ++locCombo) {
    cout << "COMBO " << locCombo << endl;
    const DParticleComboBlueprint* locBlueprint = _data[locCombo];
    for (size_t locStep = 0; locStep < locBlueprint->Get_NumParticleComboBlueprintSteps();
         ++locStep) {
      const DParticleComboBlueprintStep* locBlueprintStep =
          locBlueprint->Get_ParticleComboBlueprintStep(locStep);
      cout << "Step " << locStep << " pointers: ";
      for (size_t locParticle = 0;
           locParticle < locBlueprintStep->Get_NumFinalParticleSourceObjects(); ++locParticle)
        cout << locBlueprintStep->Get_FinalParticle_SourceObject(locParticle) << ", ";
      cout << endl;
    }
  }
}
