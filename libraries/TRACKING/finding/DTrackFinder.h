// DTrackFinder: pattern recognition for straight tracks, with the solenoid off and for cosmic
// rays.
//
// Per event a user calls Reset, then AddHit for each central-chamber hit, FindAxialSegments and
// LinkCDCSegments, and reads GetCDCTracks; then AddHit for each forward pseudo-point,
// FindFDCSegments and LinkFDCSegments, and reads GetFDCTracks. Neighbouring axial hits form
// axial segments, which are joined along one line and given the stereo hits near it; forward
// hits of neighbouring planes form package segments with a straight-line state vector
// (x, y at z = 0, tx = dx/dz, ty = dy/dz), chained package by package. The hits belong to the
// event's factories; the finder keeps only pointers and flags, valid until the next Reset.
// One finder exists per event loop and is reused from event to event.
#ifndef TRACKING_FINDING_DTRACKFINDER_H
#define TRACKING_FINDING_DTRACKFINDER_H

#include <CDC/DCDCTrackHit.h>
#include <DMatrixRC.h>
#include <DVector3.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JObject.h>
#include <MOTA/jerror.h>

#include <vector>

namespace mota {
class JEventLoop;
}

class DTrackFinder : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTrackFinder)

  enum state_vector { state_x = 0, state_y, state_tx, state_ty };

  struct fdc_hit_t {
    fdc_hit_t(const DFDCPseudo* hit, bool used) : hit(hit), used(used) {}
    const DFDCPseudo* hit;
    bool used;
  };
  struct cdc_hit_t {
    cdc_hit_t(const DCDCTrackHit* hit, bool used) : hit(hit), used(used) {}
    const DCDCTrackHit* hit;
    bool used;
  };
  struct fdc_segment_t {
    fdc_segment_t(const std::vector<const DFDCPseudo*>& hits, bool matched)
        : matched(matched), hits(hits) {
      S = FindStateVector();
    }
    /// Weighted straight-line fit of the hits (at least four): x, y at z = 0 and the slopes.
    DMatrix4x1 FindStateVector() const;
    bool matched;
    DMatrix4x1 S;
    std::vector<const DFDCPseudo*> hits;
  };
  struct cdc_segment_t {
    cdc_segment_t(const std::vector<const DCDCTrackHit*>& hits, const DVector3& dir, bool matched)
        : matched(matched), dir(dir), hits(hits) {}
    bool matched;
    DVector3 dir;
    std::vector<const DCDCTrackHit*> hits;
  };
  struct cdc_track_t {
    explicit cdc_track_t(const std::vector<const DCDCTrackHit*>& hits) {
      for (const DCDCTrackHit* hit : hits)
        (hit->is_stereo ? stereo_hits : axial_hits).push_back(hit);
    }
    /// z and the state at z from the stereo hits' crossings with the axial line;
    /// VALUE_OUT_OF_RANGE, leaving both, when they do not fix it.
    jerror_t FindStateVector();
    std::vector<const DCDCTrackHit*> axial_hits, stereo_hits;
    DVector3 dir;
    double z = 0.0;
    DMatrix4x1 S;
  };

  /// Registers "TRKFIND:COSMICS" (cosmic mode orders central hits from top to bottom).
  explicit DTrackFinder(mota::JEventLoop* loop);

  void Reset();
  void AddHit(const DCDCTrackHit* hit);
  void AddHit(const DFDCPseudo* hit);
  bool FindAxialSegments();
  bool FindFDCSegments();
  bool LinkCDCSegments();
  bool LinkFDCSegments();
  const std::vector<cdc_track_t>& GetCDCTracks() const { return cdc_tracks; }
  const std::vector<fdc_segment_t>& GetFDCTracks() const { return fdc_tracks; }

  /// True when the hit's wire passes within 10 cm of the line through pos0 along vhat (unit).
  bool MatchCDCHit(const DVector3& vhat, const DVector3& pos0, const DCDCTrackHit* hit) const;
  /// Distance of closest approach of two lines; poca, when given, the point on the first.
  double FindDoca(const DVector3& pos1, const DVector3& mom1, const DVector3& pos2,
                  const DVector3& mom2, DVector3* poca = nullptr) const;
  /// The same for the line of a state vector S held at z and a wire.
  double FindDoca(double z, const DMatrix4x1& S, const DVector3& wdir, const DVector3& origin,
                  DVector3* poca = nullptr) const;
  /// The crossing of the line with the plane; false, leaving outpos, when they are parallel.
  bool FindIntersectionWithPlane(const DVector3& origin, const DVector3& norm, const DVector3& pos,
                                 const DVector3& dir, DVector3& outpos) const;
  /// The two crossings of the line with the cylinder of radius R about the z axis; false when
  /// the line passes outside it.
  bool FindIntersectionsWithCylinder(double R, const DVector3& dir, const DVector3& pos,
                                     DVector3& out1, DVector3& out2) const;

  std::vector<cdc_hit_t> axial_hits;
  std::vector<cdc_hit_t> stereo_hits;
  std::vector<cdc_segment_t> axial_segments;
  std::vector<cdc_track_t> cdc_tracks;
  std::vector<fdc_hit_t> fdc_hits;
  std::vector<fdc_segment_t> fdc_segments[4];
  std::vector<fdc_segment_t> fdc_tracks;
  bool COSMICS = false;

 private:
  /// The central hit ordering of the mode.
  void SortCDCHits(std::vector<const DCDCTrackHit*>& hits) const;
};

/// Inner ring first.
bool DTrackFinder_cdc_hit_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b);
/// Highest wire-origin y first.
bool DTrackFinder_cdc_hit_cosmics_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b);
/// Largest wire z first.
bool DTrackFinder_fdc_hit_cmp(const DTrackFinder::fdc_hit_t& a, const DTrackFinder::fdc_hit_t& b);

#endif  // TRACKING_FINDING_DTRACKFINDER_H
