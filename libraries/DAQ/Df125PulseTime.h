#ifndef DAQ_DF125PULSETIME_H
#define DAQ_DF125PULSETIME_H

#include <DAQ/DDAQAddress.h>

/// Time of one flash-125 ADC pulse within the readout window, in 1/64 of a
/// sample, with the number of overflowing samples in the pulse (not printed).
class Df125PulseTime : public DDAQAddress {
 public:
  MOTA_CLASS_NAME(Df125PulseTime)

  Df125PulseTime(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0, uint32_t itrigger = 0,
                 uint32_t pulse_number = 0, uint32_t quality_factor = 0, uint32_t time = 0,
                 uint32_t overflows = 0, bool emulated = false)
      : DDAQAddress(rocid, slot, channel, itrigger),
        pulse_number(pulse_number),
        quality_factor(quality_factor),
        time(time),
        overflows(overflows),
        emulated(emulated) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "pulse_number", "%d", pulse_number);
    AddString(rows, "quality_factor", "%d", quality_factor);
    AddString(rows, "time", "%d", time);
    AddString(rows, "emulated", "%d", static_cast<int>(emulated));
  }

  uint32_t pulse_number;
  uint32_t quality_factor;
  uint32_t time;
  uint32_t overflows;
  bool emulated;
};

#endif
