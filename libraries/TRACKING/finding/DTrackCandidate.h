// DTrackCandidate: the result of pattern recognition, a first estimate of one charged track
// (position in cm, momentum in GeV/c and charge at a reference point) from which the track fits
// start.
//
// A caller may rely on:
// - the hits are not stored here: central-chamber hits are attached as associated DCDCTrackHit
//   objects and forward-chamber hits as associated DFDCPseudo objects; the candidate owns neither
//   them nor the reference trajectory `rt`, and destroying it leaves both intact.
// - a new candidate has chisq 0, Ndof 0, no trajectory, empty lists and both bit patterns 0.
// - `dCDCRings` has bit (ring - 1) set for each central ring (1-28) with a hit, `dFDCPlanes` bit
//   (layer - 1) for each forward plane (1-24); the default candidate factory sets them.
#ifndef TRACKING_FINDING_DTRACKCANDIDATE_H
#define TRACKING_FINDING_DTRACKCANDIDATE_H

#include <DKinematicData.h>
#include <TRACKING/fitting/DTrackFitter.h>

#include <cstdint>
#include <vector>

class DReferenceTrajectory;

class DTrackCandidate : public DKinematicData {
 public:
  MOTA_CLASS_NAME(DTrackCandidate)

  float chisq = 0.0f;  ///< chi-square of the pattern-recognition fit
  int Ndof = 0;        ///< degrees of freedom of that fit
  /// Trajectory swum from the candidate by a factory that needs one; not owned.
  const DReferenceTrajectory* rt = nullptr;
  std::vector<DTrackFitter::pull_t> pulls;
  /// Positions of the used hits in the event's DCDCTrackHit list, in the order attached.
  std::vector<int> used_cdc_indexes;
  /// The same for the event's DFDCPseudo list.
  std::vector<int> used_fdc_indexes;
  unsigned int dCDCRings = 0;   ///< bit (ring - 1) for each central ring with a hit
  unsigned int dFDCPlanes = 0;  ///< bit (layer - 1) for each forward plane with a hit

  /// The kinematic columns, then "id", "chisq", "Ndof".
  void toStrings(Row& rows) const override {
    DKinematicData::toStrings(rows);
    AddString(rows, "id", "0x%x", static_cast<uint32_t>(id));
    AddString(rows, "chisq", "%f", chisq);
    AddString(rows, "Ndof", "%d", Ndof);
  }
};

#endif  // TRACKING_FINDING_DTRACKCANDIDATE_H
