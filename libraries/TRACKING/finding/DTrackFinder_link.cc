// Linking of the straight-track finder's segments into central and forward tracks, and its line
// geometry.
#include <TRACKING/finding/DTrackFinder.h>

#include <cmath>

namespace {

/// Forward tracks: a segment continues a chain within LINK_MATCH_RADIUS (cm) of the chain's
/// projection; tracks merge and left-over segments attach within MATCH_RADIUS (cm).
constexpr double MATCH_RADIUS = 2.0;
constexpr double LINK_MATCH_RADIUS = 7.0;
/// Central segments whose first wire lies within this distance (cm) of a track's line join it.
constexpr double kSegmentToLine = 5.0;
constexpr double kParallel = 1e-16;

unsigned int PackageOf(const DFDCPseudo* hit) {
  return static_cast<unsigned int>(hit->wire->layer - 1) / 6;
}

/// Transverse distance (cm) of a segment's first hit from the line of S at that hit's z.
double ProjectionDistance(const DMatrix4x1& S, const DFDCPseudo* reference) {
  const double z = reference->wire->origin.Z();
  const double x = S[DTrackFinder::state_x] + S[DTrackFinder::state_tx] * z;
  const double y = S[DTrackFinder::state_y] + S[DTrackFinder::state_ty] * z;
  return std::hypot(reference->xy.X() - x, reference->xy.Y() - y);
}

DVector3 UnitOrZero(const DVector3& v) {
  return v.Mag() > 0.0 ? v.Unit() : v;
}

}  // namespace

bool DTrackFinder::LinkCDCSegments() {
  const size_t num_axial = axial_segments.size();
  if (num_axial == 0) return false;
  for (size_t i = 0; i < num_axial; ++i) {
    if (axial_segments[i].matched) continue;
    cdc_track_t mytrack(axial_segments[i].hits);
    DVector3 pos0 = axial_segments[i].hits[0]->wire->origin;
    DVector3 vhat = axial_segments[i].dir;
    auto resort = [&] {
      SortCDCHits(mytrack.axial_hits);
      vhat = UnitOrZero(mytrack.axial_hits.back()->wire->origin -
                        mytrack.axial_hits.front()->wire->origin);
    };
    for (size_t j = i + 1; j < num_axial; ++j) {
      if (axial_segments[j].matched) continue;
      const DVector3 diff = axial_segments[j].hits[0]->wire->origin - pos0;
      const double s = diff.Dot(vhat);
      if ((diff - s * vhat).Mag() < kSegmentToLine) {
        axial_segments[j].matched = true;
        mytrack.axial_hits.insert(mytrack.axial_hits.end(), axial_segments[j].hits.begin(),
                                  axial_segments[j].hits.end());
        resort();
      }
    }
    pos0 = mytrack.axial_hits[0]->wire->origin;

    bool added = false;
    for (cdc_hit_t& hit : axial_hits) {
      if (hit.used || !MatchCDCHit(vhat, pos0, hit.hit)) continue;
      hit.used = true;
      mytrack.axial_hits.push_back(hit.hit);
      added = true;
    }
    if (added) {
      resort();
      pos0 = mytrack.axial_hits[0]->wire->origin;
    }
    for (cdc_hit_t& hit : stereo_hits) {
      if (hit.used || !MatchCDCHit(vhat, pos0, hit.hit)) continue;
      hit.used = true;
      mytrack.stereo_hits.push_back(hit.hit);
    }
    if (!mytrack.stereo_hits.empty() &&
        mytrack.axial_hits.size() + mytrack.stereo_hits.size() > 4) {
      mytrack.dir = vhat;
      if (mytrack.FindStateVector() == NOERROR) cdc_tracks.push_back(mytrack);
    }
  }
  return true;
}

bool DTrackFinder::LinkFDCSegments() {
  // Chains from each package downstream, never skipping a package.
  for (unsigned int p = 0; p < 4; ++p) {
    for (const fdc_segment_t& head : fdc_segments[p]) {
      if (head.matched) continue;
      std::vector<const DFDCPseudo*> myhits;
      DMatrix4x1 S = head.S;
      for (unsigned int next = p + 1; next <= 3; ++next) {
        fdc_segment_t* taken = nullptr;
        for (fdc_segment_t& segment : fdc_segments[next]) {
          if (segment.matched) continue;
          if (ProjectionDistance(S, segment.hits[0]) < LINK_MATCH_RADIUS) {
            taken = &segment;
            break;
          }
        }
        if (!taken) break;
        taken->matched = true;
        myhits.insert(myhits.end(), taken->hits.begin(), taken->hits.end());
        S = taken->S;
      }
      if (myhits.empty()) continue;
      myhits.insert(myhits.begin(), head.hits.begin(), head.hits.end());
      fdc_tracks.emplace_back(myhits, false);
    }
  }

  // Tracks that continue each other in disjoint packages merge, one merge per track.
  if (fdc_tracks.size() >= 2) {
    for (size_t i = 0; i + 1 < fdc_tracks.size(); ++i) {
      const DMatrix4x1 S = fdc_tracks[i].S;
      const unsigned int first_pack_1 = PackageOf(fdc_tracks[i].hits.front());
      const unsigned int last_pack_1 = PackageOf(fdc_tracks[i].hits.back());
      for (size_t j = i + 1; j < fdc_tracks.size(); ++j) {
        const unsigned int first_pack_2 = PackageOf(fdc_tracks[j].hits.front());
        const unsigned int last_pack_2 = PackageOf(fdc_tracks[j].hits.back());
        if (!(first_pack_1 > last_pack_2 || last_pack_1 < first_pack_2)) continue;
        if (!(ProjectionDistance(S, fdc_tracks[j].hits[0]) < MATCH_RADIUS)) continue;
        std::vector<const DFDCPseudo*>& hits = fdc_tracks[i].hits;
        const std::vector<const DFDCPseudo*>& other = fdc_tracks[j].hits;
        if (last_pack_1 < first_pack_2)
          hits.insert(hits.end(), other.begin(), other.end());
        else
          hits.insert(hits.begin(), other.begin(), other.end());
        fdc_tracks[i].S = fdc_tracks[i].FindStateVector();
        fdc_tracks.erase(fdc_tracks.begin() + static_cast<long>(j));
        break;
      }
    }
  }

  // Left-over segments outside a track's packages attach to it.
  for (fdc_segment_t& track : fdc_tracks) {
    const DMatrix4x1 S = track.S;
    const unsigned int first_pack_1 = PackageOf(track.hits.front());
    const unsigned int last_pack_1 = PackageOf(track.hits.back());
    for (auto& package : fdc_segments) {
      for (fdc_segment_t& segment : package) {
        if (segment.matched) continue;
        const unsigned int pack_2 = PackageOf(segment.hits[0]);
        if (!(pack_2 > last_pack_1 || pack_2 < first_pack_1)) continue;
        if (!(ProjectionDistance(S, segment.hits[0]) < MATCH_RADIUS)) continue;
        segment.matched = true;
        if (pack_2 < first_pack_1)
          track.hits.insert(track.hits.begin(), segment.hits.begin(), segment.hits.end());
        else
          track.hits.insert(track.hits.end(), segment.hits.begin(), segment.hits.end());
        track.S = track.FindStateVector();
      }
    }
  }
  return true;
}

/// Lines x1 + s u and x2 + t v, u and v unit: with c = u.v and d = x1 - x2,
///   s = (c (v.d) - u.d) / (1 - c^2),   t = ((v.d) - c (u.d)) / (1 - c^2).
double DTrackFinder::FindDoca(const DVector3& pos1, const DVector3& mom1, const DVector3& pos2,
                              const DVector3& mom2, DVector3* poca) const {
  const DVector3 diff = pos1 - pos2;
  const DVector3 uhat = mom1.Unit();
  const DVector3 vhat = mom2.Unit();
  const double uhat_dot_vhat = uhat.Dot(vhat);
  const double uhat_dot_diff = uhat.Dot(diff);
  const double vhat_dot_diff = vhat.Dot(diff);
  const double scale = 1.0 / (1.0 - uhat_dot_vhat * uhat_dot_vhat);
  const double s = scale * (uhat_dot_vhat * vhat_dot_diff - uhat_dot_diff);
  const double t = scale * (vhat_dot_diff - uhat_dot_vhat * uhat_dot_diff);
  if (poca) *poca = pos1 + s * uhat;
  return (diff + s * uhat - t * vhat).Mag();
}

double DTrackFinder::FindDoca(double z, const DMatrix4x1& S, const DVector3& wdir,
                              const DVector3& origin, DVector3* poca) const {
  return FindDoca(DVector3(S[state_x], S[state_y], z), DVector3(S[state_tx], S[state_ty], 1.0),
                  origin, wdir, poca);
}

bool DTrackFinder::FindIntersectionWithPlane(const DVector3& origin, const DVector3& norm,
                                             const DVector3& pos, const DVector3& dir,
                                             DVector3& outpos) const {
  const DVector3 mydir = dir.Unit();
  const double dot = mydir.Dot(norm);
  if (std::fabs(dot) < kParallel) return false;
  const double s = (origin - pos).Dot(norm) / dot;
  outpos = pos + s * mydir;
  return true;
}

/// |(x0, y0) + t (ux, uy)| = R:  t = t0 +- sqrt(A) / (ux^2 + uy^2).
bool DTrackFinder::FindIntersectionsWithCylinder(double R, const DVector3& dir, const DVector3& pos,
                                                 DVector3& out1, DVector3& out2) const {
  const double denom = dir.Mag();
  const double ux = dir.X() / denom, uy = dir.Y() / denom, uz = dir.Z() / denom;
  const double x0 = pos.X(), y0 = pos.Y();
  const double ut2 = ux * ux + uy * uy;
  const double A = ut2 * R * R - uy * uy * x0 * x0 - ux * ux * y0 * y0 + 2.0 * ux * uy * x0 * y0;
  if (A < 0.0) return false;
  const double t0 = -(ux * x0 + uy * y0) / ut2;
  const double dt = std::sqrt(A) / ut2;
  const DVector3 u(ux, uy, uz);
  out1 = pos + (t0 + dt) * u;
  out2 = pos + (t0 - dt) * u;
  return true;
}
