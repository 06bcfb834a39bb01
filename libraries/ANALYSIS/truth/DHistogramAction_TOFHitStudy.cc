#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/truth/DHistogramAction_TOFHitStudy.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>
#include <units.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kMeVPerGeV = 1000.0;

struct AxisBinning {
  unsigned int bins;
  double low;
  double high;
};

}  // namespace

DTOFHitDifference DTOFHitDifference::Of(const DTOFTruth& locTruth, const DTOFPoint& locPoint) {
  const DVector3 locMomentumAtTOF(locTruth.px, locTruth.py, locTruth.pz);
  const double locTheta = locMomentumAtTOF.Theta();
  const double locPhi = locMomentumAtTOF.Phi();
  const double locDeltaPathLength = (locPoint.pos.Z() - locTruth.z) / std::cos(locTheta);
  const double locPropagatedTrueX =
      locTruth.x + locDeltaPathLength * std::sin(locTheta) * std::cos(locPhi);
  const double locPropagatedTrueY =
      locTruth.y + locDeltaPathLength * std::sin(locTheta) * std::sin(locPhi);
  const double locVelocity = k_c * locMomentumAtTOF.Mag() / locTruth.E;
  const double locPropagatedTrueT = locTruth.t + locDeltaPathLength / locVelocity;

  DTOFHitDifference locDifference;
  locDifference.dDeltaT = locPoint.t - locPropagatedTrueT;
  locDifference.dDeltaX = locPoint.pos.X() - locPropagatedTrueX;
  locDifference.dDeltaY = locPoint.pos.Y() - locPropagatedTrueY;
  locDifference.ddE_MeV = kMeVPerGeV * locPoint.dE;
  return locDifference;
}

DHistogramAction_TOFHitStudy::DHistogramAction_TOFHitStudy()
    : DHistogramAction_TOFHitStudy(nullptr, "") {}

DHistogramAction_TOFHitStudy::DHistogramAction_TOFHitStudy(std::string locActionUniqueString)
    : DHistogramAction_TOFHitStudy(nullptr, std::move(locActionUniqueString)) {}

DHistogramAction_TOFHitStudy::DHistogramAction_TOFHitStudy(const DReaction* locReaction,
                                                           std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_TOFHitStudy", false, std::move(locActionUniqueString)) {}

void DHistogramAction_TOFHitStudy::Initialize(mota::JEventLoop*) {
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  for (const Particle_t locPID : dFinalStatePIDs) {
    const std::string locName = ParticleType(locPID);
    const std::string locLabel = ParticleName_ROOT(locPID);
    CreateAndChangeTo_Directory(locName, locName);
    TypeHists& locHists = dHistMap[locPID];
    const AxisBinning locDeltaT{dNumDeltaTBins, dMinDeltaT, dMaxDeltaT};
    const AxisBinning locDeltaX{dNumDeltaXBins, dMinDeltaX, dMaxDeltaX};
    const AxisBinning locdE{dNumdEBins, dMindE, dMaxdE};
    const AxisBinning locP{dNum2DPBins, dMinP, dMaxP};
    const struct {
      const char* name;
      const char* title;
      AxisBinning y;
      TH1I* TypeHists::*hist;
    } locHists1D[] = {
        {"DeltaT_", ";#Deltat (ns) (Reconstructed - Thrown)", locDeltaT, &TypeHists::dDeltaT},
        {"DeltaX_", ";#Deltax (cm) (Reconstructed - Thrown)", locDeltaX, &TypeHists::dDeltaX},
        {"DeltaY_", ";#Deltay (cm) (Reconstructed - Thrown)", locDeltaX, &TypeHists::dDeltaY},
        {"dE_", ";dE (MeV)", locdE, &TypeHists::ddE}};
    const struct {
      const char* name;
      const char* title;
      AxisBinning y;
      TH2I* TypeHists::*hist;
    } locHists2D[] = {{"DeltaTVsP_", ";p (GeV/c);#Deltat (ns) (Reconstructed - Thrown)", locDeltaT,
                       &TypeHists::dDeltaTVsP},
                      {"DeltaXVsP_", ";p (GeV/c);#Deltax (cm) (Reconstructed - Thrown)", locDeltaX,
                       &TypeHists::dDeltaXVsP},
                      {"DeltaYVsP_", ";p (GeV/c);#Deltay (cm) (Reconstructed - Thrown)", locDeltaX,
                       &TypeHists::dDeltaYVsP},
                      {"dEVsP_", ";p (GeV/c);dE (MeV)", locdE, &TypeHists::ddEVsP}};
    for (const auto& locHist : locHists1D) {
      locHists.*locHist.hist =
          GetOrCreate_Histogram<TH1I>(locHist.name + locName, locLabel + locHist.title,
                                      locHist.y.bins, locHist.y.low, locHist.y.high);
    }
    for (const auto& locHist : locHists2D) {
      locHists.*locHist.hist = GetOrCreate_Histogram<TH2I>(
          locHist.name + locName, locLabel + locHist.title, locP.bins, locP.low, locP.high,
          locHist.y.bins, locHist.y.low, locHist.y.high);
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_TOFHitStudy::Perform_Action(mota::JEventLoop* locEventLoop,
                                                  const DParticleCombo*) {
  if (Get_NumPreviousParticleCombos() != 0) return true;
  std::vector<const DMCThrownMatching*> locMatchings;
  locEventLoop->Get(locMatchings);
  if (locMatchings.empty()) return true;
  std::vector<const DMCThrown*> locMCThrowns;
  locEventLoop->Get(locMCThrowns);
  std::map<const DTOFTruth*, std::pair<const DTOFPoint*, double>> locTruthToPoint;
  locMatchings.front()->Get_TOFTruthToPointMap(locTruthToPoint);

  for (const auto& [locTruth, locMatch] : locTruthToPoint) {
    const DMCThrown* locThrown = nullptr;
    for (const DMCThrown* locCandidate : locMCThrowns) {
      if (locCandidate->myid == locTruth->track) {
        locThrown = locCandidate;
        break;
      }
    }
    if (locThrown == nullptr) continue;
    const auto locHists = dHistMap.find(locThrown->PID());
    if (locHists == dHistMap.end()) continue;
    const DTOFHitDifference locDifference = DTOFHitDifference::Of(*locTruth, *locMatch.first);
    const double locThrownPMag = locThrown->momentum().Mag();

    RootWriteGuard locLock;
    const TypeHists& locTypeHists = locHists->second;
    locTypeHists.dDeltaT->Fill(locDifference.dDeltaT);
    locTypeHists.dDeltaX->Fill(locDifference.dDeltaX);
    locTypeHists.dDeltaY->Fill(locDifference.dDeltaY);
    locTypeHists.ddE->Fill(locDifference.ddE_MeV);
    locTypeHists.dDeltaTVsP->Fill(locThrownPMag, locDifference.dDeltaT);
    locTypeHists.dDeltaXVsP->Fill(locThrownPMag, locDifference.dDeltaX);
    locTypeHists.dDeltaYVsP->Fill(locThrownPMag, locDifference.dDeltaY);
    locTypeHists.ddEVsP->Fill(locThrownPMag, locDifference.ddE_MeV);
  }
  return true;
}
