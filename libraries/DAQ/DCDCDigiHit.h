#ifndef DAQ_DCDCDIGIHIT_H
#define DAQ_DCDCDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Central-chamber straw pulse from the 125 MHz flash ADC. `ring` and `straw` number the straw,
/// from 1.
class DCDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DCDCDigiHit)

  int ring = 0;
  int straw = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "ring", "%d", ring);
    AddString(rows, "straw", "%d", straw);
    AddPulseColumns(*this, rows);
  }
};

#endif
