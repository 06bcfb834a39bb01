#ifndef DAQ_DF125PULSEPEDESTAL_H
#define DAQ_DF125PULSEPEDESTAL_H

#include <DAQ/DModuleRecords.h>

/// Pedestal and peak of one flash-125 ADC pulse.
class Df125PulsePedestal : public DPulsePedestalRecord {
 public:
  MOTA_CLASS_NAME(Df125PulsePedestal)
  using DPulsePedestalRecord::DPulsePedestalRecord;
};

#endif
