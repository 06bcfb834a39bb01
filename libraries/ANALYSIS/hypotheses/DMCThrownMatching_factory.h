// The event's one DMCThrownMatching, made when the event has generated particles (none for real
// data). Within each charge sign (and among neutral particles) every pair of a generated and a
// reconstructed particle gets the chi-square probability of their momentum difference,
//   chi^2 = (p_rec - p_gen)^T V^-1 (p_rec - p_gen),  V the 3x3 momentum covariance of the
//   reconstructed hypothesis of the generated type (else of its best hypothesis of that charge),
// and the particles are paired one to one to the greatest joint probability (the least sum of
// -ln P, found by the Hungarian method), so that two close tracks are not both claimed by the
// generated particle nearest to them. Pairs whose covariance is not positive definite, or whose
// probability is 0, never match. Time-of-flight truth crossings are paired one to one with
// points to the least summed distance in the wall's plane, each within kMaxTOFMatchDistance.
#ifndef ANALYSIS_DMCTHROWNMATCHING_FACTORY_H
#define ANALYSIS_DMCTHROWNMATCHING_FACTORY_H

#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <DKinematicData.h>
#include <MOTA/JFactory.h>

class DMCThrownMatching_factory : public mota::JFactory<DMCThrownMatching> {
 public:
  /// Farthest a time-of-flight point may lie from its truth crossing, cm.
  static constexpr double kMaxTOFMatchDistance = 10.0;

  /// The chi-square probability of the momentum difference (3 degrees of freedom); 0 when the
  /// momentum covariance of `locReconstructed` is not positive definite.
  static double Calc_MatchFOM(const DKinematicData* locReconstructed,
                              const DKinematicData* locThrown);

 private:
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
};

#endif  // ANALYSIS_DMCTHROWNMATCHING_FACTORY_H
