// DResourcePool: the recycled objects of a factory that makes many short-lived records per event
// (combination steps, blueprint steps, kinematic data).
//
// The pool owns every object it made. At the start of each event (`Reset`) the objects beyond the
// cap (the newest) are deleted and every kept object becomes available again;
// `Get` hands out the last available object, reset by the caller's function, or makes a new one.
// A caller may rely on:
// - an object handed out stays valid, and is handed out to no one else, until the next `Reset`
//   (or until it is given back with `Recycle`);
// - during an event the pool grows without bound; the next `Reset` shrinks it back to the cap;
// - `Clear` (the factory's fini) deletes every object; the destructor does the same for whatever
//   is left, so no object outlives its pool.
#ifndef ANALYSIS_COMBOS_DRESOURCEPOOL_H
#define ANALYSIS_COMBOS_DRESOURCEPOOL_H

#include <cstddef>
#include <deque>

template <class T>
class DResourcePool {
 public:
  DResourcePool() = default;
  DResourcePool(const DResourcePool&) = delete;
  DResourcePool& operator=(const DResourcePool&) = delete;
  ~DResourcePool() { Clear(); }

  void Set_MaxSize(size_t locMaxSize) { dMaxSize = locMaxSize; }
  size_t Get_MaxSize() const { return dMaxSize; }
  /// Number of objects owned, in use or not.
  size_t Get_Size() const { return dAll.size(); }

  /// Deletes the objects past the cap, then offers every kept object again, in creation order.
  void Reset() {
    while (dAll.size() > dMaxSize) {
      delete dAll.back();
      dAll.pop_back();
    }
    dAvailable = dAll;
  }

  /// A new default-constructed object, or the last available one after `reset(object)`.
  template <class ResetFunction>
  T* Get(ResetFunction&& reset) {
    if (dAvailable.empty()) {
      T* locObject = new T();
      dAll.push_back(locObject);
      return locObject;
    }
    T* locObject = dAvailable.back();
    dAvailable.pop_back();
    reset(*locObject);
    return locObject;
  }

  /// Offers an object handed out in this event again; the pool keeps owning it.
  void Recycle(T* locObject) { dAvailable.push_back(locObject); }

  /// Deletes every object.
  void Clear() {
    for (T* locObject : dAll)
      delete locObject;
    dAll.clear();
    dAvailable.clear();
  }

 private:
  std::deque<T*> dAll;
  std::deque<T*> dAvailable;
  size_t dMaxSize = 0;
};

#endif  // ANALYSIS_COMBOS_DRESOURCEPOOL_H
