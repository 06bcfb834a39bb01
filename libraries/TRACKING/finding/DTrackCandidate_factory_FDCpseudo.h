// DTrackCandidate_factory_FDCpseudo: forward seed candidates of tag "FDCpseudo" from
// pseudo-points.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDCPSEUDO_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDCPSEUDO_H

#include <TRACKING/finding/DForwardSeedFactory.h>

class DTrackCandidate_factory_FDCpseudo : public DForwardSeedFactory<DFDCPseudo> {
 public:
  const char* Tag() override { return "FDCpseudo"; }
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_FDCPSEUDO_H
