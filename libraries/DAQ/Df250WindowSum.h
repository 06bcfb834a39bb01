#ifndef DAQ_DF250WINDOWSUM_H
#define DAQ_DF250WINDOWSUM_H

#include <DAQ/DDAQAddress.h>

/// Sum of all samples of a flash-250 ADC channel's readout window, and whether it overflowed.
class Df250WindowSum : public DDAQAddress {
 public:
  MOTA_CLASS_NAME(Df250WindowSum)

  Df250WindowSum(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0, uint32_t itrigger = 0,
                 uint32_t sum = 0, bool overflow = false)
      : DDAQAddress(rocid, slot, channel, itrigger), sum(sum), overflow(overflow) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "sum", "%d", sum);
    AddString(rows, "overflow", "%d", static_cast<int>(overflow));
  }

  uint32_t sum;
  bool overflow;
};

#endif
