#ifndef DAQ_DF250TRIGGERTIME_H
#define DAQ_DF250TRIGGERTIME_H

#include <DAQ/DModuleRecords.h>

/// Trigger time stamp of a flash-250 ADC module.
class Df250TriggerTime : public DTriggerTimeRecord {
 public:
  MOTA_CLASS_NAME(Df250TriggerTime)
  using DTriggerTimeRecord::DTriggerTimeRecord;
};

#endif
