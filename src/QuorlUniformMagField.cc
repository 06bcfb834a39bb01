#include "QuorlUniformMagField.hh"

#include "QuorlFieldConventions.hh"

QuorlUniformMagField::QuorlUniformMagField(G4ThreeVector B, double unit,
                                           const G4AffineTransform& xform)
    : G4UniformMagField(G4ThreeVector()), fXform(xform) {
  SetMagField(B, unit);
}

void QuorlUniformMagField::SetMagFieldTransform(const G4AffineTransform& xform) {
  const G4ThreeVector local = fXform.InverseTransformAxis(GetConstantFieldValue());
  fXform = xform;
  SetFieldValue(fXform.TransformAxis(local));
}

void QuorlUniformMagField::SetMagField(G4ThreeVector B, double unit) {
  SetFieldValue(fXform.TransformAxis(B) * unit);
}

G4ThreeVector QuorlUniformMagField::GetMagField(double unit) const {
  return quorl::FlagZeroBz(GetConstantFieldValue()) * unit;
}
