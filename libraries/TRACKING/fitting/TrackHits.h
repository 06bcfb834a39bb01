// The hits of a track record, as the track factories collect and compare them.
#ifndef TRACKING_FITTING_TRACKHITS_H
#define TRACKING_FITTING_TRACKHITS_H

#include <MOTA/JObject.h>

#include <algorithm>
#include <limits>
#include <set>
#include <vector>

namespace track_hits {

/// Every object of type T reachable through the associations of `object`.
template <class T>
std::vector<const T*> All(const mota::JObject* object) {
  std::vector<const T*> hits;
  object->Get(hits);
  return hits;
}

/// `All<T>` of each of `tracks`, in their order: a walk of the associations a track, where a
/// comparison of every pair of an event's tracks would walk each track again for every other.
template <class T, class Track>
std::vector<std::vector<const T*>> AllOfEach(const std::vector<Track*>& tracks) {
  std::vector<std::vector<const T*>> hits;
  hits.reserve(tracks.size());
  for (const Track* track : tracks)
    hits.push_back(All<T>(track));
  return hits;
}

/// The objects of type T associated with `object` directly.
template <class T>
std::vector<const T*> Direct(const mota::JObject* object) {
  std::vector<const T*> hits;
  object->GetT(hits);
  return hits;
}

/// The number of hits of `a` also in `b` (both without repeats).
template <class T>
size_t Shared(const std::vector<const T*>& a, const std::vector<const T*>& b) {
  const std::set<const T*> in_b(b.begin(), b.end());
  return std::count_if(a.begin(), a.end(), [&](const T* hit) { return in_b.count(hit) > 0; });
}

/// The earliest time of a track's straws (their drift times) and forward points (their times),
/// which share one clock, ns; infinity without hits.
template <class Straw, class Point>
double EarliestTime(const std::vector<const Straw*>& straws,
                    const std::vector<const Point*>& points) {
  double earliest = std::numeric_limits<double>::infinity();
  for (const Straw* hit : straws)
    earliest = std::min(earliest, static_cast<double>(hit->tdrift));
  for (const Point* hit : points)
    earliest = std::min(earliest, static_cast<double>(hit->time));
  return earliest;
}

}  // namespace track_hits

#endif  // TRACKING_FITTING_TRACKHITS_H
