// DTrackHitSelectorTHROWN: the hit selector of simulation truth (tag "THROWN"). It matches the
// trajectory to the generated particle closest to its start momentum and keeps exactly the
// chamber hits whose truth hit that particle made. It takes part when the default tag of
// DTrackHitSelector is set to "THROWN". GetMCTrackHit, the pairing of one wire hit with its
// truth hit, serves the chamber-hit factories and the least-squares fitter as well.
#ifndef TRACKING_FITTING_DTRACKHITSELECTORTHROWN_H
#define TRACKING_FITTING_DTRACKHITSELECTORTHROWN_H

#include <TRACKING/fitting/DTrackHitSelector.h>

#include <vector>

class DCoordinateSystem;
class DMCTrackHit;

class DTrackHitSelectorTHROWN : public DTrackHitSelector {
 public:
  explicit DTrackHitSelectorTHROWN(mota::JEventLoop* loop);
  ~DTrackHitSelectorTHROWN() override;

  using DTrackHitSelector::GetCDCHits;
  using DTrackHitSelector::GetFDCHits;
  void GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DCDCTrackHit*>& cdchits_in,
                  std::vector<const DCDCTrackHit*>& cdchits_out, int N = 20) const override;
  void GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DFDCPseudo*>& fdchits_in,
                  std::vector<const DFDCPseudo*>& fdchits_out, int N = 20) const override;

  /// `myid` of the generated particle whose momentum is closest to the trajectory's start
  /// momentum (in pt, theta and phi), or 0.
  int FindTrackNumber(const DReferenceTrajectory* rt) const;

  /// The truth hit that best explains a hit on `wire` at drift distance rdrift (cm): within
  /// 0.3 cm of the drift circle and 4 cm of the wire's ends, in the wire's chamber, and (for
  /// trackno_filter > 0) of that primary track. Null when none.
  static const DMCTrackHit* GetMCTrackHit(const DCoordinateSystem* wire, double rdrift,
                                          std::vector<const DMCTrackHit*>& mctrackhits,
                                          int trackno_filter = -1);

 private:
  int HS_DEBUG_LEVEL = 0;
};

#endif  // TRACKING_FITTING_DTRACKHITSELECTORTHROWN_H
