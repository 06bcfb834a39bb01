#ifndef DAQ_DTPOLSECTORDIGIHIT_H
#define DAQ_DTPOLSECTORDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Triplet-polarimeter sector pulse from the 250 MHz flash ADC; `sector` from 1.
class DTPOLSectorDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTPOLSectorDigiHit)

  int sector = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "sector", "%d", sector);
    AddPulseColumns(*this, rows);
  }
};

#endif
