// The hit-selector tool factories: one selector per tag and event loop; the empty tag stands
// for "ALT2" unless the default tag of DTrackHitSelector is set.
#ifndef TRACKING_FITTING_DTRACKHITSELECTOR_FACTORY_H
#define TRACKING_FITTING_DTRACKHITSELECTOR_FACTORY_H

#include <TRACKING/fitting/DToolFactory.h>
#include <TRACKING/fitting/DTrackHitSelector.h>
#include <TRACKING/fitting/DTrackHitSelectorALT1.h>
#include <TRACKING/fitting/DTrackHitSelectorALT2.h>
#include <TRACKING/fitting/DTrackHitSelectorTHROWN.h>

class DTrackHitSelector_factory : public DDefaultToolFactory<DTrackHitSelector> {
 public:
  DTrackHitSelector_factory() : DDefaultToolFactory<DTrackHitSelector>("ALT2") {}
};

class DTrackHitSelector_factory_ALT1
    : public DToolFactory<DTrackHitSelector, DTrackHitSelectorALT1> {
 public:
  const char* Tag() override { return "ALT1"; }
};

/// The default selector keeps the run number of the run in which it was first asked for.
class DTrackHitSelector_factory_ALT2 : public DPersistentToolFactory<DTrackHitSelector> {
 public:
  const char* Tag() override { return "ALT2"; }

 protected:
  jerror_t brun(mota::JEventLoop*, int32_t new_runnumber) override {
    runnumber = new_runnumber;
    return NOERROR;
  }
  DTrackHitSelector* MakeTool(mota::JEventLoop* loop) override {
    return new DTrackHitSelectorALT2(loop, runnumber);
  }

 private:
  int runnumber = 1;
};

class DTrackHitSelector_factory_THROWN
    : public DToolFactory<DTrackHitSelector, DTrackHitSelectorTHROWN> {
 public:
  const char* Tag() override { return "THROWN"; }
};

#endif  // TRACKING_FITTING_DTRACKHITSELECTOR_FACTORY_H
