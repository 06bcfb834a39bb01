#ifndef G4CONS_HH
#define G4CONS_HH

#include <memory>

#include "G4CSGSolid.hh"

namespace solidgeom {
class RevolvedShape;
}

/// Cone segment: radii rMin1..rMax1 at z = -dz and rMin2..rMax2 at z = +dz,
/// over the azimuths sPhi..sPhi + dPhi.
class G4Cons : public G4CSGSolid {
 public:
  G4Cons(const G4String& pName, G4double pRmin1, G4double pRmax1, G4double pRmin2, G4double pRmax2,
         G4double pDz, G4double pSPhi, G4double pDPhi);
  ~G4Cons() override;
  G4Cons(__void__&);
  G4Cons(const G4Cons& rhs);
  G4Cons& operator=(const G4Cons& rhs);

  G4double GetInnerRadiusMinusZ() const { return fRmin1; }
  G4double GetOuterRadiusMinusZ() const { return fRmax1; }
  G4double GetInnerRadiusPlusZ() const { return fRmin2; }
  G4double GetOuterRadiusPlusZ() const { return fRmax2; }
  G4double GetZHalfLength() const { return fDz; }
  G4double GetStartPhiAngle() const { return fSPhi; }
  G4double GetDeltaPhiAngle() const { return fDPhi; }
  void SetInnerRadiusMinusZ(G4double Rmin1);
  void SetOuterRadiusMinusZ(G4double Rmax1);
  void SetInnerRadiusPlusZ(G4double Rmin2);
  void SetOuterRadiusPlusZ(G4double Rmax2);
  void SetZHalfLength(G4double newDz);
  void SetStartPhiAngle(G4double newSPhi, G4bool trig = true);
  void SetDeltaPhiAngle(G4double newDPhi);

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
  G4double DistanceToInWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                              G4double limit) const override;
  G4double DistanceToOutWithin(const G4ThreeVector& p, const G4ThreeVector& v, G4double limit,
                               G4bool calcNorm, G4bool* validNorm, G4ThreeVector* n) const override;
  G4GeometryType GetEntityType() const override;
  G4VSolid* Clone() const override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;
  G4Polyhedron* CreatePolyhedron() const override;

 private:
  void Rebuild();
  G4double fRmin1 = 0, fRmin2 = 0, fRmax1 = 0, fRmax2 = 0, fDz = 0, fSPhi = 0, fDPhi = 0;
  std::unique_ptr<solidgeom::RevolvedShape> fShape;
};

#endif
