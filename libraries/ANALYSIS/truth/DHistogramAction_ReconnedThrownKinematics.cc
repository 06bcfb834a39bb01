#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/truth/DHistogramAction_ReconnedThrownKinematics.h>
#include <ANALYSIS/truth/ThrownKinematics.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <vector>

DHistogramAction_ReconnedThrownKinematics::DHistogramAction_ReconnedThrownKinematics()
    : DHistogramAction_ReconnedThrownKinematics(nullptr, "") {}

DHistogramAction_ReconnedThrownKinematics::DHistogramAction_ReconnedThrownKinematics(
    std::string locActionUniqueString)
    : DHistogramAction_ReconnedThrownKinematics(nullptr, std::move(locActionUniqueString)) {}

DHistogramAction_ReconnedThrownKinematics::DHistogramAction_ReconnedThrownKinematics(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_ReconnedThrownKinematics", false,
                      std::move(locActionUniqueString)),
      DKinematicsBinning(ThrownKinematicsBinning()),
      dFinalStatePIDs(DefaultFinalStatePIDs()) {}

void DHistogramAction_ReconnedThrownKinematics::Initialize(mota::JEventLoop*) {
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();

  const std::string locBeamName = std::string("Beam_") + ParticleType(Gamma);
  CreateAndChangeTo_Directory(locBeamName, locBeamName);
  dBeamParticle_P = GetOrCreate_Histogram<TH1I>(
      "Momentum", std::string("Thrown Beam ") + ParticleName_ROOT(Gamma) + ";p (GeV/c)", dNumPBins,
      dMinP, dMaxP);
  gDirectory->cd("..");

  CreateAndChangeTo_Directory("PID", "PID");
  const struct {
    int charge;
    const char* name;
    const char* title;
  } locBetaHists[] = {{+1, "BetaVsP_Q+", "q^{+};p (GeV/c);#beta"},
                      {-1, "BetaVsP_Q-", "q^{-};p (GeV/c);#beta"}};
  for (const auto& locBeta : locBetaHists) {
    dHistMap_QBetaVsP[locBeta.charge] = GetOrCreate_Histogram<TH2I>(
        locBeta.name, locBeta.title, dNum2DPBins, dMinP, dMaxP, dNumBetaBins, dMinBeta, dMaxBeta);
  }
  gDirectory->cd("..");

  const DHistogramMaker locMaker(
      *this, &DHistogramAction_ReconnedThrownKinematics::GetOrCreate_Histogram<TH1I>,
      &DHistogramAction_ReconnedThrownKinematics::GetOrCreate_Histogram<TH2I>);
  BookThrownKinematics(
      locMaker,
      [this](const std::string& locName) { CreateAndChangeTo_Directory(locName, locName); },
      dFinalStatePIDs, *this, dHistMap);
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_ReconnedThrownKinematics::Perform_Action(mota::JEventLoop* locEventLoop,
                                                               const DParticleCombo*) {
  const std::vector<const DMCThrown*> locThrowns = GetDecayingAndFinalStateThrowns(locEventLoop);
  if (locThrowns.empty()) return true;
  if (Get_NumPreviousParticleCombos() != 0) return true;

  const DMCThrownMatching* locMatching = nullptr;
  locEventLoop->GetSingle(locMatching);
  std::vector<const DBeamPhoton*> locBeams;
  locEventLoop->Get(locBeams);
  {
    RootWriteGuard locLock;
    for (const DBeamPhoton* locBeam : locBeams)
      dBeamParticle_P->Fill(locBeam->energy());
  }

  for (const DMCThrown* locThrown : locThrowns) {
    const Particle_t locPID = static_cast<Particle_t>(locThrown->type);
    const int locCharge = ParticleCharge(locPID);
    double locMatchFOM = 0.0;
    const DKinematicData* locHypothesis =
        locCharge != 0 ? static_cast<const DKinematicData*>(
                             locMatching->Get_MatchingChargedHypothesis(locThrown, locMatchFOM))
                       : locMatching->Get_MatchingNeutralHypothesis(locThrown, locMatchFOM);
    if (locHypothesis == nullptr) continue;
    const double locBeta = locHypothesis->measuredBeta();
    const DKinematicValues locValues = DKinematicValues::Of(*locThrown);

    RootWriteGuard locLock;
    const auto locBetaHist = dHistMap_QBetaVsP.find(locCharge);
    if (locBetaHist != dHistMap_QBetaVsP.end()) locBetaHist->second->Fill(locValues.p, locBeta);
    const auto locHists = dHistMap.find(locPID);
    if (locHists != dHistMap.end()) locHists->second.Fill(locValues);
  }
  return true;
}
