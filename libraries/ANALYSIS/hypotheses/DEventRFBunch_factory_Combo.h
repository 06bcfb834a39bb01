// One RF bunch per combination blueprint ("Combo"): the bunch that the blueprint's own particles
// vote for, each track timed under the type the blueprint gives it. The vote is particle
// identification's (DEventRFBunch_factory): start-counter times of the blueprint's tracks, else
// their time-of-flight and barrel times, else (two at least) the times of its showers carried
// back to the target centre as photons; without an RF time, the start-counter times estimate the
// bunch themselves. A blueprint whose particles cannot vote keeps the event's bunch values.
//
// A caller may rely on:
// - each blueprint is associated with exactly one bunch, and each bunch with its blueprints and
//   their reactions;
// - blueprints whose bunches agree (time, variance, source and votes) share one bunch object, so
//   that bunches may be compared by address;
// - the bunches come out in the order of their first blueprint.
#ifndef ANALYSIS_DEVENTRFBUNCH_FACTORY_COMBO_H
#define ANALYSIS_DEVENTRFBUNCH_FACTORY_COMBO_H

#include <MOTA/JFactory.h>
#include <PID/DEventRFBunch.h>

#include <vector>

class DEventRFBunch_factory;
class DParticleComboBlueprint;
class DRFTime;
class DTrackTimeBased;
class DDetectorMatches;

class DEventRFBunch_factory_Combo : public mota::JFactory<DEventRFBunch> {
 public:
  DEventRFBunch_factory_Combo() { use_factory = 1; }
  const char* Tag() override { return "Combo"; }

 private:
  /// What one blueprint votes for; the event's bunch values when its particles cannot vote.
  struct Vote {
    double time;
    double variance;
    DetectorSystem_t source;
    uint32_t votes;
    bool operator<(const Vote& other) const;
  };

  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  Vote Select_RFBunch(mota::JEventLoop* loop, const DParticleComboBlueprint* locBlueprint) const;

  // The inputs of the current event.
  const DEventRFBunch_factory* dVoter = nullptr;
  const DEventRFBunch* dEventRFBunch = nullptr;
  const DRFTime* dRFTime = nullptr;
  const DDetectorMatches* dDetectorMatches = nullptr;
  std::vector<const DTrackTimeBased*> dComboTracks;
};

#endif  // ANALYSIS_DEVENTRFBUNCH_FACTORY_COMBO_H
