#ifndef DAQ_DFDCCATHODEDIGIHIT_H
#define DAQ_DFDCCATHODEDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Forward-chamber cathode-strip pulse from the 125 MHz flash ADC. `package` and `chamber` from 1;
/// `view` is the cathode plane's place in the chamber, 1 ("U") or 3 ("D"), the wire plane being 2;
/// `strip` from 1; `strip_type` 1 for a full strip, 2 or 3 for the halves of a split strip.
class DFDCCathodeDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DFDCCathodeDigiHit)

  uint32_t package = 0;
  uint32_t chamber = 0;
  uint32_t view = 0;
  uint32_t strip = 0;
  uint32_t strip_type = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "package", "%d", package);
    AddString(rows, "chamber", "%d", chamber);
    AddString(rows, "view", "%d", view);
    AddString(rows, "strip", "%d", strip);
    AddString(rows, "strip_type", "%d", strip_type);
    AddPulseColumns(*this, rows);
  }
};

#endif
