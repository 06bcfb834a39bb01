#ifndef DAQ_DDAQADDRESS_H
#define DAQ_DDAQADDRESS_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Where a decoded module result came from: readout crate (`rocid`, the data
/// bank's tag), `slot`, `channel` (0 for results of a whole module) and the
/// module's trigger number `itrigger` (0 where the module reports none). Base
/// of every decoded module hit; two hits are at the same address when all
/// four fields agree.
class DDAQAddress : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DDAQAddress)

  DDAQAddress(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0, uint32_t itrigger = 0)
      : rocid(rocid), slot(slot), channel(channel), itrigger(itrigger) {}

  bool operator==(const DDAQAddress& other) const {
    return rocid == other.rocid && slot == other.slot && channel == other.channel &&
           itrigger == other.itrigger;
  }
  bool operator!=(const DDAQAddress& other) const { return !(*this == other); }

  /// The rows "rocid", "slot", "channel", "itrigger", each "%d".
  void toStrings(Row& rows) const override {
    AddString(rows, "rocid", "%d", rocid);
    AddString(rows, "slot", "%d", slot);
    AddString(rows, "channel", "%d", channel);
    AddString(rows, "itrigger", "%d", itrigger);
  }

  uint32_t rocid;
  uint32_t slot;
  uint32_t channel;
  uint32_t itrigger;
};

/// A 64-bit count or time printed under "%d": its low 32 bits read as a signed
/// 32-bit number, which for counts and for times before 2038 is the value itself.
inline int32_t LowWordAsSigned(uint64_t value) {
  return static_cast<int32_t>(static_cast<uint32_t>(value));
}

#endif
