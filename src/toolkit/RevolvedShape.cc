#include "RevolvedShape.hh"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "G4GeometryTolerance.hh"

namespace solidgeom {

namespace {
constexpr G4double kSideReachMargin = 1e-6;  // mm
constexpr G4double kReachMargin = 4;         // in half tolerances
// A round shape of this many surface edges or more cuts them into bands of z, at most
// kMaxEdgeBands.
constexpr std::size_t kMinEdgesForBands = 8;
constexpr std::size_t kMaxEdgeBands = 64;
// Newton steps that polish a crossing with a cone may move it by no more than this (mm): a
// larger move is a grazing ray, whose crossing is left as the quadratic gave it.
constexpr G4double kLargestPolish = 1e-3;

/// A crossing of the ray p + s v with the cone through the outline edge from (r0, z0) along
/// (dr, dz), polished on the edge's own line in (rho, z),
///   h(s) = dz (rho(s) - r0) - dr (z(s) - z0) = 0,
/// which, unlike the squared cone equation, keeps its precision where the two roots of that
/// equation lie close together: on a cone nearly flat (a step of the outline moved off a plane)
/// they lie within some 1e-5 mm of each other, and the quadratic gives them to about 1e-9 mm or
/// takes them for one double root midway, both beyond the surface tolerance.
G4double PolishedConeCrossing(const G4ThreeVector& p, const G4ThreeVector& v, G4double s,
                              G4double r0, G4double z0, G4double dr, G4double dz) {
  auto residual = [&](G4double t, G4double* slope) {
    const G4double x = p.x() + t * v.x(), y = p.y() + t * v.y();
    const G4double rho = std::sqrt(x * x + y * y);
    if (slope != nullptr) *slope = rho > 0 ? dz * (x * v.x() + y * v.y()) / rho - dr * v.z() : 0;
    return dz * (rho - r0) - dr * (p.z() + t * v.z() - z0);
  };
  G4double slope;
  const G4double start = std::fabs(residual(s, nullptr));
  G4double polished = s;
  for (int step = 0; step < 3; ++step) {
    const G4double h = residual(polished, &slope);
    if (slope == 0) break;
    polished -= h / slope;
  }
  const G4bool better = std::fabs(residual(polished, nullptr)) < start;
  return better && std::fabs(polished - s) <= kLargestPolish ? polished : s;
}
}  // namespace

RevolvedShape::RevolvedShape(const Outline& outline, G4double phiStart, G4double phiTotal,
                             G4int numSide)
    : fOutline(outline),
      fWedge(phiStart, phiTotal),
      fNumSide(numSide),
      fPhiStart(fWedge.IsFull() ? (numSide > 0 ? phiStart : 0.0) : phiStart),
      fPhiTotal(fWedge.IsFull() ? kTwoPi : phiTotal),
      fSideAngle(numSide > 0 ? fPhiTotal / numSide : fPhiTotal),
      fHalfTol(0.5 * G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()) {
  for (G4int j = 0; j <= fNumSide; ++j) {
    fBoundaryCos.push_back(std::cos(fPhiStart + j * fSideAngle));
    fBoundarySin.push_back(std::sin(fPhiStart + j * fSideAngle));
  }
  for (G4int j = 0; j < fNumSide; ++j) {
    const G4double centre = fPhiStart + (j + 0.5) * fSideAngle;
    fSideCos.push_back(std::cos(centre));
    fSideSin.push_back(std::sin(centre));
    fSideWedges.emplace_back(fPhiStart + j * fSideAngle, fSideAngle);
  }
  const std::size_t n = fOutline.Size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = (i + 1) % n;
    const G4double r[2] = {fOutline.R(i), fOutline.R(j)};
    const G4double z[2] = {fOutline.Z(i), fOutline.Z(j)};
    fCones.emplace_back(r, z);
    fSurfaceEdge.push_back(!fOutline.IsAxisEdge(i));
    if (fSurfaceEdge.back() && fNumSide > 0) {
      fFlatEdges.push_back({i, r[0], z[0], r[1] - r[0], z[1] - z[0]});
    }
    if (fSurfaceEdge.back()) {
      const G4double margin = kReachMargin * fHalfTol;
      fEdgeReach.push_back({i, std::min(z[0], z[1]) - margin, std::max(z[0], z[1]) + margin,
                            std::min(r[0], r[1]) - margin, std::max(r[0], r[1])});
    }
  }
  if (n > 0) {
    const G4double margin = 4 * fHalfTol;
    fBoundR = fOutline.RMax() / (fNumSide > 0 ? std::cos(0.5 * fSideAngle) : 1.0) + margin;
    fBoundZMin = fOutline.ZMin() - margin;
    fBoundZMax = fOutline.ZMax() + margin;
  }
  if (fNumSide == 0) BuildEdgeBands();
  if (!fWedge.IsFull() && fPhiTotal < CLHEP::pi) {
    const G4double end = fPhiStart + fPhiTotal;
    fNarrowWedge = true;
    fInStart[0] = -std::sin(fPhiStart);
    fInStart[1] = std::cos(fPhiStart);
    fInEnd[0] = std::sin(end);
    fInEnd[1] = -std::cos(end);
  }
}

void RevolvedShape::BuildEdgeBands() {
  if (fEdgeReach.size() < kMinEdgesForBands) return;
  G4double z0 = kInfinity, z1 = -kInfinity;
  for (const EdgeReach& edge : fEdgeReach) {
    z0 = std::min(z0, edge.zLo);
    z1 = std::max(z1, edge.zHi);
  }
  if (!(z1 > z0)) return;
  fEdgeBands.Build(
      z0, z1, G4int(std::min(fEdgeReach.size(), kMaxEdgeBands)), fEdgeReach.size(),
      [&](std::size_t e) { return std::make_pair(fEdgeReach[e].zLo, fEdgeReach[e].zHi); });
}

template <class Visit>
void RevolvedShape::ForEdgesInZRange(G4double zLow, G4double zHigh, Visit visit) const {
  if (fEdgeBands.Empty()) {
    for (const EdgeReach& edge : fEdgeReach)
      visit(edge);
    return;
  }
  fEdgeBands.ForRange(zLow, zHigh, [&](std::size_t e) { visit(fEdgeReach[e]); });
}

// The slab zmin <= z <= zmax and the cylinder x^2 + y^2 <= R^2 each hold the ray over an
// interval of s; it misses when the two do not meet at some 0 <= s <= limit.
G4bool RevolvedShape::MissesBounds(const G4ThreeVector& p, const G4ThreeVector& v,
                                   G4double limit) const {
  G4double lo = 0, hi = limit;
  if (v.z() == 0) {
    if (p.z() < fBoundZMin || p.z() > fBoundZMax) return true;
  } else {
    G4double s1 = (fBoundZMin - p.z()) / v.z(), s2 = (fBoundZMax - p.z()) / v.z();
    if (s1 > s2) std::swap(s1, s2);
    lo = std::max(lo, s1);
    hi = std::min(hi, s2);
    if (lo > hi) return true;  // the cylinder can only narrow the interval
  }
  const G4double a = v.x() * v.x() + v.y() * v.y();
  const G4double b = p.x() * v.x() + p.y() * v.y();
  const G4double c = p.x() * p.x() + p.y() * p.y() - fBoundR * fBoundR;
  if (a == 0) {
    if (c > 0) return true;
  } else {
    const G4double disc = b * b - a * c;
    if (disc < 0) return true;
    const G4double root = std::sqrt(disc);
    lo = std::max(lo, (-b - root) / a);
    hi = std::min(hi, (-b + root) / a);
  }
  return lo > hi;
}

// A plane's inward distance n . (x, y) is linear along the ray: the ray stays beyond the plane
// over 0 <= s <= limit when it is beyond at both ends (or at the start, heading no nearer).
G4bool RevolvedShape::MissesNarrowWedge(const G4ThreeVector& p, const G4ThreeVector& v,
                                        G4double limit) const {
  if (!fNarrowWedge) return false;
  const G4double margin = kReachMargin * fHalfTol;
  for (const G4double* n : {fInStart, fInEnd}) {
    const G4double start = n[0] * p.x() + n[1] * p.y(), rate = n[0] * v.x() + n[1] * v.y();
    if (start >= -margin) continue;
    if (rate <= 0 || (limit < kInfinity && start + limit * rate < -margin)) return true;
  }
  return false;
}

G4double RevolvedShape::BoundsDistance(const G4ThreeVector& p) const {
  return BoundsDistance(p, std::sqrt(p.x() * p.x() + p.y() * p.y()));
}

G4double RevolvedShape::BoundsDistance(const G4ThreeVector& p, G4double rho) const {
  const G4double dr = rho - fBoundR;
  const G4double dz = std::max(fBoundZMin - p.z(), p.z() - fBoundZMax);
  return std::max(dr, dz);
}

// Side j's wedge, narrower than a half turn, is where g(q) = n . q >= 0 for the inward normals
// n of its two bounding planes; along the ray each g is linear in s. The interval is widened by
// kSideReachMargin, far beyond the tolerance within which a crossing counts as on the side.
G4bool RevolvedShape::SideReach(G4int j, const G4ThreeVector& p, const G4ThreeVector& v,
                                G4double& sLo, G4double& sHi) const {
  sLo = -kInfinity;
  sHi = kInfinity;
  if (fSideAngle >= CLHEP::pi) return true;
  const G4double planes[2][2] = {{-fBoundarySin[j], fBoundaryCos[j]},
                                 {fBoundarySin[j + 1], -fBoundaryCos[j + 1]}};
  for (const auto& n : planes) {
    const G4double g = n[0] * p.x() + n[1] * p.y() + kSideReachMargin;
    const G4double rate = n[0] * v.x() + n[1] * v.y();
    if (rate == 0) {
      if (g < 0) return false;
    } else if (rate > 0) {
      sLo = std::max(sLo, -g / rate);
    } else {
      sHi = std::min(sHi, -g / rate);
    }
  }
  return sLo <= sHi;
}

G4int RevolvedShape::SideOf(const G4ThreeVector& p) const {
  if (fNumSide == 0) return 0;
  G4double d = std::atan2(p.y(), p.x()) - fPhiStart;
  d = std::fmod(d, kTwoPi);
  if (d < 0) d += kTwoPi;
  G4int j = static_cast<G4int>(d / fSideAngle);
  if (j >= fNumSide) {
    // outside the segment: the nearer of the two end sides
    j = (d - fPhiTotal < kTwoPi - d) ? fNumSide - 1 : 0;
  }
  return j;
}

G4double RevolvedShape::Radial(const G4ThreeVector& p, G4int side) const {
  if (fNumSide == 0) return std::sqrt(p.x() * p.x() + p.y() * p.y());
  return p.x() * fSideCos[side] + p.y() * fSideSin[side];
}

G4ThreeVector RevolvedShape::RadialDirection(const G4ThreeVector& p, G4int side) const {
  if (fNumSide > 0) return G4ThreeVector(fSideCos[side], fSideSin[side], 0);
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  if (rho == 0) return G4ThreeVector(0, 0, 0);
  return G4ThreeVector(p.x() / rho, p.y() / rho, 0);
}

EInside RevolvedShape::Inside(const G4ThreeVector& p) const {
  const G4double rho = std::sqrt(p.x() * p.x() + p.y() * p.y());
  if (BoundsDistance(p, rho) > 0) return kOutside;  // the bounds carry a margin beyond tolerance
  // Beyond the plane of an end of a narrow segment, by more than a margin of tolerance, a point
  // is as far from the wedge, whose other end plane lies wholly on the near side.
  if (fNarrowWedge) {
    const G4double margin = kReachMargin * fHalfTol;
    if (fInStart[0] * p.x() + fInStart[1] * p.y() < -margin ||
        fInEnd[0] * p.x() + fInEnd[1] * p.y() < -margin) {
      return kOutside;
    }
  }
  // Classify(max(outline distance, wedge distance)), without measuring the outline's distance.
  // A round shape's radial coordinate is rho itself.
  const G4double u = fNumSide == 0 ? rho : Radial(p, SideOf(p));
  const G4int outline = fOutline.Side(u, p.z(), fHalfTol);
  if (outline > 0) return kOutside;
  const G4double dWedge = fWedge.SignedDistance(p);
  if (dWedge > fHalfTol) return kOutside;
  return outline == 0 || dWedge >= -fHalfTol ? kSurface : kInside;
}

G4ThreeVector RevolvedShape::SurfaceNormal(const G4ThreeVector& p) const {
  const G4int side = SideOf(p);
  const G4double u = Radial(p, side);
  const G4ThreeVector radial = RadialDirection(p, side);
  G4double nr, nz;
  G4int count = fOutline.SurfaceEdgeNormals(u, p.z(), fHalfTol, nr, nz);
  G4ThreeVector sum = nr * radial + G4ThreeVector(0, 0, nz);
  count += fWedge.AddSurfaceNormals(p, fHalfTol, sum);
  if (count > 0 && sum.mag2() > 0) return sum.unit();
  // Off the surface: the normal of the nearest face.
  fOutline.NearestEdgeNormal(u, p.z(), nr, nz);
  const G4double dOutline = std::fabs(fOutline.SignedDistance(u, p.z()));
  if (!fWedge.IsFull()) {
    G4double dPhi;
    const G4ThreeVector nPhi = fWedge.NearestPlaneNormal(p, &dPhi);
    if (dPhi < dOutline) return nPhi;
  }
  G4ThreeVector n = nr * radial + G4ThreeVector(0, 0, nz);
  return n.mag2() > 0 ? n.unit() : G4ThreeVector(0, 0, nz >= 0 ? 1 : -1);
}

void RevolvedShape::Crossings(const G4ThreeVector& p, const G4ThreeVector& v, G4double limit,
                              std::vector<G4double>& s) const {
  if (fNumSide == 0) {
    // The ray's z range and its least radius over 0 <= s <= limit, and its largest radius when
    // the limit is finite: an edge out of their reach (by more than a margin of tolerance)
    // holds no crossing there.
    const G4double a = v.x() * v.x() + v.y() * v.y();
    const G4double b = p.x() * v.x() + p.y() * v.y();
    const G4double sClosest = (a > 0 && b < 0) ? std::min(-b / a, limit) : 0.0;
    const G4double xc = p.x() + sClosest * v.x(), yc = p.y() + sClosest * v.y();
    const G4double rLeast = std::sqrt(xc * xc + yc * yc) - kReachMargin * fHalfTol;
    G4double zFar = v.z() > 0 ? kInfinity : -kInfinity;
    G4double rMost = kInfinity;
    if (limit < kInfinity) {
      const G4double xf = p.x() + limit * v.x(), yf = p.y() + limit * v.y();
      zFar = p.z() + limit * v.z();
      rMost = std::sqrt(std::max(p.x() * p.x() + p.y() * p.y(), xf * xf + yf * yf)) +
              kReachMargin * fHalfTol;
    }
    const G4double zLow = std::min(p.z(), zFar), zHigh = std::max(p.z(), zFar);
    // The crossings are gathered in the bands' order; their users sort them.
    ForEdgesInZRange(zLow, zHigh, [&](const EdgeReach& edge) {
      if ((v.z() >= 0 && edge.zHi < p.z()) || (v.z() <= 0 && edge.zLo > p.z())) return;
      if (edge.zLo > zHigh || edge.zHi < zLow) return;
      if (edge.rMax < rLeast || edge.rMin > rMost) return;
      const std::size_t i = edge.index;
      G4double s1 = kInfinity, s2 = kInfinity;
      const G4int hits = fCones[i].LineHitsCone(p, v, &s1, &s2);
      const std::size_t j = (i + 1) % fOutline.Size();
      for (G4int h = 0; h < hits; ++h) {
        const G4double si =
            PolishedConeCrossing(p, v, h == 0 ? s1 : s2, fOutline.R(i), fOutline.Z(i),
                                 fOutline.R(j) - fOutline.R(i), fOutline.Z(j) - fOutline.Z(i));
        if (si > limit) continue;
        const G4ThreeVector q = p + si * v;
        if (fCones[i].HitOn(q.perp(), q.z())) s.push_back(si);
      }
    });
  } else {
    const G4double vz = v.z(), pz = p.z();
    for (G4int j = 0; j < fNumSide; ++j) {
      // A crossing behind the start is of no use to the distance searches; nor is a side whose
      // wedge the ray does not reach.
      G4double sLo, sHi;
      if (!SideReach(j, p, v, sLo, sHi) || sHi < -fHalfTol || sLo > limit) continue;
      const G4double pu = p.x() * fSideCos[j] + p.y() * fSideSin[j];
      const G4double vu = v.x() * fSideCos[j] + v.y() * fSideSin[j];
      for (const FlatEdge& edge : fFlatEdges) {
        // edge line in (u, z): dz (u - u0) - du (z - z0) = 0, linear in s
        const G4double rate = edge.dz * vu - edge.du * vz;
        if (rate == 0) continue;
        const G4double si = -(edge.dz * (pu - edge.u0) - edge.du * (pz - edge.z0)) / rate;
        if (si < sLo || si > sHi || si > limit) continue;
        const G4double ui = pu + si * vu, zi = pz + si * vz;
        if (!fCones[edge.index].HitOn(ui, zi)) continue;
        const G4ThreeVector q = p + si * v;
        if (fSideWedges[j].SignedDistance(q) > fHalfTol) continue;
        s.push_back(si);
      }
    }
  }
  fWedge.AddCrossings(p, v, s);
}

G4double RevolvedShape::DistanceToIn(const G4VSolid& self, const G4ThreeVector& p,
                                     const G4ThreeVector& v, G4double limit) const {
  const G4double reach = Reach(limit);
  if (MissesBounds(p, v, reach) || MissesNarrowWedge(p, v, reach)) return kInfinity;
  CrossingList list;
  std::vector<G4double>& s = *list;
  Crossings(p, v, reach, s);
  return EnteringDistance(self, p, v, s, fHalfTol, reach);
}

// With no exit up to the limit, a start within the solid leaves it beyond the limit. One
// outside it is answered as without a limit: 0, when the ray has no exit at all, relocates it.
G4double RevolvedShape::DistanceToOut(const G4VSolid& self, const G4ThreeVector& p,
                                      const G4ThreeVector& v, G4bool calcNorm, G4bool* validNorm,
                                      G4ThreeVector* n, G4double limit) const {
  G4double dist = 0;
  G4ThreeVector normal;
  G4bool found;
  EInside start = kOutside;
  {
    CrossingList list;
    std::vector<G4double>& s = *list;
    const G4double reach = Reach(limit);
    Crossings(p, v, reach, s);
    found = LeavingCrossing(self, p, v, s, fHalfTol, reach, dist, &normal, &start);
  }
  if (!found && limit < kInfinity) {
    if (start != kOutside) {
      if (calcNorm) *validNorm = false;
      return kInfinity;
    }
    return DistanceToOut(self, p, v, calcNorm, validNorm, n);
  }
  if (!found) normal = self.SurfaceNormal(p);
  if (calcNorm) {
    *n = normal;
    *validNorm = false;  // the outline may be concave: the solid can lie beyond the exit plane
  }
  return dist;
}

// Lower bound: the distance to the revolved outline and to the wedge, each a
// superset of the solid; for flat sides, the nearest side's.
G4double RevolvedShape::DistanceToIn(const G4ThreeVector& p) const {
  // Beyond the bounding cylinder its distance bounds the solid's from below.
  const G4double bound = BoundsDistance(p);
  if (bound > 0) return bound;
  G4double safe;
  if (fNumSide == 0) {
    safe = fOutline.SignedDistance(Radial(p, 0), p.z());
  } else {
    // A side's distance is at least its wedge's, so a side whose wedge lies no nearer than the
    // best side so far is passed over; the sides are taken outward from the point's own.
    safe = kInfinity;
    ForSidesOutward(p, [&](G4int j) {
      const G4double dWedge = fSideWedges[j].SignedDistance(p);
      if (dWedge >= safe) return;
      safe = std::min(safe, std::max(fOutline.SignedDistance(Radial(p, j), p.z()), dWedge));
    });
  }
  safe = std::max(safe, fWedge.SignedDistance(p));
  return safe > 0 ? safe : 0.0;
}

G4double RevolvedShape::DistanceToOut(const G4ThreeVector& p) const {
  G4double safe;
  if (fNumSide == 0) {
    safe = -fOutline.SignedDistance(Radial(p, 0), p.z());
  } else {
    safe = kInfinity;
    ForSidesOutward(p, [&](G4int j) {
      const G4double dWedge = fSideWedges[j].SignedDistance(p);
      if (dWedge >= safe) return;
      const G4double dBoundary = std::fabs(fOutline.SignedDistance(Radial(p, j), p.z()));
      safe = std::min(safe, std::max(dBoundary, dWedge));
    });
  }
  safe = std::min(safe, -fWedge.SignedDistance(p));
  return safe > 0 ? safe : 0.0;
}

void RevolvedShape::BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const {
  G4double rmax = fOutline.RMax();
  if (fNumSide > 0) rmax /= std::cos(0.5 * fSideAngle);
  pMin.set(-rmax, -rmax, fOutline.ZMin());
  pMax.set(rmax, rmax, fOutline.ZMax());
}

// Pappus: a round shape sweeps the first moment of its outline through the
// azimuthal range; a flat side of apothem u has half-width u tan(alpha/2).
G4double RevolvedShape::Volume() const {
  if (fNumSide == 0) return fPhiTotal * fOutline.FirstMomentR();
  return fNumSide * 2 * std::tan(0.5 * fSideAngle) * fOutline.FirstMomentR();
}

G4double RevolvedShape::Area() const {
  G4double lateral = 0;
  const std::size_t n = fOutline.Size();
  for (std::size_t i = 0; i < n; ++i) {
    if (!fSurfaceEdge[i]) continue;
    const std::size_t j = (i + 1) % n;
    const G4double len = std::hypot(fOutline.R(j) - fOutline.R(i), fOutline.Z(j) - fOutline.Z(i));
    lateral += len * 0.5 * (fOutline.R(i) + fOutline.R(j));
  }
  if (fNumSide == 0) {
    return fPhiTotal * lateral + (fWedge.IsFull() ? 0.0 : 2 * fOutline.Area());
  }
  const G4double ends = fWedge.IsFull() ? 0.0 : 2 * fOutline.Area() / std::cos(0.5 * fSideAngle);
  return fNumSide * 2 * std::tan(0.5 * fSideAngle) * lateral + ends;
}

}  // namespace solidgeom
