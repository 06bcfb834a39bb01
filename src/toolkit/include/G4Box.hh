#ifndef G4BOX_HH
#define G4BOX_HH

#include "G4CSGSolid.hh"

/// Box of half-lengths (dx, dy, dz) centred on the origin.
class G4Box : public G4CSGSolid {
 public:
  G4Box(const G4String& pName, G4double pX, G4double pY, G4double pZ);
  ~G4Box() override;

  void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                         const G4VPhysicalVolume* pRep) override;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;

  G4double GetXHalfLength() const { return fDx; }
  G4double GetYHalfLength() const { return fDy; }
  G4double GetZHalfLength() const { return fDz; }
  void SetXHalfLength(G4double dx);
  void SetYHalfLength(G4double dy);
  void SetZHalfLength(G4double dz);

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

  G4Box(__void__&);
  G4Box(const G4Box& rhs) = default;
  G4Box& operator=(const G4Box& rhs) = default;

 private:
  G4double fDx = 0, fDy = 0, fDz = 0;
  G4double delta = 0;  // half the surface tolerance
};

#endif
