#ifndef G4SPHERE_HH
#define G4SPHERE_HH

#include "G4CSGSolid.hh"

/// Spherical shell segment: radii rMin..rMax, azimuths sPhi..sPhi + dPhi and
/// polar angles sTheta..sTheta + dTheta.
class G4Sphere : public G4CSGSolid {
 public:
  G4Sphere(const G4String& pName, G4double pRmin, G4double pRmax, G4double pSPhi, G4double pDPhi,
           G4double pSTheta, G4double pDTheta);
  ~G4Sphere() override;
  G4Sphere(__void__&);
  G4Sphere(const G4Sphere& rhs) = default;
  G4Sphere& operator=(const G4Sphere& rhs) = default;

  G4double GetInnerRadius() const { return fRmin; }
  G4double GetOuterRadius() const { return fRmax; }
  G4double GetStartPhiAngle() const { return fSPhi; }
  G4double GetDeltaPhiAngle() const { return fDPhi; }
  G4double GetStartThetaAngle() const { return fSTheta; }
  G4double GetDeltaThetaAngle() const { return fDTheta; }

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
  /// Signed distances (negative inside) to the shell, the polar range and the
  /// azimuthal range: each a region of which the solid is the intersection.
  void SignedDistances(const G4ThreeVector& p, G4double& dShell, G4double& dTheta,
                       G4double& dPhi) const;
  void Crossings(const G4ThreeVector& p, const G4ThreeVector& v, std::vector<G4double>& s) const;

  G4double fRmin = 0, fRmax = 0, fSPhi = 0, fDPhi = 0, fSTheta = 0, fDTheta = 0;
  G4bool fFullPhi = true, fFullTheta = true;
  G4double fCosS = 1, fSinS = 0, fCosE = 1, fSinE = 0;  // azimuth bounds
  G4double halfTolerance = 0;
};

#endif
