#ifndef DAQ_DMERUROCINFO_H
#define DAQ_DMERUROCINFO_H

#include <DAQ/DDAQAddress.h>
#include <MOTA/JObject.h>

#include <cstdint>
#include <vector>

/// One readout crate's entry of the built trigger bank for one trigger: its
/// `rocid`, its time stamp (4 ns ticks) and the further words of its entry.
class DMERUROCInfo : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMERUROCInfo)

  void toStrings(Row& rows) const override {
    AddString(rows, "rocid", "%d", rocid);
    AddString(rows, "timestamp", "%ld", timestamp);
    AddString(rows, "Nmisc", "%d", LowWordAsSigned(misc.size()));
  }

  uint32_t rocid = 0;
  uint64_t timestamp = 0;
  std::vector<uint32_t> misc;
};

#endif
