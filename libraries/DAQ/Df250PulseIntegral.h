#ifndef DAQ_DF250PULSEINTEGRAL_H
#define DAQ_DF250PULSEINTEGRAL_H

#include <DAQ/DModuleRecords.h>

/// Integral of one flash-250 ADC pulse.
class Df250PulseIntegral : public DPulseIntegralRecord {
 public:
  MOTA_CLASS_NAME(Df250PulseIntegral)
  using DPulseIntegralRecord::DPulseIntegralRecord;
};

#endif
