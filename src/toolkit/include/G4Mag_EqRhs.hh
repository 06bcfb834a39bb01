#ifndef G4MAG_EQRHS_HH
#define G4MAG_EQRHS_HH

#include "G4EquationOfMotion.hh"

class G4MagneticField;

/// Equation of motion in a magnetic field, with the coefficient
/// FCof = q eplus c_light of the force dp/ds = FCof (dx/ds x B).
class G4Mag_EqRhs : public G4EquationOfMotion {
 public:
  G4Mag_EqRhs(G4MagneticField* magField);
  ~G4Mag_EqRhs() override = default;
  void SetChargeMomentumMass(G4ChargeState particleCharge, G4double MomentumXc,
                             G4double mass) override;
  G4double FCof() const { return fCof_val; }

 private:
  G4double fCof_val = 0.0;
};

#endif
