#ifndef G4STEPPOINT_HH
#define G4STEPPOINT_HH

#include "G4StepStatus.hh"
#include "G4ThreeVector.hh"
#include "G4TouchableHandle.hh"

class G4Material;
class G4VProcess;

/// The state at one end of a step.
class G4StepPoint {
 public:
  const G4ThreeVector& GetPosition() const { return fPosition; }
  void SetPosition(const G4ThreeVector& aValue) { fPosition = aValue; }
  G4double GetGlobalTime() const { return fGlobalTime; }
  void SetGlobalTime(G4double aValue) { fGlobalTime = aValue; }
  G4double GetLocalTime() const { return fLocalTime; }
  void SetLocalTime(G4double aValue) { fLocalTime = aValue; }
  const G4ThreeVector& GetMomentumDirection() const { return fMomentumDirection; }
  void SetMomentumDirection(const G4ThreeVector& aValue) { fMomentumDirection = aValue; }
  G4ThreeVector GetMomentum() const { return fMomentum * fMomentumDirection; }
  void SetMomentum(G4double magnitude) { fMomentum = magnitude; }
  G4double GetKineticEnergy() const { return fKineticEnergy; }
  void SetKineticEnergy(G4double aValue) { fKineticEnergy = aValue; }
  G4double GetTotalEnergy() const { return fKineticEnergy + fMass; }
  void SetMass(G4double mass) { fMass = mass; }
  G4double GetMass() const { return fMass; }
  G4double GetCharge() const { return fCharge; }
  void SetCharge(G4double charge) { fCharge = charge; }
  G4double GetVelocity() const { return fVelocity; }
  void SetVelocity(G4double v) { fVelocity = v; }
  const G4TouchableHandle& GetTouchableHandle() const { return fTouchableHandle; }
  const G4VTouchable* GetTouchable() const { return fTouchableHandle(); }
  void SetTouchableHandle(const G4TouchableHandle& apValue) { fTouchableHandle = apValue; }
  G4VPhysicalVolume* GetPhysicalVolume() const {
    return fTouchableHandle ? fTouchableHandle->GetVolume() : nullptr;
  }
  G4Material* GetMaterial() const { return fMaterial; }
  void SetMaterial(G4Material* material) { fMaterial = material; }
  G4StepStatus GetStepStatus() const { return fStepStatus; }
  void SetStepStatus(const G4StepStatus aValue) { fStepStatus = aValue; }
  const G4VProcess* GetProcessDefinedStep() const { return fpProcessDefinedStep; }
  void SetProcessDefinedStep(const G4VProcess* aValue) { fpProcessDefinedStep = aValue; }
  G4double GetSafety() const { return fSafety; }
  void SetSafety(const G4double aValue) { fSafety = aValue; }

 private:
  G4ThreeVector fPosition;
  G4double fGlobalTime = 0, fLocalTime = 0;
  G4ThreeVector fMomentumDirection{0, 0, 1};
  G4double fMomentum = 0, fKineticEnergy = 0, fMass = 0, fCharge = 0, fVelocity = 0;
  G4TouchableHandle fTouchableHandle;
  G4Material* fMaterial = nullptr;
  G4StepStatus fStepStatus = fUndefined;
  const G4VProcess* fpProcessDefinedStep = nullptr;
  G4double fSafety = 0;
};

#endif
