#ifndef G4HYPE_HH
#define G4HYPE_HH

#include "G4Polyhedron.hh"
#include "G4VSolid.hh"

/// Tube with hyperbolic walls: between r^2 = Ri^2 + tan^2(si) z^2 and
/// r^2 = Ro^2 + tan^2(so) z^2, for |z| <= dz.
class G4Hype : public G4VSolid {
 public:
  G4Hype(const G4String& pName, G4double newInnerRadius, G4double newOuterRadius,
         G4double newInnerStereo, G4double newOuterStereo, G4double newHalfLenZ);
  ~G4Hype() override;
  G4Hype(__void__&);
  G4Hype(const G4Hype& rhs) = default;
  G4Hype& operator=(const G4Hype& rhs) = default;

  G4double GetInnerRadius() const { return innerRadius; }
  G4double GetOuterRadius() const { return outerRadius; }
  G4double GetZHalfLength() const { return halfLenZ; }
  G4double GetInnerStereo() const { return innerStereo; }
  G4double GetOuterStereo() const { return outerStereo; }

  void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                         const G4VPhysicalVolume* pRep) override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;
  G4double GetCubicVolume() override;
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  G4GeometryType GetEntityType() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;
  G4Polyhedron* CreatePolyhedron() const override;
  G4Polyhedron* GetPolyhedron() const override {
    return fPolyhedronCache.Get([this] { return CreatePolyhedron(); });
  }

 private:
  G4bool HasInner() const { return innerRadius > 0 || tanInnerStereo2 > 0; }
  /// g = r - sqrt(R^2 + t^2 z^2) for the outer wall, sqrt(...) - r for the
  /// inner one (positive outside the solid); |grad g| <= sqrt(1 + t^2).
  G4double OuterExcess(const G4ThreeVector& p) const;
  G4double InnerExcess(const G4ThreeVector& p) const;
  void Crossings(const G4ThreeVector& p, const G4ThreeVector& v, std::vector<G4double>& s) const;

  G4double innerRadius = 0, outerRadius = 0, halfLenZ = 0, innerStereo = 0, outerStereo = 0;
  G4double tanInnerStereo2 = 0, tanOuterStereo2 = 0;
  G4double halfTol = 0;
  mutable G4PolyhedronCache fPolyhedronCache;
};

#endif
