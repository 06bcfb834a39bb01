#ifndef DAQ_DLINKASSOCIATIONS_H
#define DAQ_DLINKASSOCIATIONS_H

#include <DAQ/DDAQAddress.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <typeinfo>
#include <utility>
#include <vector>

/// Helpers that sort decoded module objects by type and link those that
/// belong together with the framework's associations.
///
/// The links are made as if every pair (a[i], b[j]) were visited with i outer
/// and j inner, so each object receives its partners in list order; the
/// partners are found through an index of `b` sorted by address (already in
/// order as the modules write them), so an event of n objects costs
/// O(n log n) at most rather than O(n^2), with no allocation per address.

/// Appends `obj` to `list` when its dynamic type is T (or derived from it).
template <class T>
void AddIfAppropriate(DDAQAddress* obj, std::vector<T*>& list) {
  if (T* typed = dynamic_cast<T*>(obj)) list.push_back(typed);
}

/// The objects of a list sorted into one list per type, each in list order.
/// The types are leaf classes: an object goes to the list of its exact type,
/// found by one type comparison per candidate rather than a cast.
template <class... T>
class DTypedLists {
 public:
  explicit DTypedLists(const std::vector<DDAQAddress*>& objects) {
    for (DDAQAddress* obj : objects) {
      const std::type_info& type = typeid(*obj);
      (void)((type == typeid(T) ? (Of<T>().push_back(static_cast<T*>(obj)), true) : false) || ...);
    }
  }
  template <class U>
  std::vector<U*>& Of() {
    return std::get<std::vector<U*>>(lists_);
  }

 private:
  std::tuple<std::vector<T*>...> lists_;
};

/// For each of the types T, the first direct association of `obj` recorded
/// under T's class name and of type T (as JObject::GetSingle finds it), null
/// when there is none; all in one walk of the associations. The types are leaf
/// classes, compared exactly.
template <class... T>
void GetSingleAssociations(const mota::JObject& obj, const T*&... found) {
  ((found = nullptr), ...);
  for (const mota::JObject::Association& assoc : obj.GetAssociatedObjects()) {
    const std::type_info& type = typeid(*assoc.object);
    (void)((!found && type == typeid(T) &&
                    (assoc.class_name == T::static_className() ||
                     std::strcmp(assoc.class_name, T::static_className()) == 0)
                ? (found = static_cast<const T*>(assoc.object), true)
                : false) ||
           ...);
  }
}

namespace daq_detail {

struct AddressKey {
  uint32_t rocid, slot, channel, itrigger, pulse_number;
  bool operator==(const AddressKey& o) const {
    return rocid == o.rocid && slot == o.slot && channel == o.channel && itrigger == o.itrigger &&
           pulse_number == o.pulse_number;
  }
  bool operator<(const AddressKey& o) const {
    return std::tie(rocid, slot, channel, itrigger, pulse_number) <
           std::tie(o.rocid, o.slot, o.channel, o.itrigger, o.pulse_number);
  }
};

/// Calls `link(a_i, b_j)` for every pair whose keys agree, i outer and j inner.
template <class T, class U, class Key, class Link>
void ForEachMatchingPair(std::vector<T*>& a, std::vector<U*>& b, Key key, Link link) {
  if (a.empty() || b.empty()) return;
  using Entry = std::pair<AddressKey, U*>;
  // The thread's index keeps its room from event to event.
  static thread_local std::vector<Entry> index;
  index.clear();
  for (U* obj : b)
    index.emplace_back(key(*obj), obj);
  const auto by_key = [](const Entry& x, const Entry& y) { return x.first < y.first; };
  if (!std::is_sorted(index.begin(), index.end(), by_key)) {
    std::stable_sort(index.begin(), index.end(), by_key);  // equal keys keep b's order
  }
  for (T* obj : a) {
    const Entry wanted{key(*obj), nullptr};
    for (auto it = std::lower_bound(index.begin(), index.end(), wanted, by_key);
         it != index.end() && it->first == wanted.first; ++it) {
      link(obj, it->second);
    }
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
