#ifndef DAQ_DF125WINDOWRAWDATA_H
#define DAQ_DF125WINDOWRAWDATA_H

#include <DAQ/DModuleRecords.h>

/// Raw samples of a flash-125 ADC channel's readout window.
class Df125WindowRawData : public DWindowRawDataRecord {
 public:
  MOTA_CLASS_NAME(Df125WindowRawData)
  using DWindowRawDataRecord::DWindowRawDataRecord;
};

#endif
