#ifndef G4MAGNETICFIELD_HH
#define G4MAGNETICFIELD_HH

#include "G4Field.hh"

/// A magnetic field: (Bx, By, Bz) in the layer's units (tesla = 0.001).
class G4MagneticField : public G4Field {
 public:
  G4MagneticField() = default;
  ~G4MagneticField() override = default;
  G4MagneticField(const G4MagneticField& r) = default;
  G4MagneticField& operator=(const G4MagneticField& p) = default;
  G4bool DoesFieldChangeEnergy() const override { return false; }
  void GetFieldValue(const G4double Point[4], G4double* Bfield) const override = 0;
};

#endif
