#ifndef DAQ_DTOFTDCDIGIHIT_H
#define DAQ_DTOFTDCDIGIHIT_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Time-of-flight bar-end hit from a CAEN 1290 TDC; `time` in TDC counts.
class DTOFTDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFTDCDigiHit)

  int plane = 0;
  int bar = 0;
  int end = 0;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "bar", "%d", bar);
    AddString(rows, "plane", "%d", plane);
    AddString(rows, "end", "%d", end);
    AddString(rows, "time", "%d", time);
  }
};

#endif
