#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/histograms/DHistogramAction_TrackVertexComparison.h>
#include <ANALYSIS/histograms/RootWriteGuard.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <DKinematicData.h>
#include <MOTA/JEventLoop.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TH2I.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

/// The histogram of `locKey`, or null when none was booked.
template <class Map>
auto Find(const Map& locMap, const typename Map::key_type& locKey) -> typename Map::mapped_type {
  const auto locFound = locMap.find(locKey);
  return locFound == locMap.end() ? nullptr : locFound->second;
}

/// The time difference of two tracks of one step, against the heavier one's momentum.
struct PairRecord {
  double dP;       ///< GeV/c, of the heavier track
  double dDeltaT;  ///< ns, heavier minus lighter
  std::pair<Particle_t, Particle_t> dKey;
};

}  // namespace

DHistogramAction_TrackVertexComparison::DHistogramAction_TrackVertexComparison(
    const DReaction* locReaction, std::string locActionUniqueString)
    : DAnalysisAction(locReaction, "Hist_TrackVertexComparison", false, locActionUniqueString) {}

void DHistogramAction_TrackVertexComparison::Initialize(mota::JEventLoop* locEventLoop) {
  const DReaction* locReaction = Get_Reaction();
  std::deque<std::deque<Particle_t>> locTypeLists;
  std::deque<std::deque<Particle_t>> locTrackLists;
  locReaction->Get_DetectedFinalPIDs(locTypeLists, 1, false);
  locReaction->Get_DetectedFinalPIDs(locTrackLists, 1, true);
  std::vector<const DAnalysisUtilities*> locAnalysisUtilitiesVector;
  locEventLoop->Get(locAnalysisUtilitiesVector);
  const size_t locNumSteps = locReaction->Get_NumReactionSteps();
  dHistDeque_TrackZToCommon.resize(locNumSteps);
  dHistDeque_TrackTToCommon.resize(locNumSteps);
  dHistDeque_TrackDOCAToCommon.resize(locNumSteps);
  dHistDeque_MaxTrackDeltaZ.resize(locNumSteps, nullptr);
  dHistDeque_MaxTrackDeltaT.resize(locNumSteps, nullptr);
  dHistDeque_MaxTrackDOCA.resize(locNumSteps, nullptr);
  dHistDeque_TrackDeltaTVsP.resize(locNumSteps);

  RootWriteGuard locLock;
  dAnalysisUtilities = locAnalysisUtilitiesVector.at(0);
  CreateAndChangeTo_ActionDirectory();
  for (size_t loc_i = 0; loc_i < locNumSteps; ++loc_i) {
    if (locTypeLists[loc_i].empty()) continue;
    const DReactionStep* locStep = locReaction->Get_ReactionStep(loc_i);
    const std::string locStepName = locStep->Get_StepName();
    const std::string locStepLabel = locStep->Get_StepROOTName();
    CreateAndChangeTo_Directory(locStepName, locStepName);

    dHistDeque_MaxTrackDeltaZ[loc_i] = GetOrCreate_Histogram<TH1I>(
        "MaxTrackDeltaZ", locStepLabel + ";Largest Track #DeltaVertex-Z (cm)", dNumDeltaVertexZBins,
        0.0, dMaxDeltaVertexZ);
    dHistDeque_MaxTrackDeltaT[loc_i] = GetOrCreate_Histogram<TH1I>(
        "MaxTrackDeltaT", locStepLabel + ";Largest Track #DeltaVertex-T (ns)", dNumDeltaVertexTBins,
        0.0, dMaxDeltaVertexT);
    dHistDeque_MaxTrackDOCA[loc_i] = GetOrCreate_Histogram<TH1I>(
        "MaxTrackDOCA", locStepLabel + ";Largest Track DOCA (cm)", dNumDOCABins, 0.0, dMaxDOCA);

    for (Particle_t locPID : locTypeLists[loc_i]) {
      if (dHistDeque_TrackZToCommon[loc_i].count(locPID) != 0) continue;
      const std::string locName = ParticleType(locPID);
      const std::string locTitleStart =
          std::string(ParticleName_ROOT(locPID)) + ", " + locStepLabel;
      dHistDeque_TrackZToCommon[loc_i][locPID] = GetOrCreate_Histogram<TH1I>(
          "TrackZToCommon_" + locName, locTitleStart + ";#DeltaVertex-Z (Track, Common) (cm)",
          dNumDeltaVertexZBins, dMinDeltaVertexZ, dMaxDeltaVertexZ);
      dHistDeque_TrackTToCommon[loc_i][locPID] = GetOrCreate_Histogram<TH1I>(
          "TrackTToCommon_" + locName, locTitleStart + ";#DeltaVertex-T (Track, Common) (ns)",
          dNumDeltaVertexTBins, dMinDeltaVertexT, dMaxDeltaVertexT);
      dHistDeque_TrackDOCAToCommon[loc_i][locPID] = GetOrCreate_Histogram<TH1I>(
          "TrackDOCAToCommon_" + locName, locTitleStart + ";DOCA (Track, Common) (cm)",
          dNumDOCABins, dMinDOCA, dMaxDOCA);
      if (locStep->Get_InitialParticleID() == Gamma &&
          dHistMap_BeamTrackDeltaTVsP.count(locPID) == 0) {
        const std::string locLabel = ParticleName_ROOT(locPID);
        dHistMap_BeamTrackDeltaTVsP[locPID] = GetOrCreate_Histogram<TH2I>(
            "TrackDeltaTVsP_" + locName + "_Beam" + ParticleType(Gamma),
            locStepLabel + ";" + locLabel + " Momentum (GeV/c);t_{" + locLabel + "} - t_{Beam " +
                ParticleName_ROOT(Gamma) + "} (ns)",
            dNum2DPBins, dMinP, dMaxP, dNumDeltaVertexTBins, dMinDeltaVertexT, dMaxDeltaVertexT);
      }
    }

    const std::deque<Particle_t>& locTracks = locTrackLists[loc_i];
    for (size_t loc_j = 0; loc_j < locTracks.size(); ++loc_j) {
      for (size_t loc_k = loc_j + 1; loc_k < locTracks.size(); ++loc_k) {
        TypePair locKey(locTracks[loc_j], locTracks[loc_k]);
        if (ParticleMass(locKey.second) > ParticleMass(locKey.first))
          std::swap(locKey.first, locKey.second);
        if (dHistDeque_TrackDeltaTVsP[loc_i].count(locKey) != 0) continue;
        const std::string locFirstLabel = ParticleName_ROOT(locKey.first);
        dHistDeque_TrackDeltaTVsP[loc_i][locKey] = GetOrCreate_Histogram<TH2I>(
            std::string("TrackDeltaTVsP_") + ParticleType(locKey.first) + "_" +
                ParticleType(locKey.second),
            locStepLabel + ";" + locFirstLabel + " Momentum (GeV/c);t_{" + locFirstLabel +
                "} - t_{" + ParticleName_ROOT(locKey.second) + "} (ns)",
            dNum2DPBins, dMinP, dMaxP, dNumDeltaVertexTBins, dMinDeltaVertexT, dMaxDeltaVertexT);
      }
    }
    gDirectory->cd("..");
  }
  ChangeTo_BaseDirectory();
}

bool DHistogramAction_TrackVertexComparison::Perform_Action(
    mota::JEventLoop*, const DParticleCombo* locParticleCombo) {
  const size_t locNumBookedSteps = dHistDeque_TrackZToCommon.size();
  for (size_t loc_i = 0; loc_i < locParticleCombo->Get_NumParticleComboSteps(); ++loc_i) {
    const DParticleComboStep* locStep = locParticleCombo->Get_ParticleComboStep(loc_i);
    DParticleCombo::Particles locTracks;
    locStep->Get_DetectedFinalChargedParticles_Measured(locTracks);
    if (locTracks.empty() || loc_i >= locNumBookedSteps) continue;
    const DVector3 locVertex = locStep->Get_Position();
    const double locVertexTime = locStep->Get_Time();
    const DKinematicData* locBeam =
        locStep->Get_InitialParticleID() == Gamma ? locStep->Get_InitialParticle() : nullptr;

    for (size_t loc_j = 0; loc_j < locTracks.size(); ++loc_j) {
      const DKinematicData* locTrack = locTracks[loc_j];
      const Particle_t locPID = locTrack->PID();
      double locMaxDeltaZ = -1.0;
      double locMaxDeltaT = -1.0;
      double locMaxDOCA = -1.0;
      std::vector<PairRecord> locPairs;
      for (size_t loc_k = loc_j + 1; loc_k < locTracks.size(); ++loc_k) {
        const DKinematicData* locOther = locTracks[loc_k];
        locMaxDeltaZ = std::max(locMaxDeltaZ, std::fabs(locTrack->z() - locOther->z()));
        locMaxDeltaT = std::max(locMaxDeltaT, std::fabs(locTrack->time() - locOther->time()));
        locMaxDOCA = std::max(locMaxDOCA, dAnalysisUtilities->Calc_DOCA(locTrack, locOther));
        const bool locOtherHeavier = locOther->mass() > locTrack->mass();
        const DKinematicData* locHeavier = locOtherHeavier ? locOther : locTrack;
        const DKinematicData* locLighter = locOtherHeavier ? locTrack : locOther;
        locPairs.push_back({locHeavier->momentum().Mag(),
                            locHeavier->time() - locLighter->time(),
                            {locHeavier->PID(), locLighter->PID()}});
      }
      const double locBeamDeltaT = locBeam ? locTrack->time() - locBeam->time() : 0.0;
      const double locDOCAToVertex = dAnalysisUtilities->Calc_DOCAToVertex(locTrack, locVertex);
      const double locP = locTrack->momentum().Mag();

      RootWriteGuard locLock;
      if (TH1I* locHist = Find(dHistDeque_TrackZToCommon[loc_i], locPID))
        locHist->Fill(locTrack->z() - locVertex.Z());
      if (TH1I* locHist = Find(dHistDeque_TrackTToCommon[loc_i], locPID))
        locHist->Fill(locTrack->time() - locVertexTime);
      if (TH1I* locHist = Find(dHistDeque_TrackDOCAToCommon[loc_i], locPID))
        locHist->Fill(locDOCAToVertex);
      if (locMaxDeltaZ > 0.0 && dHistDeque_MaxTrackDeltaZ[loc_i] != nullptr) {
        dHistDeque_MaxTrackDeltaZ[loc_i]->Fill(locMaxDeltaZ);
        dHistDeque_MaxTrackDeltaT[loc_i]->Fill(locMaxDeltaT);
        dHistDeque_MaxTrackDOCA[loc_i]->Fill(locMaxDOCA);
      }
      if (locBeam != nullptr) {
        if (TH2I* locHist = Find(dHistMap_BeamTrackDeltaTVsP, locPID))
          locHist->Fill(locP, locBeamDeltaT);
      }
      const auto& locPairHists = dHistDeque_TrackDeltaTVsP[loc_i];
      for (const PairRecord& locPair : locPairs) {
        TH2I* locHist = Find(locPairHists, locPair.dKey);
        if (locHist == nullptr)
          locHist = Find(locPairHists, TypePair(locPair.dKey.second, locPair.dKey.first));
        if (locHist != nullptr) locHist->Fill(locPair.dP, locPair.dDeltaT);
      }
    }
  }
  return true;
}
