#ifndef G4CSGSOLID_HH
#define G4CSGSOLID_HH

#include "G4VSolid.hh"

/// Base of the simple shapes: caches volume and area.
class G4CSGSolid : public G4VSolid {
 public:
  explicit G4CSGSolid(const G4String& pName);
  ~G4CSGSolid() override;
  std::ostream& StreamInfo(std::ostream& os) const override;
  /// The solid's polyhedron, made again when the solid changed or the steps per circle did.
  G4Polyhedron* GetPolyhedron() const override;
  G4CSGSolid(const G4CSGSolid& rhs);
  G4CSGSolid& operator=(const G4CSGSolid& rhs);

 protected:
  /// Radius of a point drawn uniformly in area on the ring rmin..rmax.
  G4double GetRadiusInRing(G4double rmin, G4double rmax) const;

  G4double fCubicVolume = 0.0;
  G4double fSurfaceArea = 0.0;
  mutable G4bool fRebuildPolyhedron = false;
  mutable G4Polyhedron* fpPolyhedron = nullptr;
};

#endif
