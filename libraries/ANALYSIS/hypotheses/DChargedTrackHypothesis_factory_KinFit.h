// Charged hypotheses carrying the fitted values of each kinematic fit of the event ("KinFit"):
// one per fit and measured ("Combo") hypothesis of a detected charged particle, carried to its
// common vertex in vertex fits, where its path to the timing detector then starts. Each keeps
// the measured hypothesis's associations and is associated with that hypothesis (its only
// associated DChargedTrackHypothesis) and with every pre-fit combination of the fit.
#ifndef ANALYSIS_DCHARGEDTRACKHYPOTHESIS_FACTORY_KINFIT_H
#define ANALYSIS_DCHARGEDTRACKHYPOTHESIS_FACTORY_KINFIT_H

#include <MOTA/JFactory.h>
#include <PID/DChargedTrackHypothesis.h>

class DChargedTrackHypothesis_factory_KinFit : public mota::JFactory<DChargedTrackHypothesis> {
 public:
  const char* Tag() override { return "KinFit"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DCHARGEDTRACKHYPOTHESIS_FACTORY_KINFIT_H
