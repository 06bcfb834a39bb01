#include <ANALYSIS/histograms/DHistogramAction_MissingMass.h>
#include <ANALYSIS/histograms/HistogramLabels.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <DKinematicData.h>
#include <MOTA/JEventLoop.h>

#include <TH1I.h>
#include <TH2I.h>
#include <TLorentzVector.h>

#include <utility>
#include <vector>

namespace {

const DMissingMassActionBase::Quantity kMissingMass{"Hist_MissingMass",
                                                    "MissingMass",
                                                    " Missing Mass (GeV/c^{2});# Combos / ",
                                                    " MeV/c^{2}",
                                                    1.0e3,
                                                    " Missing Mass (GeV/c^{2})",
                                                    false,
                                                    1200};
const DMissingMassActionBase::Quantity kMissingMassSquared{
    "Hist_MissingMassSquared",
    "MissingMassSquared",
    " Missing Mass Squared (GeV/c^{2})^{2};# Combos / ",
    " (MeV/c^{2})^{2}",
    1.0e6,
    " Missing Mass Squared (GeV/c^{2})^{2};",
    true,
    600};

/// Mass bins of the mass-versus-beam-energy histogram: half those of the mass histogram.
unsigned int Default2DMassBins(unsigned int locNumMassBins) {
  return locNumMassBins / 2;
}

/// Whether `locSourceObjects` is new in this event (then it is remembered).
bool FirstInEvent(std::set<DAnalysisUtilities::ParticleSet>& locPrevious,
                  const DAnalysisUtilities::ParticleSet& locSourceObjects) {
  return locPrevious.insert(locSourceObjects).second;
}

}  // namespace

DMissingMassActionBase::DMissingMassActionBase(const Quantity& locQuantity,
                                               const DReaction* locReaction, int locStepIndex,
                                               std::deque<Particle_t> locPIDs,
                                               bool locUseKinFitResultsFlag,
                                               unsigned int locNumMassBins, double locMinMass,
                                               double locMaxMass, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, locQuantity.dBaseName, locUseKinFitResultsFlag,
                      locActionUniqueString),
      dNum2DMassBins(Default2DMassBins(locNumMassBins)),
      dNum2DBeamEBins(locQuantity.dNum2DBeamEBins),
      dQuantity(locQuantity),
      dNumMassBins(locNumMassBins),
      dMinMass(locMinMass),
      dMaxMass(locMaxMass),
      dMissingMassOffOfStepIndex(locStepIndex),
      dMissingMassOffOfPIDs(std::move(locPIDs)) {}

void DMissingMassActionBase::Initialize(mota::JEventLoop* locEventLoop) {
  const DReaction* locReaction = Get_Reaction();
  const std::string locReactionLabel =
      locReaction->Get_InitialParticlesROOTName() + "#rightarrow" +
      locReaction->Get_DecayChainFinalParticlesROOTNames(
          0, dMissingMassOffOfStepIndex, dMissingMassOffOfPIDs, dUseKinFitResultsFlag, true);
  locEventLoop->GetSingle(dAnalysisUtilities);

  const std::string locTitle =
      ";" + locReactionLabel + dQuantity.d1DTitleMiddle +
      histogram_labels::BinWidthText(dQuantity.dBinWidthScale, dMinMass, dMaxMass, dNumMassBins) +
      dQuantity.dBinUnit;
  const std::string loc2DTitle = ";Beam Energy (GeV);" + locReactionLabel + dQuantity.d2DTitleEnd;
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  dHist_MissingMass =
      GetOrCreate_Histogram<TH1I>(dQuantity.dHistName, locTitle, dNumMassBins, dMinMass, dMaxMass);
  dHist_MissingMassVsBeamE = GetOrCreate_Histogram<TH2I>(
      std::string(dQuantity.dHistName) + "VsBeamE", loc2DTitle, dNum2DBeamEBins, dMinBeamE,
      dMaxBeamE, dNum2DMassBins, dMinMass, dMaxMass);
  ChangeTo_BaseDirectory();
}

bool DMissingMassActionBase::Perform_Action(mota::JEventLoop*,
                                            const DParticleCombo* locParticleCombo) {
  if (dNumPreviousParticleCombos == 0) dPreviousSourceObjects.clear();
  DAnalysisUtilities::ParticleSet locSourceObjects;
  const TLorentzVector locMissingP4 =
      dMissingMassOffOfStepIndex == -1
          ? dAnalysisUtilities->Calc_MissingP4(locParticleCombo, locSourceObjects,
                                               dUseKinFitResultsFlag)
          : dAnalysisUtilities->Calc_MissingP4(locParticleCombo, 0, dMissingMassOffOfStepIndex,
                                               dMissingMassOffOfPIDs, locSourceObjects,
                                               dUseKinFitResultsFlag);
  if (!dEnableDoubleCounting && !FirstInEvent(dPreviousSourceObjects, locSourceObjects))
    return true;
  const double locValue = dQuantity.dSquared ? locMissingP4.M2() : locMissingP4.M();
  const double locBeamEnergy =
      locParticleCombo->Get_ParticleComboStep(0)->Get_InitialParticle()->energy();
  RootWriteGuard locLock;
  dHist_MissingMass->Fill(locValue);
  dHist_MissingMassVsBeamE->Fill(locBeamEnergy, locValue);
  return true;
}

DHistogramAction_MissingMass::DHistogramAction_MissingMass(const DReaction* locReaction,
                                                           bool locUseKinFitResultsFlag,
                                                           unsigned int locNumMassBins,
                                                           double locMinMass, double locMaxMass,
                                                           std::string locActionUniqueString)
    : DMissingMassActionBase(kMissingMass, locReaction, -1, {}, locUseKinFitResultsFlag,
                             locNumMassBins, locMinMass, locMaxMass, locActionUniqueString) {}

DHistogramAction_MissingMass::DHistogramAction_MissingMass(
    const DReaction* locReaction, int locMissingMassOffOfStepIndex,
    std::deque<Particle_t> locMissingMassOffOfPIDs, bool locUseKinFitResultsFlag,
    unsigned int locNumMassBins, double locMinMass, double locMaxMass,
    std::string locActionUniqueString)
    : DMissingMassActionBase(kMissingMass, locReaction, locMissingMassOffOfStepIndex,
                             std::move(locMissingMassOffOfPIDs), locUseKinFitResultsFlag,
                             locNumMassBins, locMinMass, locMaxMass, locActionUniqueString) {}

DHistogramAction_MissingMass::DHistogramAction_MissingMass(
    const DReaction* locReaction, int locMissingMassOffOfStepIndex,
    Particle_t locMissingMassOffOfPID, bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
    double locMinMass, double locMaxMass, std::string locActionUniqueString)
    : DMissingMassActionBase(kMissingMass, locReaction, locMissingMassOffOfStepIndex,
                             {locMissingMassOffOfPID}, locUseKinFitResultsFlag, locNumMassBins,
                             locMinMass, locMaxMass, locActionUniqueString) {}

DHistogramAction_MissingMassSquared::DHistogramAction_MissingMassSquared(
    const DReaction* locReaction, bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
    double locMinMassSq, double locMaxMassSq, std::string locActionUniqueString)
    : DMissingMassActionBase(kMissingMassSquared, locReaction, -1, {}, locUseKinFitResultsFlag,
                             locNumMassBins, locMinMassSq, locMaxMassSq, locActionUniqueString) {}

DHistogramAction_MissingMassSquared::DHistogramAction_MissingMassSquared(
    const DReaction* locReaction, int locMissingMassOffOfStepIndex,
    std::deque<Particle_t> locMissingMassOffOfPIDs, bool locUseKinFitResultsFlag,
    unsigned int locNumMassBins, double locMinMassSq, double locMaxMassSq,
    std::string locActionUniqueString)
    : DMissingMassActionBase(kMissingMassSquared, locReaction, locMissingMassOffOfStepIndex,
                             std::move(locMissingMassOffOfPIDs), locUseKinFitResultsFlag,
                             locNumMassBins, locMinMassSq, locMaxMassSq, locActionUniqueString) {}

DHistogramAction_MissingMassSquared::DHistogramAction_MissingMassSquared(
    const DReaction* locReaction, int locMissingMassOffOfStepIndex,
    Particle_t locMissingMassOffOfPID, bool locUseKinFitResultsFlag, unsigned int locNumMassBins,
    double locMinMassSq, double locMaxMassSq, std::string locActionUniqueString)
    : DMissingMassActionBase(kMissingMassSquared, locReaction, locMissingMassOffOfStepIndex,
                             {locMissingMassOffOfPID}, locUseKinFitResultsFlag, locNumMassBins,
                             locMinMassSq, locMaxMassSq, locActionUniqueString) {}

DHistogramAction_MissingTransverseMomentum::DHistogramAction_MissingTransverseMomentum(
    const DReaction* locReaction, bool locUseKinFitResultsFlag, unsigned int locNumPtBins,
    double locMinPt, double locMaxPt, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_MissingTransverseMomentum", locUseKinFitResultsFlag,
                      locActionUniqueString),
      dNumPtBins(locNumPtBins),
      dMinPt(locMinPt),
      dMaxPt(locMaxPt) {}

void DHistogramAction_MissingTransverseMomentum::Initialize(mota::JEventLoop* locEventLoop) {
  std::vector<const DAnalysisUtilities*> locAnalysisUtilitiesVector;
  locEventLoop->Get(locAnalysisUtilitiesVector);
  const std::string locTitle =
      std::string(";") + " Missing Transverse Momentum (GeV/c);# Combos / " +
      histogram_labels::BinWidthText(1000.0, dMinPt, dMaxPt, dNumPtBins) + " MeV/c";
  RootWriteGuard locLock;
  dAnalysisUtilities = locAnalysisUtilitiesVector.at(0);
  CreateAndChangeTo_ActionDirectory();
  dHist_MissingTransverseMomentum = GetOrCreate_Histogram<TH1I>(
      "MissingTransverseMomentum", locTitle, dNumPtBins, dMinPt, dMaxPt);
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_MissingTransverseMomentum::Perform_Action(
    mota::JEventLoop*, const DParticleCombo* locParticleCombo) {
  if (dNumPreviousParticleCombos == 0) dPreviousSourceObjects.clear();
  DAnalysisUtilities::ParticleSet locSourceObjects;
  const TLorentzVector locFinalStateP4 = dAnalysisUtilities->Calc_FinalStateP4(
      locParticleCombo, 0, locSourceObjects, dUseKinFitResultsFlag);
  if (!dEnableDoubleCounting && !FirstInEvent(dPreviousSourceObjects, locSourceObjects))
    return true;
  const double locMissingPt = locFinalStateP4.Vect().Perp();
  RootWriteGuard locLock;
  dHist_MissingTransverseMomentum->Fill(locMissingPt);
  return true;
}
