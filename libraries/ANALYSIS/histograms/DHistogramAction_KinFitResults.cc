#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/histograms/DHistogramAction_KinFitResults.h>
#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <DKinematicData.h>
#include <KINFITTER/DKinFitConstraint.h>
#include <KINFITTER/DKinFitResults.h>
#include <MOTA/JEventLoop.h>

#include <TAxis.h>
#include <TDirectory.h>
#include <TH1I.h>

#include <deque>
#include <vector>

namespace {

/// Name and title ending of each pull kind's histogram, in pull-kind order.
struct PullKind {
  DKinFitPullType dType;
  const char* dName;
  const char* dTitleEnd;
};
constexpr PullKind kPullKinds[] = {
    {d_EPull, "Pull_E", " Fit;E Pull;# Combos"},
    {d_PxPull, "Pull_Px", " Fit;p_{x} Pull;# Combos"},
    {d_PyPull, "Pull_Py", " Fit;p_{y} Pull;# Combos"},
    {d_PzPull, "Pull_Pz", " Fit;p_{z} Pull;# Combos"},
    {d_XxPull, "Pull_Xx", " Fit;x_{x} Pull;# Combos"},
    {d_XyPull, "Pull_Xy", " Fit;x_{y} Pull;# Combos"},
    {d_XzPull, "Pull_Xz", " Fit;x_{z} Pull;# Combos"},
    {d_TPull, "Pull_T", " Fit;t Pull;# Combos"},
};

const char* KinFitTypeText(DKinFitType locKinFitType) {
  switch (locKinFitType) {
    case d_P4Fit:
      return "P4";
    case d_VertexFit:
      return "Vertex";
    case d_SpacetimeFit:
      return "Spacetime";
    case d_P4AndVertexFit:
      return "P4 & Vertex";
    case d_P4AndSpacetimeFit:
      return "P4 & Spacetime";
    default:
      return "";
  }
}

bool FitsTime(DKinFitType locKinFitType) {
  return locKinFitType == d_SpacetimeFit || locKinFitType == d_P4AndSpacetimeFit;
}

bool FitsVertex(DKinFitType locKinFitType) {
  return locKinFitType == d_VertexFit || locKinFitType == d_P4AndVertexFit ||
         FitsTime(locKinFitType);
}

/// The pull kinds booked for a particle: a shower (a neutral non-beam particle in a fit with a
/// vertex) has energy and position pulls, anything else momentum pulls, then position pulls with
/// a vertex, then the time pull with a time constraint.
std::vector<DKinFitPullType> PullKindsOf(bool locIsBeamFlag, int locCharge,
                                         DKinFitType locKinFitType) {
  std::vector<DKinFitPullType> locKinds;
  if (!locIsBeamFlag && locCharge == 0 && locKinFitType != d_P4Fit) {
    locKinds = {d_EPull, d_XxPull, d_XyPull, d_XzPull};
  } else {
    locKinds = {d_PxPull, d_PyPull, d_PzPull};
    if (FitsVertex(locKinFitType)) locKinds.insert(locKinds.end(), {d_XxPull, d_XyPull, d_XzPull});
  }
  if (FitsTime(locKinFitType)) locKinds.push_back(d_TPull);
  return locKinds;
}

/// One entry per pull value that has a histogram.
void FillPulls(const std::map<DKinFitPullType, double>& locPulls,
               const std::map<DKinFitPullType, TH1I*>& locHists) {
  for (const auto& locPull : locPulls) {
    const auto locHist = locHists.find(locPull.first);
    if (locHist != locHists.end() && locHist->second) locHist->second->Fill(locPull.second);
  }
}

}  // namespace

DHistogramAction_KinFitResults::DHistogramAction_KinFitResults(const DReaction* locReaction,
                                                               double locPullHistConfidenceLevelCut,
                                                               std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_KinFitResults", true, locActionUniqueString),
      dPullHistConfidenceLevelCut(locPullHistConfidenceLevelCut) {}

bool DHistogramAction_KinFitResults::HasPhotonBeam() const {
  const DReactionStep* locFirstStep = Get_Reaction()->Get_ReactionStep(0);
  return locFirstStep != nullptr && locFirstStep->Get_InitialParticleID() == Gamma;
}

bool DHistogramAction_KinFitResults::HasRFPull() const {
  return HasPhotonBeam() && FitsTime(Get_Reaction()->Get_KinFitType());
}

void DHistogramAction_KinFitResults::Initialize(mota::JEventLoop* locEventLoop) {
  const DReaction* locReaction = Get_Reaction();
  const DKinFitType locKinFitType = locReaction->Get_KinFitType();
  if (locKinFitType == d_NoFit) return;
  std::deque<std::deque<Particle_t>> locDetectedPIDs;
  locReaction->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);
  std::vector<const DAnalysisUtilities*> locAnalysisUtilitiesVector;
  locEventLoop->Get(locAnalysisUtilitiesVector);

  const DHistogramMaker locMaker(*this,
                                 &DHistogramAction_KinFitResults::GetOrCreate_Histogram<TH1I>,
                                 &DHistogramAction_KinFitResults::GetOrCreate_Histogram<TH2I>);
  RootWriteGuard locLock;
  dAnalysisUtilities = locAnalysisUtilitiesVector.at(0);
  CreateAndChangeTo_ActionDirectory();
  const std::string locKinFitTypeString = KinFitTypeText(locKinFitType);
  dHist_ConfidenceLevel = locMaker.Book1D(
      "ConfidenceLevel", locKinFitTypeString + " Kinematic Fit;Confidence Level;# Combos",
      dNumConfidenceLevelBins, 0.0, 1.0);

  if (HasPhotonBeam()) {
    CreateAndChangeTo_Directory("Beam", "Beam");
    Create_ParticlePulls(locMaker, true, "Beam", Gamma, dHistMap_BeamPulls, locKinFitTypeString);
    gDirectory->cd("..");
  }
  for (size_t loc_i = 0; loc_i < locDetectedPIDs.size(); ++loc_i) {
    if (locDetectedPIDs[loc_i].empty()) continue;
    const DReactionStep* locStep = locReaction->Get_ReactionStep(loc_i);
    const std::string locStepName = locStep->Get_StepName();
    CreateAndChangeTo_Directory(locStepName, locStepName);
    for (Particle_t locPID : locDetectedPIDs[loc_i]) {
      const std::string locParticleName = ParticleType(locPID);
      CreateAndChangeTo_Directory(locParticleName, locParticleName);
      PullHists locParticlePulls;
      Create_ParticlePulls(locMaker, false, locStep->Get_StepROOTName(), locPID, locParticlePulls,
                           locKinFitTypeString);
      dHistMap_Pulls[{loc_i, locPID}] = locParticlePulls;
      gDirectory->cd("..");
    }
    gDirectory->cd("..");
  }
  if (HasRFPull()) {
    CreateAndChangeTo_Directory("RF", "RF");
    dHist_RFTimePull =
        locMaker.Book1D("Pull_RF_T", "RF Bunch, " + locKinFitTypeString + " Fit;t Pull;# Combos",
                        dNumPullBins, dMinPull, dMaxPull);
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

void DHistogramAction_KinFitResults::Create_ParticlePulls(
    const DHistogramMaker& locMaker, bool locIsBeamFlag, const std::string& locStepROOTName,
    Particle_t locPID, PullHists& locParticlePulls, const std::string& locKinFitTypeString) {
  const std::string locTitleStart =
      std::string(ParticleName_ROOT(locPID)) + ", " + locStepROOTName + ", " + locKinFitTypeString;
  locParticlePulls.clear();
  const int locCharge = ParticleCharge(locPID);
  for (DKinFitPullType locKind :
       PullKindsOf(locIsBeamFlag, locCharge, Get_Reaction()->Get_KinFitType())) {
    const PullKind& locPullKind = kPullKinds[locKind];
    locParticlePulls[locKind] = locMaker.Book1D(
        locPullKind.dName, locTitleStart + locPullKind.dTitleEnd, dNumPullBins, dMinPull, dMaxPull);
  }
}

bool DHistogramAction_KinFitResults::Perform_Action(mota::JEventLoop*,
                                                    const DParticleCombo* locParticleCombo) {
  const DKinFitResults* locKinFitResults = locParticleCombo->Get_KinFitResults();
  if (locKinFitResults == nullptr) return true;
  const double locConfidenceLevel = locKinFitResults->Get_ConfidenceLevel();
  {
    RootWriteGuard locLock;
    // The x-axis title as booked marks a histogram not yet described by a fit result; the
    // first result filled names its constraints and counts, once for every thread.
    if (std::string(dHist_ConfidenceLevel->GetXaxis()->GetTitle()) == "Confidence Level") {
      std::deque<const DKinFitConstraint*> locConstraints;
      locKinFitResults->Get_KinFitConstraints(locConstraints);
      std::string locTitle = "Kinematic Fit Constraints: ";
      bool locFirst = true;
      for (const DKinFitConstraint* locConstraint : locConstraints) {
        const std::string& locLabel = locConstraint->Get_ConstraintString();
        if (locLabel.empty()) continue;
        if (!locFirst) locTitle += ", ";
        locTitle += locLabel;
        locFirst = false;
      }
      dHist_ConfidenceLevel->SetTitle(locTitle.c_str());
      const std::string locAxisTitle =
          "Confidence Level (" + std::to_string(locKinFitResults->Get_NumConstraints()) +
          " Constraints, " + std::to_string(locKinFitResults->Get_NumUnknowns()) +
          " Unknowns: " + std::to_string(locKinFitResults->Get_NDF()) + "-C Fit)";
      dHist_ConfidenceLevel->GetXaxis()->SetTitle(locAxisTitle.c_str());
    }
    dHist_ConfidenceLevel->Fill(locConfidenceLevel);
  }
  if (locConfidenceLevel < dPullHistConfidenceLevelCut) return true;

  DKinFitResults::PullMap locPulls;
  locKinFitResults->Get_Pulls(locPulls);
  const auto PullsOf = [&locPulls](const DKinematicData* locParticle) {
    const auto locFound = locPulls.find(locParticle);
    return locFound == locPulls.end() ? std::map<DKinFitPullType, double>() : locFound->second;
  };

  if (HasPhotonBeam()) {
    const auto locBeamPulls =
        PullsOf(locParticleCombo->Get_ParticleComboStep(0)->Get_InitialParticle_Measured());
    RootWriteGuard locLock;
    FillPulls(locBeamPulls, dHistMap_BeamPulls);
  }
  for (size_t loc_i = 0; loc_i < locParticleCombo->Get_NumParticleComboSteps(); ++loc_i) {
    DParticleCombo::Particles locParticles;
    locParticleCombo->Get_ParticleComboStep(loc_i)->Get_DetectedFinalParticles_Measured(
        locParticles);
    for (const DKinematicData* locParticle : locParticles) {
      const auto locParticlePulls = PullsOf(locParticle);
      const auto locHists = dHistMap_Pulls.find({loc_i, locParticle->PID()});
      if (locHists == dHistMap_Pulls.end()) continue;
      RootWriteGuard locLock;
      FillPulls(locParticlePulls, locHists->second);
    }
  }
  if (HasRFPull()) {
    const auto locRFPulls = PullsOf(nullptr);
    const auto locTimePull = locRFPulls.find(d_TPull);
    const double locRFTimePull = locTimePull == locRFPulls.end() ? 0.0 : locTimePull->second;
    RootWriteGuard locLock;
    dHist_RFTimePull->Fill(locRFTimePull);
  }
  return true;
}
