#ifndef DAQ_DSCDIGIHIT_H
#define DAQ_DSCDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Start-counter paddle pulse from the 250 MHz flash ADC.
class DSCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DSCDigiHit)

  int sector = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "sector", "%d", sector);
    AddPulseColumns(*this, rows);
  }
};

#endif
