#ifndef DAQ_DTAGHTDCDIGIHIT_H
#define DAQ_DTAGHTDCDIGIHIT_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Tagger-hodoscope counter hit from an F1 TDC; `time` in TDC counts.
class DTAGHTDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGHTDCDigiHit)

  int counter_id = 0;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "counter_id", "%d", counter_id);
    AddString(rows, "time", "%d", time);
  }
};

#endif
