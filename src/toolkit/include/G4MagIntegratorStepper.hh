#ifndef G4MAGINTEGRATORSTEPPER_HH
#define G4MAGINTEGRATORSTEPPER_HH

#include "G4EquationOfMotion.hh"

/// One integration step of the equation of motion over a path length h:
/// the end state, its error estimate, and the chord distance of the step.
class G4MagIntegratorStepper {
 public:
  G4MagIntegratorStepper(G4EquationOfMotion* Equation, G4int numIntegrationVariables,
                         G4int numStateVariables = 12, G4bool isFSAL = false);
  virtual ~G4MagIntegratorStepper() = default;
  G4MagIntegratorStepper(const G4MagIntegratorStepper&) = delete;
  G4MagIntegratorStepper& operator=(const G4MagIntegratorStepper&) = delete;

  virtual void Stepper(const G4double y[], const G4double dydx[], G4double h, G4double yout[],
                       G4double yerr[]) = 0;
  /// Largest distance between the curve of the last step and its chord.
  virtual G4double DistChord() const = 0;
  virtual G4int IntegratorOrder() const = 0;
  virtual G4int IntegrationOrder() { return IntegratorOrder(); }

  void RightHandSide(const G4double y[], G4double dydx[]) const {
    fEquation_Rhs->RightHandSide(y, dydx);
  }
  void NormaliseTangentVector(G4double vec[6]);
  void NormalisePolarizationVector(G4double vec[12]);
  G4int GetNumberOfVariables() const { return fNoIntegrationVariables; }
  G4int GetNumberOfStateVariables() const { return fNoStateVariables; }
  G4EquationOfMotion* GetEquationOfMotion() { return fEquation_Rhs; }
  const G4EquationOfMotion* GetEquationOfMotion() const { return fEquation_Rhs; }
  void SetEquationOfMotion(G4EquationOfMotion* newEquation) { fEquation_Rhs = newEquation; }
  unsigned long GetfNoRHSCalls() const { return fNoRHSCalls; }
  void ResetfNORHSCalls() { fNoRHSCalls = 0; }
  G4bool IsFSAL() const { return fIsFSAL; }

 protected:
  void Rhs(const G4double y[], G4double dydx[]) {
    ++fNoRHSCalls;
    RightHandSide(y, dydx);
  }

 private:
  G4EquationOfMotion* fEquation_Rhs;
  const G4int fNoIntegrationVariables;
  const G4int fNoStateVariables;
  unsigned long fNoRHSCalls = 0;
  G4bool fIsFSAL;
};

#endif
