#ifndef DAQ_DF1TDCTRIGGERTIME_H
#define DAQ_DF1TDCTRIGGERTIME_H

#include <DAQ/DModuleRecords.h>

/// Trigger time stamp of an F1 TDC module.
class DF1TDCTriggerTime : public DTriggerTimeRecord {
 public:
  MOTA_CLASS_NAME(DF1TDCTriggerTime)
  using DTriggerTimeRecord::DTriggerTimeRecord;
};

#endif
