#ifndef DAQ_DROCIDPARSELIST_H
#define DAQ_DROCIDPARSELIST_H

#include <cstdint>
#include <mutex>
#include <set>

/// The readout crates whose data banks are decoded; empty means every crate.
/// The translation tables of several event loops add crates while other
/// threads decode events, so every read and insertion takes the list's lock.
class DRocidParseList {
 public:
  void insert(uint32_t rocid) {
    std::lock_guard<std::mutex> lock(mutex_);
    rocids_.insert(rocid);
  }
  /// True when the list is empty or holds `rocid`.
  bool ShouldParse(uint32_t rocid) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rocids_.empty() || rocids_.count(rocid) != 0;
  }
  std::set<uint32_t> Snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return rocids_;
  }

 private:
  mutable std::mutex mutex_;
  std::set<uint32_t> rocids_;
};

#endif
