// The true vertex of a simulated event: the position and time of its first generated particle.
#ifndef PID_DVERTEX_FACTORY_THROWN_H
#define PID_DVERTEX_FACTORY_THROWN_H

#include <MOTA/JFactory.h>
#include <PID/DVertex.h>

class DVertex_factory_THROWN : public mota::JFactory<DVertex> {
 public:
  const char* Tag() override { return "THROWN"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DVERTEX_FACTORY_THROWN_H
