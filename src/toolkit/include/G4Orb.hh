#ifndef G4ORB_HH
#define G4ORB_HH

#include "G4CSGSolid.hh"

/// A full solid sphere of radius r.
class G4Orb : public G4CSGSolid {
 public:
  G4Orb(const G4String& pName, G4double pRmax);
  ~G4Orb() override;
  G4Orb(__void__&);
  G4Orb(const G4Orb& rhs) = default;
  G4Orb& operator=(const G4Orb& rhs) = default;

  G4double GetRadius() const { return fRmax; }
  void SetRadius(G4double newRmax);

  void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                         const G4VPhysicalVolume* pRep) override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;
  G4double GetCubicVolume() override;
  G4double GetSurfaceArea() override;
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  G4GeometryType GetEntityType() const override;
  G4ThreeVector GetPointOnSurface() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;
  G4Polyhedron* CreatePolyhedron() const override;

 private:
  G4double fRmax = 0;
  G4double halfRmaxTol = 0;  // half the surface tolerance
};

#endif
