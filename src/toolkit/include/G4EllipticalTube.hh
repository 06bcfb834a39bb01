#ifndef G4ELLIPTICALTUBE_HH
#define G4ELLIPTICALTUBE_HH

#include "G4Polyhedron.hh"
#include "G4VSolid.hh"

/// Tube of elliptical section: (x/dx)^2 + (y/dy)^2 <= 1, |z| <= dz.
class G4EllipticalTube : public G4VSolid {
 public:
  G4EllipticalTube(const G4String& name, G4double Dx, G4double Dy, G4double Dz);
  ~G4EllipticalTube() override;
  G4EllipticalTube(__void__&);
  G4EllipticalTube(const G4EllipticalTube& rhs) = default;
  G4EllipticalTube& operator=(const G4EllipticalTube& rhs) = default;

  G4double GetDx() const { return fDx; }
  G4double GetDy() const { return fDy; }
  G4double GetDz() const { return fDz; }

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
  /// Elliptical "radius" g = sqrt((x/dx)^2 + (y/dy)^2), 1 on the surface.
  G4double Scaled(const G4ThreeVector& p) const;
  /// First-order distance to the elliptical surface (negative inside).
  G4double EllipseSignedDistance(const G4ThreeVector& p) const;
  void Crossings(const G4ThreeVector& p, const G4ThreeVector& v, std::vector<G4double>& s) const;

  G4double fDx = 0, fDy = 0, fDz = 0;
  G4double halfTolerance = 0;
  mutable G4PolyhedronCache fPolyhedronCache;
};

#endif
