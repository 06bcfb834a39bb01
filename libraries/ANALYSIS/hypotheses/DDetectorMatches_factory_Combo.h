// The event's detector matches extended by those of the "Combo" tracks ("Combo"): one
// DDetectorMatches per event, a copy of the event's own with every match of every "Combo" track
// to the start counter, time of flight and calorimeters added in both directions, and their
// flight-time/momentum correlations. The showers' distances to their nearest track stay the
// event's: a "Combo" track is a copy of a fitted track under another mass.
#ifndef ANALYSIS_DDETECTORMATCHES_FACTORY_COMBO_H
#define ANALYSIS_DDETECTORMATCHES_FACTORY_COMBO_H

#include <MOTA/JFactory.h>
#include <PID/DDetectorMatches.h>

class DDetectorMatches_factory_Combo : public mota::JFactory<DDetectorMatches> {
 public:
  DDetectorMatches_factory_Combo() { use_factory = 1; }
  const char* Tag() override { return "Combo"; }

  /// Adds every track-keyed match and correlation of `locAdded` to `locMatches`.
  static void Add_TrackMatches(const DDetectorMatches& locAdded, DDetectorMatches& locMatches);

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DDETECTORMATCHES_FACTORY_COMBO_H
