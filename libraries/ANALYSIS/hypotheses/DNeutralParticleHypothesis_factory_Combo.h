// Neutral hypotheses per blueprint RF bunch ("Combo"): for every "Combo" bunch, one hypothesis
// per (shower, type) that a blueprint of that bunch assigns, made by particle identification
// (DNeutralParticleHypothesis_factory) from the event vertex with the bunch's time as the start
// time, as the event vertex takes the event's bunch time. Each is associated with its bunch and
// its DNeutralShower. A shower at the vertex gives none.
#ifndef ANALYSIS_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_COMBO_H
#define ANALYSIS_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_COMBO_H

#include <MOTA/JFactory.h>
#include <PID/DNeutralParticleHypothesis.h>

class DNeutralParticleHypothesis_factory_Combo : public mota::JFactory<DNeutralParticleHypothesis> {
 public:
  DNeutralParticleHypothesis_factory_Combo() { use_factory = 1; }
  const char* Tag() override { return "Combo"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_COMBO_H
