#ifndef G4MAGINT_DRIVER_HH
#define G4MAGINT_DRIVER_HH

#include "G4VIntegrationDriver.hh"

/// Adaptive step control over a stepper: a step is accepted when its error,
/// relative to the step length and the momentum, is below eps; steps never
/// go below the minimum length hminimum.
class G4MagInt_Driver : public G4VIntegrationDriver {
 public:
  G4MagInt_Driver(G4double hminimum, G4MagIntegratorStepper* pItsStepper,
                  G4int numberOfComponents = 6, G4int statisticsVerbosity = 1);
  ~G4MagInt_Driver() override = default;

  G4bool AccurateAdvance(G4FieldTrack& track, G4double hstep, G4double eps,
                         G4double hinitial = 0) override;
  G4double AdvanceChordLimited(G4FieldTrack& track, G4double hstep, G4double eps,
                               G4double chordDistance) override;
  G4EquationOfMotion* GetEquationOfMotion() override;
  const G4MagIntegratorStepper* GetStepper() const override { return pIntStepper; }
  G4MagIntegratorStepper* GetStepper() override { return pIntStepper; }
  void SetVerboseLevel(G4int level) override { fVerboseLevel = level; }
  G4int GetVerboseLevel() const override { return fVerboseLevel; }

  /// Forgets the derivatives of the last step's start: the equation may have changed.
  void OnComputeStep(const G4FieldTrack* = nullptr) override { fStartKnown = false; }
  G4double GetHmin() const { return fMinimumStep; }
  G4double Hmin() const { return fMinimumStep; }
  void SetHmin(G4double newval) { fMinimumStep = newval; }

 private:
  /// One step of at most h that meets eps; returns the length taken and the
  /// length proposed for the next.
  G4double OneGoodStep(G4double y[], G4double h, G4double eps, G4double& hnext);
  /// The derivatives at y, from the stepper's equation; within a step's propagation those of
  /// the chord's start, where the refinement of a crossing starts again, are computed once.
  void Derivatives(const G4double y[], G4double dydx[]);
  G4double fMinimumStep;
  G4MagIntegratorStepper* pIntStepper;
  G4int fNoIntegrationVariables;
  G4int fVerboseLevel;
  G4bool fStartKnown = false;
  G4double fStartY[12], fStartDydx[12];
};

#endif
