// DTrackHitSelector: the interface of every hit selector. Given a reference trajectory and the
// event's chamber hits, an implementation chooses the central-chamber hits and forward-chamber
// pseudo-points that belong to the track; the base puts that choice into detector order and adds
// it to a track fitter.
//
// What an implementation must do (GetCDCHits, GetFDCHits): append only pointers taken from the
// input list, never copies, and never change a hit; append nothing when no hit qualifies; treat
// `N` (the expected number of hits) as a hint. The order it appends in is free: the base sorts.
// One selector exists per tag and event loop; it takes no lock.
#ifndef TRACKING_FITTING_DTRACKHITSELECTOR_H
#define TRACKING_FITTING_DTRACKHITSELECTOR_H

#include <MOTA/JObject.h>

#include <utility>
#include <vector>

namespace mota {
class JEventLoop;
}
class DCDCTrackHit;
class DFDCPseudo;
class DReferenceTrajectory;
class DTrackFitter;

class DTrackHitSelector : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTrackHitSelector)

  /// The kind of fit that produced the trajectory the hits are chosen around, from the most
  /// precise to the coarsest: a wire-based fit, a time-based fit (drift times may be compared),
  /// a pattern-recognition candidate.
  enum fit_type_t { kWireBased = 0, kTimeBased = 1, kHelical = 2 };

  explicit DTrackHitSelector(mota::JEventLoop* loop) : loop(loop) {}
  ~DTrackHitSelector() override = default;

  /// Appends to `cdchits_out` (empty on entry) the input hits that belong to the track.
  virtual void GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                          const std::vector<const DCDCTrackHit*>& cdchits_in,
                          std::vector<const DCDCTrackHit*>& cdchits_out, int N = 20) const = 0;
  /// Appends to `fdchits_out` (empty on entry) the input pseudo-points that belong to the track.
  virtual void GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                          const std::vector<const DFDCPseudo*>& fdchits_in,
                          std::vector<const DFDCPseudo*>& fdchits_out, int N = 20) const = 0;

  /// The implementation's central choice, sorted by ring then straw, added to `fitter`.
  void GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DCDCTrackHit*>& cdchits_in, DTrackFitter* fitter,
                  int N = 20) const;
  /// The implementation's forward choice, sorted by layer then wire, added to `fitter`.
  void GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DFDCPseudo*>& fdchits_in, DTrackFitter* fitter,
                  int N = 20) const;
  /// Both of the above, central hits first; an empty input list is never handed on.
  void GetAllHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                  const std::vector<const DCDCTrackHit*>& cdchits_in,
                  const std::vector<const DFDCPseudo*>& fdchits_in, DTrackFitter* fitter,
                  int N = 20) const;

 protected:
  mota::JEventLoop* loop;
};

/// Ring ascending, then straw ascending.
bool CDCSortByRincreasing(const DCDCTrackHit* const& hit1, const DCDCTrackHit* const& hit2);
/// Layer ascending, then wire ascending.
bool FDCSortByZincreasing(const DFDCPseudo* const& hit1, const DFDCPseudo* const& hit2);

/// The order of the probability-based selectors' (weight, hit) lists: outermost ring first and,
/// within a ring, highest weight first.
bool DTrackHitSelector_cdchit_cmp(std::pair<double, const DCDCTrackHit*> a,
                                  std::pair<double, const DCDCTrackHit*> b);
/// The same by forward-chamber layer.
bool DTrackHitSelector_fdchit_cmp(std::pair<double, const DFDCPseudo*> a,
                                  std::pair<double, const DFDCPseudo*> b);

#endif  // TRACKING_FITTING_DTRACKHITSELECTOR_H
