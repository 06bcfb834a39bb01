#ifndef DAQ_DLINKASSOCIATIONS_H
#define DAQ_DLINKASSOCIATIONS_H

#include <DAQ/DDAQAddress.h>

#include <cstdint>
#include <unordered_map>
#include <vector>

/// Helpers that sort decoded module objects by type and link those that
/// belong together with the framework's associations.
///
/// The links are made as if every pair (a[i], b[j]) were visited with i outer
/// and j inner, so each object receives its partners in list order; the
/// partners are found through a hash index of `b`, so an event of n objects
/// costs O(n) rather than O(n^2).

/// Appends `obj` to `list` when its dynamic type is T (or derived from it).
template <class T>
void AddIfAppropriate(DDAQAddress* obj, std::vector<T*>& list) {
  if (T* typed = dynamic_cast<T*>(obj)) list.push_back(typed);
}

namespace daq_detail {

struct AddressKey {
  uint32_t rocid, slot, channel, itrigger, pulse_number;
  bool operator==(const AddressKey& o) const {
    return rocid == o.rocid && slot == o.slot && channel == o.channel && itrigger == o.itrigger &&
           pulse_number == o.pulse_number;
  }
};
struct AddressKeyHash {
  std::size_t operator()(const AddressKey& k) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t v : {k.rocid, k.slot, k.channel, k.itrigger, k.pulse_number}) {
      h = (h ^ v) * 1099511628211ull;
    }
    return static_cast<std::size_t>(h);
  }
};

/// Calls `link(a_i, b_j)` for every pair whose keys agree, i outer and j inner.
template <class T, class U, class Key, class Link>
void ForEachMatchingPair(std::vector<T*>& a, std::vector<U*>& b, Key key, Link link) {
  if (a.empty() || b.empty()) return;
  std::unordered_map<AddressKey, std::vector<U*>, AddressKeyHash> index;
  index.reserve(b.size());
  for (U* obj : b)
    index[key(*obj)].push_back(obj);
  for (T* obj : a) {
    const auto found = index.find(key(*obj));
    if (found == index.end()) continue;
    for (U* partner : found->second)
      link(obj, partner);
  }
}

template <class T>
AddressKey FullAddressAndPulse(const T& obj) {
  return {obj.rocid, obj.slot, obj.channel, obj.itrigger, obj.pulse_number};
}
template <class T>
AddressKey FullAddress(const T& obj) {
  return {obj.rocid, obj.slot, obj.channel, obj.itrigger, 0};
}
template <class T>
AddressKey Module(const T& obj) {
  return {obj.rocid, obj.slot, 0, 0, 0};
}

}  // namespace daq_detail

/// Links both ways every pair at the same address with the same `pulse_number`.
template <class T, class U>
void LinkAssociationsWithPulseNumber(std::vector<T*>& a, std::vector<U*>& b) {
  daq_detail::ForEachMatchingPair(
      a, b, [](const auto& obj) { return daq_detail::FullAddressAndPulse(obj); },
      [](T* x, U* y) {
        x->AddAssociatedObject(y);
        y->AddAssociatedObject(x);
      });
}

/// Links both ways every pair at the same address.
template <class T, class U>
void LinkAssociations(std::vector<T*>& a, std::vector<U*>& b) {
  daq_detail::ForEachMatchingPair(
      a, b, [](const auto& obj) { return daq_detail::FullAddress(obj); },
      [](T* x, U* y) {
        x->AddAssociatedObject(y);
        y->AddAssociatedObject(x);
      });
}

/// Gives every object of `b` the objects of `a` of the same crate and slot (one way).
template <class T, class U>
void LinkAssociationsModuleOnly(std::vector<T*>& a, std::vector<U*>& b) {
  daq_detail::ForEachMatchingPair(
      a, b, [](const auto& obj) { return daq_detail::Module(obj); },
      [](T* x, U* y) { y->AddAssociatedObject(x); });
}

/// Appends every element of `a` to `b` as a U pointer, without a type test.
template <class T, class U>
void CopyContainerElementsWithCast(const std::vector<T*>& a, std::vector<U*>& b) {
  for (T* obj : a)
    b.push_back(static_cast<U*>(obj));
}

#endif
