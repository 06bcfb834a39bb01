// DTrackWireBased: a track fitted with wire positions only, one per track candidate and accepted
// mass hypothesis. The producing factory associates the hits of the fit and the candidate with
// it; `rt` belongs to that factory's trajectory pool and lives as long as the track.
#ifndef TRACKING_FITTING_DTRACKWIREBASED_H
#define TRACKING_FITTING_DTRACKWIREBASED_H

#include <DKinematicData.h>
#include <TRACKING/fitting/DTrackFitter.h>

#include <vector>

class DReferenceTrajectory;

class DTrackWireBased : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DTrackWireBased)

  mota::oid_t candidateid = 0;  ///< the candidate's 1-based place in the event's list
  float chisq = 0.0f;
  int Ndof = 0;
  std::vector<DTrackFitter::pull_t> pulls;
  double FOM = 0.0;  ///< chi-square probability of chisq and Ndof
  const DReferenceTrajectory* rt = nullptr;
  unsigned int dCDCRings = 0;   ///< bit (ring - 1) for each central ring with a hit
  unsigned int dFDCPlanes = 0;  ///< bit (layer - 1) for each forward plane with a hit

  /// The kinematic columns, then "candidate", "chisq", "Ndof".
  void toStrings(Row& rows) const override;
};

#endif  // TRACKING_FITTING_DTRACKWIREBASED_H
