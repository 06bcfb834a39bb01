#ifndef DAQ_DF250PULSERAWDATA_H
#define DAQ_DF250PULSERAWDATA_H

#include <DAQ/DModuleRecords.h>

/// Raw samples of one flash-250 ADC pulse.
class Df250PulseRawData : public DPulseRawDataRecord {
 public:
  MOTA_CLASS_NAME(Df250PulseRawData)
  using DPulseRawDataRecord::DPulseRawDataRecord;
};

#endif
