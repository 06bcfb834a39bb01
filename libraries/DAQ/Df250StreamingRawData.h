#ifndef DAQ_DF250STREAMINGRAWDATA_H
#define DAQ_DF250STREAMINGRAWDATA_H

#include <DAQ/DModuleRecords.h>

/// Streamed raw samples of a flash-250 ADC channel. The type is served by the raw-data
/// source, but no decoder makes objects of it.
class Df250StreamingRawData : public DWindowRawDataRecord {
 public:
  MOTA_CLASS_NAME(Df250StreamingRawData)
  using DWindowRawDataRecord::DWindowRawDataRecord;
};

#endif
