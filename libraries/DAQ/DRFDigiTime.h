#ifndef DAQ_DRFDIGITIME_H
#define DAQ_DRFDIGITIME_H

#include <DetectorSystem.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// RF signal time from a 250 MHz flash ADC pulse: `dSystem` is the system whose electronics
/// recorded it, `time` the pulse time in the module's fine-time counts.
class DRFDigiTime : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DRFDigiTime)

  DetectorSystem_t dSystem = SYS_NULL;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "System", "%s", SystemName(dSystem));
    AddString(rows, "time", "%u", time);
  }
};

#endif
