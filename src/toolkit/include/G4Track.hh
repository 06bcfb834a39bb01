#ifndef G4TRACK_HH
#define G4TRACK_HH

#include <memory>

#include "G4DynamicParticle.hh"
#include "G4TouchableHandle.hh"
#include "G4TrackStatus.hh"

class G4Step;
class G4Material;
class G4VProcess;
class G4LogicalVolume;

/// A particle being transported: its dynamic state, position, times, step
/// count, track length and the volume it is in.
class G4Track {
 public:
  G4Track() = default;
  G4Track(G4DynamicParticle* apValueDynamicParticle, G4double aValueTime,
          const G4ThreeVector& aValuePosition)
      : fpDynamicParticle(apValueDynamicParticle),
        fPosition(aValuePosition),
        fGlobalTime(aValueTime),
        fVtxPosition(aValuePosition) {
    if (fpDynamicParticle != nullptr) {
      fVtxMomentumDirection = fpDynamicParticle->GetMomentumDirection();
      fVtxKineticEnergy = fpDynamicParticle->GetKineticEnergy();
    }
  }
  ~G4Track() = default;
  G4Track(const G4Track&) = delete;
  G4Track& operator=(const G4Track&) = delete;

  G4int GetTrackID() const { return fTrackID; }
  void SetTrackID(const G4int aValue) { fTrackID = aValue; }
  G4int GetParentID() const { return fParentID; }
  void SetParentID(const G4int aValue) { fParentID = aValue; }
  const G4DynamicParticle* GetDynamicParticle() const { return fpDynamicParticle.get(); }
  G4DynamicParticle* GetDynamicParticle() { return fpDynamicParticle.get(); }
  const G4ParticleDefinition* GetParticleDefinition() const {
    return fpDynamicParticle->GetParticleDefinition();
  }
  G4ParticleDefinition* GetDefinition() const { return fpDynamicParticle->GetDefinition(); }
  const G4ThreeVector& GetPosition() const { return fPosition; }
  void SetPosition(const G4ThreeVector& aValue) { fPosition = aValue; }
  G4double GetGlobalTime() const { return fGlobalTime; }
  void SetGlobalTime(const G4double aValue) { fGlobalTime = aValue; }
  G4double GetLocalTime() const { return fLocalTime; }
  void SetLocalTime(const G4double aValue) { fLocalTime = aValue; }
  G4double GetKineticEnergy() const { return fpDynamicParticle->GetKineticEnergy(); }
  void SetKineticEnergy(const G4double aValue) { fpDynamicParticle->SetKineticEnergy(aValue); }
  G4double GetTotalEnergy() const { return fpDynamicParticle->GetTotalEnergy(); }
  const G4ThreeVector& GetMomentumDirection() const {
    return fpDynamicParticle->GetMomentumDirection();
  }
  void SetMomentumDirection(const G4ThreeVector& aValue) {
    fpDynamicParticle->SetMomentumDirection(aValue);
  }
  G4ThreeVector GetMomentum() const { return fpDynamicParticle->GetMomentum(); }
  /// Speed, mm/ns: c p / E (c for a massless particle).
  G4double GetVelocity() const;
  G4VPhysicalVolume* GetVolume() const { return fpTouchable ? fpTouchable->GetVolume() : nullptr; }
  G4VPhysicalVolume* GetNextVolume() const {
    return fpNextTouchable ? fpNextTouchable->GetVolume() : nullptr;
  }
  G4Material* GetMaterial() const;
  G4Material* GetNextMaterial() const;
  const G4VTouchable* GetTouchable() const { return fpTouchable(); }
  const G4TouchableHandle& GetTouchableHandle() const { return fpTouchable; }
  void SetTouchableHandle(const G4TouchableHandle& apValue) { fpTouchable = apValue; }
  const G4TouchableHandle& GetNextTouchableHandle() const { return fpNextTouchable; }
  void SetNextTouchableHandle(const G4TouchableHandle& apValue) { fpNextTouchable = apValue; }
  G4TrackStatus GetTrackStatus() const { return fTrackStatus; }
  void SetTrackStatus(const G4TrackStatus aTrackStatus) { fTrackStatus = aTrackStatus; }
  G4double GetTrackLength() const { return fTrackLength; }
  void AddTrackLength(const G4double aValue) { fTrackLength += aValue; }
  G4int GetCurrentStepNumber() const { return fCurrentStepNumber; }
  void IncrementCurrentStepNumber() { ++fCurrentStepNumber; }
  G4double GetStepLength() const { return fStepLength; }
  void SetStepLength(G4double value) { fStepLength = value; }
  const G4Step* GetStep() const { return fpStep; }
  void SetStep(const G4Step* aValue) { fpStep = aValue; }
  const G4ThreeVector& GetVertexPosition() const { return fVtxPosition; }
  const G4ThreeVector& GetVertexMomentumDirection() const { return fVtxMomentumDirection; }
  G4double GetVertexKineticEnergy() const { return fVtxKineticEnergy; }
  const G4VProcess* GetCreatorProcess() const { return nullptr; }
  G4double GetWeight() const { return fWeight; }
  void SetWeight(G4double aValue) { fWeight = aValue; }

 private:
  std::unique_ptr<G4DynamicParticle> fpDynamicParticle;
  G4ThreeVector fPosition;
  G4double fGlobalTime = 0, fLocalTime = 0, fTrackLength = 0, fStepLength = 0;
  G4int fTrackID = 0, fParentID = 0, fCurrentStepNumber = 0;
  G4TouchableHandle fpTouchable, fpNextTouchable;
  G4TrackStatus fTrackStatus = fAlive;
  const G4Step* fpStep = nullptr;
  G4ThreeVector fVtxPosition, fVtxMomentumDirection;
  G4double fVtxKineticEnergy = 0;
  G4double fWeight = 1.0;
};

#endif
