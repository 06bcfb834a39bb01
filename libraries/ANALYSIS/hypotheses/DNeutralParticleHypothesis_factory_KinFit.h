// Neutral hypotheses carrying the fitted values of each kinematic fit of the event ("KinFit"):
// one per fit and measured ("Combo") hypothesis of a detected neutral particle, at the fitted
// vertex. Each keeps the measured hypothesis's associations and is associated with that
// hypothesis (its only associated DNeutralParticleHypothesis) and with every pre-fit combination
// of the fit.
#ifndef ANALYSIS_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_KINFIT_H
#define ANALYSIS_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_KINFIT_H

#include <MOTA/JFactory.h>
#include <PID/DNeutralParticleHypothesis.h>

class DNeutralParticleHypothesis_factory_KinFit
    : public mota::JFactory<DNeutralParticleHypothesis> {
 public:
  const char* Tag() override { return "KinFit"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DNEUTRALPARTICLEHYPOTHESIS_FACTORY_KINFIT_H
