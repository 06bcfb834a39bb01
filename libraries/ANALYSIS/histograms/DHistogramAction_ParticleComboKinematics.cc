#include <ANALYSIS/histograms/DHistogramAction_ParticleComboKinematics.h>
#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <DKinematicData.h>
#include <MOTA/JEventLoop.h>
#include <PID/DEventRFBunch.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <units.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <iostream>

DHistogramAction_ParticleComboKinematics::DHistogramAction_ParticleComboKinematics(
    const DReaction* locReaction, bool locUseKinFitResultsFlag, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_ParticleComboKinematics", locUseKinFitResultsFlag,
                      locActionUniqueString) {}

bool DHistogramAction_ParticleComboKinematics::RequestsFitWithoutFit() const {
  return dUseKinFitResultsFlag && Get_Reaction()->Get_KinFitType() == d_NoFit;
}

void DHistogramAction_ParticleComboKinematics::BookParticle(const DHistogramMaker& locMaker,
                                                            Particle_t locPID,
                                                            const std::string& locStepROOTName,
                                                            ParticleHists& locHists) {
  const std::string locLabel = ParticleName_ROOT(locPID);
  const std::string locTitleStart = locLabel + ", " + locStepROOTName;
  locHists.dKinematics.BookAngles(locMaker, locTitleStart, *this);
  locHists.dBetaVsP =
      GetOrCreate_Histogram<TH2I>("BetaVsP", locLabel + ";p (GeV/c);#beta", dNum2DPBins, dMinP,
                                  dMaxP, dNumBetaBins, dMinBeta, dMaxBeta);
  locHists.dDeltaBetaVsP =
      GetOrCreate_Histogram<TH2I>("DeltaBetaVsP", locLabel + ";p (GeV/c);#Delta#beta", dNum2DPBins,
                                  dMinP, dMaxP, dNumDeltaBetaBins, dMinDeltaBeta, dMaxDeltaBeta);
  locHists.dKinematics.BookVertex(locMaker, locTitleStart, *this);
}

void DHistogramAction_ParticleComboKinematics::Initialize(mota::JEventLoop* locEventLoop) {
  if (RequestsFitWithoutFit()) {
    std::cout << "WARNING: REQUESTED HISTOGRAM OF KINEMAITIC FIT RESULTS WHEN NO KINEMATIC FIT!!!"
              << std::endl;
    return;
  }
  const DReaction* locReaction = Get_Reaction();
  const size_t locNumSteps = locReaction->Get_NumReactionSteps();
  dHistDeque_Particles.resize(locNumSteps);
  std::deque<std::deque<Particle_t>> locDetectedPIDs;
  locReaction->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);
  auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication());
  DGeometry* locGeometry = locApplication->GetDGeometry(locEventLoop->GetJEvent().GetRunNumber());

  const DHistogramMaker locMaker(
      *this, &DHistogramAction_ParticleComboKinematics::GetOrCreate_Histogram<TH1I>,
      &DHistogramAction_ParticleComboKinematics::GetOrCreate_Histogram<TH2I>);
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  locGeometry->GetTargetZ(dTargetZCenter);

  const bool locPhotonBeam = locReaction->Get_ReactionStep(0)->Get_InitialParticleID() == Gamma;
  if (locPhotonBeam) {
    const std::string locDirectoryName = std::string("Beam_") + ParticleType(Gamma);
    CreateAndChangeTo_Directory(locDirectoryName, locDirectoryName);
    const std::string locTitleStart = "Beam #gamma";
    dBeamParticleHists.Book(locMaker, locTitleStart, *this);
    dBeamParticleHist_DeltaTRF =
        GetOrCreate_Histogram<TH1I>("DeltaTRF", locTitleStart + ";#Deltat_{Beam - RF} (ns)",
                                    dNumDeltaTRFBins, dMinDeltaTRF, dMaxDeltaTRF);
    dBeamParticleHist_DeltaTRFVsBeamE = GetOrCreate_Histogram<TH2I>(
        "DeltaTRFVsBeamE", locTitleStart + ";E (GeV);#Deltat_{Beam - RF} (ns)", dNum2DPBins, dMinP,
        dMaxP, dNumDeltaTRFBins, dMinDeltaTRF, dMaxDeltaTRF);
    gDirectory->cd("..");
  }

  for (size_t loc_i = 0; loc_i < locNumSteps; ++loc_i) {
    const DReactionStep* locStep = locReaction->Get_ReactionStep(loc_i);
    std::deque<Particle_t> locPIDs;
    if (dUseKinFitResultsFlag) {
      locStep->Get_FinalParticleIDs(locPIDs);
      if (loc_i != 0 || !locPhotonBeam) locPIDs.push_front(locStep->Get_InitialParticleID());
    } else {
      locPIDs = locDetectedPIDs[loc_i];
    }
    if (locPIDs.empty()) continue;
    const std::string locStepName = locStep->Get_StepName();
    const std::string locStepROOTName = locStep->Get_StepROOTName();
    CreateAndChangeTo_Directory(locStepName, locStepName);
    auto& locStepHists = dHistDeque_Particles[loc_i];
    for (Particle_t locPID : locPIDs) {
      if (locStepHists.count(locPID) != 0) continue;
      const std::string locParticleName = ParticleType(locPID);
      CreateAndChangeTo_Directory(locParticleName, locParticleName);
      BookParticle(locMaker, locPID, locStepROOTName, locStepHists[locPID]);
      gDirectory->cd("..");
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_ParticleComboKinematics::Perform_Action(
    mota::JEventLoop* locEventLoop, const DParticleCombo* locParticleCombo) {
  if (RequestsFitWithoutFit()) {
    std::cout << "WARNING: REQUESTED HISTOGRAM OF KINEMAITIC FIT RESULTS WHEN NO KINEMATIC FIT!!! "
                 "Skipping histogram."
              << std::endl;
    return true;
  }
  if (dNumPreviousParticleCombos == 0) {
    dPreviouslyHistogrammedBeamParticles.clear();
    dPreviouslyHistogrammedParticles.clear();
  }
  const DEventRFBunch* locEventRFBunch = locParticleCombo->Get_EventRFBunch();
  const bool locFitted = dUseKinFitResultsFlag;
  for (size_t loc_i = 0; loc_i < locParticleCombo->Get_NumParticleComboSteps(); ++loc_i) {
    const DParticleComboStep* locStep = locParticleCombo->Get_ParticleComboStep(loc_i);
    const DKinematicData* locInitialParticle =
        locFitted ? locStep->Get_InitialParticle() : locStep->Get_InitialParticle_Measured();
    if (locInitialParticle != nullptr) {
      if (locInitialParticle->PID() == Gamma) {
        const mota::JObject* locBeamKey = locStep->Get_InitialParticle_Measured();
        if (dPreviouslyHistogrammedBeamParticles.insert(locBeamKey).second)
          Fill_BeamHists(locInitialParticle, locEventRFBunch);
      } else if (locFitted) {
        Fill_Hists(locEventLoop, locInitialParticle, locEventRFBunch, loc_i);
      }
    }
    for (size_t loc_j = 0; loc_j < locStep->Get_NumFinalParticles(); ++loc_j) {
      const DKinematicData* locParticle = locFitted ? locStep->Get_FinalParticle(loc_j)
                                                    : locStep->Get_FinalParticle_Measured(loc_j);
      if (locParticle == nullptr) continue;
      const mota::JObject* locSourceObject = locStep->Get_FinalParticle_SourceObject(loc_j);
      if (locSourceObject != nullptr &&
          !dPreviouslyHistogrammedParticles.insert({loc_i, {locParticle->PID(), locSourceObject}})
               .second)
        continue;
      Fill_Hists(locEventLoop, locParticle, locEventRFBunch, loc_i);
    }
  }
  return true;
}

void DHistogramAction_ParticleComboKinematics::Fill_BeamHists(
    const DKinematicData* locKinematicData, const DEventRFBunch* locEventRFBunch) {
  if (dBeamParticleHist_DeltaTRF == nullptr) return;  // the first step has no photon beam
  const DKinematicValues locValues = DKinematicValues::Of(*locKinematicData);
  // The RF time refers to the target centre; carried to the beam vertex at the speed of light.
  // A combination without a bunch has no time to compare with.
  const bool locHasBunch = locEventRFBunch != nullptr;
  const double locRFTimeAtVertex =
      locHasBunch ? locEventRFBunch->dTime + (locValues.z - dTargetZCenter) / k_c : 0.0;
  const double locDeltaT = locValues.t - locRFTimeAtVertex;
  const double locBeamEnergy = locKinematicData->energy();
  RootWriteGuard locLock;
  dBeamParticleHists.Fill(locValues);
  if (!locHasBunch) return;
  dBeamParticleHist_DeltaTRF->Fill(locDeltaT);
  dBeamParticleHist_DeltaTRFVsBeamE->Fill(locBeamEnergy, locDeltaT);
}

void DHistogramAction_ParticleComboKinematics::Fill_Hists(mota::JEventLoop*,
                                                          const DKinematicData* locKinematicData,
                                                          const DEventRFBunch*,
                                                          size_t locStepIndex) {
  if (locStepIndex >= dHistDeque_Particles.size()) return;
  const auto& locStepHists = dHistDeque_Particles[locStepIndex];
  const auto locFound = locStepHists.find(locKinematicData->PID());
  if (locFound == locStepHists.end()) return;
  const ParticleHists& locHists = locFound->second;
  const DKinematicValues locValues = DKinematicValues::Of(*locKinematicData);
  const double locBeta = locKinematicData->measuredBeta();
  const double locDeltaBeta = locKinematicData->deltaBeta();
  RootWriteGuard locLock;
  locHists.dKinematics.Fill(locValues);
  locHists.dBetaVsP->Fill(locValues.p, locBeta);
  locHists.dDeltaBetaVsP->Fill(locValues.p, locDeltaBeta);
}
