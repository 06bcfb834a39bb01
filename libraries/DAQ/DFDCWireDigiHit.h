#ifndef DAQ_DFDCWIREDIGIHIT_H
#define DAQ_DFDCWIREDIGIHIT_H

#include <MOTA/JObject.h>

#include <cstdint>

/// Forward-chamber wire hit from an F1 TDC. `package`, `chamber` and `wire` from 1; `time` in TDC
/// counts.
class DFDCWireDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCWireDigiHit)

  uint32_t package = 0;
  uint32_t chamber = 0;
  uint32_t wire = 0;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "package", "%d", package);
    AddString(rows, "chamber", "%d", chamber);
    AddString(rows, "wire", "%d", wire);
    AddString(rows, "time", "%d", time);
  }
};

#endif
