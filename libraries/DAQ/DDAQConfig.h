#ifndef DAQ_DDAQCONFIG_H
#define DAQ_DDAQCONFIG_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Settings that modules of one readout crate ran with: `rocid` and the
/// `slot_mask` of the slots it applies to (bit s for slot s; 24 bits used).
/// Base of the module configuration types.
class DDAQConfig : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DDAQConfig)

  /// A parameter that the configuration bank did not report.
  static constexpr uint16_t kNotReported = 0xFFFF;

  DDAQConfig(uint32_t rocid, uint32_t slot_mask) : rocid(rocid), slot_mask(slot_mask) {}

  /// The rows "rocid" ("%d") and "slot_mask" ("0x%06x").
  void toStrings(Row& rows) const override {
    AddString(rows, "rocid", "%d", rocid);
    AddString(rows, "slot_mask", "0x%06x", slot_mask);
  }

  /// True when a parameter holds a reported value, not `kNotReported`.
  static bool IsReported(uint16_t parameter) { return parameter != kNotReported; }

  uint32_t rocid;
  uint32_t slot_mask;
};

#endif
