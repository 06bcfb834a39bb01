#ifndef G4EXACTHELIXSTEPPER_HH
#define G4EXACTHELIXSTEPPER_HH

#include "G4MagIntegratorStepper.hh"
#include "G4ThreeVector.hh"

class G4Mag_EqRhs;

/// The helix of the field at the start of each step: exact in a uniform field
/// (no error is reported), with the chord distance of the arc.
class G4ExactHelixStepper : public G4MagIntegratorStepper {
 public:
  G4ExactHelixStepper(G4Mag_EqRhs* EqRhs);
  ~G4ExactHelixStepper() override = default;
  void Stepper(const G4double y[], const G4double dydx[], G4double h, G4double yout[],
               G4double yerr[]) override;
  G4double DistChord() const override { return fLastChord; }
  G4int IntegratorOrder() const override { return 1; }

 private:
  G4double fLastChord = 0.0;
};

/// A helix of the field at (x, y, z) over a path length h: the end state and
/// the chord distance of the arc. Shared by the helical steppers.
void G4HelixStep(const G4Mag_EqRhs& equation, const G4double y[], const G4ThreeVector& B,
                 G4double h, G4double yout[], G4double* chordDistance);

#endif
