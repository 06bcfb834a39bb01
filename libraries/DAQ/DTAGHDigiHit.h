#ifndef DAQ_DTAGHDIGIHIT_H
#define DAQ_DTAGHDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Tagger-hodoscope counter pulse from the 250 MHz flash ADC.
class DTAGHDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGHDigiHit)

  int counter_id = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "counter_id", "%4d", counter_id);
    AddPulseColumns(*this, rows);
  }
};

#endif
