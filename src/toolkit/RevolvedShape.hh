#ifndef VEXMOOR_TOOLKIT_REVOLVEDSHAPE_HH
#define VEXMOOR_TOOLKIT_REVOLVEDSHAPE_HH

#include <vector>

#include "G4IntersectingCone.hh"
#include "SolidGeometry.hh"

namespace solidgeom {

/// A closed (r, z) outline turned about the z axis over an azimuthal range:
/// round (cones, polycones) or with flat sides (polyhedra, where r is the
/// distance to the side plane, measured along the side's centre azimuth).
class RevolvedShape {
 public:
  RevolvedShape(const Outline& outline, G4double phiStart, G4double phiTotal, G4int numSide);

  EInside Inside(const G4ThreeVector& p) const;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const;
  /// The ray queries look no further than limit: beyond it they answer kInfinity (see
  /// G4VSolid::DistanceToInWithin).
  G4double DistanceToIn(const G4VSolid& self, const G4ThreeVector& p, const G4ThreeVector& v,
                        G4double limit = kInfinity) const;
  G4double DistanceToIn(const G4ThreeVector& p) const;
  G4double DistanceToOut(const G4VSolid& self, const G4ThreeVector& p, const G4ThreeVector& v,
                         G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n,
                         G4double limit = kInfinity) const;
  G4double DistanceToOut(const G4ThreeVector& p) const;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const;
  G4double Volume() const;
  G4double Area() const;
  const Outline& GetOutline() const { return fOutline; }

 private:
  /// Side whose wedge holds the point (the nearer end side outside a segment).
  G4int SideOf(const G4ThreeVector& p) const;
  /// Calls visit(j) for every side j, the point's own side first, then its neighbours in
  /// turn outward on both hands.
  template <class Visit>
  void ForSidesOutward(const G4ThreeVector& p, Visit visit) const {
    const G4int own = SideOf(p);
    visit(own);
    for (G4int k = 1; 2 * k <= fNumSide; ++k) {
      visit((own + k) % fNumSide);
      if (2 * k < fNumSide) visit((own - k + fNumSide) % fNumSide);
    }
  }
  /// Radial coordinate of p within side j (rho for a round shape).
  G4double Radial(const G4ThreeVector& p, G4int side) const;
  G4ThreeVector RadialDirection(const G4ThreeVector& p, G4int side) const;
  /// How far the ray queries look for crossings to answer within limit: a crossing within the
  /// tolerance of the start is answered as 0, whatever the limit.
  G4double Reach(G4double limit) const { return std::max(limit, fHalfTol); }
  /// The crossings at s <= limit, and perhaps some beyond.
  void Crossings(const G4ThreeVector& p, const G4ThreeVector& v, G4double limit,
                 std::vector<G4double>& s) const;
  /// The interval [sLo, sHi] of the ray p + s v that can meet side j (flat sides), with a
  /// margin; false when the ray passes the side's wedge by.
  G4bool SideReach(G4int j, const G4ThreeVector& p, const G4ThreeVector& v, G4double& sLo,
                   G4double& sHi) const;
  /// Whether the ray from p along v (0 <= s <= limit) misses the bounding cylinder of the solid.
  G4bool MissesBounds(const G4ThreeVector& p, const G4ThreeVector& v, G4double limit) const;
  /// Whether the ray from p along v (0 <= s <= limit) stays beyond an end plane of a narrow
  /// segment by more than a margin of tolerance, so that it cannot meet the solid.
  G4bool MissesNarrowWedge(const G4ThreeVector& p, const G4ThreeVector& v, G4double limit) const;
  /// A lower bound of the distance from p to the solid: that to its bounding cylinder.
  G4double BoundsDistance(const G4ThreeVector& p) const;
  /// The same, with rho = sqrt(x^2 + y^2) of p already known.
  G4double BoundsDistance(const G4ThreeVector& p, G4double rho) const;

  Outline fOutline;
  PhiWedge fWedge;
  G4int fNumSide;  // 0 for a round shape
  G4double fPhiStart, fPhiTotal, fSideAngle;
  std::vector<G4double> fSideCos, fSideSin;          // centre azimuth of each side
  std::vector<G4double> fBoundaryCos, fBoundarySin;  // azimuths between sides, fNumSide + 1
  std::vector<PhiWedge> fSideWedges;
  mutable std::vector<G4IntersectingCone> fCones;  // one per outline edge (read only)
  std::vector<G4bool> fSurfaceEdge;                // false for edges on the axis
  /// A surface edge of a round shape, with the z and radius ranges it reaches.
  struct EdgeReach {
    std::size_t index;
    G4double zLo, zHi, rMin, rMax;
  };
  std::vector<EdgeReach> fEdgeReach;
  /// A surface edge of a shape with flat sides: its first corner (u0, z0) and its extent.
  struct FlatEdge {
    std::size_t index;
    G4double u0, z0, du, dz;
  };
  std::vector<FlatEdge> fFlatEdges;
  /// Sorts the surface edges of a round shape into bands of z, so that a ray query looks only
  /// at the edges of the bands its z range meets.
  void BuildEdgeBands();
  /// Calls visit(edge) once for every surface edge listed in the bands that [zLow, zHigh]
  /// meets: those whose z range may meet it, among others.
  template <class Visit>
  void ForEdgesInZRange(G4double zLow, G4double zHigh, Visit visit) const;
  ZBands fEdgeBands;  // of fEdgeReach; none for a few edges, where every query looks at all
  G4double fHalfTol;
  G4double fBoundR = 0, fBoundZMin = 0, fBoundZMax = 0;  // bounding cylinder, with tolerance
  /// For a segment narrower than a half turn, the region between its two planes: n . (x, y) >= 0
  /// for the inward normals n of the start and end planes.
  G4bool fNarrowWedge = false;
  G4double fInStart[2] = {0, 0}, fInEnd[2] = {0, 0};
};

}  // namespace solidgeom

#endif
