#ifndef DAQ_DF250PULSEPEDESTAL_H
#define DAQ_DF250PULSEPEDESTAL_H

#include <DAQ/DModuleRecords.h>

/// Pedestal and peak of one flash-250 ADC pulse.
class Df250PulsePedestal : public DPulsePedestalRecord {
 public:
  MOTA_CLASS_NAME(Df250PulsePedestal)
  using DPulsePedestalRecord::DPulsePedestalRecord;
};

#endif
