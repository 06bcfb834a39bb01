#ifndef G4VPVPARAMETERISATION_HH
#define G4VPVPARAMETERISATION_HH

#include "G4Types.hh"

class G4VPhysicalVolume;
class G4VSolid;
class G4Material;
class G4TouchableHistory;
using G4VTouchable = G4TouchableHistory;
class G4VVolumeMaterialScanner;
class G4Box;
class G4Tubs;
class G4Trd;
class G4Trap;
class G4Cons;
class G4Sphere;
class G4Orb;
class G4Ellipsoid;
class G4Torus;
class G4Para;
class G4Polycone;
class G4Polyhedra;
class G4Hype;

/// Positions and sizes the copies of a parameterised or divided volume.
class G4VPVParameterisation {
 public:
  G4VPVParameterisation() = default;
  virtual ~G4VPVParameterisation() = default;

  virtual void ComputeTransformation(const G4int, G4VPhysicalVolume*) const = 0;
  virtual G4VSolid* ComputeSolid(const G4int, G4VPhysicalVolume*);
  virtual G4Material* ComputeMaterial(const G4int repNo, G4VPhysicalVolume* currentVol,
                                      const G4VTouchable* parentTouch = nullptr);
  virtual G4bool IsNested() const { return false; }
  virtual G4VVolumeMaterialScanner* GetMaterialScanner() { return nullptr; }

  virtual void ComputeDimensions(G4Box&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Tubs&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Trd&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Trap&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Cons&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Sphere&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Orb&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Ellipsoid&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Torus&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Para&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Polycone&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Polyhedra&, const G4int, const G4VPhysicalVolume*) const {}
  virtual void ComputeDimensions(G4Hype&, const G4int, const G4VPhysicalVolume*) const {}
};

#endif
