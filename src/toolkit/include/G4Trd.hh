#ifndef G4TRD_HH
#define G4TRD_HH

#include <memory>

#include "G4CSGSolid.hh"

namespace solidgeom {
class ConvexPlanes;
}

/// A trapezoid with half-lengths dx1, dy1 at z = -dz and dx2, dy2 at z = +dz.
class G4Trd : public G4CSGSolid {
 public:
  G4Trd(const G4String& pName, G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2,
        G4double pdz);
  ~G4Trd() override;
  G4Trd(__void__&);
  G4Trd(const G4Trd& rhs);
  G4Trd& operator=(const G4Trd& rhs);

  G4double GetXHalfLength1() const { return fDx1; }
  G4double GetXHalfLength2() const { return fDx2; }
  G4double GetYHalfLength1() const { return fDy1; }
  G4double GetYHalfLength2() const { return fDy2; }
  G4double GetZHalfLength() const { return fDz; }
  void SetAllParameters(G4double pdx1, G4double pdx2, G4double pdy1, G4double pdy2, G4double pdz);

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

 private:
  G4double fDx1 = 0, fDx2 = 0, fDy1 = 0, fDy2 = 0, fDz = 0;
  std::unique_ptr<solidgeom::ConvexPlanes> fPlanes;
};

#endif
