#ifndef DAQ_DF125PULSEINTEGRAL_H
#define DAQ_DF125PULSEINTEGRAL_H

#include <DAQ/DModuleRecords.h>

/// Integral of one flash-125 ADC pulse.
class Df125PulseIntegral : public DPulseIntegralRecord {
 public:
  MOTA_CLASS_NAME(Df125PulseIntegral)
  using DPulseIntegralRecord::DPulseIntegralRecord;
};

#endif
