#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <PID/DChargedTrack_factory.h>
#include <PID/DDetectorMatches.h>
#include <TMath.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <map>

jerror_t DChargedTrack_factory::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DChargedTrackHypothesis*> hypotheses;
  loop->Get(hypotheses);
  std::map<mota::oid_t, std::vector<const DChargedTrackHypothesis*>> by_candidate;
  for (const DChargedTrackHypothesis* hypothesis : hypotheses)
    by_candidate[hypothesis->candidateid].push_back(hypothesis);
  for (auto& entry : by_candidate) {
    auto* track = new DChargedTrack;
    track->dChargedTrackHypotheses = std::move(entry.second);
    _data.push_back(track);
  }
  return NOERROR;
}

jerror_t DChargedTrack_factory_PreSelect::init() {
  SetFactoryFlag(NOT_OBJECT_OWNER);
  dHasDetectorMatchFlag = true;
  dMinTrackingFOM = 0.0027;
  return NOERROR;
}

jerror_t DChargedTrack_factory_PreSelect::brun(mota::JEventLoop*, int32_t) {
  if (gPARMS) {
    gPARMS->SetDefaultParameter("PRESELECT:MIN_TRACKING_FOM", dMinTrackingFOM, "");
    gPARMS->SetDefaultParameter("PRESELECT:HAS_DETECTOR_MATCH_FLAG", dHasDetectorMatchFlag, "");
  }
  return NOERROR;
}

jerror_t DChargedTrack_factory_PreSelect::evnt(mota::JEventLoop* loop, int) {
  dCreatedChargedTracks.clear();
  _data.clear();
  std::vector<const DChargedTrack*> tracks;
  loop->Get(tracks);
  const DDetectorMatches* matches = nullptr;
  loop->GetSingle(matches);
  for (const DChargedTrack* track : tracks) {
    std::vector<const DChargedTrackHypothesis*> kept;
    for (const DChargedTrackHypothesis* hypothesis : track->dChargedTrackHypotheses)
      if (Cut_TrackingFOM(hypothesis) && Cut_HasDetectorMatch(hypothesis, matches))
        kept.push_back(hypothesis);
    if (kept.size() == track->dChargedTrackHypotheses.size()) {
      _data.push_back(const_cast<DChargedTrack*>(track));
    } else if (!kept.empty()) {
      auto reduced = std::make_unique<DChargedTrack>();
      reduced->dChargedTrackHypotheses = std::move(kept);
      _data.push_back(reduced.get());
      dCreatedChargedTracks.push_back(std::move(reduced));
    }
  }
  return NOERROR;
}

bool DChargedTrack_factory_PreSelect::Cut_TrackingFOM(
    const DChargedTrackHypothesis* hypothesis) const {
  if (hypothesis->dNDF_Track == 0) return true;
  const double probability =
      TMath::Prob(hypothesis->dChiSq_Track, static_cast<int>(hypothesis->dNDF_Track));
  return probability >= dMinTrackingFOM;
}

bool DChargedTrack_factory_PreSelect::Cut_HasDetectorMatch(
    const DChargedTrackHypothesis* hypothesis, const DDetectorMatches* matches) const {
  if (!dHasDetectorMatchFlag) return true;
  const DTrackTimeBased* track = nullptr;
  std::vector<const DTrackTimeBased*> tracks;
  hypothesis->Get(tracks, DTrackTimeBased::static_className());
  if (!tracks.empty()) track = tracks.front();
  return track && matches && matches->Get_IsMatchedToHit(track);
}
