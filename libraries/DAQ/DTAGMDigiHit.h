#ifndef DAQ_DTAGMDIGIHIT_H
#define DAQ_DTAGMDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Tagger-microscope fibre-channel pulse from the 250 MHz flash ADC.
class DTAGMDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTAGMDigiHit)

  int row = 0;
  int column = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "row", "%4d", row);
    AddString(rows, "column", "%4d", column);
    AddPulseColumns(*this, rows);
  }
};

#endif
