#ifndef G4FIELDTRACK_HH
#define G4FIELDTRACK_HH

#include "G4ChargeState.hh"
#include "G4ThreeVector.hh"

/// The state a field integration carries: position, momentum, path length
/// along the curve, and the particle's energy, mass and charge.
class G4FieldTrack {
 public:
  G4FieldTrack(const G4ThreeVector& pPosition, const G4ThreeVector& pMomentumDirection,
               G4double curve_length, G4double kineticEnergy, const G4double restMass_c2,
               G4double velocity, G4double LaboratoryTimeOfFlight = 0.0,
               G4double ProperTimeOfFlight = 0.0, const G4ThreeVector* pSpin = nullptr);
  G4FieldTrack(char);  // an empty state, to be filled

  G4ThreeVector GetPosition() const {
    return G4ThreeVector(SixVector[0], SixVector[1], SixVector[2]);
  }
  G4ThreeVector GetMomentum() const {
    return G4ThreeVector(SixVector[3], SixVector[4], SixVector[5]);
  }
  G4ThreeVector GetMomentumDir() const { return GetMomentum().unit(); }
  G4ThreeVector GetMomentumDirection() const { return GetMomentumDir(); }
  G4double GetCurveLength() const { return fDistanceAlongCurve; }
  G4double GetKineticEnergy() const { return fKineticEnergy; }
  G4double GetRestMass() const { return fRestMass_c2; }
  G4double GetCharge() const { return fChargeState.GetCharge(); }
  G4double GetLabTimeOfFlight() const { return fLabTimeOfFlight; }
  G4double GetProperTimeOfFlight() const { return fProperTimeOfFlight; }
  const G4ChargeState* GetChargeState() const { return &fChargeState; }

  void SetPosition(const G4ThreeVector& p) {
    SixVector[0] = p.x();
    SixVector[1] = p.y();
    SixVector[2] = p.z();
  }
  void SetMomentum(const G4ThreeVector& p) {
    SixVector[3] = p.x();
    SixVector[4] = p.y();
    SixVector[5] = p.z();
  }
  void SetCurveLength(G4double nCurve_s) { fDistanceAlongCurve = nCurve_s; }
  void SetKineticEnergy(G4double kinEnergy) { fKineticEnergy = kinEnergy; }
  void SetLabTimeOfFlight(G4double t) { fLabTimeOfFlight = t; }
  void SetChargeAndMoments(G4double charge) { fChargeState.SetCharge(charge); }
  void UpdateState(const G4ThreeVector& position, G4double laboratoryTimeOfFlight,
                   const G4ThreeVector& momentumDirection, G4double kineticEnergy);

  /// y = (x, y, z, px, py, pz) with the momentum in MeV/c.
  void DumpToArray(G4double valArr[]) const;
  void LoadFromArray(const G4double valArr[], G4int noVarsIntegrated);

 private:
  G4double SixVector[6] = {0, 0, 0, 0, 0, 0};
  G4double fDistanceAlongCurve = 0;
  G4double fKineticEnergy = 0;
  G4double fRestMass_c2 = 0;
  G4double fLabTimeOfFlight = 0;
  G4double fProperTimeOfFlight = 0;
  G4ChargeState fChargeState{0.0};
};

#endif
