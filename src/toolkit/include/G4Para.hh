#ifndef G4PARA_HH
#define G4PARA_HH

#include <memory>

#include "G4CSGSolid.hh"

namespace solidgeom {
class ConvexPlanes;
}

/// Parallelepiped: half-lengths dx, dy, dz; the y edges leaning by alpha in x,
/// the z axis leaning by theta towards azimuth phi.
class G4Para : public G4CSGSolid {
 public:
  G4Para(const G4String& pName, G4double pDx, G4double pDy, G4double pDz, G4double pAlpha,
         G4double pTheta, G4double pPhi);
  ~G4Para() override;
  G4Para(__void__&);
  G4Para(const G4Para& rhs);
  G4Para& operator=(const G4Para& rhs);

  G4double GetZHalfLength() const { return fDz; }
  G4double GetYHalfLength() const { return fDy; }
  G4double GetXHalfLength() const { return fDx; }
  G4double GetTanAlpha() const { return fTalpha; }
  G4ThreeVector GetSymAxis() const;
  void SetAllParameters(G4double pDx, G4double pDy, G4double pDz, G4double pAlpha, G4double pTheta,
                        G4double pPhi);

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
  G4double fDx = 0, fDy = 0, fDz = 0, fTalpha = 0, fTthetaCphi = 0, fTthetaSphi = 0;
  std::unique_ptr<solidgeom::ConvexPlanes> fPlanes;
};

#endif
