#ifndef DAQ_DTAGMTDCDIGIHIT_H
#define DAQ_DTAGMTDCDIGIHIT_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Tagger-microscope fibre-channel hit from an F1 TDC; `time` in TDC counts.
class DTAGMTDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGMTDCDigiHit)

  int row = 0;
  int column = 0;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "row", "%d", row);
    AddString(rows, "column", "%d", column);
    AddString(rows, "time", "%d", time);
  }
};

#endif
