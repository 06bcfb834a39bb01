// The best fit of each track candidate: of the fits of one candidate (one per mass hypothesis)
// the first of the largest figure of merit (the tracking one unless a caller gives another),
// keyed by candidate in ascending order.
#ifndef PID_BESTFITPERCANDIDATE_H
#define PID_BESTFITPERCANDIDATE_H

#include <MOTA/JObject.h>

#include <map>
#include <utility>
#include <vector>

/// The same with the figure `merit(track)` in place of the tracking figure of merit.
template <class Track, class Merit>
std::map<mota::oid_t, const Track*> BestFitPerCandidate(const std::vector<const Track*>& tracks,
                                                        Merit merit) {
  std::map<mota::oid_t, std::pair<const Track*, double>> best;
  for (const Track* track : tracks) {
    const double figure = merit(track);
    auto found = best.find(track->candidateid);
    if (found == best.end())
      best.emplace(track->candidateid, std::make_pair(track, figure));
    else if (figure > found->second.second)
      found->second = {track, figure};
  }
  std::map<mota::oid_t, const Track*> fits;
  for (const auto& entry : best)
    fits.emplace(entry.first, entry.second.first);
  return fits;
}

template <class Track>
std::map<mota::oid_t, const Track*> BestFitPerCandidate(const std::vector<const Track*>& tracks) {
  return BestFitPerCandidate(tracks, [](const Track* track) { return track->FOM; });
}

#endif  // PID_BESTFITPERCANDIDATE_H
