#ifndef DAQ_DMERUEVENTINFO_H
#define DAQ_DMERUEVENTINFO_H

#include <MOTA/JObject.h>

#include <cstdint>

/// One trigger's entry of the built trigger bank: run number and type, event
/// number, event type and the event builder's average time stamp.
class DMERUEventInfo : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMERUEventInfo)

  void toStrings(Row& rows) const override {
    AddString(rows, "run_number", "%d", run_number);
    AddString(rows, "run_type", "%d", run_type);
    AddString(rows, "event_number", "%ld", event_number);
    AddString(rows, "event_type", "%d", event_type);
    AddString(rows, "avg_timestamp", "%ld", avg_timestamp);
  }

  uint32_t run_number = 0;
  uint32_t run_type = 0;
  uint64_t event_number = 0;
  uint16_t event_type = 0;
  uint64_t avg_timestamp = 0;
};

#endif
