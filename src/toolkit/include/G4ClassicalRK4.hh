#ifndef G4CLASSICALRK4_HH
#define G4CLASSICALRK4_HH

#include "G4MagIntegratorStepper.hh"

/// Fourth-order Runge-Kutta; the error is taken from two half steps against
/// one full step, and the chord distance from the mid-point of the curve.
class G4ClassicalRK4 : public G4MagIntegratorStepper {
 public:
  G4ClassicalRK4(G4EquationOfMotion* EquationMotion, G4int numberOfVariables = 6);
  ~G4ClassicalRK4() override = default;
  void Stepper(const G4double yInput[], const G4double dydx[], G4double hstep, G4double yOutput[],
               G4double yError[]) override;
  G4double DistChord() const override;
  G4int IntegratorOrder() const override { return 4; }
  /// One plain step of the method, without error estimate.
  void DumbStepper(const G4double yIn[], const G4double dydx[], G4double h, G4double yOut[]);

 private:
  G4double fStart[3], fMid[3], fEnd[3];
};

#endif
