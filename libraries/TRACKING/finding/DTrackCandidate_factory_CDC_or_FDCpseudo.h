// DTrackCandidate_factory_CDC_or_FDCpseudo: the candidates of tag "CDC_or_FDCpseudo", every
// "FDCpseudo" candidate followed by the "CDC" candidates that are no clone of one listed before
// them (same charge, momenta within 5 degrees and 15%, positions within 30 cm). It republishes
// the other factories' objects and owns none of them.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDC_OR_FDCPSEUDO_H
#define TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDC_OR_FDCPSEUDO_H

#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>

class DTrackCandidate_factory_CDC_or_FDCpseudo : public mota::JFactory<DTrackCandidate> {
 public:
  const char* Tag() override { return "CDC_or_FDCpseudo"; }

  int DEBUG_LEVEL = 0;

 protected:
  jerror_t init() override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_FACTORY_CDC_OR_FDCPSEUDO_H
