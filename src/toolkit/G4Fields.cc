// Fields and equations of motion.

#include <CLHEP/Units/PhysicalConstants.h>

#include <cmath>

#include "G4Exception.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4MagneticField.hh"
#include "G4UniformMagField.hh"

G4Field* G4Field::Clone() const {
  G4Exception("G4Field::Clone", "GeomField0004", FatalException,
              "Clone method not implemented by the field class.");
  return nullptr;
}

G4UniformMagField::G4UniformMagField(const G4ThreeVector& FieldVector) {
  SetFieldValue(FieldVector);
}

G4UniformMagField::G4UniformMagField(G4double vField, G4double vTheta, G4double vPhi) {
  if (vField >= 0 && vTheta >= 0 && vTheta <= CLHEP::pi && vPhi >= 0 && vPhi <= CLHEP::twopi) {
    fFieldComponents[0] = vField * std::sin(vTheta) * std::cos(vPhi);
    fFieldComponents[1] = vField * std::sin(vTheta) * std::sin(vPhi);
    fFieldComponents[2] = vField * std::cos(vTheta);
  } else {
    G4Exception("G4UniformMagField::G4UniformMagField()", "GeomField0002", FatalException,
                "Invalid parameters.");
  }
}

void G4UniformMagField::GetFieldValue(const G4double[4], G4double* B) const {
  B[0] = fFieldComponents[0];
  B[1] = fFieldComponents[1];
  B[2] = fFieldComponents[2];
}

void G4UniformMagField::SetFieldValue(const G4ThreeVector& newFieldVector) {
  fFieldComponents[0] = newFieldVector.x();
  fFieldComponents[1] = newFieldVector.y();
  fFieldComponents[2] = newFieldVector.z();
}

G4ThreeVector G4UniformMagField::GetConstantFieldValue() const {
  return G4ThreeVector(fFieldComponents[0], fFieldComponents[1], fFieldComponents[2]);
}

G4Field* G4UniformMagField::Clone() const {
  return new G4UniformMagField(*this);
}

G4Mag_EqRhs::G4Mag_EqRhs(G4MagneticField* magField) : G4EquationOfMotion(magField) {}

// FCof = q eplus c_light: dp/ds in MeV/mm for B in the layer's units.
void G4Mag_EqRhs::SetChargeMomentumMass(G4ChargeState particleCharge, G4double, G4double) {
  fCof_val = particleCharge.GetCharge() * CLHEP::eplus * CLHEP::c_light;
}

G4Mag_UsualEqRhs::G4Mag_UsualEqRhs(G4MagneticField* MagField) : G4Mag_EqRhs(MagField) {}

void G4Mag_UsualEqRhs::EvaluateRhsGivenB(const G4double y[], const G4double B[3],
                                         G4double dydx[]) const {
  const G4double momentum_mag_square = y[3] * y[3] + y[4] * y[4] + y[5] * y[5];
  const G4double inv_momentum_magnitude = 1.0 / std::sqrt(momentum_mag_square);
  const G4double cof = FCof() * inv_momentum_magnitude;
  dydx[0] = y[3] * inv_momentum_magnitude;
  dydx[1] = y[4] * inv_momentum_magnitude;
  dydx[2] = y[5] * inv_momentum_magnitude;
  dydx[3] = cof * (y[4] * B[2] - y[5] * B[1]);
  dydx[4] = cof * (y[5] * B[0] - y[3] * B[2]);
  dydx[5] = cof * (y[3] * B[1] - y[4] * B[0]);
}

void G4Mag_UsualEqRhs::SetChargeMomentumMass(G4ChargeState particleCharge, G4double MomentumXc,
                                             G4double mass) {
  G4Mag_EqRhs::SetChargeMomentumMass(particleCharge, MomentumXc, mass);
  fInvCurrentMomentumXc = MomentumXc > 0 ? 1.0 / MomentumXc : 0.0;
}
