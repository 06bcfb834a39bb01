// The reaction-independent actions on the event's particles: detected-particle kinematics,
// track multiplicity, identification per detector and the event vertex.
#include <ANALYSIS/histograms/DHistogramActions_Independent.h>
#include <ANALYSIS/histograms/DHistogramMaker.h>
#include <ANALYSIS/histograms/IndependentActionTools.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <PID/DEventRFBunch.h>
#include <PID/DVertex.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <units.h>

#include <TAxis.h>
#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>
#include <TMath.h>

#include <cmath>

using namespace independent_actions;

namespace {

/// The types whose particles the kinematics and multiplicity actions show.
const std::deque<Particle_t> kFinalStatePIDs = {Gamma,  Neutron, PiPlus, KPlus,
                                                Proton, PiMinus, KMinus};

/// The target centre z of the current run, cm.
double TargetZCenter(mota::JEventLoop* locEventLoop) {
  auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication());
  double locTargetZ = 0.0;
  locApplication->GetDGeometry(locEventLoop->GetJEvent().GetRunNumber())->GetTargetZ(locTargetZ);
  return locTargetZ;
}

}  // namespace

// ---- DHistogramAction_DetectedParticleKinematics

DHistogramAction_DetectedParticleKinematics::DHistogramAction_DetectedParticleKinematics(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_DetectedParticleKinematics", false, locActionUniqueString),
      dFinalStatePIDs(kFinalStatePIDs) {}

void DHistogramAction_DetectedParticleKinematics::Initialize(mota::JEventLoop*) {
  const DHistogramMaker locMaker(
      *this, &DHistogramAction_DetectedParticleKinematics::GetOrCreate_Histogram<TH1I>,
      &DHistogramAction_DetectedParticleKinematics::GetOrCreate_Histogram<TH2I>);
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  for (Particle_t locPID : dFinalStatePIDs) {
    const std::string locName = ParticleType(locPID);
    const std::string locLabel = ParticleName_ROOT(locPID);
    CreateAndChangeTo_Directory(locName, locName);
    TypeHists& locHists = dHistMap_Particles[locPID];
    locHists.dKinematics.BookAngles(locMaker, locLabel, *this);
    locHists.dBetaVsP = locMaker.Book2D("BetaVsP", locLabel + ";p (GeV/c);#beta", dNum2DPBins,
                                        dMinP, dMaxP, dNumBetaBins, dMinBeta, dMaxBeta);
    locHists.dDeltaBetaVsP =
        locMaker.Book2D("DeltaBetaVsP", locLabel + ";p (GeV/c);#Delta#beta", dNum2DPBins, dMinP,
                        dMaxP, dNumDeltaBetaBins, dMinDeltaBeta, dMaxDeltaBeta);
    locHists.dKinematics.BookVertex(locMaker, locLabel, *this);
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_DetectedParticleKinematics::Perform_Action(mota::JEventLoop* locEventLoop,
                                                                 const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  std::vector<const DKinematicData*> locParticles;
  for (const auto* locHypothesis : BestChargedHypotheses(locEventLoop))
    locParticles.push_back(locHypothesis);
  for (const auto* locHypothesis : BestNeutralHypotheses(locEventLoop))
    locParticles.push_back(locHypothesis);
  for (const DKinematicData* locParticle : locParticles) {
    const auto locHists = dHistMap_Particles.find(locParticle->PID());
    if (locHists == dHistMap_Particles.end()) continue;
    const DKinematicValues locValues = DKinematicValues::Of(*locParticle);
    const double locBeta = locParticle->measuredBeta();
    const double locDeltaBeta = locParticle->deltaBeta();
    RootWriteGuard locLock;
    locHists->second.dKinematics.Fill(locValues);
    locHists->second.dBetaVsP->Fill(locValues.p, locBeta);
    locHists->second.dDeltaBetaVsP->Fill(locValues.p, locDeltaBeta);
  }
  return true;
}

// ---- DHistogramAction_TrackMultiplicity

namespace {

/// Counts of one event per category of the multiplicity histograms: total, q = +, q = -,
/// q = 0, then one per type of `locPIDs`.
std::vector<unsigned int> CountParticles(
    const std::vector<const DChargedTrackHypothesis*>& locCharged,
    const std::vector<const DNeutralParticleHypothesis*>& locNeutral,
    const std::deque<Particle_t>& locPIDs) {
  std::vector<unsigned int> locCounts(4 + locPIDs.size(), 0);
  locCounts[0] = locCharged.size() + locNeutral.size();
  std::vector<Particle_t> locTypes;
  for (const auto* locHypothesis : locCharged) {
    ++locCounts[locHypothesis->charge() > 0 ? 1 : 2];
    locTypes.push_back(locHypothesis->PID());
  }
  locCounts[3] = locNeutral.size();
  for (const auto* locHypothesis : locNeutral)
    locTypes.push_back(locHypothesis->PID());
  for (size_t loc_i = 0; loc_i < locPIDs.size(); ++loc_i)
    locCounts[4 + loc_i] = std::count(locTypes.begin(), locTypes.end(), locPIDs[loc_i]);
  return locCounts;
}

}  // namespace

DHistogramAction_TrackMultiplicity::DHistogramAction_TrackMultiplicity(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_TrackMultiplicity", false, locActionUniqueString),
      dFinalStatePIDs(kFinalStatePIDs) {}

void DHistogramAction_TrackMultiplicity::Initialize(mota::JEventLoop*) {
  const int locNumCategories = 4 + static_cast<int>(dFinalStatePIDs.size());
  const int locNumCountBins = static_cast<int>(dMaxNumTracks) + 1;
  const auto Book = [&](const char* locName, const char* locTitle) {
    TH2I* locHist = GetOrCreate_Histogram<TH2I>(locName, locTitle, locNumCategories, -0.5,
                                                locNumCategories - 0.5, locNumCountBins, -0.5,
                                                locNumCountBins - 0.5);
    const char* locCategoryLabels[] = {"# Total", "# q = +", "# q = -", "# q = 0"};
    for (int loc_i = 0; loc_i < 4; ++loc_i)
      locHist->GetXaxis()->SetBinLabel(loc_i + 1, locCategoryLabels[loc_i]);
    for (size_t loc_i = 0; loc_i < dFinalStatePIDs.size(); ++loc_i)
      locHist->GetXaxis()->SetBinLabel(
          5 + loc_i, (std::string("# ") + ParticleName_ROOT(dFinalStatePIDs[loc_i])).c_str());
    return locHist;
  };
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  dHist_NumReconstructedParticles =
      Book("NumReconstructedParticles", ";;# Reconstructed Particles");
  dHist_NumGoodReconstructedParticles =
      Book("NumGoodReconstructedParticles", ";;# Good Reconstructed Particles");
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_TrackMultiplicity::Perform_Action(mota::JEventLoop* locEventLoop,
                                                        const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  const auto locAll = CountParticles(BestChargedHypotheses(locEventLoop),
                                     BestNeutralHypotheses(locEventLoop), dFinalStatePIDs);
  const auto locGood =
      CountParticles(BestChargedHypotheses(locEventLoop, "PreSelect"),
                     BestNeutralHypotheses(locEventLoop, "PreSelect"), dFinalStatePIDs);
  RootWriteGuard locLock;
  for (size_t loc_i = 0; loc_i < locAll.size(); ++loc_i) {
    dHist_NumReconstructedParticles->Fill(loc_i, locAll[loc_i]);
    dHist_NumGoodReconstructedParticles->Fill(loc_i, locGood[loc_i]);
  }
  return true;
}

// ---- DHistogramAction_DetectorPID

namespace {

using Quantity = DHistogramAction_DetectorPID::Quantity;

/// One histogram per detector and charge sign: name, detector directory, y-axis title.
struct DetectorPIDRow {
  const char* dDirectory;
  DetectorSystem_t dSystem;
  Quantity dQuantity;
  const char* dName;
  const char* dYTitle;
};
const DetectorPIDRow kDetectorPIDRows[] = {
    {"SC", SYS_START, Quantity::dEdx, "dEdXVsP", "SC dE/dX (MeV/cm)"},
    {"TOF", SYS_TOF, Quantity::dEdx, "dEdXVsP", "TOF dE/dX (MeV/cm)"},
    {"TOF", SYS_TOF, Quantity::Beta, "BetaVsP", "TOF #beta"},
    {"BCAL", SYS_BCAL, Quantity::Beta, "BetaVsP", "BCAL #beta"},
    {"BCAL", SYS_BCAL, Quantity::EOverP, "EOverPVsP", "BCAL E_{Shower}/p_{Track} (c)"},
    {"FCAL", SYS_FCAL, Quantity::Beta, "BetaVsP", "FCAL #beta"},
    {"FCAL", SYS_FCAL, Quantity::EOverP, "EOverPVsP", "FCAL E_{Shower}/p_{Track} (c)"},
    {"CDC", SYS_CDC, Quantity::dEdx, "dEdXVsP", "CDC dE/dx (keV/cm)"},
    {"FDC", SYS_FDC, Quantity::dEdx, "dEdXVsP", "FDC dE/dx (keV/cm)"},
};

/// One entry of a track: detector, quantity, value.
struct DetectorPIDValue {
  DetectorSystem_t dSystem;
  Quantity dQuantity;
  double dValue;
};

/// What the detectors measured of one track: dE/dx in MeV/cm (scintillators) or keV/cm
/// (chambers), beta in the timing detector, E/p of the matched showers.
std::vector<DetectorPIDValue> DetectorValues(const DChargedTrackHypothesis& locHypothesis) {
  std::vector<DetectorPIDValue> locValues;
  const double locP = locHypothesis.momentum().Mag();
  if (const auto* locSC = locHypothesis.Get_SCHitMatchParams())
    locValues.push_back({SYS_START, Quantity::dEdx, locSC->dEdx * 1.0e3});
  if (const auto* locTOF = locHypothesis.Get_TOFHitMatchParams())
    locValues.push_back({SYS_TOF, Quantity::dEdx, locTOF->dEdx * 1.0e3});
  if (const auto* locBCAL = locHypothesis.Get_BCALShowerMatchParams())
    locValues.push_back({SYS_BCAL, Quantity::EOverP, locBCAL->dBCALShower->E / locP});
  if (const auto* locFCAL = locHypothesis.Get_FCALShowerMatchParams())
    locValues.push_back({SYS_FCAL, Quantity::EOverP, locFCAL->dFCALShower->fEnergy / locP});
  const DetectorSystem_t locTimeDetector = locHypothesis.t1_detector();
  if (locTimeDetector == SYS_TOF || locTimeDetector == SYS_BCAL || locTimeDetector == SYS_FCAL)
    locValues.push_back({locTimeDetector, Quantity::Beta, locHypothesis.measuredBeta()});
  const DTrackTimeBased* locTrack = nullptr;
  locHypothesis.GetSingle(locTrack);
  if (locTrack != nullptr && locTrack->dNumHitsUsedFordEdx_CDC != 0)
    locValues.push_back({SYS_CDC, Quantity::dEdx, locTrack->ddEdx_CDC * 1.0e6});
  if (locTrack != nullptr && locTrack->dNumHitsUsedFordEdx_FDC != 0)
    locValues.push_back({SYS_FDC, Quantity::dEdx, locTrack->ddEdx_FDC * 1.0e6});
  return locValues;
}

}  // namespace

DHistogramAction_DetectorPID::DHistogramAction_DetectorPID(const DReaction* locReaction,
                                                           std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_DetectorPID", false, locActionUniqueString) {}

void DHistogramAction_DetectorPID::Initialize(mota::JEventLoop*) {
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  for (const DetectorPIDRow& locRow : kDetectorPIDRows) {
    CreateAndChangeTo_Directory(locRow.dDirectory, locRow.dDirectory);
    for (int locSign : {+1, -1}) {
      int locNumBins = dNum2DdEdxBins;
      double locLow = 0.0, locHigh = dMaxdEdx;
      if (locRow.dQuantity == Quantity::Beta)
        locNumBins = dNum2DBetaBins, locLow = dMinBeta, locHigh = dMaxBeta;
      if (locRow.dQuantity == Quantity::EOverP) locNumBins = dNum2DEOverPBins, locHigh = dMaxEOverP;
      dHistMaps[locRow.dQuantity][{locRow.dSystem, locSign}] =
          GetOrCreate_Histogram<TH2I>(std::string(locRow.dName) + "_" + ChargeName(locSign),
                                      ChargeLabel(locSign) + ";p (GeV/c);" + locRow.dYTitle,
                                      dNum2DPBins, dMinP, dMaxP, locNumBins, locLow, locHigh);
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_DetectorPID::Perform_Action(mota::JEventLoop* locEventLoop,
                                                  const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  for (const DChargedTrackHypothesis* locHypothesis : BestChargedHypotheses(locEventLoop)) {
    const int locSign = locHypothesis->charge() > 0 ? +1 : -1;
    const double locP = locHypothesis->momentum().Mag();
    const auto locValues = DetectorValues(*locHypothesis);
    RootWriteGuard locLock;
    for (const DetectorPIDValue& locValue : locValues) {
      const auto& locMap = dHistMaps[locValue.dQuantity];
      const auto locHist = locMap.find({locValue.dSystem, locSign});
      if (locHist != locMap.end()) locHist->second->Fill(locP, locValue.dValue);
    }
  }
  return true;
}

// ---- DHistogramAction_EventVertex

namespace {

/// The vertex fit's pull kinds as DVertex numbers them (E, px, py, pz, x, y, z, t = 0 to 7),
/// with their histograms; the fit of straight tracks to one point has no energy or time pull.
struct VertexPull {
  DKinFitPullType dType;
  const char* dName;
  const char* dAxis;
};
const VertexPull kVertexPulls[] = {
    {d_PxPull, "Pull_Px", "p_{x} Pull"}, {d_PyPull, "Pull_Py", "p_{y} Pull"},
    {d_PzPull, "Pull_Pz", "p_{z} Pull"}, {d_XxPull, "Pull_Xx", "x_{x} Pull"},
    {d_XyPull, "Pull_Xy", "x_{y} Pull"}, {d_XzPull, "Pull_Xz", "x_{z} Pull"},
};

}  // namespace

DHistogramAction_EventVertex::DHistogramAction_EventVertex(const DReaction* locReaction,
                                                           std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_EventVertex", false, locActionUniqueString),
      dFinalStatePIDs{PiPlus, KPlus, Proton, PiMinus, KMinus} {}

void DHistogramAction_EventVertex::Initialize(mota::JEventLoop* locEventLoop) {
  const double locTargetZCenter = TargetZCenter(locEventLoop);
  RootWriteGuard locLock;
  dTargetZCenter = locTargetZCenter;
  CreateAndChangeTo_ActionDirectory();
  dEventVertexZ_AllEvents = GetOrCreate_Histogram<TH1I>(
      "EventVertexZ", "Event Vertex;Vertex-Z (cm)", dNumVertexZBins, dMinVertexZ, dMaxVertexZ);
  dEventVertexYVsX = GetOrCreate_Histogram<TH2I>(
      "EventVertexYVsX", "Event Vertex;Vertex-X (cm);Vertex-Y (cm)", dNumVertexXYBins, dMinVertexXY,
      dMaxVertexXY, dNumVertexXYBins, dMinVertexXY, dMaxVertexXY);
  dEventVertexT = GetOrCreate_Histogram<TH1I>("EventVertexT", "Event Vertex;Vertex-T (ns)",
                                              dNumTBins, dMinT, dMaxT);
  dHist_KinFitConfidenceLevel =
      GetOrCreate_Histogram<TH1I>("KinFitConfidenceLevel", "Event Vertex Fit;Confidence Level",
                                  dNumConfidenceLevelBins, 0.0, 1.0);
  dRFTrackDeltaT =
      GetOrCreate_Histogram<TH1I>("RFTrackDeltaT", ";#Deltat_{Track - RF} (ns)",
                                  dNumRFTrackDeltaTBins, dMinRFTrackDeltaT, dMaxRFTrackDeltaT);
  CreateAndChangeTo_Directory("KinFitPulls", "KinFitPulls");
  for (Particle_t locPID : dFinalStatePIDs) {
    const std::string locName = ParticleType(locPID);
    CreateAndChangeTo_Directory(locName, locName);
    for (const VertexPull& locPull : kVertexPulls) {
      dHistMap_KinFitPulls[locPID][locPull.dType] = GetOrCreate_Histogram<TH1I>(
          locPull.dName, std::string(ParticleName_ROOT(locPID)) + ", Vertex Fit;" + locPull.dAxis,
          dNumPullBins, dMinPull, dMaxPull);
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_EventVertex::Perform_Action(mota::JEventLoop* locEventLoop,
                                                  const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  std::vector<const DVertex*> locVertices;
  locEventLoop->Get(locVertices);
  std::vector<const DEventRFBunch*> locRFBunches;
  locEventLoop->Get(locRFBunches);
  const auto locHypotheses = BestChargedHypotheses(locEventLoop);
  if (locVertices.empty()) return true;
  const DVertex& locVertex = *locVertices[0];

  // Track time at its vertex minus the bunch time carried from the target centre to it.
  std::vector<double> locRFTrackDeltaTs;
  const DEventRFBunch* locRFBunch = locRFBunches.empty() ? nullptr : locRFBunches[0];
  if (locRFBunch != nullptr && std::isfinite(locRFBunch->dTime)) {
    for (const auto* locHypothesis : locHypotheses)
      locRFTrackDeltaTs.push_back(
          locHypothesis->time() -
          (locRFBunch->dTime + (locHypothesis->z() - dTargetZCenter) / k_c));
  }
  // Pulls of each fitted track, keyed by its time-based fit, under the type of its best
  // hypothesis.
  std::vector<std::pair<Particle_t, std::map<int, double>>> locTrackPulls;
  for (const auto* locHypothesis : locHypotheses) {
    const DTrackTimeBased* locTrack = nullptr;
    locHypothesis->GetSingle(locTrack);
    const auto locPulls = locVertex.dKinFitPulls.find(locTrack);
    if (locTrack != nullptr && locPulls != locVertex.dKinFitPulls.end())
      locTrackPulls.emplace_back(locHypothesis->PID(), locPulls->second);
  }
  const bool locFitted = locVertex.dKinFitNDF > 0;
  const double locConfidenceLevel =
      locFitted ? TMath::Prob(locVertex.dKinFitChiSq, locVertex.dKinFitNDF) : 0.0;

  RootWriteGuard locLock;
  dEventVertexZ_AllEvents->Fill(locVertex.dSpacetimeVertex.Z());
  dEventVertexYVsX->Fill(locVertex.dSpacetimeVertex.X(), locVertex.dSpacetimeVertex.Y());
  dEventVertexT->Fill(locVertex.dSpacetimeVertex.T());
  if (locFitted) dHist_KinFitConfidenceLevel->Fill(locConfidenceLevel);
  for (double locDeltaT : locRFTrackDeltaTs)
    dRFTrackDeltaT->Fill(locDeltaT);
  for (const auto& locTrack : locTrackPulls) {
    const auto locHists = dHistMap_KinFitPulls.find(locTrack.first);
    if (locHists == dHistMap_KinFitPulls.end()) continue;
    for (const auto& locPull : locTrack.second) {
      const auto locHist = locHists->second.find(static_cast<DKinFitPullType>(locPull.first));
      if (locHist != locHists->second.end()) locHist->second->Fill(locPull.second);
    }
  }
  return true;
}
