#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <ANALYSIS/truth/DHistogramAction_ParticleComboGenReconComparison.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DNeutralShower.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <iostream>
#include <vector>

namespace {

constexpr const char* kNoFitWarning =
    "WARNING: REQUESTED HISTOGRAM OF KINEMAITIC FIT RESULTS WHEN NO KINEMATIC FIT!!!";

/// The types that get histograms in step `locStepIndex`: the detected ones measured; fitted,
/// every final type with the step's initial type in front (but not a photon beam).
std::deque<Particle_t> TypesToHistogram(const DReactionStep& locStep, size_t locStepIndex,
                                        const std::deque<Particle_t>& locDetectedPIDs,
                                        bool locKinFit, bool locBeamParticleUsed) {
  if (!locKinFit) return locDetectedPIDs;
  std::deque<Particle_t> locPIDs;
  locStep.Get_FinalParticleIDs(locPIDs);
  if (locStepIndex != 0 || !locBeamParticleUsed)
    locPIDs.push_front(locStep.Get_InitialParticleID());
  return locPIDs;
}

}  // namespace

DHistogramAction_ParticleComboGenReconComparison::DHistogramAction_ParticleComboGenReconComparison(
    const DReaction* locReaction, bool locUseKinFitResultsFlag, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_ParticleComboGenReconComparison", locUseKinFitResultsFlag,
                      std::move(locActionUniqueString)),
      dPullTypes(AllPullTypes()) {}

bool DHistogramAction_ParticleComboGenReconComparison::KinFitRequestedWithoutFit() const {
  return dUseKinFitResultsFlag && dReaction->Get_KinFitType() == d_NoFit;
}

void DHistogramAction_ParticleComboGenReconComparison::Initialize(mota::JEventLoop* locEventLoop) {
  if (KinFitRequestedWithoutFit()) {
    std::cout << kNoFitWarning << std::endl;
    return;
  }
  const size_t locNumSteps = dReaction->Get_NumReactionSteps();
  dHistDeque.resize(locNumSteps);
  std::deque<std::deque<Particle_t>> locDetectedPIDs;
  dReaction->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);

  auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication());
  const DGeometry* locGeometry =
      locApplication->GetDGeometry(locEventLoop->GetJEvent().GetRunNumber());

  using Self = DHistogramAction_ParticleComboGenReconComparison;
  const DHistogramMaker locMaker(*this, &Self::GetOrCreate_Histogram<TH1I>,
                                 &Self::GetOrCreate_Histogram<TH2I>);
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  locGeometry->GetTargetZ(dTargetZCenter);
  dRFBeamBunchDeltaT_Hist = BookRFBeamBunchDeltaT(locMaker, *this);

  const Particle_t locBeamPID = dReaction->Get_ReactionStep(0)->Get_InitialParticleID();
  const bool locBeamParticleUsed = locBeamPID == Gamma;
  if (locBeamParticleUsed) {
    const std::string locName = std::string("Beam_") + ParticleType(locBeamPID);
    const std::string locLabel = ParticleName_ROOT(locBeamPID);
    CreateAndChangeTo_Directory(locName, locName);
    dBeamParticleHist_DeltaPOverP =
        GetOrCreate_Histogram<TH1I>("DeltaPOverP", locLabel + ";#Deltap/p (Reconstructed - Thrown)",
                                    dNumDeltaPOverPBins, dMinDeltaPOverP, dMaxDeltaPOverP);
    dBeamParticleHist_DeltaPOverPVsP = GetOrCreate_Histogram<TH2I>(
        "DeltaPOverPVsP", locLabel + ";p (GeV/c);#Deltap/p (Reconstructed - Thrown)", dNum2DPBins,
        dMinP, dMaxP, dNumDeltaPOverPBins, dMinDeltaPOverP, dMaxDeltaPOverP);
    dBeamParticleHist_DeltaT =
        GetOrCreate_Histogram<TH1I>("DeltaT", locLabel + ";#Deltat (ns) (Reconstructed - Thrown)",
                                    dNumDeltaTBins, dMinDeltaT, dMaxDeltaT);
    gDirectory->cd("..");
  }

  for (size_t locStepIndex = 0; locStepIndex < locNumSteps; ++locStepIndex) {
    const DReactionStep& locStep = *dReaction->Get_ReactionStep(locStepIndex);
    const std::deque<Particle_t> locPIDs =
        TypesToHistogram(locStep, locStepIndex, locDetectedPIDs[locStepIndex],
                         dUseKinFitResultsFlag, locBeamParticleUsed);
    if (locPIDs.empty()) continue;
    const std::string locStepName = locStep.Get_StepName();
    CreateAndChangeTo_Directory(locStepName, locStepName);
    std::map<Particle_t, DGenReconHists>& locStepHists = dHistDeque[locStepIndex];
    for (const Particle_t locPID : locPIDs) {
      if (locStepHists.count(locPID) != 0) continue;
      const std::string locName = ParticleType(locPID);
      DGenReconHists& locHists = locStepHists[locPID];
      CreateAndChangeTo_Directory(locName, locName);
      locHists.BookDifferences(locMaker, locPID, *this);
      CreateAndChangeTo_Directory("Pulls", "Pulls");
      locHists.BookPulls(locMaker, locPID, *this, dPullTypes);
      gDirectory->cd("..");
      gDirectory->cd("..");
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_ParticleComboGenReconComparison::Perform_Action(
    mota::JEventLoop* locEventLoop, const DParticleCombo* locParticleCombo) {
  if (KinFitRequestedWithoutFit()) {
    std::cout << kNoFitWarning << " Skipping histogram." << std::endl;
    return true;
  }
  if (Get_NumPreviousParticleCombos() == 0) {
    dPreviouslyHistogrammedParticles.clear();
    dPreviouslyHistogrammedBeamParticles.clear();
  }

  std::vector<const DMCThrown*> locMCThrowns;
  locEventLoop->Get(locMCThrowns);
  if (locMCThrowns.empty()) return true;
  std::vector<const DBeamPhoton*> locMCGENBeams;
  locEventLoop->Get(locMCGENBeams, "MCGEN");
  const DBeamPhoton* locThrownBeam = locMCGENBeams.empty() ? nullptr : locMCGENBeams.front();
  std::vector<const DMCThrownMatching*> locMatchings;
  locEventLoop->Get(locMatchings);
  if (locMatchings.empty()) return true;
  const DMCThrownMatching& locMatching = *locMatchings.front();

  const DEventRFBunch* locRFBunch = locParticleCombo->Get_EventRFBunch();
  const DEventRFBunch* locThrownRFBunch = nullptr;
  locEventLoop->GetSingle(locThrownRFBunch, "Thrown");
  if (locRFBunch != nullptr) {
    const double locRFDeltaT = locRFBunch->dTime - locThrownRFBunch->dTime;
    RootWriteGuard locLock;
    dRFBeamBunchDeltaT_Hist->Fill(locRFDeltaT);
  }

  for (size_t i = 0; i < locParticleCombo->Get_NumParticleComboSteps(); ++i) {
    const DParticleComboStep& locStep = *locParticleCombo->Get_ParticleComboStep(i);
    const DKinematicData* locInitial = dUseKinFitResultsFlag
                                           ? locStep.Get_InitialParticle()
                                           : locStep.Get_InitialParticle_Measured();
    if (locInitial != nullptr && locInitial->PID() == Gamma) {
      if (dPreviouslyHistogrammedBeamParticles.insert(locStep.Get_InitialParticle_Measured())
              .second)
        Fill_BeamHists(locInitial, locThrownBeam);
    }

    for (size_t j = 0; j < locStep.Get_NumFinalParticles(); ++j) {
      const DKinematicData* locParticle = dUseKinFitResultsFlag
                                              ? locStep.Get_FinalParticle(j)
                                              : locStep.Get_FinalParticle_Measured(j);
      if (locParticle == nullptr || !locStep.Is_FinalParticleDetected(j)) continue;
      const mota::JObject* locSource = locStep.Get_FinalParticle_SourceObject(j);
      if (locSource != nullptr &&
          !dPreviouslyHistogrammedParticles.insert({i, {locParticle->PID(), locSource}}).second)
        continue;

      double locMatchFOM = 0.0;
      if (ParticleCharge(locParticle->PID()) != 0) {
        const auto* locHypothesis = dynamic_cast<const DChargedTrackHypothesis*>(locParticle);
        if (locHypothesis == nullptr) continue;
        const DMCThrown* locThrown = locMatching.Get_MatchingMCThrown(locHypothesis, locMatchFOM);
        if (locThrown != nullptr) Fill_ChargedHists(locHypothesis, locThrown, locThrownRFBunch, i);
      } else {
        const auto* locHypothesis = dynamic_cast<const DNeutralParticleHypothesis*>(locParticle);
        if (locHypothesis == nullptr) continue;
        const DMCThrown* locThrown = locMatching.Get_MatchingMCThrown(locHypothesis, locMatchFOM);
        if (locThrown != nullptr) Fill_NeutralHists(locHypothesis, locThrown, locThrownRFBunch, i);
      }
    }
  }
  return true;
}

void DHistogramAction_ParticleComboGenReconComparison::Fill_BeamHists(
    const DKinematicData* locKinematicData, const DKinematicData* locThrownBeam) {
  if (locThrownBeam == nullptr) return;
  const double locThrownP = locThrownBeam->momentum().Mag();
  const double locDeltaPOverP = (locKinematicData->momentum().Mag() - locThrownP) / locThrownP;
  const double locDeltaT = locKinematicData->time() - locThrownBeam->time();
  RootWriteGuard locLock;
  if (dBeamParticleHist_DeltaPOverP != nullptr) dBeamParticleHist_DeltaPOverP->Fill(locDeltaPOverP);
  if (dBeamParticleHist_DeltaPOverPVsP != nullptr)
    dBeamParticleHist_DeltaPOverPVsP->Fill(locThrownP, locDeltaPOverP);
  if (dBeamParticleHist_DeltaT != nullptr) dBeamParticleHist_DeltaT->Fill(locDeltaT);
}

void DHistogramAction_ParticleComboGenReconComparison::Fill_ChargedHists(
    const DChargedTrackHypothesis* locHypothesis, const DMCThrown* locMCThrown,
    const DEventRFBunch* locThrownRFBunch, size_t locStepIndex) {
  Fill_ParticleHists(CompareWithThrown(*locHypothesis, *locMCThrown, true, nullptr,
                                       locThrownRFBunch->dTime, dTargetZCenter),
                     locHypothesis->PID(), locStepIndex);
}

void DHistogramAction_ParticleComboGenReconComparison::Fill_NeutralHists(
    const DNeutralParticleHypothesis* locHypothesis, const DMCThrown* locMCThrown,
    const DEventRFBunch* locThrownRFBunch, size_t locStepIndex) {
  const DNeutralShower* locShower = nullptr;
  locHypothesis->GetSingle(locShower);
  if (locShower == nullptr) return;
  Fill_ParticleHists(CompareWithThrown(*locHypothesis, *locMCThrown, false, locShower,
                                       locThrownRFBunch->dTime, dTargetZCenter),
                     locHypothesis->PID(), locStepIndex);
}

void DHistogramAction_ParticleComboGenReconComparison::Fill_ParticleHists(
    const DGenReconComparison& locComparison, Particle_t locPID, size_t locStepIndex) const {
  if (locStepIndex >= dHistDeque.size()) return;
  const auto locHists = dHistDeque[locStepIndex].find(locPID);
  if (locHists == dHistDeque[locStepIndex].end()) return;
  RootWriteGuard locLock;
  locHists->second.Fill(locComparison, dPullTypes);
}
