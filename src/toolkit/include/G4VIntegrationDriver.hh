#ifndef G4VINTEGRATIONDRIVER_HH
#define G4VINTEGRATIONDRIVER_HH

#include "G4Types.hh"

class G4FieldTrack;
class G4EquationOfMotion;
class G4MagIntegratorStepper;

/// Advances a field track along its curve with a stepper.
class G4VIntegrationDriver {
 public:
  virtual ~G4VIntegrationDriver() = default;
  /// Integrates over the whole length hstep with relative accuracy eps.
  virtual G4bool AccurateAdvance(G4FieldTrack& track, G4double hstep, G4double eps,
                                 G4double hinitial = 0) = 0;
  /// Advances by at most hstep, no further than the chord distance allows;
  /// returns the length advanced.
  virtual G4double AdvanceChordLimited(G4FieldTrack& track, G4double hstep, G4double eps,
                                       G4double chordDistance) = 0;
  virtual G4EquationOfMotion* GetEquationOfMotion() = 0;
  virtual const G4MagIntegratorStepper* GetStepper() const = 0;
  virtual G4MagIntegratorStepper* GetStepper() = 0;
  virtual void SetVerboseLevel(G4int level) = 0;
  virtual G4int GetVerboseLevel() const = 0;
  virtual void OnStartTracking() {}
  /// Called as a step's propagation starts, once the equation is set for its particle.
  virtual void OnComputeStep(const G4FieldTrack* = nullptr) {}
};

#endif
