#ifndef DAQ_DF250WINDOWRAWDATA_H
#define DAQ_DF250WINDOWRAWDATA_H

#include <DAQ/DModuleRecords.h>

/// Raw samples of a flash-250 ADC channel's readout window.
class Df250WindowRawData : public DWindowRawDataRecord {
 public:
  MOTA_CLASS_NAME(Df250WindowRawData)
  using DWindowRawDataRecord::DWindowRawDataRecord;
};

#endif
