#ifndef VEXMOOR_TOOLKIT_SOLIDGEOMETRY_HH
#define VEXMOOR_TOOLKIT_SOLIDGEOMETRY_HH

// Building blocks shared by the shapes whose surfaces are found by crossing
// rays with every bounding surface: signed distances of simple regions, the
// (r, z) outline of a solid of revolution, and the entry/exit search.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <CLHEP/Units/PhysicalConstants.h>
#include <CLHEP/Units/SystemOfUnits.h>

#include "G4ThreeVector.hh"
#include "G4VSolid.hh"

namespace solidgeom {

constexpr G4double kTwoPi = 6.283185307179586;

/// Classifies a point of an intersection of regions from the signed
/// distances to each (negative inside): outside if any exceeds halfTol.
inline EInside Classify(G4double maxSigned, G4double halfTol) {
  if (maxSigned > halfTol) return kOutside;
  if (maxSigned >= -halfTol) return kSurface;
  return kInside;
}

/// Distance in the xy plane from (x, y) to the half-plane that leaves the z
/// axis at azimuth phi (unit direction (c, s)).
inline G4double DistanceToHalfPlane(G4double x, G4double y, G4double c, G4double s) {
  const G4double along = x * c + y * s;
  if (along >= 0) return std::fabs(-x * s + y * c);
  return std::sqrt(x * x + y * y);
}

/// The azimuthal range [start, start + delta] of a segment.
class PhiWedge {
 public:
  PhiWedge() = default;
  PhiWedge(G4double start, G4double delta);
  G4bool IsFull() const { return fFull; }
  G4double Start() const { return fStart; }
  G4double Delta() const { return fDelta; }
  /// Whether phi (any branch) lies within the range.
  G4bool Contains(G4double phi) const;
  /// Signed distance of a point to the wedge region (negative inside).
  G4double SignedDistance(const G4ThreeVector& p) const;
  /// Outward normal of the nearer bounding half-plane.
  G4ThreeVector NearestPlaneNormal(const G4ThreeVector& p, G4double* distance) const;
  /// Whether the point lies within halfTol of a bounding half-plane; adds its normals.
  G4int AddSurfaceNormals(const G4ThreeVector& p, G4double halfTol, G4ThreeVector& sum) const;
  /// Ray parameters where p + s v meets the planes of the two half-planes.
  void AddCrossings(const G4ThreeVector& p, const G4ThreeVector& v, std::vector<G4double>& s) const;

 private:
  G4double fStart = 0, fDelta = kTwoPi;
  G4bool fFull = true;
  G4double fCosS = 1, fSinS = 0, fCosE = 1, fSinE = 0;
};

/// Intervals of z sorted into equal bands over [z0, z1], so that a query at a height, or over
/// a range of heights, looks only at the intervals listed in the bands it meets. An interval is
/// listed in every band from that of its low end to that of its high end.
class ZBands {
 public:
  /// Cuts [z0, z1] into `count` bands and lists the intervals k < n, [range(k).first,
  /// range(k).second], in them.
  template <class Range>
  void Build(G4double z0, G4double z1, G4int count, std::size_t n, Range range) {
    fCount = count;
    fZ0 = z0;
    fWidth = (z1 - z0) / count;
    std::vector<std::vector<Entry>> lists(count);
    for (std::size_t k = 0; k < n; ++k) {
      const auto [lo, hi] = range(k);
      const G4int first = Of(lo), last = Of(hi);
      for (G4int b = first; b <= last; ++b)
        lists[b].push_back({G4int(k), first});
    }
    fStart.assign(1, 0);
    for (const auto& list : lists) {
      fEntries.insert(fEntries.end(), list.begin(), list.end());
      fStart.push_back(G4int(fEntries.size()));
    }
  }
  G4bool Empty() const { return fCount == 0; }
  /// The band of z, clamped to the bands: the first also for -infinity and NaN. Monotonic in z,
  /// so that a z shared by a query's range and an interval lies in a band of both.
  G4int Of(G4double z) const {
    const G4double band = std::floor((z - fZ0) / fWidth);
    if (!(band > 0)) return 0;
    return band < fCount ? G4int(band) : fCount - 1;
  }
  /// Calls visit(k) for the intervals listed in `band`, in the order of k, until it returns true.
  template <class Visit>
  void ForBand(G4int band, Visit visit) const {
    for (G4int e = fStart[band]; e < fStart[band + 1]; ++e) {
      if (visit(std::size_t(fEntries[e].index))) return;
    }
  }
  /// Calls visit(k) once for each interval listed in the bands that [zLow, zHigh] meets. An
  /// interval listed in several of them is visited in the first: the later bands pass over
  /// those whose first band, clamped to the range, lies before them.
  template <class Visit>
  void ForRange(G4double zLow, G4double zHigh, Visit visit) const {
    const G4int lowest = Of(zLow), highest = Of(zHigh);
    for (G4int b = lowest; b <= highest; ++b) {
      for (G4int e = fStart[b]; e < fStart[b + 1]; ++e) {
        if (std::max(fEntries[e].first, lowest) == b) visit(std::size_t(fEntries[e].index));
      }
    }
  }

 private:
  struct Entry {
    G4int index;  // of the interval
    G4int first;  // the lowest band listing it
  };
  G4int fCount = 0;  // no bands until built
  G4double fZ0 = 0, fWidth = 0;
  std::vector<G4int> fStart;  // per band, into fEntries; one extra at the end
  std::vector<Entry> fEntries;
};

/// A closed polygon in the (r, z) half-plane.
class Outline {
 public:
  Outline() = default;
  /// Drops repeated consecutive corners.
  explicit Outline(const std::vector<std::pair<G4double, G4double>>& corners);
  std::size_t Size() const { return fR.size(); }
  G4double R(std::size_t i) const { return fR[i]; }
  G4double Z(std::size_t i) const { return fZ[i]; }
  /// Signed distance of (r, z) to the polygon (negative inside).
  G4double SignedDistance(G4double r, G4double z) const;
  /// The sign of SignedDistance outside a band of halfTol about the surface edges: -1 inside,
  /// 0 within the band, +1 outside; only the edges near (r, z) are measured.
  G4int Side(G4double r, G4double z, G4double halfTol) const;
  /// Outward unit normal (nr, nz) of the nearest edge; edges on the axis
  /// (r = 0 at both ends) are not surfaces and are skipped.
  void NearestEdgeNormal(G4double r, G4double z, G4double& nr, G4double& nz) const;
  /// Sums the normals of the edges within halfTol of (r, z); returns their count.
  G4int SurfaceEdgeNormals(G4double r, G4double z, G4double halfTol, G4double& nr,
                           G4double& nz) const;
  G4bool IsAxisEdge(std::size_t i) const;
  G4double Area() const;          // |polygon area|
  G4double FirstMomentR() const;  // |integral of r over the polygon|
  G4double RMax() const;
  G4double ZMin() const;
  G4double ZMax() const;

 private:
  G4bool Contains(G4double r, G4double z) const;
  /// As Contains, with the band of z already found.
  G4bool Contains(G4double r, G4double z, G4int band) const;
  /// Sorts the edges into bands of z, each listing the edges that reach within kBandMargin
  /// of it, so that a query at z looks at its own band's only.
  void BuildBands();
  /// The band of z; -1 beyond every edge's reach, or when there are no bands.
  G4int BandOf(G4double z) const;
  /// Calls visit(edge) for the surface edges that may lie within halfTol of a height z of
  /// band BandOf(z), until it returns true.
  template <class Visit>
  void ForEdgesNear(G4int band, G4double halfTol, Visit visit) const;
  /// An edge from corner a to the next corner, with its bounding box, for distance queries.
  struct Edge {
    G4double ra, za, dr, dz;
    G4double invLen2;  // 1 / (dr^2 + dz^2), 0 for a point
    G4double rLo, rHi, zLo, zHi;
    /// Squared distance from (r, z) to the edge.
    G4double Distance2(G4double r, G4double z) const {
      const G4double t = std::clamp(((r - ra) * dr + (z - za) * dz) * invLen2, 0.0, 1.0);
      const G4double er = r - (ra + t * dr), ez = z - (za + t * dz);
      return er * er + ez * ez;
    }
    /// Squared distance from (r, z) to the edge's bounding box: no more than Distance2.
    G4double BoxDistance2(G4double r, G4double z) const {
      const G4double br = std::max({rLo - r, r - rHi, 0.0});
      const G4double bz = std::max({zLo - z, z - zHi, 0.0});
      return br * br + bz * bz;
    }
  };
  std::vector<G4double> fR, fZ;
  std::vector<Edge> fEdges;  // the edges that are surfaces: not both ends on the axis
  // Over the outline's z range; none for a few corners, where every query looks at all.
  G4double fBandZ0 = 0, fBandZ1 = 0;  // the outline's z range
  ZBands fSideBands;                  // the corners i of the sides (i, i + 1)
  ZBands fEdgeBands;                  // indexes into fEdges
  G4double fOrientation = 1;          // +1 counter-clockwise in (r, z)
};

/// The first lines of a solid's dump, down to " Parameters: ", and the closing rule.
std::ostream& DumpHeader(std::ostream& os, const G4String& name, const char* type);
std::ostream& DumpFooter(std::ostream& os);

/// A convex solid bounded by planes a x + b y + c z + d = 0 with outward unit
/// normals (a, b, c): the signed distance to the solid's inside is the
/// largest plane distance.
class ConvexPlanes {
 public:
  struct Plane {
    G4double a, b, c, d;
    G4double Distance(const G4ThreeVector& p) const {
      return a * p.x() + b * p.y() + c * p.z() + d;
    }
    G4double Rate(const G4ThreeVector& v) const { return a * v.x() + b * v.y() + c * v.z(); }
    G4ThreeVector Normal() const { return G4ThreeVector(a, b, c); }
  };
  void Set(std::vector<Plane> planes, G4double halfTol) {
    fPlanes = std::move(planes);
    fHalfTol = halfTol;
  }
  const std::vector<Plane>& Planes() const { return fPlanes; }
  G4double MaxDistance(const G4ThreeVector& p) const;
  EInside Inside(const G4ThreeVector& p) const { return Classify(MaxDistance(p), fHalfTol); }
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const;
  /// The ray is inside every half-space for s in [max entry, min exit].
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v, G4ThreeVector* n) const;
  G4double SafetyToIn(const G4ThreeVector& p) const;
  G4double SafetyToOut(const G4ThreeVector& p) const;

 private:
  std::vector<Plane> fPlanes;
  G4double fHalfTol = 0;
};

struct CrossingPool;

/// The crossing parameters of one ray query, held in a per-thread pool so that a query
/// allocates nothing once the pool is warm. A query made from within another (a solid asked
/// about a point while its own crossings are being classified) takes a list of its own.
class CrossingList {
 public:
  CrossingList();
  ~CrossingList();
  CrossingList(const CrossingList&) = delete;
  CrossingList& operator=(const CrossingList&) = delete;
  std::vector<G4double>& operator*() { return *fList; }

 private:
  CrossingPool* fPool;
  std::vector<G4double>* fList;
};

/// Roots of a s^2 + b s + c = 0 in their numerically stable form.
void AddQuadraticRoots(G4double a, G4double b, G4double c, std::vector<G4double>& s);

/// First crossing s >= -halfTol (in increasing s) where the ray enters the solid:
/// a surface point whose normal opposes v; kInfinity if none up to limit.
G4double EnteringDistance(const G4VSolid& solid, const G4ThreeVector& p, const G4ThreeVector& v,
                          std::vector<G4double>& s, G4double halfTol, G4double limit = kInfinity);
/// First crossing up to limit where the ray leaves the solid (normal along v), written to
/// distance with its normal to *n (when n is not null); false when there is none. The start
/// itself is always among the crossings tried: when none is found, *startWhere (when not
/// null) holds the solid's Inside(p).
G4bool LeavingCrossing(const G4VSolid& solid, const G4ThreeVector& p, const G4ThreeVector& v,
                       std::vector<G4double>& s, G4double halfTol, G4double limit,
                       G4double& distance, G4ThreeVector* n, EInside* startWhere = nullptr);
/// First crossing where the ray leaves the solid (normal along v); 0 when
/// none is found. The exit normal is written to *n when n is not null.
G4double LeavingDistance(const G4VSolid& solid, const G4ThreeVector& p, const G4ThreeVector& v,
                         std::vector<G4double>& s, G4double halfTol, G4ThreeVector* n);

}  // namespace solidgeom

#endif
