#ifndef DAQ_DFCALDIGIHIT_H
#define DAQ_DFCALDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Forward-calorimeter block pulse from the 250 MHz flash ADC.
class DFCALDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFCALDigiHit)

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
