#include "SolidGeometry.hh"

#include <algorithm>
#include <deque>

namespace solidgeom {

namespace {
// A crossing whose direction is within this cosine of the tangent plane only
// touches the surface: it neither enters nor leaves.
constexpr G4double kGrazing = 1e-9;
// Outlines of this many corners or more are cut into bands of z, at most kMaxBands; an edge is
// listed in every band within kBandMargin (mm) of it, which the tolerances stay below.
constexpr std::size_t kMinCornersForBands = 8;
constexpr std::size_t kMaxBands = 64;
constexpr G4double kBandMargin = 1e-6;

}  // namespace

/// One list per nesting depth of the queries open on this thread; a deque keeps the lists
/// in place as it grows.
struct CrossingPool {
  std::deque<std::vector<G4double>> lists;
  std::size_t depth = 0;
};

namespace {
thread_local CrossingPool gCrossingPool;
}  // namespace

// The thread's pool is looked up once: the list gives it back on closing.
CrossingList::CrossingList() : fPool(&gCrossingPool) {
  if (fPool->depth == fPool->lists.size()) fPool->lists.emplace_back();
  fList = &fPool->lists[fPool->depth++];
  fList->clear();
}

CrossingList::~CrossingList() {
  --fPool->depth;
}

PhiWedge::PhiWedge(G4double start, G4double delta) {
  if (delta >= kTwoPi || delta <= 0) {
    fStart = 0;
    fDelta = kTwoPi;
    fFull = true;
    return;
  }
  fStart = start;
  fDelta = delta;
  fFull = false;
  fCosS = std::cos(start);
  fSinS = std::sin(start);
  fCosE = std::cos(start + delta);
  fSinE = std::sin(start + delta);
}

G4bool PhiWedge::Contains(G4double phi) const {
  if (fFull) return true;
  G4double d = std::fmod(phi - fStart, kTwoPi);
  if (d < 0) d += kTwoPi;
  return d <= fDelta;
}

G4double PhiWedge::SignedDistance(const G4ThreeVector& p) const {
  if (fFull) return -kInfinity;
  const G4double dS = DistanceToHalfPlane(p.x(), p.y(), fCosS, fSinS);
  const G4double dE = DistanceToHalfPlane(p.x(), p.y(), fCosE, fSinE);
  const G4double d = std::min(dS, dE);
  const G4bool onAxis = p.x() == 0 && p.y() == 0;
  if (onAxis) return 0;
  return Contains(std::atan2(p.y(), p.x())) ? -d : d;
}

// Outward normals: (sin s, -cos s, 0) on the start plane, (-sin e, cos e, 0) on the end plane.
G4ThreeVector PhiWedge::NearestPlaneNormal(const G4ThreeVector& p, G4double* distance) const {
  const G4double dS = DistanceToHalfPlane(p.x(), p.y(), fCosS, fSinS);
  const G4double dE = DistanceToHalfPlane(p.x(), p.y(), fCosE, fSinE);
  if (distance != nullptr) *distance = std::min(dS, dE);
  if (dS <= dE) return G4ThreeVector(fSinS, -fCosS, 0);
  return G4ThreeVector(-fSinE, fCosE, 0);
}

G4int PhiWedge::AddSurfaceNormals(const G4ThreeVector& p, G4double halfTol,
                                  G4ThreeVector& sum) const {
  if (fFull) return 0;
  G4int count = 0;
  if (DistanceToHalfPlane(p.x(), p.y(), fCosS, fSinS) <= halfTol) {
    sum += G4ThreeVector(fSinS, -fCosS, 0);
    ++count;
  }
  if (DistanceToHalfPlane(p.x(), p.y(), fCosE, fSinE) <= halfTol) {
    sum += G4ThreeVector(-fSinE, fCosE, 0);
    ++count;
  }
  return count;
}

void PhiWedge::AddCrossings(const G4ThreeVector& p, const G4ThreeVector& v,
                            std::vector<G4double>& s) const {
  if (fFull) return;
  for (const auto& cs : {std::pair<G4double, G4double>(fCosS, fSinS), {fCosE, fSinE}}) {
    // plane through the axis with normal (-sin, cos, 0)
    const G4double dist = -p.x() * cs.second + p.y() * cs.first;
    const G4double rate = -v.x() * cs.second + v.y() * cs.first;
    if (rate != 0) s.push_back(-dist / rate);
  }
}

Outline::Outline(const std::vector<std::pair<G4double, G4double>>& corners) {
  for (const auto& c : corners) {
    if (!fR.empty() && fR.back() == c.first && fZ.back() == c.second) continue;
    fR.push_back(c.first);
    fZ.push_back(c.second);
  }
  while (fR.size() > 1 && fR.front() == fR.back() && fZ.front() == fZ.back()) {
    fR.pop_back();
    fZ.pop_back();
  }
  G4double twiceArea = 0;
  for (std::size_t i = 0; i < fR.size(); ++i) {
    const std::size_t j = (i + 1) % fR.size();
    twiceArea += fR[i] * fZ[j] - fR[j] * fZ[i];
  }
  fOrientation = twiceArea >= 0 ? 1.0 : -1.0;
  for (std::size_t i = 0; i < fR.size(); ++i) {
    if (IsAxisEdge(i)) continue;
    const std::size_t j = i + 1 < fR.size() ? i + 1 : 0;
    const G4double dr = fR[j] - fR[i], dz = fZ[j] - fZ[i];
    const G4double len2 = dr * dr + dz * dz;
    fEdges.push_back({fR[i], fZ[i], dr, dz, len2 > 0 ? 1.0 / len2 : 0.0, std::min(fR[i], fR[j]),
                      std::max(fR[i], fR[j]), std::min(fZ[i], fZ[j]), std::max(fZ[i], fZ[j])});
  }
  BuildBands();
}

void Outline::BuildBands() {
  const std::size_t n = fR.size();
  if (n < kMinCornersForBands || !(ZMax() > ZMin())) return;
  const G4int bands = G4int(std::min<std::size_t>(n, kMaxBands));
  fBandZ0 = ZMin();
  fBandZ1 = ZMax();
  fSideBands.Build(fBandZ0, fBandZ1, bands, n, [&](std::size_t i) {
    const std::size_t j = (i + 1) % n;
    return std::make_pair(std::min(fZ[i], fZ[j]) - kBandMargin,
                          std::max(fZ[i], fZ[j]) + kBandMargin);
  });
  fEdgeBands.Build(fBandZ0, fBandZ1, bands, fEdges.size(), [&](std::size_t e) {
    return std::make_pair(fEdges[e].zLo - kBandMargin, fEdges[e].zHi + kBandMargin);
  });
}

inline G4int Outline::BandOf(G4double z) const {
  if (fSideBands.Empty()) return -1;
  if (z < fBandZ0 - kBandMargin || z > fBandZ1 + kBandMargin) return -1;
  return fSideBands.Of(z);
}

G4bool Outline::IsAxisEdge(std::size_t i) const {
  const std::size_t j = (i + 1) % fR.size();
  return fR[i] == 0 && fR[j] == 0;
}

// Crossing-number test.
// Parity of the crossings of the line of constant z on the inner side of r; only the edges that
// span z can cross it.
G4bool Outline::Contains(G4double r, G4double z) const {
  return Contains(r, z, BandOf(z));
}

G4bool Outline::Contains(G4double r, G4double z, G4int band) const {
  G4bool inside = false;
  const std::size_t n = fR.size();
  auto cross = [&](std::size_t j, std::size_t i) {
    if ((fZ[i] > z) != (fZ[j] > z)) {
      const G4double rCross = fR[j] + (z - fZ[j]) * (fR[i] - fR[j]) / (fZ[i] - fZ[j]);
      if (r < rCross) inside = !inside;
    }
  };
  if (fSideBands.Empty()) {
    for (std::size_t i = 0, j = n - 1; i < n; j = i++)
      cross(j, i);
    return inside;
  }
  if (band < 0) return false;
  fSideBands.ForBand(band, [&](std::size_t j) {
    cross(j, (j + 1) % n);
    return false;
  });
  return inside;
}

// The nearest edge by squared distance; one square root at the end. An edge whose bounding box
// lies no nearer than the nearest edge so far cannot be nearer itself.
G4double Outline::SignedDistance(G4double r, G4double z) const {
  G4double best2 = kInfinity;
  for (const Edge& e : fEdges) {
    if (e.BoxDistance2(r, z) < best2) best2 = std::min(best2, e.Distance2(r, z));
  }
  const G4double best = best2 < kInfinity ? std::sqrt(best2) : kInfinity;
  return Contains(r, z) ? -best : best;
}

template <class Visit>
void Outline::ForEdgesNear(G4int band, G4double halfTol, Visit visit) const {
  if (fEdgeBands.Empty() || halfTol > kBandMargin) {
    for (const Edge& e : fEdges) {
      if (visit(e)) return;
    }
    return;
  }
  if (band < 0) return;
  fEdgeBands.ForBand(band, [&](std::size_t e) { return visit(fEdges[e]); });
}

// An edge within halfTol has its box within halfTol too; the square root keeps the comparison
// that of SignedDistance. The edges near z and the sides across it are those of one band.
G4int Outline::Side(G4double r, G4double z, G4double halfTol) const {
  const G4double reach2 = 4 * halfTol * halfTol;
  const G4int band = BandOf(z);
  G4bool near = false;
  ForEdgesNear(band, halfTol, [&](const Edge& e) {
    near = e.BoxDistance2(r, z) <= reach2 && std::sqrt(e.Distance2(r, z)) <= halfTol;
    return near;
  });
  if (near) return 0;
  return Contains(r, z, band) ? -1 : 1;
}

void Outline::NearestEdgeNormal(G4double r, G4double z, G4double& nr, G4double& nz) const {
  G4double best2 = kInfinity;
  for (const Edge& e : fEdges) {
    if (e.BoxDistance2(r, z) >= best2) continue;
    const G4double d2 = e.Distance2(r, z);
    if (d2 < best2) {
      best2 = d2;
      // For a counter-clockwise polygon the outward normal of edge (dr, dz) is (dz, -dr).
      const G4double len = std::hypot(e.dr, e.dz);
      nr = fOrientation * e.dz / len;
      nz = -fOrientation * e.dr / len;
    }
  }
}

G4int Outline::SurfaceEdgeNormals(G4double r, G4double z, G4double halfTol, G4double& nr,
                                  G4double& nz) const {
  G4int count = 0;
  nr = 0;
  nz = 0;
  const G4double tol2 = halfTol * halfTol;
  ForEdgesNear(BandOf(z), halfTol, [&](const Edge& e) {
    if (e.BoxDistance2(r, z) > tol2 || e.Distance2(r, z) > tol2) return false;
    const G4double len = std::hypot(e.dr, e.dz);
    nr += fOrientation * e.dz / len;
    nz += -fOrientation * e.dr / len;
    ++count;
    return false;  // every edge through the point adds its normal
  });
  return count;
}

G4double Outline::Area() const {
  G4double twiceArea = 0;
  for (std::size_t i = 0; i < fR.size(); ++i) {
    const std::size_t j = (i + 1) % fR.size();
    twiceArea += fR[i] * fZ[j] - fR[j] * fZ[i];
  }
  return 0.5 * std::fabs(twiceArea);
}

// integral of r dA = (1/6) sum (r_i + r_j)(r_i z_j - r_j z_i)
G4double Outline::FirstMomentR() const {
  G4double sum = 0;
  for (std::size_t i = 0; i < fR.size(); ++i) {
    const std::size_t j = (i + 1) % fR.size();
    sum += (fR[i] + fR[j]) * (fR[i] * fZ[j] - fR[j] * fZ[i]);
  }
  return std::fabs(sum) / 6.0;
}

G4double Outline::RMax() const {
  return *std::max_element(fR.begin(), fR.end());
}
G4double Outline::ZMin() const {
  return *std::min_element(fZ.begin(), fZ.end());
}
G4double Outline::ZMax() const {
  return *std::max_element(fZ.begin(), fZ.end());
}

std::ostream& DumpHeader(std::ostream& os, const G4String& name, const char* type) {
  return os << "-----------------------------------------------------------\n"
            << "    *** Dump for solid - " << name << " ***\n"
            << "    ===================================================\n"
            << " Solid type: " << type << "\n"
            << " Parameters: \n";
}

std::ostream& DumpFooter(std::ostream& os) {
  return os << "-----------------------------------------------------------\n";
}

G4double ConvexPlanes::MaxDistance(const G4ThreeVector& p) const {
  G4double dist = -kInfinity;
  for (const Plane& plane : fPlanes)
    dist = std::max(dist, plane.Distance(p));
  return dist;
}

G4ThreeVector ConvexPlanes::SurfaceNormal(const G4ThreeVector& p) const {
  G4ThreeVector sum(0, 0, 0);
  G4int count = 0;
  const Plane* nearest = &fPlanes.front();
  G4double best = -kInfinity;
  for (const Plane& plane : fPlanes) {
    const G4double d = plane.Distance(p);
    if (std::fabs(d) <= fHalfTol) {
      sum += plane.Normal();
      ++count;
    }
    if (d > best) {
      best = d;
      nearest = &plane;
    }
  }
  if (count == 1) return sum;
  if (count > 1) return sum.unit();
  return nearest->Normal();
}

G4double ConvexPlanes::DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const {
  G4double tin = -kInfinity, tout = kInfinity;
  for (const Plane& plane : fPlanes) {
    const G4double dist = plane.Distance(p);
    const G4double rate = plane.Rate(v);
    if (dist >= -fHalfTol && rate >= 0) return kInfinity;  // on or beyond, not approaching
    if (rate < 0) {
      tin = std::max(tin, -dist / rate);
    } else if (rate > 0) {
      tout = std::min(tout, -dist / rate);
    }
  }
  if (tout - tin <= fHalfTol) return kInfinity;
  return tin < fHalfTol ? 0.0 : tin;
}

G4double ConvexPlanes::DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                     G4ThreeVector* n) const {
  G4double tout = kInfinity;
  const Plane* exit = nullptr;
  for (const Plane& plane : fPlanes) {
    const G4double rate = plane.Rate(v);
    if (rate <= 0) continue;
    const G4double dist = plane.Distance(p);
    if (dist >= -fHalfTol) {  // on the face and moving out through it
      tout = 0;
      exit = &plane;
      break;
    }
    const G4double t = -dist / rate;
    if (t < tout) {
      tout = t;
      exit = &plane;
    }
  }
  if (n != nullptr && exit != nullptr) *n = exit->Normal();
  return tout < fHalfTol ? 0.0 : tout;
}

G4double ConvexPlanes::SafetyToIn(const G4ThreeVector& p) const {
  const G4double dist = MaxDistance(p);
  return dist > 0 ? dist : 0.0;
}

G4double ConvexPlanes::SafetyToOut(const G4ThreeVector& p) const {
  const G4double dist = -MaxDistance(p);
  return dist > 0 ? dist : 0.0;
}

void AddQuadraticRoots(G4double a, G4double b, G4double c, std::vector<G4double>& s) {
  if (a == 0) {
    if (b != 0) s.push_back(-c / b);
    return;
  }
  const G4double disc = b * b - 4 * a * c;
  if (disc < 0) return;
  const G4double q = -0.5 * (b + (b >= 0 ? std::sqrt(disc) : -std::sqrt(disc)));
  if (q == 0) {
    s.push_back(0);
    return;
  }
  s.push_back(q / a);
  s.push_back(c / q);
}

G4double EnteringDistance(const G4VSolid& solid, const G4ThreeVector& p, const G4ThreeVector& v,
                          std::vector<G4double>& s, G4double halfTol, G4double limit) {
  std::sort(s.begin(), s.end());
  for (G4double si : s) {
    if (si < -halfTol || !(si < kInfinity) || si > limit) continue;
    const G4double t = std::max(si, 0.0);
    const G4ThreeVector q = p + t * v;
    if (solid.Inside(q) != kSurface) continue;
    if (solid.SurfaceNormal(q).dot(v) < -kGrazing) return t < halfTol ? 0.0 : t;
  }
  return kInfinity;
}

G4bool LeavingCrossing(const G4VSolid& solid, const G4ThreeVector& p, const G4ThreeVector& v,
                       std::vector<G4double>& s, G4double halfTol, G4double limit,
                       G4double& distance, G4ThreeVector* n, EInside* startWhere) {
  s.push_back(0.0);  // the start itself, when it lies on the surface heading out
  std::sort(s.begin(), s.end());
  for (G4double si : s) {
    if (si < -halfTol || !(si < kInfinity) || si > limit) continue;
    const G4double t = std::max(si, 0.0);
    const G4ThreeVector q = p + t * v;
    const EInside where = solid.Inside(q);
    if (t == 0 && startWhere != nullptr) *startWhere = where;
    if (where != kSurface) continue;
    const G4ThreeVector normal = solid.SurfaceNormal(q);
    if (normal.dot(v) > kGrazing) {
      if (n != nullptr) *n = normal;
      distance = t < halfTol ? 0.0 : t;
      return true;
    }
  }
  return false;
}

G4double LeavingDistance(const G4VSolid& solid, const G4ThreeVector& p, const G4ThreeVector& v,
                         std::vector<G4double>& s, G4double halfTol, G4ThreeVector* n) {
  G4double distance;
  if (LeavingCrossing(solid, p, v, s, halfTol, kInfinity, distance, n)) return distance;
  if (n != nullptr) *n = solid.SurfaceNormal(p);
  return 0.0;
}

}  // namespace solidgeom
