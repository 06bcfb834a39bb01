#include <ANALYSIS/histograms/DHistogramAction_InvariantMass.h>
#include <ANALYSIS/histograms/HistogramLabels.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <MOTA/JEventLoop.h>

#include <TH1I.h>
#include <TLorentzVector.h>

DHistogramAction_InvariantMass::DHistogramAction_InvariantMass(const DReaction* locReaction,
                                                               Particle_t locInitialPID,
                                                               bool locUseKinFitResultsFlag,
                                                               unsigned int locNumMassBins,
                                                               double locMinMass, double locMaxMass,
                                                               std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_InvariantMass", locUseKinFitResultsFlag,
                      locActionUniqueString),
      dInitialPID(locInitialPID),
      dNumMassBins(locNumMassBins),
      dMinMass(locMinMass),
      dMaxMass(locMaxMass) {}

void DHistogramAction_InvariantMass::Initialize(mota::JEventLoop* locEventLoop) {
  const DReaction* locReaction = Get_Reaction();
  std::string locParticleLabel;
  for (size_t loc_i = 0; loc_i < locReaction->Get_NumReactionSteps(); ++loc_i) {
    if (locReaction->Get_ReactionStep(loc_i)->Get_InitialParticleID() != dInitialPID) continue;
    locParticleLabel = locReaction->Get_DecayChainFinalParticlesROOTNames(
        loc_i, -1, std::deque<Particle_t>(), dUseKinFitResultsFlag, false);
    break;
  }
  locEventLoop->GetSingle(dAnalysisUtilities);

  const std::string locTitle =
      ";" + locParticleLabel + " Invariant Mass (GeV/c^{2});# Combos / " +
      histogram_labels::BinWidthText(1000.0, dMinMass, dMaxMass, dNumMassBins) + " MeV/c^{2}";
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  dHist_InvaraintMass =
      GetOrCreate_Histogram<TH1I>("InvariantMass", locTitle, dNumMassBins, dMinMass, dMaxMass);
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_InvariantMass::Perform_Action(mota::JEventLoop*,
                                                    const DParticleCombo* locParticleCombo) {
  if (dNumPreviousParticleCombos == 0) dPreviousSourceObjects.clear();
  for (size_t loc_i = 0; loc_i < locParticleCombo->Get_NumParticleComboSteps(); ++loc_i) {
    if (locParticleCombo->Get_ParticleComboStep(loc_i)->Get_InitialParticleID() != dInitialPID)
      continue;
    DAnalysisUtilities::ParticleSet locSourceObjects;
    const TLorentzVector locFinalStateP4 = dAnalysisUtilities->Calc_FinalStateP4(
        locParticleCombo, loc_i, locSourceObjects, dUseKinFitResultsFlag);
    // A set already filled in this event is skipped, but the later steps are still examined:
    // their particle sets may be new.
    if (!dEnableDoubleCounting && !dPreviousSourceObjects.insert(locSourceObjects).second) continue;
    const double locInvariantMass = locFinalStateP4.M();
    RootWriteGuard locLock;
    dHist_InvaraintMass->Fill(locInvariantMass);
  }
  return true;
}
