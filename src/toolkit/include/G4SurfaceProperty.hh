#ifndef G4SURFACEPROPERTY_HH
#define G4SURFACEPROPERTY_HH

#include "globals.hh"

enum G4SurfaceType {
  dielectric_metal,
  dielectric_dielectric,
  dielectric_LUT,
  dielectric_LUTDAVIS,
  dielectric_dichroic,
  firsov,
  x_ray
};

/// A named optical surface property.
class G4SurfaceProperty {
 public:
  G4SurfaceProperty(const G4String& name, G4SurfaceType type = x_ray)
      : theName(name), theType(type) {}
  virtual ~G4SurfaceProperty() = default;
  const G4String& GetName() const { return theName; }
  void SetName(const G4String& name) { theName = name; }
  const G4SurfaceType& GetType() const { return theType; }
  virtual void SetType(const G4SurfaceType& type) { theType = type; }

 protected:
  G4String theName;
  G4SurfaceType theType;
};

#endif
