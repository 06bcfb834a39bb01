#ifndef G4POLYHEDRA_HH
#define G4POLYHEDRA_HH

#include <memory>
#include <vector>

#include "G4Polyhedron.hh"
#include "G4VSolid.hh"

namespace solidgeom {
class RevolvedShape;
}

/// The parameters a polyhedra was built with.
class G4PolyhedraHistorical {
 public:
  G4double Start_angle = 0;
  G4double Opening_angle = 0;
  G4int numSide = 0;
  G4int Num_z_planes = 0;
  std::vector<G4double> Z_values, Rmin, Rmax;
};

/// Polygonal solid of numSide flat sides over an azimuthal range; its z
/// planes give the inner and outer distances of the sides from the axis.
class G4Polyhedra : public G4VSolid {
 public:
  G4Polyhedra(const G4String& name, G4double phiStart, G4double phiTotal, G4int numSide,
              G4int numZPlanes, const G4double zPlane[], const G4double rInner[],
              const G4double rOuter[]);
  ~G4Polyhedra() override;
  G4Polyhedra(__void__&);
  G4Polyhedra(const G4Polyhedra& rhs);
  G4Polyhedra& operator=(const G4Polyhedra& rhs);

  G4int GetNumSide() const { return numSide; }
  G4double GetStartPhi() const { return startPhi; }
  G4double GetEndPhi() const { return endPhi; }
  G4bool IsOpen() const { return phiIsOpen; }
  G4PolyhedraHistorical* GetOriginalParameters() const { return original_parameters.get(); }
  void SetOriginalParameters(G4PolyhedraHistorical* pars);
  /// Rebuilds the solid from its original parameters; false when it has none.
  G4bool Reset();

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
  G4Polyhedron* GetPolyhedron() const override {
    return fPolyhedronCache.Get([this] { return CreatePolyhedron(); });
  }

 private:
  void Build(G4double phiStart, G4double phiTotal, G4int theNumSide, G4int numZPlanes,
             const G4double zPlane[], const G4double rInner[], const G4double rOuter[]);
  G4int numSide = 0;
  G4double startPhi = 0, endPhi = 0;
  G4bool phiIsOpen = false;
  std::unique_ptr<G4PolyhedraHistorical> original_parameters;
  std::unique_ptr<solidgeom::RevolvedShape> fShape;
  mutable G4PolyhedronCache fPolyhedronCache;
};

#endif
