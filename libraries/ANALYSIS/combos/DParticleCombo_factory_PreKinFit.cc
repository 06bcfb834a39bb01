#include <ANALYSIS/combos/DParticleCombo_factory_PreKinFit.h>

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DCutAction_TrueCombo.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JApplication.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <PID/DVertex.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TDirectory.h>
#include <TFile.h>
#include <TH1D.h>
#include <TH1I.h>
#include <TH2D.h>
#include <TROOT.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string>

using std::cout;
using std::endl;

namespace {

/// The x-axis labels of the construction cuts, in counter order.
constexpr const char* kRFCutLabel = "Cut Beam, RF #Deltat";
constexpr const char* kBeamCountCutLabel = "Cut # Beam Photons";
constexpr const char* kPIDCutLabel = "Cut Particle PID";

/// Warned once per process when the histogram file is not open (read and set under the lock).
bool gMissingHistogramFileWarned = false;

void Register_BeamStep(std::vector<const DParticleComboStep*>& locSteps,
                       const DParticleComboStep* locStep) {
  if (std::find(locSteps.begin(), locSteps.end(), locStep) == locSteps.end())
    locSteps.push_back(locStep);
}

template <class Map, class Key>
auto Find(const Map& locMap, const Key& locKey) -> typename Map::mapped_type {
  const auto locFound = locMap.find(locKey);
  return (locFound == locMap.end()) ? nullptr : locFound->second;
}

/// The subdirectory `name` of `parent`, made with `title` when absent; made current.
TDirectory* EnterDirectory(TDirectory* locParent, const std::string& locName,
                           const std::string& locTitle) {
  TDirectory* locDirectory = locParent->GetDirectory(locName.c_str());
  if (!locDirectory) locDirectory = locParent->mkdir(locName.c_str(), locTitle.c_str());
  locDirectory->cd();
  return locDirectory;
}

/// The histogram `name` of the current directory, or the one `make` books there.
template <class H, class Make>
H* GetOrBook(const std::string& locName, Make&& locMake) {
  if (auto* locExisting = dynamic_cast<H*>(gDirectory->Get(locName.c_str()))) return locExisting;
  H* locHist = locMake();
  locHist->SetDirectory(gDirectory);
  return locHist;
}

void LabelBins(TAxis* locAxis, const std::vector<std::string>& locLabels) {
  for (size_t locBin = 0; locBin < locLabels.size(); ++locBin)
    locAxis->SetBinLabel(static_cast<int>(locBin) + 1, locLabels[locBin].c_str());
}

}  // namespace

// The base keeps the empty tag; Tag() answers "PreKinFit".
DParticleCombo_factory_PreKinFit::DParticleCombo_factory_PreKinFit() = default;

DParticleCombo_factory_PreKinFit::~DParticleCombo_factory_PreKinFit() = default;

// ---------------------------------------------------------------------------------------------
// Set-up

jerror_t DParticleCombo_factory_PreKinFit::init() {
  MAX_DParticleComboStepPoolSize = 100;
  MAX_DKinematicDataPoolSize = 10;
  dPools.Set_MaxSizes(MAX_DParticleComboStepPoolSize, MAX_DKinematicDataPoolSize);
  dMinChargedPIDFOM = {false, -1.0};
  dMinPhotonPIDFOM = {false, -1.0};
  dMaxPhotonRFDeltaT = {false, -1.0};
  dMaxNumBeamPhotonsInBunch = {false, 0};
  dMinThrownMatchFOM = 5.73303e-7;
  dDebugLevel = 0;
  return NOERROR;
}

jerror_t DParticleCombo_factory_PreKinFit::brun(mota::JEventLoop* locEventLoop, int32_t runnumber) {
  if (auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication())) {
    if (DGeometry* locGeometry = locApplication->GetDGeometry(runnumber))
      locGeometry->GetTargetZ(dTargetCenterZ);
  }
  dAnalysisUtilities = nullptr;
  locEventLoop->GetSingle(dAnalysisUtilities);

  Read_GivenCutParameter("COMBO:MAX_PHOTON_RF_DELTAT", dMaxPhotonRFDeltaT);
  Read_GivenCutParameter("COMBO:MIN_CHARGED_PID_FOM", dMinChargedPIDFOM);
  Read_GivenCutParameter("COMBO:MIN_PHOTON_PID_FOM", dMinPhotonPIDFOM);
  Read_GivenCutParameter("COMBO:MAX_NUM_BEAM_PHOTONS", dMaxNumBeamPhotonsInBunch);

  Get_AnalysisReactions(locEventLoop, dReactions);
  MAX_DParticleComboStepPoolSize = 100 * dReactions.size();
  dPools.Set_MaxSizes(MAX_DParticleComboStepPoolSize, MAX_DKinematicDataPoolSize);

  // Simulated data: a true-combination cut per reaction. An exact match is asked for a photon
  // beam unless the reaction misses a particle that is no final-state particle.
  std::vector<const DMCThrown*> locMCThrowns;
  locEventLoop->Get(locMCThrowns);
  const bool locSimulatedFlag = !locMCThrowns.empty() && !dReactions.empty();
  if (locSimulatedFlag) {
    for (const DReaction* locReaction : dReactions) {
      const DReactionStep* locFirstStep = locReaction->Get_ReactionStep(0);
      bool locExactMatchFlag = locFirstStep && locFirstStep->Get_InitialParticleID() == Gamma;
      Particle_t locMissingPID = Unknown;
      if (locExactMatchFlag && locReaction->Get_MissingPID(locMissingPID))
        locExactMatchFlag = Is_FinalStateParticle(locMissingPID);
      dMCReactionExactMatchFlags[locReaction] = locExactMatchFlag;
      auto locCut = std::make_unique<DCutAction_TrueCombo>(locReaction, dMinThrownMatchFOM,
                                                           locExactMatchFlag, "");
      locCut->Initialize(locEventLoop);
      dTrueComboCuts[locReaction] = std::move(locCut);
    }
  }

  for (const DReaction* locReaction : dReactions) {
    size_t locNumGood = 0;
    for (size_t locAction = 0; locAction < locReaction->Get_NumComboPreSelectionActions();
         ++locAction) {
      if (!locReaction->Get_ComboPreSelectionAction(locAction)->Get_UseKinFitResultsFlag())
        ++locNumGood;
    }
    dNumGoodPreComboSelectionActions[locReaction] = locNumGood;
  }

  {
    RootWriteGuard locLock;
    std::string locOutputFileName = "zt_root.root";
    if (gPARMS && gPARMS->Exists("OUTPUT_FILENAME"))
      gPARMS->GetParameter("OUTPUT_FILENAME", locOutputFileName);
    auto* locFile =
        dynamic_cast<TDirectory*>(gROOT->GetListOfFiles()->FindObject(locOutputFileName.c_str()));
    if (locFile) {
      locFile->cd();
      Book_ConstructionHistograms(locFile, locSimulatedFlag);
      locFile->cd();
      root_hists_created = true;
    } else {
      root_hists_created = false;
      if (!gMissingHistogramFileWarned) {
        gMissingHistogramFileWarned = true;
        cout << "WARNING: output histogram file " << locOutputFileName
             << " not found in DParticleCombo_factory_PreKinFit::brun()." << endl;
        cout << "         some functionality disabled." << endl;
      }
    }
  }

  for (const DReaction* locReaction : dReactions) {
    for (size_t locAction = 0; locAction < locReaction->Get_NumComboPreSelectionActions();
         ++locAction) {
      DAnalysisAction* locAnalysisAction = locReaction->Get_ComboPreSelectionAction(locAction);
      if (locAnalysisAction->Get_UseKinFitResultsFlag()) {
        cout << "WARNING: CANNOT PERFORM ACTIONS THAT REQUIRES KINEMATIC FIT RESULTS DURING COMBO "
                "PRE-SELECTION."
             << endl;
        continue;
      }
      locAnalysisAction->Initialize(locEventLoop);
    }
  }
  return NOERROR;
}

void DParticleCombo_factory_PreKinFit::Book_ConstructionHistograms(TDirectory* locFile,
                                                                   bool locSimulatedFlag) {
  for (const DReaction* locReaction : dReactions) {
    const std::string locReactionName = locReaction->Get_ReactionName();
    locFile->cd();
    TDirectory* locReactionDirectory = EnterDirectory(locFile, locReactionName, locReactionName);
    EnterDirectory(locReactionDirectory, "Hist_ComboConstruction", locReactionName);
    Book_CutHistograms(locReaction, Get_CutLabels(locReaction), locSimulatedFlag);
    Book_BeamHistograms(locReaction, locSimulatedFlag);
    Book_PIDHistograms(locReaction, locSimulatedFlag);
  }
}

/// The cuts of the construction in the order applied: the RF and beam-count cuts, the PID cuts
/// and the pre-selection actions that need no fit.
std::vector<std::string> DParticleCombo_factory_PreKinFit::Get_CutLabels(
    const DReaction* locReaction) const {
  const EffectiveCuts locCuts = Get_EffectiveCuts(locReaction);
  std::vector<std::string> locCutLabels;
  if (locCuts.dMaxPhotonRFDeltaT.first) locCutLabels.push_back(kRFCutLabel);
  if (locCuts.dMaxNumBeamPhotonsInBunch.first) locCutLabels.push_back(kBeamCountCutLabel);
  if (locCuts.PIDCutOn()) locCutLabels.push_back(kPIDCutLabel);
  for (size_t locAction = 0; locAction < locReaction->Get_NumComboPreSelectionActions();
       ++locAction) {
    const DAnalysisAction* locAnalysisAction = locReaction->Get_ComboPreSelectionAction(locAction);
    if (!locAnalysisAction->Get_UseKinFitResultsFlag())
      locCutLabels.push_back(locAnalysisAction->Get_ActionName());
  }
  return locCutLabels;
}

// Events and blueprints surviving each cut, in the current directory.
void DParticleCombo_factory_PreKinFit::Book_CutHistograms(
    const DReaction* locReaction, const std::vector<std::string>& locCutLabels,
    bool locSimulatedFlag) {
  const std::string locReactionName = locReaction->Get_ReactionName();
  const int locNumCutBins = static_cast<int>(locCutLabels.size());
  std::vector<std::string> locEventLabels{"Input", "Has Particle Combo Blueprints"};
  locEventLabels.insert(locEventLabels.end(), locCutLabels.begin(), locCutLabels.end());
  std::vector<std::string> locTrueEventLabels = locEventLabels;
  locTrueEventLabels.push_back("Has True Combo (Not a Cut)");
  std::vector<std::string> locBlueprintLabels{"Has Particle Combo Blueprints"};
  locBlueprintLabels.insert(locBlueprintLabels.end(), locCutLabels.begin(), locCutLabels.end());

  auto Book1D = [&](const char* locName, const char* locSuffix, int locNumBins,
                    const std::vector<std::string>& locLabels) {
    return GetOrBook<TH1D>(locName, [&] {
      auto* locHist = new TH1D(locName, (locReactionName + locSuffix).c_str(), locNumBins, 0.5,
                               locNumBins + 0.5);
      LabelBins(locHist->GetXaxis(), locLabels);
      return locHist;
    });
  };

  dHistMap_NumEventsSurvivedCut_All[locReaction] =
      Book1D("NumEventsSurvivedCut", ";;# Events Survived Cut", locNumCutBins + 2, locEventLabels);
  if (locSimulatedFlag) {
    dHistMap_NumEventsSurvivedCut_True[locReaction] =
        Book1D("NumTrueEventsSurvivedCut", ";;# Events Survived Cut", locNumCutBins + 3,
               locTrueEventLabels);
  }
  dHistMap_NumBlueprintsSurvivedCut[locReaction] = GetOrBook<TH2D>("NumBlueprintsSurvivedCut", [&] {
    // 1, 2, ..., 9, 10, 20, ..., 900000, 1000000
    std::vector<double> locEdges;
    for (int locPower = 0; locPower <= 5; ++locPower) {
      for (int locDigit = 1; locDigit <= 9; ++locDigit)
        locEdges.push_back(locDigit * std::pow(10.0, locPower));
    }
    locEdges.push_back(1000000.0);
    auto* locHist =
        new TH2D("NumBlueprintsSurvivedCut",
                 (locReactionName + ";;# Combo Blueprints Survived Cut").c_str(), locNumCutBins + 1,
                 0.5, locNumCutBins + 1.5, static_cast<int>(locEdges.size()) - 1, locEdges.data());
    LabelBins(locHist->GetXaxis(), locBlueprintLabels);
    return locHist;
  });
  dHistMap_NumBlueprintsSurvivedCut1D[locReaction] =
      Book1D("NumBlueprintsSurvivedCut1D", ";;# Combo Blueprints Survived Cut", locNumCutBins + 1,
             locBlueprintLabels);
}

// The beam photons' times against the RF and their number per combination.
void DParticleCombo_factory_PreKinFit::Book_BeamHistograms(const DReaction* locReaction,
                                                           bool locSimulatedFlag) {
  const std::string locReactionName = locReaction->Get_ReactionName();
  TH1I* locDeltaT = GetOrBook<TH1I>("BeamPhotonRFDeltaT", [&] {
    return new TH1I("BeamPhotonRFDeltaT",
                    (locReactionName + ";#Deltat_{Beam #gamma - RF} (ns)").c_str(), 220, -11.0,
                    11.0);
  });
  dHistMap_PhotonRFDeltaT_All[locReaction] = locDeltaT;
  if (locSimulatedFlag) {
    dHistMap_PhotonRFDeltaT_True[locReaction] =
        GetOrBook<TH1I>("BeamPhotonRFDeltaT_TrueCombo", [&] {
          auto* locHist = static_cast<TH1I*>(locDeltaT->Clone("BeamPhotonRFDeltaT_TrueCombo"));
          locHist->SetTitle((locReactionName + ", True Combo").c_str());
          return locHist;
        });
  }
  dHistMap_NumSurvivingBeamParticles[locReaction] =
      GetOrBook<TH1D>("NumSurvivingBeamParticles", [&] {
        return new TH1D("NumSurvivingBeamParticles",
                        (locReactionName + ";# Surviving Beam Particles").c_str(), 10, 0.5, 10.5);
      });
}

// The PID confidence level of each detected type of the reaction.
void DParticleCombo_factory_PreKinFit::Book_PIDHistograms(const DReaction* locReaction,
                                                          bool locSimulatedFlag) {
  std::deque<Particle_t> locDetectedPIDs;
  locReaction->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);
  for (Particle_t locPID : locDetectedPIDs) {
    const std::string locName = std::string("PIDConfidenceLevel_") + ParticleType(locPID);
    TH1I* locPIDHist = GetOrBook<TH1I>(locName, [&] {
      return new TH1I(locName.c_str(),
                      (std::string(ParticleName_ROOT(locPID)) + ";PID Confidence Level").c_str(),
                      200, 0.0, 1.0);
    });
    dHistMap_PIDFOM_All[locReaction][locPID] = locPIDHist;
    if (!locSimulatedFlag) continue;
    const std::string locTrueName = std::string("PIDConfidenceLevel_True") + ParticleType(locPID);
    dHistMap_PIDFOM_True[locReaction][locPID] = GetOrBook<TH1I>(
        locTrueName, [&] { return static_cast<TH1I*>(locPIDHist->Clone(locTrueName.c_str())); });
  }
}

jerror_t DParticleCombo_factory_PreKinFit::fini() {
  dComboBlueprintStepMap.clear();
  dComboBlueprintBeamStepMap.clear();
  dPools.Clear();
  return NOERROR;
}

// ---------------------------------------------------------------------------------------------
// Pools

void DParticleCombo_factory_PreKinFit::Reset_Pools() {
  dPools.Reset();
}

DParticleComboStep* DParticleCombo_factory_PreKinFit::Get_ParticleComboStepResource() {
  return dPools.Get_Step();
}

DKinematicData* DParticleCombo_factory_PreKinFit::Get_KinematicDataResource() {
  return dPools.Get_KinematicData();
}

void DParticleCombo_factory_PreKinFit::Reset_KinematicData(DKinematicData* locKinematicData) {
  Reset_PooledKinematicData(locKinematicData);
}

DParticleComboStep* DParticleCombo_factory_PreKinFit::Clone_ParticleComboStep(
    const DParticleComboStep* locParticleComboStep) {
  DParticleComboStep* locClone = Get_ParticleComboStepResource();
  *locClone = *locParticleComboStep;
  return locClone;
}

DKinematicData* DParticleCombo_factory_PreKinFit::Create_Target(Particle_t locPID) {
  DKinematicData* locTarget = Get_KinematicDataResource();
  locTarget->setPID(locPID);
  locTarget->setCharge(ParticleCharge(locPID));
  locTarget->setMomentum(DVector3(0.0, 0.0, 0.0));
  locTarget->setPosition(DVector3(0.0, 0.0, dTargetCenterZ));
  locTarget->setMass(ParticleMass(locPID));
  return locTarget;
}

// ---------------------------------------------------------------------------------------------
// Cuts

DParticleCombo_factory_PreKinFit::EffectiveCuts DParticleCombo_factory_PreKinFit::Get_EffectiveCuts(
    const DReaction* locReaction) const {
  EffectiveCuts locCuts;
  locCuts.dMinChargedPIDFOM =
      dMinChargedPIDFOM.first ? dMinChargedPIDFOM : locReaction->Get_MinChargedPIDFOM();
  locCuts.dMinPhotonPIDFOM =
      dMinPhotonPIDFOM.first ? dMinPhotonPIDFOM : locReaction->Get_MinPhotonPIDFOM();
  locCuts.dMaxPhotonRFDeltaT =
      dMaxPhotonRFDeltaT.first ? dMaxPhotonRFDeltaT : locReaction->Get_MaxPhotonRFDeltaT();
  locCuts.dMaxNumBeamPhotonsInBunch = dMaxNumBeamPhotonsInBunch.first
                                          ? dMaxNumBeamPhotonsInBunch
                                          : locReaction->Get_MaxNumBeamPhotonsInBunch();
  return locCuts;
}

bool DParticleCombo_factory_PreKinFit::Cut_PIDFOM(
    const DReaction* locReaction, const DChargedTrackHypothesis* locChargedTrackHypothesis) const {
  const std::pair<bool, double> locMinFOM = Get_EffectiveCuts(locReaction).dMinChargedPIDFOM;
  if (!locMinFOM.first || locChargedTrackHypothesis->dNDF == 0) return true;
  return locChargedTrackHypothesis->dFOM >= locMinFOM.second;
}

bool DParticleCombo_factory_PreKinFit::Cut_PIDFOM(
    const DReaction* locReaction,
    const DNeutralParticleHypothesis* locNeutralParticleHypothesis) const {
  if (locNeutralParticleHypothesis->PID() != Gamma) return true;
  const std::pair<bool, double> locMinFOM = Get_EffectiveCuts(locReaction).dMinPhotonPIDFOM;
  if (!locMinFOM.first || locNeutralParticleHypothesis->dNDF == 0) return true;
  return locNeutralParticleHypothesis->dFOM >= locMinFOM.second;
}

bool DParticleCombo_factory_PreKinFit::Cut_NumBeamPhotonsInBunch(
    const DReaction* locReaction, size_t locNumBeamPhotonsInBunch) const {
  const std::pair<bool, size_t> locMax = Get_EffectiveCuts(locReaction).dMaxNumBeamPhotonsInBunch;
  return !locMax.first || locNumBeamPhotonsInBunch <= locMax.second;
}

// ---------------------------------------------------------------------------------------------
// Per event

namespace {

/// Whether the blueprint's first step starts with a beam photon.
bool BeamInCombo(const DParticleComboBlueprint* locBlueprint) {
  const DParticleComboBlueprintStep* locFirstStep = locBlueprint->Get_ParticleComboBlueprintStep(0);
  return locFirstStep && locFirstStep->Get_InitialParticleID() == Gamma;
}

}  // namespace

jerror_t DParticleCombo_factory_PreKinFit::evnt(mota::JEventLoop* locEventLoop, int) {
  dValidChargedHypotheses.clear();
  dValidNeutralHypotheses.clear();
  dComboBlueprintStepMap.clear();
  dComboBlueprintBeamStepMap.clear();
  Reset_Pools();

  const EventInputs locInputs = Fetch_EventInputs(locEventLoop);
  const std::map<ReactionBunch, PhotonSet> locCandidatePhotons = Select_CandidatePhotons(locInputs);
  Select_ValidHypotheses(locInputs);
  EventTally locTally;
  for (const DParticleComboBlueprint* locBlueprint : locInputs.dBlueprints)
    Build_Combos(locEventLoop, locInputs, locBlueprint, locCandidatePhotons, locTally);

  if (root_hists_created)
    Fill_EventHistograms(locEventLoop, locTally.dCounters, locTally.dTrueComboSurvivedReactions,
                         locInputs.dThrownMatching != nullptr);
  return NOERROR;
}

DParticleCombo_factory_PreKinFit::EventInputs DParticleCombo_factory_PreKinFit::Fetch_EventInputs(
    mota::JEventLoop* locEventLoop) const {
  EventInputs locInputs;
  std::vector<const DMCThrownMatching*> locThrownMatchings;
  locEventLoop->Get(locInputs.dBlueprints);
  locEventLoop->Get(locInputs.dChargedHypotheses, "Combo");
  locEventLoop->Get(locInputs.dNeutralHypotheses, "Combo");
  locEventLoop->Get(locInputs.dEventRFBunches, "Combo");
  locEventLoop->Get(locInputs.dBeamPhotons);
  locEventLoop->GetSingle(locInputs.dVertex);
  locEventLoop->Get(locThrownMatchings);
  locInputs.dThrownMatching = locThrownMatchings.empty() ? nullptr : locThrownMatchings.front();
  return locInputs;
}

// Candidate beam photons of each (reaction, RF bunch): |t_beam - t_RF| < cut, or any photon when
// the cut is off or the bunch has no time.
std::map<DParticleCombo_factory_PreKinFit::ReactionBunch,
         DParticleCombo_factory_PreKinFit::PhotonSet>
DParticleCombo_factory_PreKinFit::Select_CandidatePhotons(const EventInputs& locInputs) {
  std::map<ReactionBunch, PhotonSet> locCandidatePhotons;
  std::map<const DReaction*, std::vector<double>> locDeltaTMap;
  for (const DReaction* locReaction : dReactions) {
    const DReactionStep* locFirstStep = locReaction->Get_ReactionStep(0);
    if (!locFirstStep || locFirstStep->Get_InitialParticleID() != Gamma) continue;
    const std::pair<bool, double> locMaxDeltaT = Get_EffectiveCuts(locReaction).dMaxPhotonRFDeltaT;
    std::set<std::pair<const DEventRFBunch*, const DBeamPhoton*>> locPreviousPhotonRFDeltaTPairs;
    for (const DEventRFBunch* locEventRFBunch : locInputs.dEventRFBunches) {
      if (!locEventRFBunch->IsAssociated(locReaction)) continue;
      for (const DBeamPhoton* locBeamPhoton : locInputs.dBeamPhotons) {
        const double locDeltaT = locBeamPhoton->time() - locEventRFBunch->dTime;
        if (locPreviousPhotonRFDeltaTPairs.insert({locEventRFBunch, locBeamPhoton}).second)
          locDeltaTMap[locReaction].push_back(locDeltaT);
        if (!locMaxDeltaT.first || std::isnan(locEventRFBunch->dTime) ||
            std::fabs(locDeltaT) < locMaxDeltaT.second)
          locCandidatePhotons[{locReaction, locEventRFBunch}].push_back(locBeamPhoton);
      }
    }
  }
  if (root_hists_created) {
    RootWriteGuard locLock;
    for (const DReaction* locReaction : dReactions) {
      TH1I* locHist = Find(dHistMap_PhotonRFDeltaT_All, locReaction);
      const auto locDeltaTs = locDeltaTMap.find(locReaction);
      if (!locHist || locDeltaTs == locDeltaTMap.end()) continue;
      for (double locDeltaT : locDeltaTs->second)
        locHist->Fill(locDeltaT);
    }
  }
  return locCandidatePhotons;
}

// Valid hypotheses of each reaction, bunch, type and track or shower. The figures of merit of
// every hypothesis of a needed type are recorded before the PID cut.
void DParticleCombo_factory_PreKinFit::Select_ValidHypotheses(const EventInputs& locInputs) {
  std::map<const DReaction*, std::map<Particle_t, std::vector<double>>> dPIDFOMMap;
  std::map<const DReaction*, std::map<Particle_t, std::vector<double>>> dTruePIDFOMMap;
  for (const DReaction* locReaction : dReactions) {
    Select_Hypotheses<DChargedTrackHypothesis, DChargedTrack>(
        locReaction, 1, locInputs.dChargedHypotheses, locInputs.dThrownMatching,
        dValidChargedHypotheses[locReaction], dPIDFOMMap[locReaction], dTruePIDFOMMap[locReaction]);
    Select_Hypotheses<DNeutralParticleHypothesis, DNeutralShower>(
        locReaction, 2, locInputs.dNeutralHypotheses, locInputs.dThrownMatching,
        dValidNeutralHypotheses[locReaction], dPIDFOMMap[locReaction], dTruePIDFOMMap[locReaction]);
  }
  if (!root_hists_created) return;
  RootWriteGuard locLock;
  // The true histograms exist only when the run started on simulated data.
  auto FillAll = [](const auto& locHists, const DReaction* locReaction, Particle_t locPID,
                    const auto& locValues) {
    const auto locReactionHists = locHists.find(locReaction);
    const auto locReactionValues = locValues.find(locReaction);
    if (locReactionHists == locHists.end() || locReactionValues == locValues.end()) return;
    TH1I* locHist = Find(locReactionHists->second, locPID);
    const auto locFOMs = locReactionValues->second.find(locPID);
    if (!locHist || locFOMs == locReactionValues->second.end()) return;
    for (double locFOM : locFOMs->second)
      locHist->Fill(locFOM);
  };
  for (const DReaction* locReaction : dReactions) {
    std::deque<Particle_t> locDetectedPIDs;
    locReaction->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);
    for (Particle_t locPID : locDetectedPIDs) {
      FillAll(dHistMap_PIDFOM_All, locReaction, locPID, dPIDFOMMap);
      if (locInputs.dThrownMatching)
        FillAll(dHistMap_PIDFOM_True, locReaction, locPID, dTruePIDFOMMap);
    }
  }
}

void DParticleCombo_factory_PreKinFit::Build_Combos(
    mota::JEventLoop* locEventLoop, const EventInputs& locInputs,
    const DParticleComboBlueprint* locBlueprint,
    const std::map<ReactionBunch, PhotonSet>& locCandidatePhotons, EventTally& locTally) {
  const DReaction* locReaction = locBlueprint->Get_Reaction();
  const EffectiveCuts locCuts = Get_EffectiveCuts(locReaction);
  std::vector<size_t>& locCounters = locTally.dCounters[locReaction];
  if (locCounters.empty())
    locCounters.assign(1 + locCuts.NumCutBins() + dNumGoodPreComboSelectionActions[locReaction], 0);
  ++locCounters[0];
  size_t locCutBinIndex = 1;

  const DEventRFBunch* locEventRFBunch = nullptr;
  for (const DEventRFBunch* locCandidate : locInputs.dEventRFBunches) {
    if (locCandidate->IsAssociated(locBlueprint)) {
      locEventRFBunch = locCandidate;
      break;
    }
  }
  if (!locEventRFBunch) {
    throw mota::JFatalError("SOMETHING IS VERY WRONG IN DParticleCombo_factory_PreKinFit", 1);
  }
  static const PhotonSet kNoPhotons;
  const auto locFound = locCandidatePhotons.find({locReaction, locEventRFBunch});
  const PhotonSet& locPhotons =
      locFound != locCandidatePhotons.end() ? locFound->second : kNoPhotons;

  DParticleCombo* locParticleCombo =
      Build_MeasuredCombo(locInputs, locBlueprint, locEventRFBunch, locPhotons, locCuts,
                          locCounters, locCutBinIndex, locTally);
  if (!locParticleCombo) return;

  const bool locBeamInComboFlag = BeamInCombo(locBlueprint);
  std::vector<DParticleCombo*> locBuiltParticleCombos;
  if (locBeamInComboFlag) {
    Build_BeamPhotonCombos(locParticleCombo, locBlueprint, locEventRFBunch, locPhotons,
                           locBuiltParticleCombos);
    if (locTally.dTrueComboSurvivedReactions.count(locReaction) == 0)
      Fill_TrueBeamDeltaT(locEventLoop, locReaction, locBuiltParticleCombos, locEventRFBunch);
  } else {
    locBuiltParticleCombos.push_back(locParticleCombo);
  }
  Select_Survivors(locEventLoop, locBlueprint, locEventRFBunch, locBeamInComboFlag,
                   locBuiltParticleCombos, locCounters, locCutBinIndex, locTally);
}

DParticleCombo* DParticleCombo_factory_PreKinFit::Build_MeasuredCombo(
    const EventInputs& locInputs, const DParticleComboBlueprint* locBlueprint,
    const DEventRFBunch* locEventRFBunch, const PhotonSet& locPhotons, const EffectiveCuts& locCuts,
    std::vector<size_t>& locCounters, size_t& locCutBinIndex, EventTally& locTally) {
  const DReaction* locReaction = locBlueprint->Get_Reaction();
  auto* locParticleCombo = new DParticleCombo();
  locParticleCombo->Set_Reaction(locReaction);
  locParticleCombo->AddAssociatedObject(locBlueprint);
  locParticleCombo->Set_KinFitResults(nullptr);
  locParticleCombo->Set_EventRFBunch(locEventRFBunch);
  if (!BeamInCombo(locBlueprint)) {
    if (locCuts.dMaxPhotonRFDeltaT.first) ++locCounters[locCutBinIndex++];
    if (locCuts.dMaxNumBeamPhotonsInBunch.first) ++locCounters[locCutBinIndex++];
  }

  bool locFailedFlag = false;
  for (size_t locStepIndex = 0;
       locStepIndex < locBlueprint->Get_NumParticleComboBlueprintSteps() && !locFailedFlag;
       ++locStepIndex) {
    const DParticleComboBlueprintStep* locBlueprintStep =
        locBlueprint->Get_ParticleComboBlueprintStep(locStepIndex);
    const Particle_t locInitialPID = locBlueprintStep->Get_InitialParticleID();
    if (locInitialPID != Gamma) {
      if (const DParticleComboStep* locShared = Find(dComboBlueprintStepMap, locBlueprintStep)) {
        locParticleCombo->Add_ParticleComboStep(locShared);
        continue;
      }
    }
    DParticleComboStep* locStep = Get_ParticleComboStepResource();
    locStep->Set_ParticleComboBlueprintStep(locBlueprintStep);

    if (locInitialPID == Gamma) {
      const size_t locNumPhotons = locPhotons.size();
      if (locNumPhotons == 0) {
        locFailedFlag = true;
      } else {
        if (locCuts.dMaxPhotonRFDeltaT.first) ++locCounters[locCutBinIndex++];
        if (root_hists_created) {
          RootWriteGuard locLock;
          if (TH1D* locHist = Find(dHistMap_NumSurvivingBeamParticles, locReaction))
            locHist->Fill(static_cast<double>(locNumPhotons));
        }
        if (!Cut_NumBeamPhotonsInBunch(locReaction, locNumPhotons)) {
          locFailedFlag = true;
        } else {
          if (locCuts.dMaxNumBeamPhotonsInBunch.first) ++locCounters[locCutBinIndex++];
          locStep->Set_InitialParticle(locPhotons.front());
        }
      }
    }

    if (!locFailedFlag) {
      const DReactionStep* locReactionStep = locBlueprintStep->Get_ReactionStep();
      if (locReactionStep && locReactionStep->Get_TargetParticleID() != Unknown) {
        const Particle_t locTargetPID = locReactionStep->Get_TargetParticleID();
        DKinematicData*& locTarget = locTally.dTargets[locTargetPID];
        if (!locTarget) locTarget = Create_Target(locTargetPID);
        locStep->Set_TargetParticle(locTarget);
      }
      for (size_t locParticle = 0;
           locParticle < locBlueprintStep->Get_NumFinalParticleSourceObjects(); ++locParticle) {
        if (!locBlueprintStep->Is_FinalParticleDetected(locParticle)) {
          locStep->Add_FinalParticle(nullptr);
          continue;
        }
        const DKinematicData* locDetected =
            Get_DetectedParticle(locReaction, locEventRFBunch, locBlueprintStep, locParticle);
        if (!locDetected) {
          locFailedFlag = true;
          break;
        }
        locStep->Add_FinalParticle(locDetected);
      }
      locStep->Set_SpacetimeVertex(locInputs.dVertex->dSpacetimeVertex);
    }
    locParticleCombo->Add_ParticleComboStep(locStep);
  }
  if (locFailedFlag) {
    Recycle_Data(locParticleCombo, locBlueprint, false);
    delete locParticleCombo;
    return nullptr;
  }
  if (locCuts.PIDCutOn()) ++locCounters[locCutBinIndex++];
  return locParticleCombo;
}

void DParticleCombo_factory_PreKinFit::Fill_TrueBeamDeltaT(
    mota::JEventLoop* locEventLoop, const DReaction* locReaction,
    const std::vector<DParticleCombo*>& locBuiltParticleCombos,
    const DEventRFBunch* locEventRFBunch) {
  const auto locCut = dTrueComboCuts.find(locReaction);
  if (locCut == dTrueComboCuts.end() || !locCut->second) return;
  for (const DParticleCombo* locBuilt : locBuiltParticleCombos) {
    if (!(*locCut->second)(locEventLoop, locBuilt)) continue;
    const double locDeltaT =
        locBuilt->Get_ParticleComboStep(0)->Get_InitialParticle()->time() - locEventRFBunch->dTime;
    if (root_hists_created) {
      RootWriteGuard locLock;
      if (TH1I* locHist = Find(dHistMap_PhotonRFDeltaT_True, locReaction)) locHist->Fill(locDeltaT);
    }
    return;
  }
}

void DParticleCombo_factory_PreKinFit::Select_Survivors(
    mota::JEventLoop* locEventLoop, const DParticleComboBlueprint* locBlueprint,
    const DEventRFBunch* locEventRFBunch, bool locBeamInComboFlag,
    std::vector<DParticleCombo*>& locBuiltParticleCombos, std::vector<size_t>& locCounters,
    size_t locCutBinIndex, EventTally& locTally) {
  const DReaction* locReaction = locBlueprint->Get_Reaction();
  std::vector<DParticleCombo*> locCutParticleCombos;
  std::vector<DParticleCombo*> locSurvivingParticleCombos;
  int locLastActionSurvivedIndex = -1;
  for (DParticleCombo* locBuilt : locBuiltParticleCombos) {
    int locActionFillIndex = -1;
    bool locPassedFlag = true;
    for (size_t locAction = 0; locAction < locReaction->Get_NumComboPreSelectionActions();
         ++locAction) {
      DAnalysisAction* locAnalysisAction = locReaction->Get_ComboPreSelectionAction(locAction);
      if (locAnalysisAction->Get_UseKinFitResultsFlag()) continue;
      ++locActionFillIndex;
      if (!(*locAnalysisAction)(locEventLoop, locBuilt)) {
        locPassedFlag = false;
        break;
      }
      locLastActionSurvivedIndex = std::max(locLastActionSurvivedIndex, locActionFillIndex);
    }
    (locPassedFlag ? locSurvivingParticleCombos : locCutParticleCombos).push_back(locBuilt);
  }
  for (int locAction = 0; locAction <= locLastActionSurvivedIndex; ++locAction)
    ++locCounters[locCutBinIndex + static_cast<size_t>(locAction)];

  if (locSurvivingParticleCombos.empty()) {
    Recycle_Data(locCutParticleCombos.front(), locBlueprint, locBeamInComboFlag);
    if (locBeamInComboFlag) {
      for (const DParticleCombo* locCut : locCutParticleCombos)
        Recycle_Data_BeamStep(locCut, locBlueprint, locEventRFBunch);
    }
  } else if (locBeamInComboFlag) {
    for (const DParticleCombo* locCut : locCutParticleCombos)
      Recycle_Data_BeamStep(locCut, locBlueprint, locEventRFBunch);
  }
  for (DParticleCombo* locCut : locCutParticleCombos)
    delete locCut;

  DCutAction_TrueCombo* locTrueComboCut = nullptr;
  if (const auto locCut = dTrueComboCuts.find(locReaction); locCut != dTrueComboCuts.end())
    locTrueComboCut = locCut->second.get();
  for (DParticleCombo* locSurvivor : locSurvivingParticleCombos) {
    for (size_t locStepIndex = 0; locStepIndex < locSurvivor->Get_NumParticleComboSteps();
         ++locStepIndex) {
      const DParticleComboStep* locStep = locSurvivor->Get_ParticleComboStep(locStepIndex);
      const DParticleComboBlueprintStep* locBlueprintStep =
          locBlueprint->Get_ParticleComboBlueprintStep(locStepIndex);
      if (locBeamInComboFlag && locStepIndex == 0)
        Register_BeamStep(dComboBlueprintBeamStepMap[{locBlueprintStep, locEventRFBunch}], locStep);
      else
        dComboBlueprintStepMap[locBlueprintStep] = locStep;
    }
    if (locTrueComboCut && locTally.dTrueComboSurvivedReactions.count(locReaction) == 0 &&
        (*locTrueComboCut)(locEventLoop, locSurvivor))
      locTally.dTrueComboSurvivedReactions.insert(locReaction);
    _data.push_back(locSurvivor);
  }
}

void DParticleCombo_factory_PreKinFit::Fill_EventHistograms(
    mota::JEventLoop* locEventLoop,
    const std::map<const DReaction*, std::vector<size_t>>& locCounters,
    const std::set<const DReaction*>& locTrueComboSurvivedReactions, bool locThrownMatchingFlag) {
  // The generated-topology test asks the loop for the generated combination: it runs before the
  // lock is taken, as the lock is not recursive and that factory may take it.
  std::map<const DReaction*, bool> locIsThrownMatchFlags;
  for (const DReaction* locReaction : dReactions) {
    locIsThrownMatchFlags[locReaction] =
        locThrownMatchingFlag && dAnalysisUtilities &&
        dAnalysisUtilities->Check_ThrownsMatchReaction(locEventLoop, locReaction,
                                                       dMCReactionExactMatchFlags[locReaction]);
  }

  RootWriteGuard locLock;
  for (const DReaction* locReaction : dReactions) {
    const bool locIsThrownMatchFlag = locIsThrownMatchFlags[locReaction];
    TH1D* locEvents = Find(dHistMap_NumEventsSurvivedCut_All, locReaction);
    // Booked only when the run started on simulated data.
    TH1D* locTrueEvents = Find(dHistMap_NumEventsSurvivedCut_True, locReaction);
    TH2D* locBlueprints = Find(dHistMap_NumBlueprintsSurvivedCut, locReaction);
    TH1D* locBlueprints1D = Find(dHistMap_NumBlueprintsSurvivedCut1D, locReaction);

    if (locEvents) locEvents->Fill(1.0);
    if (locIsThrownMatchFlag && locTrueEvents) locTrueEvents->Fill(1.0);
    if (locTrueComboSurvivedReactions.count(locReaction) != 0 && locTrueEvents) {
      const size_t locLastBin = 3 + Get_EffectiveCuts(locReaction).NumCutBins() +
                                dNumGoodPreComboSelectionActions[locReaction];
      locTrueEvents->Fill(static_cast<double>(locLastBin));
    }
    const auto locReactionCounters = locCounters.find(locReaction);
    if (locReactionCounters == locCounters.end()) continue;
    const std::vector<size_t>& locValues = locReactionCounters->second;
    for (size_t locIndex = 0; locIndex < locValues.size(); ++locIndex) {
      const double locCount = static_cast<double>(locValues[locIndex]);
      if (locValues[locIndex] != 0) {
        if (locEvents) locEvents->Fill(locIndex + 2.0);
        if (locIsThrownMatchFlag && locTrueEvents) locTrueEvents->Fill(locIndex + 2.0);
        if (locBlueprints) locBlueprints->Fill(locIndex + 1.0, locCount);
      }
      if (!locBlueprints1D) continue;
      for (size_t locEntry = 0; locEntry < locValues[locIndex]; ++locEntry)
        locBlueprints1D->Fill(locIndex + 1.0);
    }
  }
}

template <class Hypothesis, class Source, class Valid>
void DParticleCombo_factory_PreKinFit::Select_Hypotheses(
    const DReaction* locReaction, int locChargeSelector,
    const std::vector<const Hypothesis*>& locHypotheses, const DMCThrownMatching* locThrownMatching,
    Valid& locValid, std::map<Particle_t, std::vector<double>>& locFOMs,
    std::map<Particle_t, std::vector<double>>& locTrueFOMs) {
  std::deque<Particle_t> locNeededPIDs;
  locReaction->Get_DetectedFinalPIDs(locNeededPIDs, locChargeSelector, false);
  const std::set<Particle_t> locNeeded(locNeededPIDs.begin(), locNeededPIDs.end());
  for (const Hypothesis* locHypothesis : locHypotheses) {
    const Particle_t locPID = locHypothesis->PID();
    if (locNeeded.count(locPID) == 0) continue;
    const DEventRFBunch* locEventRFBunch = nullptr;
    locHypothesis->GetSingle(locEventRFBunch);
    if (!locEventRFBunch || !locEventRFBunch->IsAssociated(locReaction)) continue;
    const double locFOM = locHypothesis->dFOM;
    locFOMs[locPID].push_back(locFOM);
    if (locThrownMatching) {
      double locMatchFOM = 0.0;
      const DMCThrown* locThrown =
          locThrownMatching->Get_MatchingMCThrown(locHypothesis, locMatchFOM);
      if (locThrown && locMatchFOM >= dMinThrownMatchFOM && locThrown->PID() == locPID)
        locTrueFOMs[locPID].push_back(locFOM);
    }
    if (!Cut_PIDFOM(locReaction, locHypothesis)) continue;
    const Source* locSource = nullptr;
    locHypothesis->GetSingle(locSource);
    if (locSource) locValid[locEventRFBunch][locPID][locSource] = locHypothesis;
  }
}

const DKinematicData* DParticleCombo_factory_PreKinFit::Get_DetectedParticle(
    const DReaction* locReaction, const DEventRFBunch* locEventRFBunch,
    const DParticleComboBlueprintStep* locParticleComboBlueprintStep, size_t locParticleIndex) {
  const Particle_t locPID = locParticleComboBlueprintStep->Get_FinalParticleID(locParticleIndex);
  const mota::JObject* locSource =
      locParticleComboBlueprintStep->Get_FinalParticle_SourceObject(locParticleIndex);
  if (!locSource) return nullptr;
  // The chain of keyed look-ups (reaction, bunch, type, object); absent keys give none.
  auto LookUp = [&](const auto& locValid, const auto* locObject) -> const DKinematicData* {
    const auto locByReaction = locValid.find(locReaction);
    if (locByReaction == locValid.end()) return nullptr;
    const auto locByBunch = locByReaction->second.find(locEventRFBunch);
    if (locByBunch == locByReaction->second.end()) return nullptr;
    const auto locByType = locByBunch->second.find(locPID);
    if (locByType == locByBunch->second.end()) return nullptr;
    const auto locHypothesis = locByType->second.find(locObject);
    return (locHypothesis == locByType->second.end()) ? nullptr : locHypothesis->second;
  };
  if (ParticleCharge(locPID) != 0) {
    const auto* locTrack = dynamic_cast<const DChargedTrack*>(locSource);
    return locTrack ? LookUp(dValidChargedHypotheses, locTrack) : nullptr;
  }
  const auto* locShower = dynamic_cast<const DNeutralShower*>(locSource);
  return locShower ? LookUp(dValidNeutralHypotheses, locShower) : nullptr;
}

void DParticleCombo_factory_PreKinFit::Build_BeamPhotonCombos(
    DParticleCombo* locParticleCombo, const DParticleComboBlueprint* locParticleComboBlueprint,
    const DEventRFBunch* locEventRFBunch, const PhotonSet& locInputCandidatePhotons,
    std::vector<DParticleCombo*>& locBuiltParticleCombos) {
  locBuiltParticleCombos.clear();
  PhotonSet locRemainingPhotons = locInputCandidatePhotons;
  auto CopyWithFirstStep = [&](const DParticleComboStep* locFirstStep) {
    auto* locCopy = new DParticleCombo();
    *locCopy = *locParticleCombo;
    locCopy->Set_ParticleComboStep(locFirstStep, 0);
    return locCopy;
  };

  bool locUsedPriorStepForFirstPhotonFlag = false;
  const auto locSavedSteps = dComboBlueprintBeamStepMap.find(
      {locParticleComboBlueprint->Get_ParticleComboBlueprintStep(0), locEventRFBunch});
  if (locSavedSteps != dComboBlueprintBeamStepMap.end()) {
    for (const DParticleComboStep* locSavedStep : locSavedSteps->second) {
      const auto* locPhoton = dynamic_cast<const DBeamPhoton*>(locSavedStep->Get_InitialParticle());
      const auto locRemaining =
          std::find(locRemainingPhotons.begin(), locRemainingPhotons.end(), locPhoton);
      if (locRemaining == locRemainingPhotons.end()) continue;
      if (locRemaining == locRemainingPhotons.begin() && !locUsedPriorStepForFirstPhotonFlag) {
        dPools.Recycle_Step(locParticleCombo->Get_ParticleComboStep(0));
        locParticleCombo->Set_ParticleComboStep(locSavedStep, 0);
        locBuiltParticleCombos.push_back(locParticleCombo);
        locUsedPriorStepForFirstPhotonFlag = true;
      } else {
        locBuiltParticleCombos.push_back(CopyWithFirstStep(locSavedStep));
      }
      locRemainingPhotons.erase(locRemaining);
    }
  }
  if (!locUsedPriorStepForFirstPhotonFlag) {
    locBuiltParticleCombos.push_back(locParticleCombo);
    locRemainingPhotons.erase(locRemainingPhotons.begin());
  }
  for (const DBeamPhoton* locPhoton : locRemainingPhotons) {
    DParticleComboStep* locClone =
        Clone_ParticleComboStep(locParticleCombo->Get_ParticleComboStep(0));
    locClone->Set_InitialParticle(locPhoton);
    locBuiltParticleCombos.push_back(CopyWithFirstStep(locClone));
  }
}

void DParticleCombo_factory_PreKinFit::Recycle_Data(
    const DParticleCombo* locParticleCombo,
    const DParticleComboBlueprint* locParticleComboBlueprint, bool locAllButFirstStepFlag) {
  for (size_t locStepIndex = locAllButFirstStepFlag ? 1 : 0;
       locStepIndex < locParticleCombo->Get_NumParticleComboSteps(); ++locStepIndex) {
    const DParticleComboBlueprintStep* locBlueprintStep =
        locParticleComboBlueprint->Get_ParticleComboBlueprintStep(locStepIndex);
    if (locBlueprintStep && dComboBlueprintStepMap.count(locBlueprintStep) != 0) continue;
    dPools.Recycle_Step(locParticleCombo->Get_ParticleComboStep(locStepIndex));
  }
}

void DParticleCombo_factory_PreKinFit::Recycle_Data_BeamStep(
    const DParticleCombo* locParticleCombo,
    const DParticleComboBlueprint* locParticleComboBlueprint,
    const DEventRFBunch* locEventRFBunch) {
  const DParticleComboStep* locBeamStep = locParticleCombo->Get_ParticleComboStep(0);
  const auto locSaved = dComboBlueprintBeamStepMap.find(
      {locParticleComboBlueprint->Get_ParticleComboBlueprintStep(0), locEventRFBunch});
  if (locSaved != dComboBlueprintBeamStepMap.end() &&
      std::find(locSaved->second.begin(), locSaved->second.end(), locBeamStep) !=
          locSaved->second.end())
    return;
  dPools.Recycle_Step(locBeamStep);
}
