#ifndef DAQ_DBCALTDCDIGIHIT_H
#define DAQ_DBCALTDCDIGIHIT_H

#include <DAQ/DDigiHitEnums.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Barrel-calorimeter cell hit from an F1 TDC; `time` in TDC counts.
class DBCALTDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALTDCDigiHit)

  uint32_t module = 0;
  uint32_t layer = 0;
  uint32_t sector = 0;
  DBCALEnds::End end = DBCALEnds::kUpstream;
  uint32_t time = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddString(rows, "time", "%d", time);
  }
};

#endif
