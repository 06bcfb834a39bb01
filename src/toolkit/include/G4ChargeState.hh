#ifndef G4CHARGESTATE_HH
#define G4CHARGESTATE_HH

#include "G4Types.hh"

/// The charge (in units of eplus) and moments a particle carries in a field.
class G4ChargeState {
 public:
  G4ChargeState(G4double charge, G4double magnetic_dipole_moment = 0.0, G4double pdgSpin = 0.0)
      : fCharge(charge), fMagn_dipole(magnetic_dipole_moment), fSpin(pdgSpin) {}
  G4double GetCharge() const { return fCharge; }
  void SetCharge(G4double charge) { fCharge = charge; }
  G4double GetMagneticDipoleMoment() const { return fMagn_dipole; }
  G4double GetSpin() const { return fSpin; }

 private:
  G4double fCharge, fMagn_dipole, fSpin;
};

#endif
