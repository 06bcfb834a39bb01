#ifndef DAQ_DBCALDIGIHIT_H
#define DAQ_DBCALDIGIHIT_H

#include <DAQ/DDigiHitEnums.h>
#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Barrel-calorimeter cell pulse from the 250 MHz flash ADC: `module` 1-48, `layer` 1-4, `sector`
/// 1-4, and the `end` that was read.
class DBCALDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALDigiHit)

  int module = 0;
  int layer = 0;
  int sector = 0;
  DBCALEnds::End end = DBCALEnds::kUpstream;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "module", "%d", module);
    AddString(rows, "layer", "%d", layer);
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "end", "%s", BCALEndName(end));
    AddPulseColumns(*this, rows);
  }
};

#endif
