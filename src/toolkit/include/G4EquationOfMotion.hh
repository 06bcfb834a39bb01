#ifndef G4EQUATIONOFMOTION_HH
#define G4EQUATIONOFMOTION_HH

#include "G4ChargeState.hh"
#include "G4Field.hh"

/// Right-hand side of the equation of motion of a particle in a field, with
/// the state y = (x, y, z, px, py, pz) and the path length as variable.
class G4EquationOfMotion {
 public:
  G4EquationOfMotion(G4Field* Field) : itsField(Field) {}
  virtual ~G4EquationOfMotion() = default;

  virtual void EvaluateRhsGivenB(const G4double y[], const G4double B[3],
                                 G4double dydx[]) const = 0;
  virtual void SetChargeMomentumMass(G4ChargeState particleCharge, G4double MomentumXc,
                                     G4double MassXc2) = 0;
  void RightHandSide(const G4double y[], G4double dydx[]) const {
    G4double field[6];
    GetFieldValue(y, field);
    EvaluateRhsGivenB(y, field, dydx);
  }
  void GetFieldValue(const G4double Point[4], G4double Field[]) const {
    itsField->GetFieldValue(Point, Field);
  }
  const G4Field* GetFieldObj() const { return itsField; }
  G4Field* GetFieldObj() { return itsField; }
  void SetFieldObj(G4Field* pField) { itsField = pField; }

 private:
  G4Field* itsField;
};

#endif
