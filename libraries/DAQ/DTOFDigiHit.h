#ifndef DAQ_DTOFDIGIHIT_H
#define DAQ_DTOFDIGIHIT_H

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JObject.h>

#include <cstdint>

/// Time-of-flight bar-end pulse from the 250 MHz flash ADC: `plane` from 0, `bar` from 1, `end` 0
/// or 1. The printed row puts "bar" before "plane".
class DTOFDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFDigiHit)

  int plane = 0;
  int bar = 0;
  int end = 0;
  DDIGIHIT_PULSE_FIELDS

  void toStrings(Row& rows) const override {
    AddString(rows, "bar", "%d", bar);
    AddString(rows, "plane", "%d", plane);
    AddString(rows, "end", "%d", end);
    AddPulseColumns(*this, rows);
  }
};

#endif
