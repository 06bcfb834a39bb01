#ifndef DAQ_DF125TRIGGERTIME_H
#define DAQ_DF125TRIGGERTIME_H

#include <DAQ/DModuleRecords.h>

/// Trigger time stamp of a flash-125 ADC module.
class Df125TriggerTime : public DTriggerTimeRecord {
 public:
  MOTA_CLASS_NAME(Df125TriggerTime)
  using DTriggerTimeRecord::DTriggerTimeRecord;
};

#endif
