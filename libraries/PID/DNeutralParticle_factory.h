// Neutral particles: the hypotheses of each neutral shower, in the order of the showers'
// identifiers. "PreSelect" passes on the very particles whose shower passed the shower
// pre-selection.
#ifndef PID_DNEUTRALPARTICLE_FACTORY_H
#define PID_DNEUTRALPARTICLE_FACTORY_H

#include <MOTA/JFactory.h>
#include <PID/DNeutralParticle.h>

class DNeutralParticle_factory : public mota::JFactory<DNeutralParticle> {
 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

class DNeutralParticle_factory_PreSelect : public mota::JFactory<DNeutralParticle> {
 public:
  const char* Tag() override { return "PreSelect"; }

 private:
  jerror_t init() override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // PID_DNEUTRALPARTICLE_FACTORY_H
