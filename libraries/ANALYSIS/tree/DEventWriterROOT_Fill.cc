// Filling of the reaction trees: one entry per combination, with the event's values, the thrown
// block, the beam, decaying, missing and detected particles and the unused hypotheses.
#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/tree/DEventWriterROOT.h>
#include <ANALYSIS/tree/DEventWriterROOT_Records.h>
#include <ANALYSIS/tree/DTreeConventions.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrack.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <TFile.h>
#include <TMap.h>
#include <TObjString.h>
#include <TROOT.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>
#include <type_traits>
#include <unordered_map>

namespace {

using namespace tree_conventions;

/// A distance of the trees: 999 stands for "no match", and larger values are written as 999.
constexpr double kNoMatchDistance = 999.0;

/// The three-momentum of `locP4` with the energy of a particle of mass `locMass`:
/// E = sqrt(p^2 + m^2), GeV.
TLorentzVector WithMass(const TLorentzVector& locP4, double locMass) {
  const TVector3 locMomentum = locP4.Vect();
  return TLorentzVector(locMomentum, std::sqrt(locMomentum.Mag2() + locMass * locMass));
}

}  // namespace

void DEventWriterROOT::Fill_DataTrees(mota::JEventLoop* locEventLoop,
                                      std::string locDReactionTag) const {
  if (locDReactionTag == "Thrown") {
    std::cout << "WARNING: CANNOT FILL THROWN TREE WITH THIS FUNCTION." << std::endl;
    return;
  }
  std::vector<const DAnalysisResults*> locAnalysisResultsVector;
  locEventLoop->Get(locAnalysisResultsVector);
  std::vector<const DReaction*> locReactions;
  locEventLoop->Get(locReactions, locDReactionTag.c_str());
  for (const DAnalysisResults* locAnalysisResults : locAnalysisResultsVector) {
    std::deque<const DParticleCombo*> locPassedParticleCombos;
    locAnalysisResults->Get_PassedParticleCombos(locPassedParticleCombos);
    if (locPassedParticleCombos.empty()) continue;
    const DReaction* locReaction = locAnalysisResults->Get_Reaction();
    if (!locReaction->Get_EnableTTreeOutputFlag()) continue;
    if (std::find(locReactions.begin(), locReactions.end(), locReaction) == locReactions.end())
      continue;
    Fill_DataTree(locEventLoop, locReaction, locPassedParticleCombos);
  }
}

void DEventWriterROOT::Fill_DataTree(mota::JEventLoop* locEventLoop, const DReaction* locReaction,
                                     std::deque<const DParticleCombo*>& locParticleCombos) const {
  if (locReaction->Get_ReactionName() == "Thrown") {
    std::cout << "WARNING: CANNOT FILL THROWN TREE WITH THIS FUNCTION." << std::endl;
    return;
  }
  if (!locReaction->Get_EnableTTreeOutputFlag()) {
    std::cout << "WARNING: ROOT TTREE OUTPUT NOT ENABLED FOR THIS DREACTION ("
              << locReaction->Get_ReactionName() << ")" << std::endl;
    return;
  }

  // Every event object, the unused objects of each combination included, is requested before
  // the lock: a factory run from here may itself take the (non-recursive) ROOT lock.
  const DTreeEventRecord& locEvent = Get_EventRecord(locEventLoop, true);
  const std::string& locFileName = locReaction->Get_TTreeOutputFileName();
  const std::string locTreeName = locReaction->Get_ReactionName() + "_Tree";
  const double locMinThrownMatchFOM = locReaction->Get_MinThrownMatchFOMForROOT();
  // The values of a hypothesis are the same in every entry: each is computed once per call.
  std::unordered_map<const DKinematicData*, DTreeParticleValues> locUnusedValues;
  auto ValuesOf = [&](const DKinematicData* locHypothesis) {
    auto [locSlot, locNew] = locUnusedValues.try_emplace(locHypothesis);
    if (locNew) locSlot->second = Get_ParticleValues(locHypothesis, locEvent, locMinThrownMatchFOM);
    return &locSlot->second;
  };
  std::vector<DTreeComboInputs> locInputs(locParticleCombos.size());
  for (size_t k = 0; k < locParticleCombos.size(); ++k) {
    std::deque<const DChargedTrack*> locUnusedTracks;
    dAnalysisUtilities->Get_UnusedChargedTracks(locEventLoop, locParticleCombos[k],
                                                locUnusedTracks);
    for (const DChargedTrack* locTrack : locUnusedTracks) {
      for (const DChargedTrackHypothesis* locHypothesis : locTrack->dChargedTrackHypotheses)
        locInputs[k].dUnused.push_back(ValuesOf(locHypothesis));
    }
    std::deque<const DNeutralParticle*> locUnusedNeutrals;
    dAnalysisUtilities->Get_UnusedNeutralParticles(locEventLoop, locParticleCombos[k],
                                                   locUnusedNeutrals);
    for (const DNeutralParticle* locNeutral : locUnusedNeutrals) {
      for (const DNeutralParticleHypothesis* locHypothesis : locNeutral->dNeutralParticleHypotheses)
        locInputs[k].dUnused.push_back(ValuesOf(locHypothesis));
    }
  }

  RootWriteGuard locLock;
  TFile* locFile = FindOpenFile(locFileName);
  if (locFile == nullptr) {
    std::cout << "ERROR: OUTPUT ROOT TREE FILE NOT CREATED (in DEventWriterROOT::Fill_DataTree()). "
                 "SKIP FILLING. "
              << std::endl;
    return;
  }
  locFile->cd();
  auto* locTree = dynamic_cast<TTree*>(gDirectory->Get(locTreeName.c_str()));
  if (locTree == nullptr) {
    std::cout << "ERROR: OUTPUT ROOT TREE NOT CREATED (in DEventWriterROOT::Fill_DataTree()). "
                 "SKIP FILLING. "
              << std::endl;
    return;
  }
  auto* locPositionToNameMap =
      dynamic_cast<TMap*>(locTree->GetUserInfo()->FindObject("PositionToNameMap"));

  // A tree made for simulated data stores the thrown block and match identifiers in every entry,
  // -1 for every match when the event has no truth matching.
  const bool locIsMCTree = Buffers(locTree).Find("NumThrown") != nullptr;
  std::vector<int> locThrownMatchIDs;
  for (const auto& [locID, locFOM] : locEvent.dThrownMatches)
    locThrownMatchIDs.push_back(locFOM >= locMinThrownMatchFOM ? locID : -1);

  for (size_t k = 0; k < locParticleCombos.size(); ++k) {
    Fill_Combo(locTree, locReaction, locParticleCombos[k], locPositionToNameMap, locEvent,
               locInputs[k], locIsMCTree ? &locThrownMatchIDs : nullptr);
    Fill_CustomBranches_DataTree(locTree, locEventLoop, locParticleCombos[k]);
    if (locTree->Fill() < 0)
      std::cout << "ERROR: CANNOT WRITE " << locTreeName << " TO " << locFileName << std::endl;
  }
}

void DEventWriterROOT::Fill_Combo(TTree* locTree, const DReaction* locReaction,
                                  const DParticleCombo* locParticleCombo,
                                  TMap* locPositionToNameMap, const DTreeEventRecord& locEvent,
                                  const DTreeComboInputs& locInputs,
                                  const std::vector<int>* locThrownMatchIDs) const {
  const bool locIsMCTree = locThrownMatchIDs != nullptr;
  const DKinFitType locKinFitType = locReaction->Get_KinFitType();
  const bool locKinFitFlag = locKinFitType != d_NoFit;
  const bool locP4FitFlag = IsP4Fit(locKinFitType);
  const double locMinThrownMatchFOM = locReaction->Get_MinThrownMatchFOMForROOT();

  Buffers(locTree).ClearClones();
  Fill_FundamentalData<unsigned int>(locTree, "RunNumber",
                                     static_cast<unsigned int>(locEvent.dKey.dRun));
  Fill_FundamentalData<unsigned int>(locTree, "EventNumber",
                                     static_cast<unsigned int>(locEvent.dKey.dEvent));
  if (locIsMCTree) Fill_ThrownBlock(locTree, locEvent.dThrownBlock, locThrownMatchIDs);

  const DKinFitResults* locKinFitResults = locParticleCombo->Get_KinFitResults();
  const DEventRFBunch* locEventRFBunch = locParticleCombo->Get_EventRFBunch();
  const float locRFTime = locEventRFBunch ? static_cast<float>(locEventRFBunch->dTime)
                                          : std::numeric_limits<float>::quiet_NaN();
  Fill_FundamentalData<float>(locTree, "RFTime_Measured", locRFTime);
  if (locKinFitFlag) {
    Fill_FundamentalData<float>(
        locTree, "ChiSq_KinFit",
        locKinFitResults ? static_cast<float>(locKinFitResults->dChiSq) : 0.0f);
    Fill_FundamentalData<unsigned int>(locTree, "NDF_KinFit",
                                       locKinFitResults ? locKinFitResults->dNDF : 0u);
    Fill_FundamentalData<float>(locTree, "RFTime_KinFit", locRFTime);
  }

  for (size_t s = 0; s < locParticleCombo->Get_NumParticleComboSteps(); ++s) {
    const DParticleComboStep* locStep = locParticleCombo->Get_ParticleComboStep(s);
    if (locStep == nullptr) continue;
    const TLorentzVector locStepX4 = locStep->Get_SpacetimeVertex();
    const Particle_t locInitialPID = locStep->Get_InitialParticleID();
    if (s == 0 && IsBeamType(locInitialPID)) {
      const std::string locBeamName = "Beam" + Convert_ToBranchName(ParticleType(locInitialPID));
      if (const DKinematicData* locMeasuredBeam = locStep->Get_InitialParticle_Measured()) {
        Fill_BeamParticleData(locKinFitFlag, locTree, locBeamName, locStep->Get_InitialParticle(),
                              locMeasuredBeam, locEvent.dBeamToIDMap);
      } else {  // no beam: placeholders, not the previous entry's beam
        Fill_FundamentalData<int>(locTree, locBeamName, "ObjectID", -1);
        for (const char* locVariable : {"X4_Measured", "P4_Measured", "X4_KinFit", "P4_KinFit"})
          Fill_TObjectData<TLorentzVector>(locTree, locBeamName, locVariable, TLorentzVector());
      }
      Fill_TObjectData<TLorentzVector>(locTree, "Production", "X4", locStepX4);
    } else {
      const std::string locName = "Decaying" + Convert_ToBranchName(ParticleType(locInitialPID));
      if (IsDetachedVertex(locInitialPID))
        Fill_TObjectData<TLorentzVector>(locTree, locName, "X4", locStepX4);
      if (IsFixedMass(locInitialPID) && locP4FitFlag) {
        // The fitted decaying particle, else the measured final state with the nominal mass.
        const DKinematicData* locFitted =
            locKinFitResults ? locStep->Get_InitialParticle() : nullptr;
        const TLorentzVector locDecayP4 =
            locFitted ? locFitted->lorentzMomentum()
                      : WithMass(dAnalysisUtilities->Calc_FinalStateP4(locParticleCombo, s, false),
                                 ParticleMass(locInitialPID));
        Fill_TObjectData<TLorentzVector>(locTree, locName, "P4", locDecayP4);
      }
    }

    for (size_t j = 0; j < locStep->Get_NumFinalParticles(); ++j) {
      const int locDecayStepIndex = locStep->Get_DecayStepIndex(j);
      if (locDecayStepIndex >= 0) continue;  // written by its own decay step
      const Particle_t locPID = locStep->Get_FinalParticleID(j);
      if (locDecayStepIndex == -1) {
        const std::string locName = "Missing" + Convert_ToBranchName(ParticleType(locPID));
        Fill_TObjectData<TLorentzVector>(locTree, locName, "X4", locStepX4);
        if (locP4FitFlag) {
          const DKinematicData* locFitted =
              locKinFitResults ? locStep->Get_FinalParticle(j) : nullptr;
          const TLorentzVector locMissingP4 =
              locFitted ? locFitted->lorentzMomentum()
                        : WithMass(dAnalysisUtilities->Calc_MissingP4(locParticleCombo, false),
                                   ParticleMass(locPID));
          Fill_TObjectData<TLorentzVector>(locTree, locName, "P4", locMissingP4);
        }
        continue;
      }
      const std::string locKey = std::to_string(s) + "_" + std::to_string(j);
      auto* locName =
          locPositionToNameMap
              ? dynamic_cast<TObjString*>(locPositionToNameMap->GetValue(locKey.c_str()))
              : nullptr;
      const DKinematicData* locParticle = locStep->Get_FinalParticle(j);
      const DKinematicData* locMeasured = locStep->Get_FinalParticle_Measured(j);
      if (locName == nullptr || locParticle == nullptr || locMeasured == nullptr) continue;
      Fill_ParticleData(locKinFitFlag, locTree, locName->GetString().Data(), locParticle,
                        locMeasured, locEvent, locMinThrownMatchFOM);
    }
  }

  Fill_UnusedParticleData(locTree, locInputs.dUnused);
}

void DEventWriterROOT::Fill_BeamParticleData(
    bool locKinFitFlag, TTree* locTree, std::string locParticleBranchName,
    const DKinematicData* locKinematicData, const DKinematicData* locKinematicData_Measured,
    const std::map<const DBeamPhoton*, int>& locBeamToIDMap) const {
  const auto locID =
      locBeamToIDMap.find(dynamic_cast<const DBeamPhoton*>(locKinematicData_Measured));
  Fill_FundamentalData<int>(locTree, locParticleBranchName, "ObjectID",
                            locID != locBeamToIDMap.end() ? locID->second : -1);
  Fill_TObjectData<TLorentzVector>(locTree, locParticleBranchName, "X4_Measured",
                                   SpacetimeOf(*locKinematicData_Measured));
  Fill_TObjectData<TLorentzVector>(locTree, locParticleBranchName, "P4_Measured",
                                   locKinematicData_Measured->lorentzMomentum());
  if (!locKinFitFlag) return;
  // A combination without a fitted beam (its fit failed) passes its measured beam on.
  const DKinematicData* locFitted = locKinematicData ? locKinematicData : locKinematicData_Measured;
  Fill_TObjectData<TLorentzVector>(locTree, locParticleBranchName, "X4_KinFit",
                                   SpacetimeOf(*locFitted));
  Fill_TObjectData<TLorentzVector>(locTree, locParticleBranchName, "P4_KinFit",
                                   locFitted->lorentzMomentum());
}

// ---------------------------------------------------------------------------------------------
// Particle groups

namespace {

/// A scalar or array variable of the particle groups and the value it takes. Which variables a
/// group has was settled when it was made; a fill of a variable the group lacks does nothing.
template <class T>
struct GroupVariable {
  const char* dName;
  T DTreeParticleValues::*dValue;
};

const GroupVariable<int> kIntVariables[] = {
    {"ObjectID", &DTreeParticleValues::dObjectID},
    {"MatchID", &DTreeParticleValues::dMatchID},
    {"PID", &DTreeParticleValues::dPID},
};

const GroupVariable<unsigned int> kUIntVariables[] = {
    {"NDF_Tracking", &DTreeParticleValues::dNDF_Tracking},
    {"NDF_Timing", &DTreeParticleValues::dNDF_Timing},
    {"NDF_DCdEdx", &DTreeParticleValues::dNDF_DCdEdx},
};

const GroupVariable<float> kFloatVariables[] = {
    {"ChiSq_Tracking", &DTreeParticleValues::dChiSq_Tracking},
    {"ChiSq_Timing", &DTreeParticleValues::dChiSq_Timing},
    {"ChiSq_Timing_Measured", &DTreeParticleValues::dChiSq_Timing_Measured},
    {"ChiSq_Timing_KinFit", &DTreeParticleValues::dChiSq_Timing},
    {"ChiSq_DCdEdx", &DTreeParticleValues::dChiSq_DCdEdx},
    {"AvgBeta_Timing", &DTreeParticleValues::dAvgBeta_Timing},
    {"HitTime", &DTreeParticleValues::dHitTime},
    {"dEdx_CDC", &DTreeParticleValues::ddEdx_CDC},
    {"dEdx_FDC", &DTreeParticleValues::ddEdx_FDC},
    {"dEdx_TOF", &DTreeParticleValues::ddEdx_TOF},
    {"dEdx_ST", &DTreeParticleValues::ddEdx_ST},
    {"Energy_BCAL", &DTreeParticleValues::dEnergy_BCAL},
    {"Energy_FCAL", &DTreeParticleValues::dEnergy_FCAL},
    {"TrackBCAL_DeltaPhi", &DTreeParticleValues::dTrackBCAL_DeltaPhi},
    {"TrackBCAL_DeltaZ", &DTreeParticleValues::dTrackBCAL_DeltaZ},
    {"TrackFCAL_DOCA", &DTreeParticleValues::dTrackFCAL_DOCA},
};

/// A distance to the nearest shower or track as the trees store it: at most 999.
float CappedDistance(double locDistance) {
  return static_cast<float>(locDistance > kNoMatchDistance ? kNoMatchDistance : locDistance);
}

}  // namespace

DTreeParticleValues DEventWriterROOT::Get_ParticleValues(const DKinematicData* locHypothesis,
                                                         const DTreeEventRecord& locEvent,
                                                         double locMinThrownMatchFOM) const {
  DTreeParticleValues locValues;
  locValues.dPID = PDGtype(locHypothesis->PID());
  locValues.dAvgBeta_Timing = static_cast<float>(locHypothesis->measuredBeta());
  locValues.dHitTime = static_cast<float>(locHypothesis->t1());
  locValues.dX4 = SpacetimeOf(*locHypothesis);
  locValues.dP4 = locHypothesis->lorentzMomentum();
  const DMCThrownMatching* locMatching = locEvent.dMCThrownMatching;
  const DMCThrown* locThrown = nullptr;
  double locMatchFOM = 0.0;

  if (auto* locCharged = dynamic_cast<const DChargedTrackHypothesis*>(locHypothesis)) {
    locValues.dIsCharged = true;
    locValues.dObjectID = TreeID(locCharged->candidateid);
    locValues.dNDF_Tracking = locCharged->dNDF_Track;
    locValues.dChiSq_Tracking = static_cast<float>(locCharged->dChiSq_Track);
    locValues.dNDF_Timing = locCharged->dNDF_Timing;
    locValues.dChiSq_Timing = static_cast<float>(locCharged->dChiSq_Timing);
    locValues.dNDF_DCdEdx = locCharged->dNDF_DCdEdx;
    locValues.dChiSq_DCdEdx = static_cast<float>(locCharged->dChiSq_DCdEdx);
    const DTrackTimeBased* locTrackTimeBased = nullptr;
    locCharged->GetSingleT(locTrackTimeBased);
    if (locTrackTimeBased != nullptr) {  // without its fit the chamber dE/dx stays 0
      locValues.ddEdx_CDC = static_cast<float>(locTrackTimeBased->ddEdx_CDC);
      locValues.ddEdx_FDC = static_cast<float>(locTrackTimeBased->ddEdx_FDC);
    }
    if (const DTOFHitMatchParams* locTOF = locCharged->Get_TOFHitMatchParams())
      locValues.ddEdx_TOF = static_cast<float>(locTOF->dEdx);
    if (const DSCHitMatchParams* locSC = locCharged->Get_SCHitMatchParams())
      locValues.ddEdx_ST = static_cast<float>(locSC->dEdx);
    if (const DBCALShowerMatchParams* locBCAL = locCharged->Get_BCALShowerMatchParams()) {
      if (locBCAL->dBCALShower) locValues.dEnergy_BCAL = locBCAL->dBCALShower->E;
      locValues.dTrackBCAL_DeltaPhi = static_cast<float>(locBCAL->dDeltaPhiToShower);
      locValues.dTrackBCAL_DeltaZ = static_cast<float>(locBCAL->dDeltaZToShower);
    }
    if (const DFCALShowerMatchParams* locFCAL = locCharged->Get_FCALShowerMatchParams()) {
      if (locFCAL->dFCALShower)
        locValues.dEnergy_FCAL = static_cast<float>(locFCAL->dFCALShower->getEnergy());
      locValues.dTrackFCAL_DOCA = static_cast<float>(locFCAL->dDOCAToShower);
    }
    if (locMatching) locThrown = locMatching->Get_MatchingMCThrown(locCharged, locMatchFOM);
  } else if (auto* locNeutral = dynamic_cast<const DNeutralParticleHypothesis*>(locHypothesis)) {
    locValues.dNDF_Timing = locNeutral->dNDF;
    locValues.dChiSq_Timing = locNeutral->dChiSq;
    const DNeutralShower* locNeutralShower = nullptr;
    locNeutral->GetSingleT(locNeutralShower);
    const auto locID = locEvent.dShowerToIDMap.find(locNeutralShower);
    if (locID != locEvent.dShowerToIDMap.end()) locValues.dObjectID = locID->second;
    const DBCALShower* locBCALShower = nullptr;
    const DFCALShower* locFCALShower = nullptr;
    if (locNeutralShower) {
      locNeutralShower->GetSingleT(locBCALShower);
      locNeutralShower->GetSingleT(locFCALShower);
    }
    // Distances from the shower to the nearest track; a barrel pair with either part beyond 999
    // counts as no match.
    if (locBCALShower) {
      locValues.dEnergy_BCAL = locBCALShower->E;
      double locDeltaPhi = 0.0;
      double locDeltaZ = 0.0;
      if (locEvent.dDetectorMatches->Get_DistanceToNearestTrack(locBCALShower, locDeltaPhi,
                                                                locDeltaZ) &&
          !(locDeltaPhi > kNoMatchDistance || locDeltaZ > kNoMatchDistance)) {
        locValues.dTrackBCAL_DeltaPhi = static_cast<float>(locDeltaPhi);
        locValues.dTrackBCAL_DeltaZ = static_cast<float>(locDeltaZ);
      }
    }
    if (locFCALShower) {
      locValues.dEnergy_FCAL = static_cast<float>(locFCALShower->getEnergy());
      double locDistance = 0.0;
      if (locEvent.dDetectorMatches->Get_DistanceToNearestTrack(locFCALShower, locDistance))
        locValues.dTrackFCAL_DOCA = CappedDistance(locDistance);
    }
    if (locMatching) locThrown = locMatching->Get_MatchingMCThrown(locNeutral, locMatchFOM);
  }
  locValues.dChiSq_Timing_Measured = locValues.dChiSq_Timing;

  if (locThrown != nullptr && locMatchFOM >= locMinThrownMatchFOM) {
    const auto locIndex = locEvent.dThrownBlock.dIndices.find(locThrown);
    if (locIndex != locEvent.dThrownBlock.dIndices.end())
      locValues.dMatchID = static_cast<int>(locIndex->second);
  }
  return locValues;
}

void DEventWriterROOT::Fill_ParticleData(bool locKinFitFlag, TTree* locTree,
                                         std::string locParticleBranchName,
                                         const DKinematicData* locKinematicData,
                                         const DKinematicData* locKinematicData_Measured,
                                         const DTreeEventRecord& locEvent,
                                         double locMinThrownMatchFOM) const {
  // The combination's own object gives the values; the measured object its four-vectors, its
  // timing chi-square and its thrown match. Without a fit result both are the measured object.
  const DTreeParticleValues locMeasured =
      Get_ParticleValues(locKinematicData_Measured, locEvent, locMinThrownMatchFOM);
  DTreeParticleValues locValues =
      locKinematicData == locKinematicData_Measured
          ? locMeasured
          : Get_ParticleValues(locKinematicData, locEvent, locMinThrownMatchFOM);
  locValues.dChiSq_Timing_Measured = locMeasured.dChiSq_Timing;
  locValues.dMatchID = locMeasured.dMatchID;

  // The group's buffers, found by name once per tree (scalar buffers and object slots never
  // move), in the order of the variable tables and then the four-vectors.
  static const char* const kFourVectors[] = {"X4_Measured", "P4_Measured", "X4_KinFit",
                                             "P4_KinFit"};
  DTreeBuffers& locBuffers = Buffers(locTree);
  std::vector<void*>& locSlots = locBuffers.GroupSlots(locParticleBranchName);
  if (locSlots.empty()) {
    auto Resolve = [&](const auto& locVariables) {
      for (const auto& locVariable : locVariables) {
        DTreeBuffers::Fundamental* locBuffer =
            locBuffers.Find(Build_BranchName(locParticleBranchName, locVariable.dName));
        locSlots.push_back(locBuffer ? locBuffer->address : nullptr);
      }
    };
    Resolve(kIntVariables);
    Resolve(kUIntVariables);
    Resolve(kFloatVariables);
    for (const char* locName : kFourVectors)
      locSlots.push_back(locBuffers.FindObject(Build_BranchName(locParticleBranchName, locName)));
  }
  size_t locSlot = 0;
  auto Write = [&](const auto& locVariables) {
    for (const auto& locVariable : locVariables) {
      using T = std::remove_reference_t<decltype(locValues.*locVariable.dValue)>;
      if (void* locAddress = locSlots[locSlot++])
        *static_cast<T*>(locAddress) = locValues.*locVariable.dValue;
    }
  };
  Write(kIntVariables);
  Write(kUIntVariables);
  Write(kFloatVariables);
  const TLorentzVector* locFourVectors[] = {&locMeasured.dX4, &locMeasured.dP4, &locValues.dX4,
                                            &locValues.dP4};
  for (int i = 0; i < (locKinFitFlag ? 4 : 2); ++i) {
    if (void* locAddress = locSlots[locSlot++])
      *static_cast<TLorentzVector*>(static_cast<TObject*>(locAddress)) = *locFourVectors[i];
  }
}

void DEventWriterROOT::Fill_UnusedParticleData(
    TTree* locTree, const std::vector<const DTreeParticleValues*>& locValues) const {
  const auto locNumUnused = static_cast<unsigned int>(locValues.size());
  Fill_FundamentalData<unsigned int>(locTree, "NumUnused", locNumUnused);

  // Each array is resolved (and grown) once per entry, then written element by element.
  auto FillArrays = [&](const auto& locVariables, auto locTypeTag) {
    using T = decltype(locTypeTag);
    for (const auto& locVariable : locVariables) {
      T* locArray =
          ArrayWithRoom<T>(locTree, Build_BranchName("Unused", locVariable.dName), locNumUnused);
      if (locArray == nullptr) continue;
      for (unsigned int k = 0; k < locNumUnused; ++k)
        locArray[k] = locValues[k]->*locVariable.dValue;
    }
  };
  FillArrays(kIntVariables, int());
  FillArrays(kUIntVariables, 0u);
  FillArrays(kFloatVariables, 0.0f);
  DTreeBuffers& locBuffers = Buffers(locTree);
  TClonesArray* locX4s = locBuffers.FindClones("Unused__X4_Measured");
  TClonesArray* locP4s = locBuffers.FindClones("Unused__P4_Measured");
  for (unsigned int k = 0; k < locNumUnused; ++k) {
    if (locX4s) *static_cast<TLorentzVector*>(locX4s->ConstructedAt(k)) = locValues[k]->dX4;
    if (locP4s) *static_cast<TLorentzVector*>(locP4s->ConstructedAt(k)) = locValues[k]->dP4;
  }
}
