#include <TRACKING/finding/DTrackCandidate_factory_CDC_or_FDCpseudo.h>

#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>

#include <cmath>
#include <iostream>
#include <vector>

#define DTC_LOG std::cerr << __FILE__ << ":" << __LINE__ << " "

namespace {

/// Radians to degrees as the clone test takes it.
constexpr double kDegreesPerRadian = 57.3;
constexpr double kMaxCloneAngle = 5.0;        ///< degrees
constexpr double kMaxCloneDifference = 0.15;  ///< relative, of curvature or momentum
constexpr double kMaxCloneDistance = 30.0;    ///< cm

}  // namespace

jerror_t DTrackCandidate_factory_CDC_or_FDCpseudo::init() {
  DEBUG_LEVEL = 0;
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIND:DEBUG_LEVEL", DEBUG_LEVEL, "");
  return NOERROR;
}

jerror_t DTrackCandidate_factory_CDC_or_FDCpseudo::evnt(mota::JEventLoop* loop, int) {
  std::vector<const DTrackCandidate*> central, forward;
  loop->Get(central, "CDC");
  loop->Get(forward, "FDCpseudo");
  if (DEBUG_LEVEL >= 3)
    DTC_LOG << "Copying " << forward.size() << " FDC generated candidates to final list"
            << std::endl;
  // The objects stay their own factories'; this list only points to them.
  for (const DTrackCandidate* can : forward)
    _data.push_back(const_cast<DTrackCandidate*>(can));
  if (DEBUG_LEVEL >= 3)
    DTC_LOG << "Checking " << central.size()
            << " CDC generated candidates for inclusion in final list ..." << std::endl;

  for (size_t i = 0; i < central.size(); ++i) {
    const DVector3 p1 = central[i]->momentum();
    const DVector3 x1 = central[i]->position();
    const double q1 = central[i]->charge();
    bool clone = false;
    for (size_t j = 0; j < _data.size() && !clone; ++j) {
      const DVector3 p2 = _data[j]->momentum();
      const DVector3 x2 = _data[j]->position();
      const double q2 = _data[j]->charge();
      const double k1 = 1.0 / p1.Mag(), k2 = 1.0 / p2.Mag();
      const double curvature_diff = std::fabs(k1 - k2) / ((k1 + k2) / 2.0);
      const double relative_mom_diff =
          std::fabs(p1.Mag() - p2.Mag()) / ((p1.Mag() + p2.Mag()) / 2.0);
      const double angle = kDegreesPerRadian * p1.Angle(p2);
      const double pos_diff = (x1 - x2).Mag();
      if (DEBUG_LEVEL >= 5)
        DTC_LOG << "q1=" << q1 << " q2=" << q2 << " mom1,mom2 angle:" << angle
                << " curvature diff:" << curvature_diff
                << " relative_mom_diff:" << relative_mom_diff << " pos diff:" << pos_diff
                << std::endl;
      if (q1 == q2 && angle < kMaxCloneAngle &&
          (curvature_diff < kMaxCloneDifference || relative_mom_diff < kMaxCloneDifference) &&
          pos_diff < kMaxCloneDistance) {
        clone = true;
        if (DEBUG_LEVEL >= 2)
          DTC_LOG << " CDC candidate " << i << " is a clone of candidate " << j << " dropping."
                  << std::endl;
      }
    }
    if (!clone) _data.push_back(const_cast<DTrackCandidate*>(central[i]));
  }
  SetFactoryFlag(NOT_OBJECT_OWNER);
  return NOERROR;
}
