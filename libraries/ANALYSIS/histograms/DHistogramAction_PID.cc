#include <ANALYSIS/histograms/DHistogramAction_PID.h>
#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DParticleID_PID1.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>
#include <TMath.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

/// dE/dx in GeV/cm to the histograms' units: MeV/cm for scintillators, keV/cm for chambers.
constexpr double kScintillatordEdxScale = 1.0e3;
constexpr double kChamberdEdxScale = 1.0e6;
/// Radians to degrees, as the particle-identification histograms read angles.
constexpr double kPi = 3.141592653589793;

/// The histogram of (type, system) when Initialize booked one.
template <class Map>
TH2I* Booked(const Map& locMap, Particle_t locPID, DetectorSystem_t locSystem) {
  const auto locType = locMap.find(locPID);
  if (locType == locMap.end()) return nullptr;
  const auto locHist = locType->second.find(locSystem);
  return locHist == locType->second.end() ? nullptr : locHist->second;
}

void Fill(TH2I* locHist, double locX, double locY) {
  if (locHist != nullptr) locHist->Fill(locX, locY);
}

/// The generated type matched to a hypothesis, Unknown without a match.
template <class Hypothesis>
Particle_t TrueType(const DMCThrownMatching* locMCThrownMatching, const Hypothesis* locHypothesis) {
  if (locMCThrownMatching == nullptr) return Unknown;
  double locMatchFOM = 0.0;
  const DMCThrown* locMCThrown =
      locMCThrownMatching->Get_MatchingMCThrown(locHypothesis, locMatchFOM);
  return locMCThrown ? static_cast<Particle_t>(locMCThrown->type) : Unknown;
}

}  // namespace

// clang-format off
const DHistogramAction_PID::BookingRow DHistogramAction_PID::kChargedSet[] = {
  {"SC", SYS_START, "dEdXVsP", false, "", " Candidates;p (GeV/c);SC dE/dX (MeV/cm)", Axis::Momentum, Axis::dEdx, &DHistogramAction_PID::dHistMap_dEdXVsP},
  {"SC", SYS_START, "DeltadEdXVsP", false, "", " Candidates;p (GeV/c);SC #Delta(dE/dX) (MeV/cm)", Axis::Momentum, Axis::DeltadEdx, &DHistogramAction_PID::dHistMap_DeltadEdXVsP},
  {"TOF", SYS_TOF, "dEdXVsP", false, "", " Candidates;p (GeV/c);TOF dE/dX (MeV/cm)", Axis::Momentum, Axis::dEdx, &DHistogramAction_PID::dHistMap_dEdXVsP},
  {"TOF", SYS_TOF, "DeltadEdXVsP", false, "", " Candidates;p (GeV/c);TOF #Delta(dE/dX) (MeV/cm)", Axis::Momentum, Axis::DeltadEdx, &DHistogramAction_PID::dHistMap_DeltadEdXVsP},
  {"TOF", SYS_TOF, "DeltaBetaVsP", false, "", " Candidates;p (GeV/c);TOF #Delta#beta", Axis::Momentum, Axis::DeltaBeta, &DHistogramAction_PID::dHistMap_DeltaBetaVsP},
  {"TOF", SYS_TOF, "BetaVsP", false, "", " Candidates;p (GeV/c);TOF #beta", Axis::Momentum, Axis::Beta, &DHistogramAction_PID::dHistMap_BetaVsP},
  {"TOF", SYS_TOF, "DeltaTVsP", false, "", " Candidates;p (GeV/c);#Deltat_{TOF - RF}", Axis::Momentum, Axis::DeltaT, &DHistogramAction_PID::dHistMap_DeltaTVsP},
  {"TOF", SYS_TOF, "TimePullVsP_", true, "TOF ", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_TimePullVsP},
  {"TOF", SYS_TOF, "TimeFOMVsP_", true, "TOF ", ";p (GeV/c);Timing PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_TimeFOMVsP},
  {"BCAL", SYS_BCAL, "BetaVsP", false, "", " Candidates;p (GeV/c);BCAL #beta", Axis::BCALMomentum, Axis::Beta, &DHistogramAction_PID::dHistMap_BetaVsP},
  {"BCAL", SYS_BCAL, "DeltaBetaVsP", false, "", " Candidates;p (GeV/c);BCAL #Delta#beta", Axis::BCALMomentum, Axis::DeltaBeta, &DHistogramAction_PID::dHistMap_DeltaBetaVsP},
  {"BCAL", SYS_BCAL, "DeltaTVsP", false, "", " Candidates;p (GeV/c);#Deltat_{BCAL - RF}", Axis::Momentum, Axis::DeltaT, &DHistogramAction_PID::dHistMap_DeltaTVsP},
  {"BCAL", SYS_BCAL, "TimePullVsP_", true, "BCAL ", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_TimePullVsP},
  {"BCAL", SYS_BCAL, "TimeFOMVsP_", true, "BCAL ", ";p (GeV/c);Timing PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_TimeFOMVsP},
  {"BCAL", SYS_BCAL, "EOverPVsP", false, "", " Candidates;p (GeV/c);BCAL E_{Shower}/p_{Track} (c);", Axis::BCALMomentum, Axis::EOverP, &DHistogramAction_PID::dHistMap_EOverPVsP},
  {"BCAL", SYS_BCAL, "EOverPVsTheta", false, "", " Candidates;#theta#circ;BCAL E_{Shower}/p_{Track} (c);", Axis::BCALTheta, Axis::EOverP, &DHistogramAction_PID::dHistMap_EOverPVsTheta},
  {"FCAL", SYS_FCAL, "BetaVsP", false, "", " Candidates;p (GeV/c);FCAL #beta", Axis::Momentum, Axis::Beta, &DHistogramAction_PID::dHistMap_BetaVsP},
  {"FCAL", SYS_FCAL, "DeltaBetaVsP", false, "", " Candidates;p (GeV/c);FCAL #Delta#beta", Axis::Momentum, Axis::DeltaBeta, &DHistogramAction_PID::dHistMap_DeltaBetaVsP},
  {"FCAL", SYS_FCAL, "DeltaTVsP", false, "", " Candidates;p (GeV/c);#Deltat_{FCAL - RF}", Axis::Momentum, Axis::DeltaT, &DHistogramAction_PID::dHistMap_DeltaTVsP},
  {"FCAL", SYS_FCAL, "TimePullVsP_", true, "FCAL ", ";p (GeV/c);#Deltat/#sigma_{#Deltat}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_TimePullVsP},
  {"FCAL", SYS_FCAL, "TimeFOMVsP_", true, "FCAL ", ";p (GeV/c);Timing PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_TimeFOMVsP},
  {"FCAL", SYS_FCAL, "EOverPVsP", false, "", " Candidates;p (GeV/c);FCAL E_{Shower}/p_{Track} (c);", Axis::Momentum, Axis::EOverP, &DHistogramAction_PID::dHistMap_EOverPVsP},
  {"FCAL", SYS_FCAL, "EOverPVsTheta", false, "", " Candidates;#theta#circ;FCAL E_{Shower}/p_{Track} (c);", Axis::FCALTheta, Axis::EOverP, &DHistogramAction_PID::dHistMap_EOverPVsTheta},
  {"CDC", SYS_CDC, "dEdXVsP", false, "", " Candidates;p (GeV/c);CDC dE/dx (keV/cm)", Axis::Momentum, Axis::dEdx, &DHistogramAction_PID::dHistMap_dEdXVsP},
  {"CDC", SYS_CDC, "DeltadEdXVsP", false, "", " Candidates;p (GeV/c);CDC #Delta(dE/dX) (keV/cm)", Axis::Momentum, Axis::DeltadEdx, &DHistogramAction_PID::dHistMap_DeltadEdXVsP},
  {"CDC", SYS_CDC, "dEdXPullVsP_", true, "", ";p (GeV/c);CDC #Delta(dE/dX)/#sigma_{#Delta(dE/dX)}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_dEdXPullVsP},
  {"CDC", SYS_CDC, "dEdXFOMVsP_", true, "", ";p (GeV/c);CDC dE/dx PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_dEdXFOMVsP},
  {"FDC", SYS_FDC, "dEdXVsP", false, "", " Candidates;p (GeV/c);FDC dE/dx (keV/cm)", Axis::Momentum, Axis::dEdx, &DHistogramAction_PID::dHistMap_dEdXVsP},
  {"FDC", SYS_FDC, "DeltadEdXVsP", false, "", " Candidates;p (GeV/c);FDC #Delta(dE/dX) (keV/cm)", Axis::Momentum, Axis::DeltadEdx, &DHistogramAction_PID::dHistMap_DeltadEdXVsP},
  {"FDC", SYS_FDC, "dEdXPullVsP_", true, "", ";p (GeV/c);FDC #Delta(dE/dX)/#sigma_{#Delta(dE/dX)}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_dEdXPullVsP},
  {"FDC", SYS_FDC, "dEdXFOMVsP_", true, "", ";p (GeV/c);FDC dE/dx PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_dEdXFOMVsP},
};

const DHistogramAction_PID::BookingRow DHistogramAction_PID::kPhotonSet[] = {
  {"BCAL", SYS_BCAL, "BetaVsP", false, "BCAL ", " Candidates;Shower Energy (GeV);#beta", Axis::BCALMomentum, Axis::Beta, &DHistogramAction_PID::dHistMap_BetaVsP},
  {"BCAL", SYS_BCAL, "DeltaTVsShowerE_Photon", false, "BCAL ", " Candidates;Shower Energy (GeV);#Deltat_{BCAL - RF}", Axis::Momentum, Axis::DeltaT, &DHistogramAction_PID::dHistMap_DeltaTVsP},
  {"BCAL", SYS_BCAL, "TimePullVsShowerE_Photon", false, "BCAL ", ";Shower Energy (GeV);#Deltat/#sigma_{#Deltat}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_TimePullVsP},
  {"BCAL", SYS_BCAL, "TimeFOMVsShowerE_Photon", false, "BCAL ", ";Shower Energy (GeV);Timing PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_TimeFOMVsP},
  {"FCAL", SYS_FCAL, "BetaVsP", false, "FCAL ", " Candidates;Shower Energy (GeV);#beta", Axis::Momentum, Axis::Beta, &DHistogramAction_PID::dHistMap_BetaVsP},
  {"FCAL", SYS_FCAL, "DeltaTVsShowerE_Photon", false, "FCAL ", ";p (GeV/c);#Deltat_{FCAL - RF}", Axis::Momentum, Axis::DeltaT, &DHistogramAction_PID::dHistMap_DeltaTVsP},
  {"FCAL", SYS_FCAL, "TimePullVsShowerE_Photon", false, "FCAL ", ";Shower Energy (GeV);#Deltat/#sigma_{#Deltat}", Axis::Momentum, Axis::Pull, &DHistogramAction_PID::dHistMap_TimePullVsP},
  {"FCAL", SYS_FCAL, "TimeFOMVsShowerE_Photon", false, "FCAL ", ";Shower Energy (GeV);Timing PID Confidence Level", Axis::Momentum, Axis::FOM, &DHistogramAction_PID::dHistMap_TimeFOMVsP},
};
// clang-format on

DHistogramAction_PID::DHistogramAction_PID(const DReaction* locReaction,
                                           std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_PID", false, locActionUniqueString),
      dThrownPIDs{Gamma, Neutron, PiPlus, KPlus, Proton, PiMinus, KMinus} {}

void DHistogramAction_PID::AxisOf(Axis locAxis, int& locNumBins, double& locLow,
                                  double& locHigh) const {
  switch (locAxis) {
    case Axis::Momentum:
      locNumBins = dNum2DPBins, locLow = dMinP, locHigh = dMaxP;
      return;
    case Axis::BCALMomentum:
      locNumBins = dNum2DPBins, locLow = dMinP, locHigh = dMaxBCALP;
      return;
    case Axis::dEdx:
      locNumBins = dNum2DdEdxBins, locLow = dMindEdX, locHigh = dMaxdEdX;
      return;
    case Axis::DeltadEdx:
      locNumBins = dNum2DDeltadEdxBins, locLow = dMinDeltadEdx, locHigh = dMaxDeltadEdx;
      return;
    case Axis::Beta:
      locNumBins = dNum2DBetaBins, locLow = dMinBeta, locHigh = dMaxBeta;
      return;
    case Axis::DeltaBeta:
      locNumBins = dNum2DDeltaBetaBins, locLow = dMinDeltaBeta, locHigh = dMaxDeltaBeta;
      return;
    case Axis::DeltaT:
      locNumBins = dNum2DDeltaTBins, locLow = dMinDeltaT, locHigh = dMaxDeltaT;
      return;
    case Axis::Pull:
      locNumBins = dNum2DPullBins, locLow = dMinPull, locHigh = dMaxPull;
      return;
    case Axis::FOM:
      locNumBins = dNum2DFOMBins, locLow = 0.0, locHigh = 1.0;
      return;
    case Axis::EOverP:
      locNumBins = dNum2DEOverPBins, locLow = dMinEOverP, locHigh = dMaxEOverP;
      return;
    case Axis::BCALTheta:
      locNumBins = dNum2DBCALThetaBins, locLow = dMinBCALTheta, locHigh = dMaxBCALTheta;
      return;
    case Axis::FCALTheta:
      locNumBins = dNum2DFCALThetaBins, locLow = dMinFCALTheta, locHigh = dMaxFCALTheta;
      return;
  }
}

void DHistogramAction_PID::BookDetectorSet(const DHistogramMaker& locMaker,
                                           const BookingRow* locRows, size_t locNumRows,
                                           Particle_t locPID) {
  const std::string locName = ParticleType(locPID);
  const std::string locLabel = ParticleName_ROOT(locPID);
  const char* locDirectory = nullptr;
  for (size_t loc_i = 0; loc_i < locNumRows; ++loc_i) {
    const BookingRow& locRow = locRows[loc_i];
    if (locDirectory == nullptr || std::string(locDirectory) != locRow.dDirectory) {
      if (locDirectory != nullptr) gDirectory->cd("..");
      locDirectory = locRow.dDirectory;
      CreateAndChangeTo_Directory(locDirectory, locDirectory);
    }
    int locNumBinsX = 0, locNumBinsY = 0;
    double locLowX = 0.0, locHighX = 0.0, locLowY = 0.0, locHighY = 0.0;
    AxisOf(locRow.dX, locNumBinsX, locLowX, locHighX);
    AxisOf(locRow.dY, locNumBinsY, locLowY, locHighY);
    const std::string locHistName =
        std::string(locRow.dName) + (locRow.dAppendTypeName ? locName : "");
    (this->*locRow.dMap)[locPID][locRow.dSystem] =
        locMaker.Book2D(locHistName, locRow.dTitleStart + locLabel + locRow.dTitleEnd, locNumBinsX,
                        locLowX, locHighX, locNumBinsY, locLowY, locHighY);
  }
  if (locDirectory != nullptr) gDirectory->cd("..");
}

void DHistogramAction_PID::Initialize(mota::JEventLoop* locEventLoop) {
  std::vector<const DParticleID*> locParticleIDs;
  locEventLoop->Get(locParticleIDs);
  std::deque<Particle_t> locDetectedPIDs;
  Get_Reaction()->Get_DetectedFinalPIDs(locDetectedPIDs, 0, false);
  std::vector<const DMCThrown*> locMCThrowns;
  locEventLoop->Get(locMCThrowns);

  const DHistogramMaker locMaker(*this, &DHistogramAction_PID::GetOrCreate_Histogram<TH1I>,
                                 &DHistogramAction_PID::GetOrCreate_Histogram<TH2I>);
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  dParticleID = dynamic_cast<const DParticleID_PID1*>(locParticleIDs.at(0));
  for (Particle_t locPID : locDetectedPIDs) {
    const std::string locName = ParticleType(locPID);
    const std::string locLabel = ParticleName_ROOT(locPID);
    CreateAndChangeTo_Directory(locName, locName);
    const int locCharge = ParticleCharge(locPID);
    if (locPID == Gamma)
      BookDetectorSet(locMaker, kPhotonSet, std::size(kPhotonSet), locPID);
    else if (locCharge != 0)
      BookDetectorSet(locMaker, kChargedSet, std::size(kChargedSet), locPID);

    if (!locMCThrowns.empty()) {
      CreateAndChangeTo_Directory("Throwns", "Throwns");
      for (Particle_t locThrownPID : dThrownPIDs) {
        if (ParticleCharge(locThrownPID) != locCharge && locThrownPID != Unknown) continue;
        dHistMap_PIDFOMForTruePID[{locPID, locThrownPID}] = locMaker.Book1D(
            std::string("PIDConfidenceLevel_ForThrownPID_") + ParticleType(locThrownPID),
            locLabel + " PID, Thrown PID = " + ParticleName_ROOT(locThrownPID) +
                ";PID Confidence Level",
            dNumFOMBins, 0.0, 1.0);
      }
      gDirectory->cd("..");
    }
    dHistMap_PIDFOM[locPID] = locMaker.Book1D(
        "PIDConfidenceLevel", locLabel + " PID;PID Confidence Level", dNumFOMBins, 0.0, 1.0);
    dHistMap_PVsTheta_NaNPIDFOM[locPID] =
        locMaker.Book2D("PVsTheta_NaNPIDFOM", locLabel + ", PID FOM = NaN;#theta#circ;p (GeV/c)",
                        dNum2DThetaBins, dMinTheta, dMaxTheta, dNum2DPBins, dMinP, dMaxP);
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_PID::Perform_Action(mota::JEventLoop* locEventLoop,
                                          const DParticleCombo* locParticleCombo) {
  if (dNumPreviousParticleCombos == 0) dPreviouslyHistogrammedParticles.clear();
  std::vector<const DMCThrownMatching*> locMCThrownMatchingVector;
  locEventLoop->Get(locMCThrownMatchingVector);
  const DMCThrownMatching* locMCThrownMatching =
      locMCThrownMatchingVector.empty() ? nullptr : locMCThrownMatchingVector[0];
  const DEventRFBunch* locEventRFBunch = locParticleCombo->Get_EventRFBunch();

  for (size_t loc_i = 0; loc_i < locParticleCombo->Get_NumParticleComboSteps(); ++loc_i) {
    const DParticleComboStep* locStep = locParticleCombo->Get_ParticleComboStep(loc_i);
    DParticleCombo::Particles locParticles;
    locStep->Get_FinalParticles_Measured(locParticles);
    for (size_t loc_j = 0; loc_j < locParticles.size(); ++loc_j) {
      if (!locStep->Is_FinalParticleDetected(loc_j) || locParticles[loc_j] == nullptr) continue;
      const std::pair<Particle_t, const mota::JObject*> locParticleInfo(
          locParticles[loc_j]->PID(), locStep->Get_FinalParticle_SourceObject(loc_j));
      if (!dPreviouslyHistogrammedParticles.insert({locEventRFBunch, locParticleInfo}).second)
        continue;
      // Detected particles are hypotheses; any other kind of particle has no identification.
      if (ParticleCharge(locStep->Get_FinalParticleID(loc_j)) != 0) {
        if (const auto* locCharged =
                dynamic_cast<const DChargedTrackHypothesis*>(locParticles[loc_j]))
          Fill_ChargedHists(locCharged, locMCThrownMatching, locEventRFBunch);
      } else if (const auto* locNeutral =
                     dynamic_cast<const DNeutralParticleHypothesis*>(locParticles[loc_j])) {
        Fill_NeutralHists(locNeutral, locMCThrownMatching, locEventRFBunch);
      }
    }
  }
  return true;
}

void DHistogramAction_PID::Fill_ChargedHists(const DChargedTrackHypothesis* locHypothesis,
                                             const DMCThrownMatching* locMCThrownMatching,
                                             const DEventRFBunch*) {
  const Particle_t locPID = locHypothesis->PID();
  const double locBeta_Timing = locHypothesis->measuredBeta();
  const double locDeltaBeta = locHypothesis->deltaBeta();
  const double locDeltaT = locHypothesis->time() - locHypothesis->t0();
  const double locFOM_Timing =
      locHypothesis->dNDF_Timing != 0
          ? TMath::Prob(locHypothesis->dChiSq_Timing, locHypothesis->dNDF_Timing)
          : std::numeric_limits<double>::quiet_NaN();
  const double locP = locHypothesis->momentum().Mag();
  const double locTheta = locHypothesis->momentum().Theta() * 180.0 / kPi;
  const Particle_t locTrueType = TrueType(locMCThrownMatching, locHypothesis);
  const DSCHitMatchParams* locSCHitMatchParams = locHypothesis->Get_SCHitMatchParams();
  const DTOFHitMatchParams* locTOFHitMatchParams = locHypothesis->Get_TOFHitMatchParams();
  const DBCALShowerMatchParams* locBCALShowerMatchParams =
      locHypothesis->Get_BCALShowerMatchParams();
  const DFCALShowerMatchParams* locFCALShowerMatchParams =
      locHypothesis->Get_FCALShowerMatchParams();
  const DTrackTimeBased* locTrackTimeBased = nullptr;
  locHypothesis->GetSingle(locTrackTimeBased);
  unsigned int locTimeNDF = 0;
  double locTimePull = 0.0;
  dParticleID->Calc_TimingChiSq(locHypothesis, locTimeNDF, locTimePull);
  const DetectorSystem_t locTimeDetector = locHypothesis->t1_detector();

  // Scintillator energy loss: dE/dx (GeV/cm) against the most probable loss over the path
  // through the paddle (GeV), divided by that path so that both are per cm.
  const auto ScintillatorDeviation = [&](double locHitEnergy, double locdEdx) {
    const double locdx = locHitEnergy / locdEdx;
    double locProbabledE = 0.0, locSigmadE = 0.0;
    dParticleID->GetScintMPdEandSigma(locP, locHypothesis->mass(), locdx, locProbabledE,
                                      locSigmadE);
    return locdEdx - locProbabledE / locdx;
  };
  const double locSCDeviation =
      locSCHitMatchParams
          ? ScintillatorDeviation(locSCHitMatchParams->dHitEnergy, locSCHitMatchParams->dEdx)
          : 0.0;
  const double locTOFDeviation =
      locTOFHitMatchParams
          ? ScintillatorDeviation(locTOFHitMatchParams->dHitEnergy, locTOFHitMatchParams->dEdx)
          : 0.0;
  const double locBCALEOverP =
      locBCALShowerMatchParams ? locBCALShowerMatchParams->dBCALShower->E / locP : 0.0;
  const double locFCALEOverP =
      locFCALShowerMatchParams ? locFCALShowerMatchParams->dFCALShower->fEnergy / locP : 0.0;

  RootWriteGuard locLock;
  const auto locPIDFOM = dHistMap_PIDFOM.find(locPID);
  if (locPIDFOM != dHistMap_PIDFOM.end()) locPIDFOM->second->Fill(locHypothesis->dFOM);
  if (locSCHitMatchParams) {
    Fill(Booked(dHistMap_dEdXVsP, locPID, SYS_START), locP,
         locSCHitMatchParams->dEdx * kScintillatordEdxScale);
    Fill(Booked(dHistMap_DeltadEdXVsP, locPID, SYS_START), locP,
         locSCDeviation * kScintillatordEdxScale);
  }
  if (locTOFHitMatchParams) {
    Fill(Booked(dHistMap_dEdXVsP, locPID, SYS_TOF), locP,
         locTOFHitMatchParams->dEdx * kScintillatordEdxScale);
    Fill(Booked(dHistMap_DeltadEdXVsP, locPID, SYS_TOF), locP,
         locTOFDeviation * kScintillatordEdxScale);
  }
  if (locBCALShowerMatchParams) {
    Fill(Booked(dHistMap_EOverPVsP, locPID, SYS_BCAL), locP, locBCALEOverP);
    Fill(Booked(dHistMap_EOverPVsTheta, locPID, SYS_BCAL), locTheta, locBCALEOverP);
  }
  if (locFCALShowerMatchParams) {
    Fill(Booked(dHistMap_EOverPVsP, locPID, SYS_FCAL), locP, locFCALEOverP);
    Fill(Booked(dHistMap_EOverPVsTheta, locPID, SYS_FCAL), locTheta, locFCALEOverP);
  }
  if (locTimeDetector == SYS_BCAL || locTimeDetector == SYS_TOF || locTimeDetector == SYS_FCAL) {
    Fill(Booked(dHistMap_BetaVsP, locPID, locTimeDetector), locP, locBeta_Timing);
    Fill(Booked(dHistMap_DeltaBetaVsP, locPID, locTimeDetector), locP, locDeltaBeta);
    Fill(Booked(dHistMap_DeltaTVsP, locPID, locTimeDetector), locP, locDeltaT);
    Fill(Booked(dHistMap_TimePullVsP, locPID, locTimeDetector), locP, locTimePull);
    Fill(Booked(dHistMap_TimeFOMVsP, locPID, locTimeDetector), locP, locFOM_Timing);
  }
  if (locTrackTimeBased != nullptr) {
    if (locTrackTimeBased->dNumHitsUsedFordEdx_CDC != 0)
      FillDriftChamber(locHypothesis, SYS_CDC, locTrackTimeBased->ddEdx_CDC,
                       locTrackTimeBased->ddx_CDC, locTrackTimeBased->dNumHitsUsedFordEdx_CDC,
                       locP);
    if (locTrackTimeBased->dNumHitsUsedFordEdx_FDC != 0)
      FillDriftChamber(locHypothesis, SYS_FDC, locTrackTimeBased->ddEdx_FDC,
                       locTrackTimeBased->ddx_FDC, locTrackTimeBased->dNumHitsUsedFordEdx_FDC,
                       locP);
  }
  const auto locTrueHist = dHistMap_PIDFOMForTruePID.find({locPID, locTrueType});
  if (locTrueHist != dHistMap_PIDFOMForTruePID.end())
    locTrueHist->second->Fill(locHypothesis->dFOM);
  if (locHypothesis->dNDF == 0)
    Fill(dHistMap_PVsTheta_NaNPIDFOM.count(locPID) ? dHistMap_PVsTheta_NaNPIDFOM[locPID] : nullptr,
         locTheta, locP);
}

// Chamber energy loss, GeV/cm: the most probable value for the whole path length of the hits
// used, and the width expected from their number and mean path. Pull and confidence level are
// taken in GeV/cm; the histograms show dE/dx in keV/cm. The caller holds the ROOT lock.
void DHistogramAction_PID::FillDriftChamber(const DChargedTrackHypothesis* locHypothesis,
                                            DetectorSystem_t locSystem, double locdEdx,
                                            double locdx, unsigned int locNumHits, double locP) {
  const Particle_t locPID = locHypothesis->PID();
  const bool locIsCDC = locSystem == SYS_CDC;
  const double locMass = locHypothesis->mass();
  const double locProbabledEdx =
      dParticleID->GetMostProbabledEdx_DC(locP, locMass, locdx, locIsCDC);
  const double locDeltadEdx = locdEdx - locProbabledEdx;
  const double locMeandx = locdx / locNumHits;
  const double locSigmadEdx =
      dParticleID->GetdEdxSigma_DC(locNumHits, locP, locMass, locMeandx, locIsCDC);
  const double locdEdXPull = locDeltadEdx / locSigmadEdx;
  const double locdEdXFOM = TMath::Prob(locdEdXPull * locdEdXPull, locNumHits);
  Fill(Booked(dHistMap_dEdXVsP, locPID, locSystem), locP, locdEdx * kChamberdEdxScale);
  Fill(Booked(dHistMap_DeltadEdXVsP, locPID, locSystem), locP, locDeltadEdx * kChamberdEdxScale);
  Fill(Booked(dHistMap_dEdXPullVsP, locPID, locSystem), locP, locdEdXPull);
  Fill(Booked(dHistMap_dEdXFOMVsP, locPID, locSystem), locP, locdEdXFOM);
}

void DHistogramAction_PID::Fill_NeutralHists(const DNeutralParticleHypothesis* locHypothesis,
                                             const DMCThrownMatching* locMCThrownMatching,
                                             const DEventRFBunch*) {
  const Particle_t locPID = locHypothesis->PID();
  const auto locPIDFOM = dHistMap_PIDFOM.find(locPID);
  if (locPIDFOM == dHistMap_PIDFOM.end()) return;
  const double locBeta_Timing = locHypothesis->measuredBeta();
  const double locDeltaT = locHypothesis->time() - locHypothesis->t0();
  const double locP = locHypothesis->momentum().Mag();
  const Particle_t locTrueType = TrueType(locMCThrownMatching, locHypothesis);
  unsigned int locTimeNDF = 0;
  double locTimePull = 0.0;
  dParticleID->Calc_TimingChiSq(locHypothesis, locTimeNDF, locTimePull);
  const double locFOM = locHypothesis->dFOM;
  const DetectorSystem_t locSystem = locHypothesis->t1_detector();

  RootWriteGuard locLock;
  locPIDFOM->second->Fill(locFOM);
  if (locSystem == SYS_BCAL || locSystem == SYS_FCAL) {
    Fill(Booked(dHistMap_BetaVsP, locPID, locSystem), locP, locBeta_Timing);
    Fill(Booked(dHistMap_DeltaTVsP, locPID, locSystem), locP, locDeltaT);
    Fill(Booked(dHistMap_TimePullVsP, locPID, locSystem), locP, locTimePull);
    Fill(Booked(dHistMap_TimeFOMVsP, locPID, locSystem), locP, locFOM);
  }
  const auto locTrueHist = dHistMap_PIDFOMForTruePID.find({locPID, locTrueType});
  if (locTrueHist != dHistMap_PIDFOMForTruePID.end()) locTrueHist->second->Fill(locFOM);
}
