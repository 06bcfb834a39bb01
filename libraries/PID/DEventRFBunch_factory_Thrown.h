// The true bunch of a simulated event, copied from the generated RF time; NaN without one, and no
// bunch at all for an event without generated particles.
#ifndef PID_DEVENTRFBUNCH_FACTORY_THROWN_H
#define PID_DEVENTRFBUNCH_FACTORY_THROWN_H

#include <MOTA/JFactory.h>
#include <PID/DEventRFBunch.h>

class DEventRFBunch_factory_Thrown : public mota::JFactory<DEventRFBunch> {
 public:
  const char* Tag() override { return "Thrown"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DEVENTRFBUNCH_FACTORY_THROWN_H
