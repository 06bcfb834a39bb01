#ifndef G4MAG_USUALEQRHS_HH
#define G4MAG_USUALEQRHS_HH

#include "G4Mag_EqRhs.hh"

/// dx/ds = p/|p|,  dp/ds = FCof (p/|p|) x B.
class G4Mag_UsualEqRhs : public G4Mag_EqRhs {
 public:
  G4Mag_UsualEqRhs(G4MagneticField* MagField);
  ~G4Mag_UsualEqRhs() override = default;
  void EvaluateRhsGivenB(const G4double y[], const G4double B[3], G4double dydx[]) const override;
  void SetChargeMomentumMass(G4ChargeState particleCharge, G4double MomentumXc,
                             G4double mass) override;

 private:
  G4double fInvCurrentMomentumXc = 0.0;
};

#endif
