#ifndef TRIGGER_DL3TRIGGER_FACTORY_H
#define TRIGGER_DL3TRIGGER_FACTORY_H

#include <MOTA/JFactory.h>
#include <TRIGGER/DL3Trigger.h>

/// The level-3 decision of every event: keep it, unless "L3:FRACTION_TO_KEEP" is below 1, when a
/// random fraction of the events is kept and the rest marked for discarding (a debugging aid).
/// The draws come from the process's random() sequence, shared by every thread: which events
/// are kept is reproducible with one processing thread only.
class DL3Trigger_factory : public mota::JFactory<DL3Trigger> {
 public:
  DL3Trigger_factory() = default;

  double FRACTION_TO_KEEP = 1.0;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop*, int32_t) override { return NOERROR; }
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }
};

#endif
