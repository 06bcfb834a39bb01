#ifndef DAQ_DSCTDCDIGIHIT_H
#define DAQ_DSCTDCDIGIHIT_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Start-counter paddle hit from an F1 TDC; `time` in TDC counts.
class DSCTDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DSCTDCDigiHit)

  int sector = 0;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "time", "%d", time);
  }
};

#endif
