#ifndef G4UNIFORMMAGFIELD_HH
#define G4UNIFORMMAGFIELD_HH

#include "G4MagneticField.hh"
#include "G4ThreeVector.hh"

class G4UniformMagField : public G4MagneticField {
 public:
  G4UniformMagField(const G4ThreeVector& FieldVector);
  G4UniformMagField(G4double vField, G4double vTheta, G4double vPhi);
  ~G4UniformMagField() override = default;
  G4UniformMagField(const G4UniformMagField& p) = default;
  G4UniformMagField& operator=(const G4UniformMagField& p) = default;

  void GetFieldValue(const G4double yTrack[4], G4double* MagField) const override;
  void SetFieldValue(const G4ThreeVector& newFieldValue);
  G4ThreeVector GetConstantFieldValue() const;
  G4Field* Clone() const override;

 private:
  G4double fFieldComponents[3];
};

#endif
