// DTrackCandidate_factory_FDC: forward seed candidates of tag "FDC" from wire intersections.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDC_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDC_H

#include <TRACKING/finding/DForwardSeedFactory.h>

class DTrackCandidate_factory_FDC : public DForwardSeedFactory<DFDCIntersection> {
 public:
  const char* Tag() override { return "FDC"; }
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDC_H
