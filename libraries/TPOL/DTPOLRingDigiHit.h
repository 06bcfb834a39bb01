#ifndef TPOL_DTPOLRINGDIGIHIT_H
#define TPOL_DTPOLRINGDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Triplet-polarimeter ring pulse from the 250 MHz flash ADC; `ring` from 1.
class DTPOLRingDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTPOLRingDigiHit)

  int ring = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "ring", "%d", ring);
    AddPulseColumns(*this, rows);
  }
};

#endif
