// DTrackTimeBased: a wire-based track refitted with drift times and a start time; the track that
// particle identification, analysis and the summary writer read. The producing factory associates
// the hits of the fit and the wire-based track with it; `rt` belongs to that factory's pool.
#ifndef TRACKING_FITTING_DTRACKTIMEBASED_H
#define TRACKING_FITTING_DTRACKTIMEBASED_H

#include <DKinematicData.h>
#include <DetectorSystem.h>
#include <TRACKING/fitting/DTrackFitter.h>

#include <vector>

class DReferenceTrajectory;

class DTrackTimeBased : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DTrackTimeBased)

  /// Ring (central) or layer (forward) of the first and last hit the fit used, and the fitter's
  /// count of potential hits; all 0 when the fit used no hit of that chamber.
  struct hit_usage_t {
    unsigned int inner_layer = 0;
    unsigned int outer_layer = 0;
    unsigned int total_hits = 0;
  };
  /// One start-time estimate, ns, and the detector that gave it.
  struct DStartTime_t {
    double t0 = 0.0;
    double t0_sigma = 0.0;
    DetectorSystem_t system = SYS_NULL;
  };

  hit_usage_t cdc_hit_usage;
  hit_usage_t fdc_hit_usage;
  mota::oid_t trackid = 0;      ///< identifier of the wire-based track refitted
  mota::oid_t candidateid = 0;  ///< copied from that wire-based track
  float chisq = 0.0f;
  int Ndof = 0;
  std::vector<DTrackFitter::pull_t> pulls;
  /// Where the fit's forward points end and its momentum there (not in the summary file).
  DTrackFitter::measured_end_t measured_end;
  const DReferenceTrajectory* rt = nullptr;
  std::vector<DStartTime_t> start_times;  ///< the estimates considered, the one used first
  double FOM = 0.0;
  double ddEdx_FDC = 0.0;  ///< truncated-mean energy loss in the forward chambers, GeV/cm
  double ddx_FDC = 0.0;    ///< summed path length of the forward hits used for it, cm
  unsigned int dNumHitsUsedFordEdx_FDC = 0;
  double ddEdx_CDC = 0.0;
  double ddx_CDC = 0.0;
  unsigned int dNumHitsUsedFordEdx_CDC = 0;
  unsigned int dCDCRings = 0;
  unsigned int dFDCPlanes = 0;
  int dMCThrownMatchMyID = -1;  ///< generated particle matched to the track, -1 for none
  int dNumHitsMatchedToThrown = 0;

  /// The kinematic columns, then "candidate", "wirebased", "chisq", "Ndof", "FOM", "MCMatchID",
  /// "#HitsMCMatched".
  void toStrings(Row& rows) const override;
};

#endif  // TRACKING_FITTING_DTRACKTIMEBASED_H
