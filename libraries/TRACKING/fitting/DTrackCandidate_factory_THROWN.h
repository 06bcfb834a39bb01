// DTrackCandidate_factory_THROWN: track candidates (tag "THROWN") made from the charged
// generated particles of a simulated event: exactly the generated kinematics, a trajectory swum
// from the vertex, the hits the default selector finds along it and their chi-square against
// that trajectory. Neutral particles give none.
#ifndef TRACKING_FITTING_DTRACKCANDIDATE_FACTORY_THROWN_H
#define TRACKING_FITTING_DTRACKCANDIDATE_FACTORY_THROWN_H

#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/ThrownSeeding.h>

class DMagneticFieldMap;

class DTrackCandidate_factory_THROWN : public mota::JFactory<DTrackCandidate> {
 public:
  const char* Tag() override { return "THROWN"; }

 private:
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;

  ThrownSeeding seeding;
  const DMagneticFieldMap* bfield = nullptr;
};

#endif  // TRACKING_FITTING_DTRACKCANDIDATE_FACTORY_THROWN_H
