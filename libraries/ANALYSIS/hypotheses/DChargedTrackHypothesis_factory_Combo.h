// Charged hypotheses per blueprint RF bunch ("Combo"): for every "Combo" bunch, one hypothesis
// per (track, type) that a blueprint of that bunch assigns, made by particle identification
// (DChargedTrackHypothesis_factory) from the track's fit under that type (its own, or the
// "Combo" copy) and the "Combo" detector matches, and timed against that bunch. Each is
// associated with its bunch and with the blueprint's DChargedTrack (and, through particle
// identification, with its fit and matched hits). They come out in the order of the blueprints
// that first need them.
#ifndef ANALYSIS_DCHARGEDTRACKHYPOTHESIS_FACTORY_COMBO_H
#define ANALYSIS_DCHARGEDTRACKHYPOTHESIS_FACTORY_COMBO_H

#include <MOTA/JFactory.h>
#include <PID/DChargedTrackHypothesis.h>

class DChargedTrackHypothesis_factory_Combo : public mota::JFactory<DChargedTrackHypothesis> {
 public:
  const char* Tag() override { return "Combo"; }

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DCHARGEDTRACKHYPOTHESIS_FACTORY_COMBO_H
