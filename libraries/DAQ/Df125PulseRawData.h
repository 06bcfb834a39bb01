#ifndef DAQ_DF125PULSERAWDATA_H
#define DAQ_DF125PULSERAWDATA_H

#include <DAQ/DModuleRecords.h>

/// Raw samples of one flash-125 ADC pulse.
class Df125PulseRawData : public DPulseRawDataRecord {
 public:
  MOTA_CLASS_NAME(Df125PulseRawData)
  using DPulseRawDataRecord::DPulseRawDataRecord;
};

#endif
