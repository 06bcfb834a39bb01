#ifndef DAQ_DRFTDCDIGITIME_H
#define DAQ_DRFTDCDIGITIME_H

#include <DetectorSystem.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// RF signal time from a TDC: `dIsCAENTDCFlag` true for a CAEN 1290 TDC, false for an F1 TDC
/// (it selects the conversion to nanoseconds); `time` in TDC counts.
class DRFTDCDigiTime : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DRFTDCDigiTime)

  DetectorSystem_t dSystem = SYS_NULL;
  bool dIsCAENTDCFlag = false;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "System", "%s", SystemName(dSystem));
    AddString(rows, "time", "%u", time);
  }
};

#endif
