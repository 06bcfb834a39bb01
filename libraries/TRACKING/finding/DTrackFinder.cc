// Hit intake and segment finding of the straight-track finder.
#include <TRACKING/finding/DTrackFinder.h>

#include <MOTA/JParameterManager.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

/// Axial hits pair within this many rings and this transverse distance (cm) of their wires.
constexpr int kPairMaxRingGap = 2;
constexpr double kPairMaxDistance = 5.0;
/// Forward hits: the next point of a segment lies within MATCH_RADIUS (cm) of the last, in a
/// plane within kPlaneWindow (cm); a hit on a neighbouring wire of a segment hit's plane within
/// ADJACENT_MATCH_RADIUS (cm) joins it.
constexpr double MATCH_RADIUS = 2.0;
constexpr double ADJACENT_MATCH_RADIUS = 1.0;
constexpr double kPlaneWindow = 10.0;
constexpr double kNoNeighbour = 1000.0;
/// A forward candidate needs more than this many hits to be a segment.
constexpr size_t kMinSegmentHits = 3;
/// Variances (cm^2) of a pseudo-point across (1/12, the wire spacing) and along its wire.
constexpr double kVarianceAcross = 1.0 / 12.0;
constexpr double kVarianceAlong = 0.25;
/// Stereo crossings are kept inside the chamber, 17 < z < 167 cm.
constexpr double kStereoZMin = 17.0;
constexpr double kStereoZMax = 167.0;
constexpr double EPS = 1e-4;

bool IsAxialRing(int ring) {
  return ring <= 4 || (ring >= 13 && ring <= 16) || ring >= 25;
}

/// Weighted least squares of v = v0 + slope z: returns (v0, slope).
struct LineSums {
  double w = 0, wz = 0, wz2 = 0, wv = 0, wzv = 0;
  void Add(double z, double v, double weight) {
    w += weight;
    wz += weight * z;
    wz2 += weight * z * z;
    wv += weight * v;
    wzv += weight * z * v;
  }
  double Intercept() const { return (wz2 * wv - wz * wzv) / (w * wz2 - wz * wz); }
  double Slope() const { return (w * wzv - wz * wv) / (w * wz2 - wz * wz); }
};

}  // namespace

bool DTrackFinder_cdc_hit_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b) {
  return a->wire->ring < b->wire->ring;
}

bool DTrackFinder_cdc_hit_cosmics_cmp(const DCDCTrackHit* a, const DCDCTrackHit* b) {
  return a->wire->origin.Y() > b->wire->origin.Y();
}

bool DTrackFinder_fdc_hit_cmp(const DTrackFinder::fdc_hit_t& a, const DTrackFinder::fdc_hit_t& b) {
  return a.hit->wire->origin.Z() > b.hit->wire->origin.Z();
}

DTrackFinder::DTrackFinder(mota::JEventLoop*) {
  COSMICS = false;
  if (gPARMS) gPARMS->SetDefaultParameter("TRKFIND:COSMICS", COSMICS, "");
}

void DTrackFinder::Reset() {
  axial_hits.clear();
  stereo_hits.clear();
  axial_segments.clear();
  cdc_tracks.clear();
  fdc_hits.clear();
  for (auto& package : fdc_segments)
    package.clear();
  fdc_tracks.clear();
}

void DTrackFinder::AddHit(const DCDCTrackHit* hit) {
  (IsAxialRing(hit->wire->ring) ? axial_hits : stereo_hits).emplace_back(hit, false);
}

void DTrackFinder::AddHit(const DFDCPseudo* hit) {
  fdc_hits.emplace_back(hit, false);
}

void DTrackFinder::SortCDCHits(std::vector<const DCDCTrackHit*>& hits) const {
  std::sort(hits.begin(), hits.end(),
            COSMICS ? DTrackFinder_cdc_hit_cosmics_cmp : DTrackFinder_cdc_hit_cmp);
}

bool DTrackFinder::FindAxialSegments() {
  if (axial_hits.empty()) return false;
  std::vector<std::pair<size_t, size_t>> pairs;
  for (size_t i = 0; i < axial_hits.size(); ++i) {
    const DCDCWire* wire_i = axial_hits[i].hit->wire;
    for (size_t j = i + 1; j < axial_hits.size(); ++j) {
      const DCDCWire* wire_j = axial_hits[j].hit->wire;
      const double d = (wire_i->origin - wire_j->origin).Perp();
      const bool near =
          std::abs(wire_i->ring - wire_j->ring) <= kPairMaxRingGap && d < kPairMaxDistance;
      const bool neighbours =
          wire_i->ring == wire_j->ring && std::abs(wire_i->straw - wire_j->straw) == 1;
      if (near || neighbours) pairs.emplace_back(i, j);
    }
  }
  for (size_t p = 0; p < pairs.size(); ++p) {
    if (axial_hits[pairs[p].first].used || axial_hits[pairs[p].second].used) continue;
    axial_hits[pairs[p].first].used = true;
    axial_hits[pairs[p].second].used = true;
    std::vector<const DCDCTrackHit*> neighbors{axial_hits[pairs[p].first].hit,
                                               axial_hits[pairs[p].second].hit};
    // Pairs that share a hit with the pair before them, once that pair has a hit taken, chain
    // their hits into the segment.
    for (size_t q = p + 1; q < pairs.size(); ++q) {
      const auto& old = pairs[q - 1];
      const auto& next = pairs[q];
      const bool old_taken = axial_hits[old.first].used || axial_hits[old.second].used;
      const bool shared = next.first == old.first || next.first == old.second ||
                          next.second == old.first || next.second == old.second;
      if (!old_taken || !shared) continue;
      for (size_t index : {next.first, next.second, old.first, old.second}) {
        if (axial_hits[index].used) continue;
        axial_hits[index].used = true;
        neighbors.push_back(axial_hits[index].hit);
      }
    }
    SortCDCHits(neighbors);
    DVector3 dir = neighbors.back()->wire->origin - neighbors.front()->wire->origin;
    if (dir.Mag() > 0.0) dir = dir.Unit();
    axial_segments.emplace_back(neighbors, dir, false);
  }
  return true;
}

bool DTrackFinder::FindFDCSegments() {
  if (fdc_hits.empty()) return false;
  std::sort(fdc_hits.begin(), fdc_hits.end(), DTrackFinder_fdc_hit_cmp);

  // Plane k holds the hits [x_list[k], x_list[k + 1]), largest z first.
  std::vector<size_t> x_list{0};
  for (size_t i = 1; i < fdc_hits.size(); ++i) {
    if (fdc_hits[i].hit->wire->origin.Z() != fdc_hits[i - 1].hit->wire->origin.Z())
      x_list.push_back(i);
  }
  x_list.push_back(fdc_hits.size());
  const size_t num_planes = x_list.size() - 1;

  size_t start = 0;
  while (start < num_planes) {
    for (size_t i = x_list[start]; i < x_list[start + 1]; ++i) {
      if (fdc_hits[i].used) continue;
      fdc_hits[i].used = true;
      DVector2 XY = fdc_hits[i].hit->xy;
      const double z = fdc_hits[i].hit->wire->origin.Z();
      std::vector<const DFDCPseudo*> neighbors{fdc_hits[i].hit};

      for (size_t k = 0; k < num_planes; ++k) {
        double nearest = kNoNeighbour;
        size_t best = x_list[k];
        for (size_t m = x_list[k]; m < x_list[k + 1]; ++m) {
          const double d = (XY - fdc_hits[m].hit->xy).Mod();
          if (d < nearest) {
            nearest = d;
            best = m;
          }
        }
        const double plane_z = fdc_hits[x_list[k]].hit->wire->origin.Z();
        if (nearest < MATCH_RADIUS && std::fabs(plane_z - z) < kPlaneWindow &&
            !fdc_hits[best].used) {
          fdc_hits[best].used = true;
          neighbors.push_back(fdc_hits[best].hit);
          XY = fdc_hits[best].hit->xy;
        }
      }

      const size_t num_neighbors = neighbors.size();
      for (fdc_hit_t& candidate : fdc_hits) {
        for (size_t n = 0; n < num_neighbors && !candidate.used; ++n) {
          const DFDCPseudo* member = neighbors[n];
          if ((candidate.hit->xy - member->xy).Mod() < ADJACENT_MATCH_RADIUS &&
              std::abs(candidate.hit->wire->wire - member->wire->wire) <= 1 &&
              candidate.hit->wire->origin.Z() == member->wire->origin.Z()) {
            candidate.used = true;
            neighbors.push_back(candidate.hit);
          }
        }
      }

      if (neighbors.size() > kMinSegmentHits) {
        const int layer = neighbors[0]->wire->layer;
        const int package = (layer - 1) / 6;
        if (package >= 0 && package < 4) fdc_segments[package].emplace_back(neighbors, false);
      }
    }
    while (start < num_planes && fdc_hits[x_list[start]].used)
      ++start;
  }
  return true;
}

/// x = x0 + tx z and y = y0 + ty z, each weighted by the inverse of its variance:
///   var(x) = uy^2 / 12 + 0.25 ux^2,   var(y) = ux^2 / 12 + 0.25 uy^2   (cm^2)
/// with (ux, uy) the wire direction.
DMatrix4x1 DTrackFinder::fdc_segment_t::FindStateVector() const {
  LineSums x_sums, y_sums;
  for (const DFDCPseudo* hit : hits) {
    const double ux = hit->wire->udir.X();
    const double uy = hit->wire->udir.Y();
    const double z = hit->wire->origin.Z();
    x_sums.Add(z, hit->xy.X(), 1.0 / (uy * uy * kVarianceAcross + kVarianceAlong * ux * ux));
    y_sums.Add(z, hit->xy.Y(), 1.0 / (ux * ux * kVarianceAcross + kVarianceAlong * uy * uy));
  }
  return DMatrix4x1(x_sums.Intercept(), y_sums.Intercept(), x_sums.Slope(), y_sums.Slope());
}

jerror_t DTrackFinder::cdc_track_t::FindStateVector() {
  if (stereo_hits.empty() || axial_hits.empty()) return VALUE_OUT_OF_RANGE;
  const double vx = dir.X(), vy = dir.Y();
  const double xa = axial_hits[0]->wire->origin.X();
  const double ya = axial_hits[0]->wire->origin.Y();
  double n = 0, sx = 0, sy = 0, sz = 0, sx2 = 0, sy2 = 0, sxz = 0, syz = 0;
  for (const DCDCTrackHit* hit : stereo_hits) {
    const DVector3& origin = hit->wire->origin;
    const DVector3& u = hit->wire->udir;
    // The point of the stereo wire whose x-y projection lies on the axial line.
    const double s = ((xa - origin.X()) * vy - (ya - origin.Y()) * vx) / (vy * u.X() - vx * u.Y());
    const DVector3 P = origin + s * u;
    if (!(P.Z() > kStereoZMin && P.Z() < kStereoZMax)) continue;
    n += 1;
    sx += P.X();
    sy += P.Y();
    sz += P.Z();
    sx2 += P.X() * P.X();
    sy2 += P.Y() * P.Y();
    sxz += P.X() * P.Z();
    syz += P.Y() * P.Z();
  }
  const double xdenom = n * sxz - sx * sz;
  if (!(std::fabs(xdenom) >= EPS)) return VALUE_OUT_OF_RANGE;
  const double ydenom = n * syz - sy * sz;
  if (!(std::fabs(ydenom) >= EPS)) return VALUE_OUT_OF_RANGE;
  // dx/dz and dy/dz from the fits of z against x and against y.
  const double tx = (n * sx2 - sx * sx) / xdenom;
  const double ytemp = n * sy2 - sy * sy;
  const double ty = ytemp / ydenom;
  const double delta_z = ty > 0.0 ? 0.5 : -0.5;
  z = ya / ty + (sy2 * sz - sy * syz) / ytemp + delta_z;
  S = DMatrix4x1(xa + delta_z * tx, ya + delta_z * ty, tx, ty);
  return NOERROR;
}

bool DTrackFinder::MatchCDCHit(const DVector3& vhat, const DVector3& pos0,
                               const DCDCTrackHit* hit) const {
  const DVector3& u = hit->wire->udir;
  const DVector3 diff = hit->wire->origin - pos0;
  const double c = vhat.Dot(u);
  const double scale = 1.0 / (1.0 - c * c);
  const double s = scale * (vhat.Dot(diff) - c * u.Dot(diff));
  const double t = scale * (c * vhat.Dot(diff) - u.Dot(diff));
  const double d = (diff + t * u - s * vhat).Mag();
  return d < 10.0;
}
