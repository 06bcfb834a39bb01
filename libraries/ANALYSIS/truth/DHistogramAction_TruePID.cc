#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <ANALYSIS/truth/DGenReconComparison.h>
#include <ANALYSIS/truth/DHistogramAction_TruePID.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <vector>

namespace {

/// The generated particle matched to a detected particle of the combination, by its charge.
const DMCThrown* MatchingThrown(const DMCThrownMatching& locMatching,
                                const DKinematicData& locParticle) {
  double locMatchFOM = 0.0;
  if (ParticleCharge(locParticle.PID()) != 0) {
    const auto* locHypothesis = dynamic_cast<const DChargedTrackHypothesis*>(&locParticle);
    return locHypothesis ? locMatching.Get_MatchingMCThrown(locHypothesis, locMatchFOM) : nullptr;
  }
  const auto* locHypothesis = dynamic_cast<const DNeutralParticleHypothesis*>(&locParticle);
  return locHypothesis ? locMatching.Get_MatchingMCThrown(locHypothesis, locMatchFOM) : nullptr;
}

}  // namespace

DHistogramAction_TruePID::DHistogramAction_TruePID(const DReaction* locReaction,
                                                   std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_TruePID", false, std::move(locActionUniqueString)) {}

void DHistogramAction_TruePID::Initialize(mota::JEventLoop*) {
  const size_t locNumSteps = dReaction->Get_NumReactionSteps();
  dHistDeque.resize(locNumSteps);
  std::deque<std::deque<Particle_t>> locDetectedPIDs;
  dReaction->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);

  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  for (size_t locStepIndex = 0; locStepIndex < locNumSteps; ++locStepIndex) {
    if (locDetectedPIDs[locStepIndex].empty()) continue;
    const DReactionStep& locStep = *dReaction->Get_ReactionStep(locStepIndex);
    const std::string locStepName = locStep.Get_StepName();
    const std::string locStepLabel = locStep.Get_StepROOTName();
    CreateAndChangeTo_Directory(locStepName, locStepName);
    for (const Particle_t locPID : locDetectedPIDs[locStepIndex]) {
      if (dHistDeque[locStepIndex].count(locPID) != 0) continue;
      const std::string locName = ParticleType(locPID);
      const std::string locAbout = std::string(ParticleName_ROOT(locPID)) + " ID, " + locStepLabel;
      IDHists& locHists = dHistDeque[locStepIndex][locPID];
      locHists.dP_CorrectID = GetOrCreate_Histogram<TH1I>("Momentum_CorrectID_" + locName,
                                                          "Correct " + locAbout + ";p (GeV/c)",
                                                          dNumPBins, dMinP, dMaxP);
      locHists.dP_IncorrectID = GetOrCreate_Histogram<TH1I>("Momentum_IncorrectID_" + locName,
                                                            "Incorrect " + locAbout + ";p (GeV/c)",
                                                            dNumPBins, dMinP, dMaxP);
      locHists.dPVsTheta_CorrectID = GetOrCreate_Histogram<TH2I>(
          "PVsTheta_CorrectID_" + locName, "Correct " + locAbout + ";#theta#circ;p (GeV/c)",
          dNumThetaBins, dMinTheta, dMaxTheta, dNum2DPBins, dMinP, dMaxP);
      locHists.dPVsTheta_IncorrectID = GetOrCreate_Histogram<TH2I>(
          "PVsTheta_IncorrectID_" + locName, "Incorrect " + locAbout + ";#theta#circ;p (GeV/c)",
          dNumThetaBins, dMinTheta, dMaxTheta, dNum2DPBins, dMinP, dMaxP);
    }
    gDirectory->cd("..");
  }
  dHist_TruePIDStatus = GetOrCreate_Histogram<TH1I>(
      "Combo_TruePIDStatus",
      dReaction->Get_ReactionName() + ";# Combos;All Combo Particles True PID Status", 2, -0.5,
      1.5);
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_TruePID::Perform_Action(mota::JEventLoop* locEventLoop,
                                              const DParticleCombo* locParticleCombo) {
  std::vector<const DMCThrownMatching*> locMatchings;
  locEventLoop->Get(locMatchings);
  if (locMatchings.empty()) return true;
  const DMCThrownMatching& locMatching = *locMatchings.front();
  if (Get_NumPreviousParticleCombos() == 0) dPreviouslyHistogrammedParticles.clear();

  int locComboStatus = 1;
  for (size_t i = 0; i < locParticleCombo->Get_NumParticleComboSteps(); ++i) {
    const DParticleComboStep& locStep = *locParticleCombo->Get_ParticleComboStep(i);
    std::deque<const DKinematicData*> locParticles;
    locStep.Get_FinalParticles_Measured(locParticles);
    for (size_t j = 0; j < locParticles.size(); ++j) {
      if (!locStep.Is_FinalParticleDetected(j) || locParticles[j] == nullptr) continue;
      const DKinematicData& locParticle = *locParticles[j];
      const Particle_t locPID = locParticle.PID();
      const DMCThrown* locThrown = MatchingThrown(locMatching, locParticle);
      const bool locCorrect =
          locThrown != nullptr && static_cast<Particle_t>(locThrown->type) == locPID;
      if (!locCorrect) locComboStatus = 0;

      if (!dPreviouslyHistogrammedParticles
               .insert({i, {locPID, locStep.Get_FinalParticle_SourceObject(j)}})
               .second)
        continue;
      if (i >= dHistDeque.size()) continue;
      const auto locHists = dHistDeque[i].find(locPID);
      if (locHists == dHistDeque[i].end()) continue;
      const double locP = locParticle.momentum().Mag();
      const double locTheta = ToDegrees(locParticle.momentum().Theta());
      RootWriteGuard locLock;
      if (locCorrect) {
        locHists->second.dP_CorrectID->Fill(locP);
        locHists->second.dPVsTheta_CorrectID->Fill(locTheta, locP);
      } else {
        locHists->second.dP_IncorrectID->Fill(locP);
        locHists->second.dPVsTheta_IncorrectID->Fill(locTheta, locP);
      }
    }
  }
  RootWriteGuard locLock;
  dHist_TruePIDStatus->Fill(locComboStatus);
  return true;
}
