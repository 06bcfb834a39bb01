// DTrackFinder_factory: the loop's one field-off segment finder, built on first request and
// kept for the loop's life.
#ifndef TRACKING_FITTING_DTRACKFINDER_FACTORY_H
#define TRACKING_FITTING_DTRACKFINDER_FACTORY_H

#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DToolFactory.h>

class DTrackFinder_factory : public DToolFactory<DTrackFinder, DTrackFinder> {};

#endif  // TRACKING_FITTING_DTRACKFINDER_FACTORY_H
