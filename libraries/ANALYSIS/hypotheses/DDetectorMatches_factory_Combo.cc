#include <ANALYSIS/hypotheses/DDetectorMatches_factory_Combo.h>
#include <MOTA/JEventLoop.h>
#include <PID/DDetectorMatches_factory.h>
#include <TRACKING/fitting/DTrackTimeBased.h>

#include <memory>

namespace {

/// Adds every match of a track-keyed map, in both directions.
template <class Params, class Object>
void AddMatches(const std::map<const DKinematicData*, std::vector<Params>>& locAdded,
                Object Params::*locDetector, DDetectorMatches& locMatches) {
  for (const auto& [track, matches] : locAdded) {
    for (const Params& params : matches)
      locMatches.Add_Match(track, params.*locDetector, params);
  }
}

}  // namespace

void DDetectorMatches_factory_Combo::Add_TrackMatches(const DDetectorMatches& locAdded,
                                                      DDetectorMatches& locMatches) {
  AddMatches(locAdded.dTrackBCALMatchParams, &DBCALShowerMatchParams::dBCALShower, locMatches);
  AddMatches(locAdded.dTrackFCALMatchParams, &DFCALShowerMatchParams::dFCALShower, locMatches);
  AddMatches(locAdded.dTrackTOFMatchParams, &DTOFHitMatchParams::dTOFPoint, locMatches);
  AddMatches(locAdded.dTrackSCMatchParams, &DSCHitMatchParams::dSCHit, locMatches);
  for (const auto& [track, correlations] : locAdded.dFlightTimePCorrelations) {
    for (const auto& [system, value] : correlations)
      locMatches.Set_FlightTimePCorrelation(track, system, value);
  }
}

jerror_t DDetectorMatches_factory_Combo::evnt(mota::JEventLoop* loop, int) {
  const DDetectorMatches* event_matches = nullptr;
  loop->GetSingle(event_matches);
  std::vector<const DTrackTimeBased*> combo_tracks;
  loop->Get(combo_tracks, "Combo");
  auto* matches = new DDetectorMatches(*event_matches);
  if (!combo_tracks.empty()) {
    const std::unique_ptr<DDetectorMatches> added(
        DetectorMatcher<DTrackTimeBased>::Create_DDetectorMatches(loop, combo_tracks));
    Add_TrackMatches(*added, *matches);
  }
  _data.push_back(matches);
  return NOERROR;
}
