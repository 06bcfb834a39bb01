#ifndef G4DISPLACEDSOLID_HH
#define G4DISPLACEDSOLID_HH

#include <memory>

#include "G4AffineTransform.hh"
#include "G4Transform3D.hh"
#include "G4VSolid.hh"

/// A solid moved and turned: its constituent (not owned) seen through a placement. The direct
/// transform takes a point of the constituent's frame to this solid's frame; `GetTransform`
/// is its inverse, which takes this frame's points to the constituent's.
class G4DisplacedSolid : public G4VSolid {
 public:
  /// `rotMatrix` is a frame rotation, as for a placement.
  G4DisplacedSolid(const G4String& pName, G4VSolid* pSolid, G4RotationMatrix* rotMatrix,
                   const G4ThreeVector& transVector);
  G4DisplacedSolid(const G4String& pName, G4VSolid* pSolid, const G4Transform3D& transform);
  G4DisplacedSolid(const G4String& pName, G4VSolid* pSolid,
                   const G4AffineTransform directTransform);
  ~G4DisplacedSolid() override;

  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  G4GeometryType GetEntityType() const override { return "G4DisplacedSolid"; }
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;
  G4Polyhedron* CreatePolyhedron() const override;
  G4Polyhedron* GetPolyhedron() const override;
  const G4DisplacedSolid* GetDisplacedSolidPtr() const override { return this; }
  G4DisplacedSolid* GetDisplacedSolidPtr() override { return this; }

  G4VSolid* GetConstituentMovedSolid() const { return fPtrSolid; }
  G4AffineTransform GetTransform() const { return fPtrTransform; }
  G4AffineTransform GetDirectTransform() const { return fDirectTransform; }
  G4Transform3D GetTransform3D() const;

 private:
  G4VSolid* fPtrSolid;
  G4AffineTransform fPtrTransform;
  G4AffineTransform fDirectTransform;
  mutable std::unique_ptr<G4Polyhedron> fpPolyhedron;
};

#endif
