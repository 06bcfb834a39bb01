#ifndef G4VSOLID_HH
#define G4VSOLID_HH

#include <vector>

#include "G4ThreeVector.hh"
#include "geomdefs.hh"

class G4AffineTransform;
class G4VoxelLimits;
class G4VPVParameterisation;
class G4VPhysicalVolume;
class G4VGraphicsScene;
class G4Polyhedron;
class G4DisplacedSolid;
class G4VisExtent;

using G4GeometryType = G4String;
using G4ThreeVectorList = std::vector<G4ThreeVector>;

/// A shape in its own frame. Callers rely on: Inside is exact within the
/// surface tolerance; DistanceToIn/Out(p, v) are exact along the ray (v a
/// unit vector); the safeties DistanceToIn/Out(p) never exceed the true
/// distance; every const query may run in several threads at once.
class G4VSolid {
 public:
  explicit G4VSolid(const G4String& name);
  virtual ~G4VSolid();

  G4bool operator==(const G4VSolid& s) const { return this == &s; }
  G4String GetName() const { return fshapeName; }
  void SetName(const G4String& name);
  G4double GetTolerance() const { return kCarTolerance; }

  /// Axis-aligned box enclosing the solid in its own frame.
  virtual void BoundingLimits(G4ThreeVector& pMin, G4ThreeVector& pMax) const;
  virtual G4bool CalculateExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                                 const G4AffineTransform& pTransform, G4double& pMin,
                                 G4double& pMax) const = 0;
  virtual EInside Inside(const G4ThreeVector& p) const = 0;
  virtual G4ThreeVector SurfaceNormal(const G4ThreeVector& p) const = 0;
  virtual G4double DistanceToIn(const G4ThreeVector& p, const G4ThreeVector& v) const = 0;
  virtual G4double DistanceToIn(const G4ThreeVector& p) const = 0;
  virtual G4double DistanceToOut(const G4ThreeVector& p, const G4ThreeVector& v,
                                 const G4bool calcNorm = false, G4bool* validNorm = nullptr,
                                 G4ThreeVector* n = nullptr) const = 0;
  virtual G4double DistanceToOut(const G4ThreeVector& p) const = 0;
  /// DistanceToIn(p, v) where that is at most limit; beyond it, any value above limit
  /// (kInfinity when the search stopped there). Shapes whose search can stop early override it.
  virtual G4double DistanceToInWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                      G4double limit) const;
  /// DistanceToOut(p, v, ...) where that is at most limit; beyond it, any value above limit,
  /// with *validNorm false when calcNorm is set and the search stopped at the limit.
  virtual G4double DistanceToOutWithin(const G4ThreeVector& p, const G4ThreeVector& v,
                                       G4double limit, G4bool calcNorm, G4bool* validNorm,
                                       G4ThreeVector* n) const;
  virtual void ComputeDimensions(G4VPVParameterisation* p, const G4int n,
                                 const G4VPhysicalVolume* pRep);
  virtual G4double GetCubicVolume();
  virtual G4double GetSurfaceArea();
  virtual G4GeometryType GetEntityType() const = 0;
  virtual G4ThreeVector GetPointOnSurface() const;
  virtual G4VSolid* Clone() const;
  virtual std::ostream& StreamInfo(std::ostream& os) const = 0;
  void DumpInfo() const;
  virtual void DescribeYourselfTo(G4VGraphicsScene& scene) const = 0;
  /// The box of BoundingLimits, for the viewer.
  virtual G4VisExtent GetExtent() const;
  virtual G4Polyhedron* CreatePolyhedron() const { return nullptr; }
  virtual G4Polyhedron* GetPolyhedron() const { return nullptr; }
  virtual const G4VSolid* GetConstituentSolid(G4int) const { return nullptr; }
  virtual G4VSolid* GetConstituentSolid(G4int) { return nullptr; }
  virtual const G4DisplacedSolid* GetDisplacedSolidPtr() const { return nullptr; }
  virtual G4DisplacedSolid* GetDisplacedSolidPtr() { return nullptr; }

  /// Monte Carlo estimates from points drawn in the bounding box.
  G4double EstimateCubicVolume(G4int nStat, G4double epsilon) const;

  G4VSolid(const G4VSolid& rhs);
  G4VSolid& operator=(const G4VSolid& rhs);

 protected:
  /// Extends [pMin, pMax] by the part of the polygon vertices[offset..offset+3]
  /// that lies within the limits.
  void ClipCrossSection(G4ThreeVectorList* pVertices, const G4int pSectionIndex,
                        const G4VoxelLimits& pVoxelLimit, const EAxis pAxis, G4double& pMin,
                        G4double& pMax) const;
  /// The same for the four quadrilaterals joining section i and section i+4.
  void ClipBetweenSections(G4ThreeVectorList* pVertices, const G4int pSectionIndex,
                           const G4VoxelLimits& pVoxelLimit, const EAxis pAxis, G4double& pMin,
                           G4double& pMax) const;
  void CalculateClippedPolygonExtent(G4ThreeVectorList& pPolygon, const G4VoxelLimits& pVoxelLimit,
                                     const EAxis pAxis, G4double& pMin, G4double& pMax) const;
  /// Clips a polygon in place to the limits (Sutherland-Hodgman, axis by axis).
  void ClipPolygon(G4ThreeVectorList& pPolygon, const G4VoxelLimits& pVoxelLimit,
                   const EAxis pAxis) const;
  /// Extent of the solid's bounding box under the transform: the shared
  /// CalculateExtent of the shapes without a finer one.
  G4bool BoundingBoxExtent(const EAxis pAxis, const G4VoxelLimits& pVoxelLimit,
                           const G4AffineTransform& pTransform, G4double& pMin,
                           G4double& pMax) const;

  G4double kCarTolerance;

 private:
  G4String fshapeName;
};

std::ostream& operator<<(std::ostream& os, const G4VSolid& e);

#endif
