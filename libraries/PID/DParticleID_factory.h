// The particle-identification service of an event loop. "PID1" makes the loop's one
// DParticleID_PID1 at the first request and keeps it for the life of the loop; the untagged
// factory hands out that same object at every event without owning it.
#ifndef PID_DPARTICLEID_FACTORY_H
#define PID_DPARTICLEID_FACTORY_H

#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <PID/DParticleID_PID1.h>

class DParticleID_factory_PID1 : public mota::JFactory<DParticleID> {
 public:
  const char* Tag() override { return "PID1"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    SetFactoryFlag(PERSISTANT);
    ClearFactoryFlag(WRITE_TO_OUTPUT);
    _data.push_back(new DParticleID_PID1(loop));
    return NOERROR;
  }
};

class DParticleID_factory : public mota::JFactory<DParticleID> {
 private:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DParticleID*> services;
    loop->Get(services, "PID1");
    for (const DParticleID* service : services)
      _data.push_back(const_cast<DParticleID*>(service));
    SetFactoryFlag(NOT_OBJECT_OWNER);
    return NOERROR;
  }
};

#endif  // PID_DPARTICLEID_FACTORY_H
