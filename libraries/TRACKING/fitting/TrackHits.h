// The hits of a track record, as the track factories collect and compare them.
#ifndef TRACKING_FITTING_TRACKHITS_H
#define TRACKING_FITTING_TRACKHITS_H

#include <MOTA/JObject.h>

#include <algorithm>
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

}  // namespace track_hits

#endif  // TRACKING_FITTING_TRACKHITS_H
