// The best fit of each track candidate: of the fits of one candidate (one per mass hypothesis)
// the first of the largest tracking figure of merit, keyed by candidate in ascending order.
#ifndef PID_BESTFITPERCANDIDATE_H
#define PID_BESTFITPERCANDIDATE_H

#include <MOTA/JObject.h>

#include <map>
#include <vector>

template <class Track>
std::map<mota::oid_t, const Track*> BestFitPerCandidate(const std::vector<const Track*>& tracks) {
  std::map<mota::oid_t, const Track*> best;
  for (const Track* track : tracks) {
    auto found = best.find(track->candidateid);
    if (found == best.end())
      best.emplace(track->candidateid, track);
    else if (track->FOM > found->second->FOM)
      found->second = track;
  }
  return best;
}

#endif  // PID_BESTFITPERCANDIDATE_H
