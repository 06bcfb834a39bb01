#include <MOTA/JEventLoop.h>
#include <PID/DParticleID_factory.h>
#include <PID/PID_init.h>

jerror_t PID_init(mota::JEventLoop* loop) {
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  return NOERROR;
}
