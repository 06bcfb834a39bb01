#ifndef G4BOOLEANSOLID_HH
#define G4BOOLEANSOLID_HH

#include <memory>

#include "G4DisplacedSolid.hh"

/// Two solids combined. The constituents are not owned; when the second is given with a
/// placement, the displaced solid made for it is. The polyhedron is the boolean combination
/// of the constituents' polyhedra, or none when the combination fails.
class G4BooleanSolid : public G4VSolid {
 public:
  G4BooleanSolid(const G4String& pName, G4VSolid* pSolidA, G4VSolid* pSolidB);
  G4BooleanSolid(const G4String& pName, G4VSolid* pSolidA, G4VSolid* pSolidB,
                 G4RotationMatrix* rotMatrix, const G4ThreeVector& transVector);
  G4BooleanSolid(const G4String& pName, G4VSolid* pSolidA, G4VSolid* pSolidB,
                 const G4Transform3D& transform);
  ~G4BooleanSolid() override;

  const G4VSolid* GetConstituentSolid(G4int no) const override;
  G4VSolid* GetConstituentSolid(G4int no) override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  void DescribeYourselfTo(G4VGraphicsScene& scene) const override;
  G4Polyhedron* CreatePolyhedron() const override;
  G4Polyhedron* GetPolyhedron() const override;
  G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                         const G4AffineTransform& pTransform, G4double& pMin,
                         G4double& pMax) const override;

 protected:
  /// The boolean processor's operation code of this combination.
  virtual int OperationCode() const = 0;
  /// The inside interval [enter, exit] of a solid along p + t v that ends after t = from;
  /// false when the ray does not meet the solid again.
  static G4bool NextInsideInterval(const G4VSolid& solid, const G4ThreeVector& p,
                                   const G4ThreeVector& v, G4double from, G4double& enter,
                                   G4double& exit);

  G4VSolid* fPtrSolidA;
  G4VSolid* fPtrSolidB;

 private:
  std::unique_ptr<G4DisplacedSolid> fOwnedDisplaced;
  mutable std::unique_ptr<G4Polyhedron> fpPolyhedron;
  mutable G4int fStepsOfPolyhedron = 0;
};

/// Points inside both solids.
class G4IntersectionSolid : public G4BooleanSolid {
 public:
  using G4BooleanSolid::G4BooleanSolid;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  G4GeometryType GetEntityType() const override { return "G4IntersectionSolid"; }

 protected:
  int OperationCode() const override;
};

/// Points inside the first solid and not inside the second.
class G4SubtractionSolid : public G4BooleanSolid {
 public:
  using G4BooleanSolid::G4BooleanSolid;
  void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const override;
  EInside Inside(const G4ThreeVector& p) const override;
  G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const override;
  G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const override;
  G4double DistanceToIn(const G4ThreeVector& p) const override;
  G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                         const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                         G4ThreeVector* n = nullptr) const override;
  G4double DistanceToOut(const G4ThreeVector& p) const override;
  G4GeometryType GetEntityType() const override { return "G4SubtractionSolid"; }

 protected:
  int OperationCode() const override;
};

#endif
