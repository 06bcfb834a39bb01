#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/truth/DHistogramAction_GenReconTrackComparison.h>
#include <ANALYSIS/truth/ThrownKinematics.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrack.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <vector>

namespace {

/// A particle reconstructed at least this much later than thrown is "late", ns.
constexpr double kLargeDeltaT = 1.002;
/// Track fits at or below this figure of merit are too poor to call a late track a timing fault.
constexpr double kMinTrackFOMForLargeDeltaT = 0.01;

/// The matched object's hypothesis of the thrown type, else its best one.
template <class Reconstructed>
auto HypothesisFor(const Reconstructed& locMatch, Particle_t locPID) {
  auto locHypothesis = locMatch.Get_Hypothesis(locPID);
  return locHypothesis != nullptr ? locHypothesis : locMatch.Get_BestFOM();
}

}  // namespace

DHistogramAction_GenReconTrackComparison::DHistogramAction_GenReconTrackComparison()
    : DHistogramAction_GenReconTrackComparison(nullptr, "") {}

DHistogramAction_GenReconTrackComparison::DHistogramAction_GenReconTrackComparison(
    std::string locActionUniqueString)
    : DHistogramAction_GenReconTrackComparison(nullptr, std::move(locActionUniqueString)) {}

DHistogramAction_GenReconTrackComparison::DHistogramAction_GenReconTrackComparison(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_GenReconTrackComparison", false,
                      std::move(locActionUniqueString)),
      dFinalStatePIDs(DefaultFinalStatePIDs()),
      dPullTypes(AllPullTypes()) {}

void DHistogramAction_GenReconTrackComparison::Initialize(mota::JEventLoop* locEventLoop) {
  auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication());
  const DGeometry* locGeometry =
      locApplication->GetDGeometry(locEventLoop->GetJEvent().GetRunNumber());

  const DHistogramMaker locMaker(
      *this, &DHistogramAction_GenReconTrackComparison::GetOrCreate_Histogram<TH1I>,
      &DHistogramAction_GenReconTrackComparison::GetOrCreate_Histogram<TH2I>);
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  locGeometry->GetTargetZ(dTargetZCenter);
  dRFBeamBunchDeltaT_Hist = BookRFBeamBunchDeltaT(locMaker, *this);
  for (const Particle_t locPID : dFinalStatePIDs) {
    const std::string locName = ParticleType(locPID);
    DGenReconHists& locHists = dHistMap[locPID];
    CreateAndChangeTo_Directory(locName, locName);
    locHists.BookDifferences(locMaker, locPID, *this, dNumMCMatchingFOMBins);
    CreateAndChangeTo_Directory("Pulls", "Pulls");
    locHists.BookPulls(locMaker, locPID, *this, dPullTypes);
    gDirectory->cd("..");
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_GenReconTrackComparison::Perform_Action(mota::JEventLoop* locEventLoop,
                                                              const DParticleCombo*) {
  std::vector<const DMCThrown*> locMCThrowns;
  locEventLoop->Get(locMCThrowns);
  if (locMCThrowns.empty()) return true;
  if (Get_NumPreviousParticleCombos() != 0) return true;

  std::vector<const DMCThrownMatching*> locMatchings;
  locEventLoop->Get(locMatchings);
  if (locMatchings.empty()) return true;
  const DMCThrownMatching& locMatching = *locMatchings.front();

  const DEventRFBunch* locThrownRFBunch = nullptr;
  locEventLoop->GetSingle(locThrownRFBunch, "Thrown");
  std::vector<const DEventRFBunch*> locRFBunches;
  locEventLoop->Get(locRFBunches);
  if (!locRFBunches.empty()) {
    const double locRFDeltaT = locRFBunches.front()->dTime - locThrownRFBunch->dTime;
    RootWriteGuard locLock;
    dRFBeamBunchDeltaT_Hist->Fill(locRFDeltaT);
  }

  std::map<const DMCThrown*, std::pair<const DChargedTrack*, double>> locThrownToCharged;
  locMatching.Get_ThrownToChargedMap(locThrownToCharged);
  for (const auto& [locThrown, locMatch] : locThrownToCharged) {
    const Particle_t locPID = static_cast<Particle_t>(locThrown->type);
    const auto locHists = dHistMap.find(locPID);
    if (locHists == dHistMap.end()) continue;
    const DChargedTrackHypothesis* locHypothesis = HypothesisFor(*locMatch.first, locPID);
    if (locHypothesis == nullptr) continue;
    const DGenReconComparison locComparison = CompareWithThrown(
        *locHypothesis, *locThrown, true, nullptr, locThrownRFBunch->dTime, dTargetZCenter);
    std::vector<const DTrackTimeBased*> locTracks;
    locHypothesis->Get(locTracks);
    const bool locGoodTrack =
        !locTracks.empty() && locTracks.front()->FOM > kMinTrackFOMForLargeDeltaT;

    RootWriteGuard locLock;
    locHists->second.FillMatchFOM(locMatch.second);
    locHists->second.Fill(locComparison, dPullTypes);
    if (locGoodTrack && locComparison.dDeltaT >= kLargeDeltaT)
      locHists->second.FillLargeDeltaT(locComparison);
  }

  std::map<const DMCThrown*, std::pair<const DNeutralParticle*, double>> locThrownToNeutral;
  locMatching.Get_ThrownToNeutralMap(locThrownToNeutral);
  for (const auto& [locThrown, locMatch] : locThrownToNeutral) {
    const Particle_t locPID = static_cast<Particle_t>(locThrown->type);
    const auto locHists = dHistMap.find(locPID);
    if (locHists == dHistMap.end()) continue;
    const DNeutralParticleHypothesis* locHypothesis = HypothesisFor(*locMatch.first, locPID);
    if (locHypothesis == nullptr) continue;
    const DNeutralShower* locShower = nullptr;
    locHypothesis->GetSingle(locShower);
    if (locShower == nullptr) continue;
    const DGenReconComparison locComparison = CompareWithThrown(
        *locHypothesis, *locThrown, false, locShower, locThrownRFBunch->dTime, dTargetZCenter);

    RootWriteGuard locLock;
    locHists->second.FillMatchFOM(locMatch.second);
    locHists->second.Fill(locComparison, dPullTypes);
    if (locComparison.dDeltaT >= kLargeDeltaT) locHists->second.FillLargeDeltaT(locComparison);
  }
  return true;
}
