#ifndef DAQ_DPSDIGIHIT_H
#define DAQ_DPSDIGIHIT_H

#include <DAQ/DDigiHitEnums.h>
#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Pair-spectrometer tile pulse from the 250 MHz flash ADC: `arm` north (0) or south (1), `column`
/// in the arm.
class DPSDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DPSDigiHit)

  DPSArms::Arm arm = DPSArms::kNorth;
  int column = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "arm", "%d", static_cast<int>(arm));
    AddString(rows, "column", "%d", column);
    AddPulseColumns(*this, rows);
  }
};

#endif
