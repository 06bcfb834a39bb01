#ifndef DAQ_DPSCDIGIHIT_H
#define DAQ_DPSCDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Coarse pair-spectrometer counter pulse from the 250 MHz flash ADC; `counter_id` over both arms,
/// from 1.
class DPSCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DPSCDigiHit)

  int counter_id = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "counter_id", "%d", counter_id);
    AddPulseColumns(*this, rows);
  }
};

#endif
