// The reaction-independent actions on detector objects: object counts, match parameters, neutral
// showers, matching maps and reconstruction spectra.
#include <ANALYSIS/histograms/DHistogramActions_Independent.h>
#include <ANALYSIS/histograms/IndependentActionTools.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALShower.h>
#include <CDC/DCDCHit.h>
#include <DAQ/DRFDigiTime.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <FCAL/DFCALHit.h>
#include <FCAL/DFCALShower.h>
#include <FDC/DFDCHit.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch.h>
#include <PID/DNeutralShower.h>
#include <START_COUNTER/DSCHit.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <units.h>

#include <TAxis.h>
#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <cmath>

using namespace independent_actions;

namespace {

/// The event's objects of T (empty tag).
template <class T>
std::vector<const T*> All(mota::JEventLoop* locEventLoop, const char* locTag = "") {
  std::vector<const T*> locObjects;
  locEventLoop->Get(locObjects, locTag);
  return locObjects;
}

/// A TH2I whose x bins are the labelled kinds and whose y axis counts 0 to `locMaxCount`.
template <class Book>
TH2I* BookCounts(Book locBook, const char* locName, const std::vector<const char*>& locLabels,
                 unsigned int locMaxCount) {
  const int locNumKinds = static_cast<int>(locLabels.size());
  TH2I* locHist = locBook(locName, ";;# Objects", locNumKinds, -0.5, locNumKinds - 0.5,
                          static_cast<int>(locMaxCount) + 1, -0.5, locMaxCount + 0.5);
  for (int loc_i = 0; loc_i < locNumKinds; ++loc_i)
    locHist->GetXaxis()->SetBinLabel(loc_i + 1, locLabels[loc_i]);
  return locHist;
}

const std::vector<const char*> kHighLevelKinds = {
    "DFCALShower",      "DBCALShower",      "DTOFPoint",       "DSCHit",
    "DTrackTimeBased",  "DChargedTrack",    "DNeutralShower",  "DBeamPhoton",
    "TrackBCALMatches", "TrackFCALMatches", "TrackTOFMatches", "TrackSCMatches"};
const std::vector<const char*> kLowLevelKinds = {
    "DCDCHit",  "DFDCHit",     "DTOFHit",        "DBCALHit",        "DFCALHit",       "DTAGHHit",
    "DTAGMHit", "DRFDigiTime", "DRFTDCDigiTime", "DTrackCandidate", "DTrackWireBased"};

}  // namespace

// ---- DHistogramAction_NumReconstructedObjects

DHistogramAction_NumReconstructedObjects::DHistogramAction_NumReconstructedObjects(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_NumReconstructedObjects", false, locActionUniqueString) {}

void DHistogramAction_NumReconstructedObjects::Initialize(mota::JEventLoop*) {
  const auto locBook = [this](const char* n, const char* t, int bx, double lx, double hx, int by,
                              double ly, double hy) {
    return GetOrCreate_Histogram<TH2I>(n, t, bx, lx, hx, by, ly, hy);
  };
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  dHist_NumHighLevelObjects =
      BookCounts(locBook, "NumHighLevelObjects", kHighLevelKinds, dMaxNumObjects);
  dHist_NumLowLevelObjects =
      BookCounts(locBook, "NumLowLevelObjects", kLowLevelKinds, dMaxNumLowLevelObjects);
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_NumReconstructedObjects::Perform_Action(mota::JEventLoop* locEventLoop,
                                                              const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  // In the order of kHighLevelKinds (the braced list is evaluated in order).
  std::vector<size_t> locHighLevel = {
      All<DFCALShower>(locEventLoop).size(),     All<DBCALShower>(locEventLoop).size(),
      All<DTOFPoint>(locEventLoop).size(),       All<DSCHit>(locEventLoop).size(),
      All<DTrackTimeBased>(locEventLoop).size(), All<DChargedTrack>(locEventLoop).size(),
      All<DNeutralShower>(locEventLoop).size(),  All<DBeamPhoton>(locEventLoop).size()};
  const auto locMatches = All<DDetectorMatches>(locEventLoop);
  const DDetectorMatches* locMatch = locMatches.empty() ? nullptr : locMatches[0];
  locHighLevel.insert(locHighLevel.end(), {locMatch ? locMatch->Get_NumTrackBCALMatches() : 0,
                                           locMatch ? locMatch->Get_NumTrackFCALMatches() : 0,
                                           locMatch ? locMatch->Get_NumTrackTOFMatches() : 0,
                                           locMatch ? locMatch->Get_NumTrackSCMatches() : 0});
  std::vector<size_t> locLowLevel;
  if (!IsSummaryFile(locEventLoop)) {
    locLowLevel = {
        All<DCDCHit>(locEventLoop).size(),        All<DFDCHit>(locEventLoop).size(),
        All<DTOFHit>(locEventLoop).size(),        All<DBCALHit>(locEventLoop).size(),
        All<DFCALHit>(locEventLoop).size(),       All<DTAGHHit>(locEventLoop).size(),
        All<DTAGMHit>(locEventLoop).size(),       All<DRFDigiTime>(locEventLoop).size(),
        All<DRFTDCDigiTime>(locEventLoop).size(), All<DTrackCandidate>(locEventLoop).size(),
        All<DTrackWireBased>(locEventLoop).size()};
  }
  RootWriteGuard locLock;
  for (size_t loc_i = 0; loc_i < locHighLevel.size(); ++loc_i)
    dHist_NumHighLevelObjects->Fill(loc_i, locHighLevel[loc_i]);
  for (size_t loc_i = 0; loc_i < locLowLevel.size(); ++loc_i)
    dHist_NumLowLevelObjects->Fill(loc_i, locLowLevel[loc_i]);
  return true;
}

// ---- DHistogramAction_DetectorMatchParams

namespace {
const char* TrackLevel(bool locIsTimeBased) {
  return locIsTimeBased ? "TimeBased" : "WireBased";
}
}  // namespace

DHistogramAction_DetectorMatchParams::DHistogramAction_DetectorMatchParams(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_DetectorMatchParams", false, locActionUniqueString),
      dTrackingPIDs{PiPlus, KPlus, Proton, PiMinus, KMinus} {}

void DHistogramAction_DetectorMatchParams::Initialize(mota::JEventLoop*) {
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  for (bool locIsTimeBased : {true, false}) {
    CreateAndChangeTo_Directory(TrackLevel(locIsTimeBased), TrackLevel(locIsTimeBased));
    for (Particle_t locPID : dTrackingPIDs) {
      const std::string locName = ParticleType(locPID);
      const std::string locLabel = ParticleName_ROOT(locPID);
      const Key locKey(locPID, locIsTimeBased);
      CreateAndChangeTo_Directory(locName, locName);
      dHistMap_SCPhiVsTheta[locKey] = GetOrCreate_Histogram<TH2I>(
          "SCPhiVsTheta", locLabel + ";#theta#circ;#Delta#phi_{SC - Track}#circ", dNum2DThetaBins,
          dMinTheta, dMaxTheta, dNumDeltaPhiBins, dMinDeltaPhi, dMaxDeltaPhi);
      dHistMap_SCEnergyVsTheta[locKey] = GetOrCreate_Histogram<TH2I>(
          "SCEnergyVsTheta", locLabel + ";#theta#circ;SC Energy (MeV)", dNum2DThetaBins, dMinTheta,
          dMaxTheta, dNumEnergyBins, 0.0, dMaxSCEnergy);
      for (const char* locCalorimeter : {"FCAL", "BCAL"}) {
        const bool locIsFCAL = std::string(locCalorimeter) == "FCAL";
        const double locMaxDepth = locIsFCAL ? dMaxFCALTrackDepth : dMaxBCALTrackDepth;
        const std::string locPrefix = std::string(locCalorimeter) + "Shower";
        (locIsFCAL ? dHistMap_FCALShowerTrackDepthVsP : dHistMap_BCALShowerTrackDepthVsP)[locKey] =
            GetOrCreate_Histogram<TH2I>(
                locPrefix + "TrackDepthVsP",
                locLabel + ";p (GeV/c);" + locCalorimeter + " Track Depth in Shower (cm)",
                dNum2DPBins, dMinP, dMaxP, dNumTrackDepthBins, 0.0, locMaxDepth);
        (locIsFCAL ? dHistMap_FCALShowerTrackDepth : dHistMap_BCALShowerTrackDepth)[locKey] =
            GetOrCreate_Histogram<TH1I>(
                locPrefix + "TrackDepth",
                locLabel + ";" + locCalorimeter + " Track Depth in Shower (cm)", dNumTrackDepthBins,
                0.0, locMaxDepth);
        (locIsFCAL ? dHistMap_FCALShowerEnergy : dHistMap_BCALShowerEnergy)[locKey] =
            GetOrCreate_Histogram<TH1I>(locPrefix + "Energy",
                                        locLabel + ";" + locCalorimeter + " Shower Energy (GeV)",
                                        dNumEnergyBins, 0.0, dMaxShowerEnergy);
      }
      gDirectory->cd("..");
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

template <class Track>
void DHistogramAction_DetectorMatchParams::FillMatches(mota::JEventLoop* locEventLoop,
                                                       bool locIsTimeBased) {
  const auto locTracks = All<Track>(locEventLoop);
  std::vector<const DDetectorMatches*> locMatchesList;
  locEventLoop->Get(locMatchesList, locIsTimeBased ? "" : "WireBased");
  if (locMatchesList.empty()) return;
  const DDetectorMatches& locMatches = *locMatchesList[0];
  for (const Track* locTrack : locTracks) {
    const Key locKey(locTrack->PID(), locIsTimeBased);
    if (dHistMap_SCPhiVsTheta.count(locKey) == 0) continue;
    const double locP = locTrack->momentum().Mag();
    const double locTheta = Degrees(locTrack->momentum().Theta());
    std::vector<DSCHitMatchParams> locSC;
    std::vector<DBCALShowerMatchParams> locBCAL;
    std::vector<DFCALShowerMatchParams> locFCAL;
    locMatches.Get_SCMatchParams(locTrack, locSC);
    locMatches.Get_BCALMatchParams(locTrack, locBCAL);
    locMatches.Get_FCALMatchParams(locTrack, locFCAL);
    RootWriteGuard locLock;
    for (const auto& locMatch : locSC) {
      dHistMap_SCPhiVsTheta[locKey]->Fill(locTheta, Degrees(locMatch.dDeltaPhiToHit));
      dHistMap_SCEnergyVsTheta[locKey]->Fill(locTheta, locMatch.dHitEnergy * 1.0e3);
    }
    for (const auto& locMatch : locBCAL) {
      dHistMap_BCALShowerTrackDepthVsP[locKey]->Fill(locP, locMatch.dx);
      dHistMap_BCALShowerTrackDepth[locKey]->Fill(locMatch.dx);
      dHistMap_BCALShowerEnergy[locKey]->Fill(locMatch.dBCALShower->E);
    }
    for (const auto& locMatch : locFCAL) {
      dHistMap_FCALShowerTrackDepthVsP[locKey]->Fill(locP, locMatch.dx);
      dHistMap_FCALShowerTrackDepth[locKey]->Fill(locMatch.dx);
      dHistMap_FCALShowerEnergy[locKey]->Fill(locMatch.dFCALShower->fEnergy);
    }
  }
}

bool DHistogramAction_DetectorMatchParams::Perform_Action(mota::JEventLoop* locEventLoop,
                                                          const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  FillMatches<DTrackTimeBased>(locEventLoop, true);
  if (!IsSummaryFile(locEventLoop)) FillMatches<DTrackWireBased>(locEventLoop, false);
  return true;
}

// ---- DHistogramAction_Neutrals

DHistogramAction_Neutrals::DHistogramAction_Neutrals(const DReaction* locReaction,
                                                     std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_Neutrals", false, locActionUniqueString) {}

void DHistogramAction_Neutrals::Initialize(mota::JEventLoop* locEventLoop) {
  auto* locApplication = dynamic_cast<DApplication*>(locEventLoop->GetJApplication());
  double locTargetZ = 0.0;
  locApplication->GetDGeometry(locEventLoop->GetJEvent().GetRunNumber())->GetTargetZ(locTargetZ);
  RootWriteGuard locLock;
  dTargetCenter.SetXYZ(0.0, 0.0, locTargetZ);
  CreateAndChangeTo_ActionDirectory();
  for (const char* locCalorimeter : {"BCAL", "FCAL"}) {
    const std::string locName = locCalorimeter;
    CalorimeterHists& locHists = locName == "BCAL" ? dBCAL : dFCAL;
    locHists.dTrackDOCA = GetOrCreate_Histogram<TH1I>(
        locName + "TrackDOCA", ";" + locName + " Shower Distance to Nearest Track (cm)",
        dNumTrackDOCABins, 0.0, dMaxTrackDOCA);
    locHists.dEnergy = GetOrCreate_Histogram<TH1I>(locName + "NeutralShowerEnergy",
                                                   ";" + locName + " Neutral Shower Energy (GeV)",
                                                   dNumEnergyBins, 0.0, dMaxEnergy);
    locHists.dDeltaT =
        GetOrCreate_Histogram<TH1I>(locName + "NeutralShowerDeltaT",
                                    ";" + locName + " Neutral Shower #Deltat_{Shower - RF} (ns)",
                                    dNumDeltaTBins, dMinDeltaT, dMaxDeltaT);
    locHists.dDeltaTVsE = GetOrCreate_Histogram<TH2I>(
        locName + "NeutralShowerDeltaTVsE",
        ";" + locName + " Neutral Shower Energy (GeV);" + locName +
            " Neutral Shower #Deltat_{Shower - RF} (ns)",
        dNumEnergyBins, 0.0, dMaxEnergy, dNumDeltaTBins, dMinDeltaT, dMaxDeltaT);
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_Neutrals::Perform_Action(mota::JEventLoop* locEventLoop,
                                               const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  const auto locShowers = All<DNeutralShower>(locEventLoop);
  std::vector<const DDetectorMatches*> locMatchesList;
  locEventLoop->Get(locMatchesList);
  std::vector<const DEventRFBunch*> locRFBunches;
  locEventLoop->Get(locRFBunches);
  const double locRFTime = locRFBunches.empty() ? NAN : locRFBunches[0]->dTime;
  for (const DNeutralShower* locShower : locShowers) {
    const bool locIsBCAL = locShower->dDetectorSystem == SYS_BCAL;
    if (!locIsBCAL && locShower->dDetectorSystem != SYS_FCAL) continue;
    // Distance to the nearest track, from the match table's entry of the calorimeter shower.
    double locDistance = NAN;
    if (!locMatchesList.empty()) {
      if (locIsBCAL) {
        const DBCALShower* locBCALShower = nullptr;
        locShower->GetSingleT(locBCALShower);
        if (locBCALShower &&
            !locMatchesList[0]->Get_DistanceToNearestTrack(locBCALShower, locDistance))
          locDistance = NAN;
      } else {
        const DFCALShower* locFCALShower = nullptr;
        locShower->GetSingleT(locFCALShower);
        if (locFCALShower &&
            !locMatchesList[0]->Get_DistanceToNearestTrack(locFCALShower, locDistance))
          locDistance = NAN;
      }
    }
    // Shower time minus the flight time of a photon from the target centre, minus the RF time.
    const double locPathLength = (locShower->dSpacetimeVertex.Vect() - dTargetCenter).Mag();
    const double locDeltaT = locShower->dSpacetimeVertex.T() - locPathLength / k_c - locRFTime;
    const CalorimeterHists& locHists = locIsBCAL ? dBCAL : dFCAL;
    RootWriteGuard locLock;
    locHists.dEnergy->Fill(locShower->dEnergy);
    if (std::isfinite(locDistance)) locHists.dTrackDOCA->Fill(locDistance);
    if (std::isfinite(locDeltaT)) {
      locHists.dDeltaT->Fill(locDeltaT);
      locHists.dDeltaTVsE->Fill(locShower->dEnergy, locDeltaT);
    }
  }
  return true;
}

// ---- DHistogramAction_DetectorMatching

namespace {
/// The detectors of the matching maps, with their directory names.
const std::pair<DetectorSystem_t, const char*> kMatchingDetectors[] = {
    {SYS_START, "SC"}, {SYS_TOF, "TOF"}, {SYS_BCAL, "BCAL"}, {SYS_FCAL, "FCAL"}};
}  // namespace

DHistogramAction_DetectorMatching::DHistogramAction_DetectorMatching(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_DetectorMatching", false, locActionUniqueString) {}

void DHistogramAction_DetectorMatching::Initialize(mota::JEventLoop*) {
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  for (bool locIsTimeBased : {true, false}) {
    CreateAndChangeTo_Directory(TrackLevel(locIsTimeBased), TrackLevel(locIsTimeBased));
    for (const auto& locDetector : kMatchingDetectors) {
      const std::string locName = locDetector.second;
      CreateAndChangeTo_Directory(locName, locName);
      MatchHists& locHists = dHistMap_Matching[{locIsTimeBased, locDetector.first}];
      for (bool locHasHit : {true, false}) {
        const std::string locSuffix = locHasHit ? "_HasHit" : "_NoHit";
        const std::string locTitle =
            "Tracks " + std::string(locHasHit ? "Matched to " : "Not Matched to ") + locName;
        (locHasHit ? locHists.dPVsTheta_HasHit : locHists.dPVsTheta_NoHit) =
            GetOrCreate_Histogram<TH2I>("PVsTheta" + locSuffix, locTitle + ";#theta#circ;p (GeV/c)",
                                        dNum2DThetaBins, dMinTheta, dMaxTheta, dNum2DPBins, dMinP,
                                        dMaxP);
        (locHasHit ? locHists.dPhiVsTheta_HasHit : locHists.dPhiVsTheta_NoHit) =
            GetOrCreate_Histogram<TH2I>("PhiVsTheta" + locSuffix,
                                        locTitle + ";#theta#circ;#phi#circ", dNum2DThetaBins,
                                        dMinTheta, dMaxTheta, dNum2DPhiBins, -180.0, 180.0);
      }
      gDirectory->cd("..");
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_DetectorMatching::Perform_Action(mota::JEventLoop* locEventLoop,
                                                       const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  Fill_MatchingHists(locEventLoop, true);
  if (!IsSummaryFile(locEventLoop)) Fill_MatchingHists(locEventLoop, false);
  return true;
}

void DHistogramAction_DetectorMatching::Fill_MatchingHists(mota::JEventLoop* locEventLoop,
                                                           bool locIsTimeBased) {
  // A detector that recorded nothing in the event (switched off, or read out elsewhere) says
  // nothing about the matching: its maps are left alone.
  const bool locBCALHasHits = !All<DBCALShower>(locEventLoop).empty();
  const bool locFCALHasHits = !All<DFCALShower>(locEventLoop).empty();
  const bool locTOFHasPoints = !All<DTOFPoint>(locEventLoop).empty();
  const bool locTOFHasPaddleHits = !All<DTOFPaddleHit>(locEventLoop).empty();
  const bool locSCHasHits = !All<DSCHit>(locEventLoop).empty();
  const std::map<DetectorSystem_t, bool> locDetectorHasHits = {
      {SYS_BCAL, locBCALHasHits},
      {SYS_FCAL, locFCALHasHits},
      {SYS_TOF, locTOFHasPoints || locTOFHasPaddleHits},
      {SYS_START, locSCHasHits}};
  if (locIsTimeBased)
    FillTracks<DTrackTimeBased>(locEventLoop, true, locDetectorHasHits);
  else
    FillTracks<DTrackWireBased>(locEventLoop, false, locDetectorHasHits);
}

template <class Track>
void DHistogramAction_DetectorMatching::FillTracks(
    mota::JEventLoop* locEventLoop, bool locIsTimeBased,
    const std::map<DetectorSystem_t, bool>& locDetectorHasHits) {
  const auto locTracks = All<Track>(locEventLoop);
  std::vector<const DDetectorMatches*> locMatchesList;
  locEventLoop->Get(locMatchesList, locIsTimeBased ? "" : "WireBased");
  if (locMatchesList.empty()) return;
  for (const Track* locTrack : locTracks) {
    const double locP = locTrack->momentum().Mag();
    if (locTrack->FOM < dMinTrackingFOM || locP < dMinTrackingP) continue;
    const double locTheta = Degrees(locTrack->momentum().Theta());
    const double locPhi = Degrees(locTrack->momentum().Phi());
    std::map<DetectorSystem_t, bool> locMatched;
    for (const auto& locDetector : kMatchingDetectors)
      locMatched[locDetector.first] =
          locMatchesList[0]->Get_IsMatchedToDetector(locTrack, locDetector.first);
    RootWriteGuard locLock;
    for (const auto& locDetector : kMatchingDetectors) {
      if (!locDetectorHasHits.at(locDetector.first)) continue;
      const MatchHists& locHists = dHistMap_Matching[{locIsTimeBased, locDetector.first}];
      const bool locHasHit = locMatched[locDetector.first];
      (locHasHit ? locHists.dPVsTheta_HasHit : locHists.dPVsTheta_NoHit)->Fill(locTheta, locP);
      (locHasHit ? locHists.dPhiVsTheta_HasHit : locHists.dPhiVsTheta_NoHit)
          ->Fill(locTheta, locPhi);
    }
  }
}

// ---- DHistogramAction_Reconstruction

DHistogramAction_Reconstruction::DHistogramAction_Reconstruction(const DReaction* locReaction,
                                                                 std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_Reconstruction", false, locActionUniqueString) {}

void DHistogramAction_Reconstruction::Initialize(mota::JEventLoop*) {
  // (map, name, what the title says of the tracks)
  const std::vector<std::tuple<ChargeMap*, const char*, const char*>> locTrackHists = {
      {&dHistMap_PVsTheta_Candidates, "PVsTheta_Candidates", "Track Candidates"},
      {&dHistMap_PVsTheta_WireBased, "PVsTheta_WireBased", "Wire-Based Tracks"},
      {&dHistMap_PVsTheta_TimeBased, "PVsTheta_TimeBased", "Time-Based Tracks"},
      {&dHistMap_PVsTheta_TimeBased_GoodTrackFOM, "PVsTheta_TimeBased_GoodTrackFOM",
       "Time-Based Tracks, Good Tracking FOM"},
      {&dHistMap_PVsTheta_TimeBased_LowTrackFOM, "PVsTheta_TimeBased_LowTrackFOM",
       "Time-Based Tracks, Low Tracking FOM"},
      {&dHistMap_PVsTheta_TimeBased_HighTrackFOM, "PVsTheta_TimeBased_HighTrackFOM",
       "Time-Based Tracks, High Tracking FOM"},
      {&dHistMap_PVsTheta_GoodWireBased_GoodTimeBased, "PVsTheta_GoodWireBased_GoodTimeBased",
       "Good Wire-Based Tracks, Good Time-Based Refit"},
      {&dHistMap_PVsTheta_GoodWireBased_BadTimeBased, "PVsTheta_GoodWireBased_BadTimeBased",
       "Good Wire-Based Tracks, Bad or No Time-Based Refit"}};
  RootWriteGuard locLock;
  CreateAndChangeTo_ActionDirectory();
  CreateAndChangeTo_Directory("Tracking", "Tracking");
  for (int locSign : {+1, -1}) {
    for (const auto& locTrackHist : locTrackHists) {
      (*std::get<0>(locTrackHist))[locSign] = GetOrCreate_Histogram<TH2I>(
          std::get<1>(locTrackHist) + std::string("_") + ChargeName(locSign),
          ChargeLabel(locSign) + " " + std::get<2>(locTrackHist) + ";#theta#circ;p (GeV/c)",
          dNum2DThetaBins, dMinTheta, dMaxTheta, dNum2DPBins, dMinP, dMaxP);
    }
  }
  gDirectory->cd("..");
  CreateAndChangeTo_Directory("Detectors", "Detectors");
  dHist_BCALShowerEnergy = GetOrCreate_Histogram<TH1I>(
      "BCALShowerEnergy", ";BCAL Shower Energy (GeV)", dNumEnergyBins, 0.0, dMaxShowerEnergy);
  dHist_BCALShowerPhiVsZ =
      GetOrCreate_Histogram<TH2I>("BCALShowerPhiVsZ", ";BCAL Shower Z (cm);BCAL Shower #phi#circ",
                                  450, 0.0, 450.0, 360, -180.0, 180.0);
  dHist_FCALShowerEnergy = GetOrCreate_Histogram<TH1I>(
      "FCALShowerEnergy", ";FCAL Shower Energy (GeV)", dNumEnergyBins, 0.0, dMaxShowerEnergy);
  dHist_FCALShowerYVsX = GetOrCreate_Histogram<TH2I>(
      "FCALShowerYVsX", ";FCAL Shower X (cm);FCAL Shower Y (cm)", dNum2DPositionBins, -dMaxPosition,
      dMaxPosition, dNum2DPositionBins, -dMaxPosition, dMaxPosition);
  dHist_TOFPointEnergy = GetOrCreate_Histogram<TH1I>("TOFPointEnergy", ";TOF Point Energy (MeV)",
                                                     dNumEnergyBins, 0.0, dMaxHitEnergy);
  dHist_TOFPointYVsX = GetOrCreate_Histogram<TH2I>(
      "TOFPointYVsX", ";TOF Point X (cm);TOF Point Y (cm)", dNum2DPositionBins, -dMaxPosition,
      dMaxPosition, dNum2DPositionBins, -dMaxPosition, dMaxPosition);
  dHist_SCHitSector = GetOrCreate_Histogram<TH1I>("SCHitSector", ";SC Hit Sector", 30, 0.5, 30.5);
  dHist_SCHitEnergyVsSector =
      GetOrCreate_Histogram<TH2I>("SCHitEnergyVsSector", ";SC Hit Sector;SC Hit Energy (MeV)", 30,
                                  0.5, 30.5, dNumEnergyBins, 0.0, dMaxHitEnergy);
  gDirectory->cd("..");
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_Reconstruction::Perform_Action(mota::JEventLoop* locEventLoop,
                                                     const DParticleCombo*) {
  if (dNumPreviousParticleCombos != 0) return true;
  const auto locBCALShowers = All<DBCALShower>(locEventLoop);
  const auto locFCALShowers = All<DFCALShower>(locEventLoop);
  const auto locTOFPoints = All<DTOFPoint>(locEventLoop);
  const auto locSCHits = All<DSCHit>(locEventLoop);
  const auto locTimeBased = All<DTrackTimeBased>(locEventLoop);
  std::vector<const DTrackCandidate*> locCandidates;
  std::vector<const DTrackWireBased*> locWireBased;
  if (!IsSummaryFile(locEventLoop)) {
    locCandidates = All<DTrackCandidate>(locEventLoop);
    locWireBased = All<DTrackWireBased>(locEventLoop);
  }
  // The best time-based confidence level of each wire-based track's refits.
  std::map<mota::oid_t, double> locBestTimeBasedFOM;
  for (const DTrackTimeBased* locTrack : locTimeBased) {
    auto locBest = locBestTimeBasedFOM.emplace(locTrack->trackid, locTrack->FOM).first;
    locBest->second = std::max(locBest->second, locTrack->FOM);
  }

  RootWriteGuard locLock;
  const auto FillPVsTheta = [](ChargeMap& locMap, const DKinematicData* locTrack) {
    const auto locHist = locMap.find(locTrack->charge() > 0 ? +1 : -1);
    if (locHist != locMap.end())
      locHist->second->Fill(Degrees(locTrack->momentum().Theta()), locTrack->momentum().Mag());
  };
  for (const DTrackCandidate* locTrack : locCandidates)
    FillPVsTheta(dHistMap_PVsTheta_Candidates, locTrack);
  for (const DTrackWireBased* locTrack : locWireBased) {
    FillPVsTheta(dHistMap_PVsTheta_WireBased, locTrack);
    if (locTrack->FOM < dGoodTrackFOM) continue;
    const auto locRefit = locBestTimeBasedFOM.find(locTrack->id);
    const bool locGoodRefit =
        locRefit != locBestTimeBasedFOM.end() && locRefit->second >= dGoodTrackFOM;
    FillPVsTheta(locGoodRefit ? dHistMap_PVsTheta_GoodWireBased_GoodTimeBased
                              : dHistMap_PVsTheta_GoodWireBased_BadTimeBased,
                 locTrack);
  }
  for (const DTrackTimeBased* locTrack : locTimeBased) {
    FillPVsTheta(dHistMap_PVsTheta_TimeBased, locTrack);
    if (locTrack->FOM < dGoodTrackFOM) {
      FillPVsTheta(dHistMap_PVsTheta_TimeBased_LowTrackFOM, locTrack);
    } else {
      FillPVsTheta(dHistMap_PVsTheta_TimeBased_GoodTrackFOM, locTrack);
      if (locTrack->FOM >= dHighTrackFOM)
        FillPVsTheta(dHistMap_PVsTheta_TimeBased_HighTrackFOM, locTrack);
    }
  }
  for (const DBCALShower* locShower : locBCALShowers) {
    dHist_BCALShowerEnergy->Fill(locShower->E);
    dHist_BCALShowerPhiVsZ->Fill(locShower->z, Degrees(std::atan2(locShower->y, locShower->x)));
  }
  for (const DFCALShower* locShower : locFCALShowers) {
    dHist_FCALShowerEnergy->Fill(locShower->fEnergy);
    dHist_FCALShowerYVsX->Fill(locShower->fPosition.X(), locShower->fPosition.Y());
  }
  for (const DTOFPoint* locPoint : locTOFPoints) {
    dHist_TOFPointEnergy->Fill(locPoint->dE * 1.0e3);
    dHist_TOFPointYVsX->Fill(locPoint->pos.X(), locPoint->pos.Y());
  }
  for (const DSCHit* locHit : locSCHits) {
    dHist_SCHitSector->Fill(locHit->sector);
    dHist_SCHitEnergyVsSector->Fill(locHit->sector, locHit->dE * 1.0e3);
  }
  return true;
}
