#ifndef G4TRAP_HH
#define G4TRAP_HH

#include <memory>

#include "G4CSGSolid.hh"

namespace solidgeom {
class ConvexPlanes;
}

/// General trapezoid: two trapezoidal faces at z = -dz and +dz, the second
/// shifted by (dz tan(theta) cos(phi), dz tan(theta) sin(phi)), each with
/// half-height dy, half-widths dx at its -y and +y edges and a tilt alpha.
/// A convex solid bounded by six planes.
class G4Trap : public G4CSGSolid {
 public:
  G4Trap(const G4String& pName, G4double pDz, G4double pTheta, G4double pPhi, G4double pDy1,
         G4double pDx1, G4double pDx2, G4double pAlp1, G4double pDy2, G4double pDx3, G4double pDx4,
         G4double pAlp2);
  ~G4Trap() override;
  G4Trap(__void__&);
  G4Trap(const G4Trap& rhs);
  G4Trap& operator=(const G4Trap& rhs);

  G4double GetZHalfLength() const { return fDz; }
  G4double GetYHalfLength1() const { return fDy1; }
  G4double GetXHalfLength1() const { return fDx1; }
  G4double GetXHalfLength2() const { return fDx2; }
  G4double GetTanAlpha1() const { return fTalpha1; }
  G4double GetYHalfLength2() const { return fDy2; }
  G4double GetXHalfLength3() const { return fDx3; }
  G4double GetXHalfLength4() const { return fDx4; }
  G4double GetTanAlpha2() const { return fTalpha2; }
  G4double GetTheta() const;
  G4double GetPhi() const;
  void SetAllParameters(G4double pDz, G4double pTheta, G4double pPhi, G4double pDy1, G4double pDx1,
                        G4double pDx2, G4double pAlp1, G4double pDy2, G4double pDx3, G4double pDx4,
                        G4double pAlp2);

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
  struct Plane {
    G4double a, b, c, d;  // a x + b y + c z + d = signed distance, outward normal (a, b, c)
    G4double Distance(const G4ThreeVector& p) const {
      return a * p.x() + b * p.y() + c * p.z() + d;
    }
  };
  void MakePlanes();
  void Vertices(G4ThreeVector pt[8]) const;
  G4double MaxDistance(const G4ThreeVector& p) const;

  G4double fDz = 0, fTthetaCphi = 0, fTthetaSphi = 0;
  G4double fDy1 = 0, fDx1 = 0, fDx2 = 0, fTalpha1 = 0;
  G4double fDy2 = 0, fDx3 = 0, fDx4 = 0, fTalpha2 = 0;
  std::unique_ptr<solidgeom::ConvexPlanes> fPlanes;  // -y, +y, -x, +x, -z, +z
  G4double halfTolerance = 0;
};

#endif
