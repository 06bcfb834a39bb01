#ifndef G4HELIXMIXEDSTEPPER_HH
#define G4HELIXMIXEDSTEPPER_HH

#include <memory>

#include "G4ClassicalRK4.hh"

class G4Mag_EqRhs;

/// A helix where the step turns the track by more than the angle threshold
/// (error from two half helices against one), Runge-Kutta below it.
class G4HelixMixedStepper : public G4MagIntegratorStepper {
 public:
  G4HelixMixedStepper(G4Mag_EqRhs* EqRhs, G4int StepperNumber = -1,
                      G4double Angle_threshold = -1.0);
  ~G4HelixMixedStepper() override;
  void Stepper(const G4double y[], const G4double dydx[], G4double h, G4double yout[],
               G4double yerr[]) override;
  G4double DistChord() const override;
  G4int IntegratorOrder() const override { return 4; }
  void SetAngleThreshold(G4double val) { fAngle_threshold = val; }
  G4double GetAngleThreshold() const { return fAngle_threshold; }

 private:
  G4Mag_EqRhs* fEquation;
  std::unique_ptr<G4ClassicalRK4> fRK4Stepper;
  G4double fAngle_threshold;
  G4bool fLastWasHelix = false;
  G4double fLastChord = 0.0;
};

#endif
