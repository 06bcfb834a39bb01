#ifndef G4STEP_HH
#define G4STEP_HH

#include "G4StepPoint.hh"
#include "G4TrackVector.hh"

class G4Track;

/// A step of a track between its pre- and post-step points.
class G4Step {
 public:
  G4Step() = default;
  G4StepPoint* GetPreStepPoint() const { return const_cast<G4StepPoint*>(&fPreStepPoint); }
  G4StepPoint* GetPostStepPoint() const { return const_cast<G4StepPoint*>(&fPostStepPoint); }
  G4double GetStepLength() const { return fStepLength; }
  void SetStepLength(G4double value) { fStepLength = value; }
  G4double GetTotalEnergyDeposit() const { return 0.0; }  // no interaction physics
  G4double GetNonIonizingEnergyDeposit() const { return 0.0; }
  G4Track* GetTrack() const { return fpTrack; }
  void SetTrack(G4Track* value) { fpTrack = value; }
  G4ThreeVector GetDeltaPosition() const {
    return fPostStepPoint.GetPosition() - fPreStepPoint.GetPosition();
  }
  G4double GetDeltaTime() const {
    return fPostStepPoint.GetGlobalTime() - fPreStepPoint.GetGlobalTime();
  }
  const G4TrackVector* GetSecondary() const { return &fSecondary; }
  G4TrackVector* GetfSecondary() { return &fSecondary; }
  std::size_t GetNumberOfSecondariesInCurrentStep() const { return 0; }
  G4bool IsFirstStepInVolume() const { return fFirstStepInVolume; }
  G4bool IsLastStepInVolume() const { return fLastStepInVolume; }
  void SetFirstStepFlag() { fFirstStepInVolume = true; }
  void ClearFirstStepFlag() { fFirstStepInVolume = false; }
  void SetLastStepFlag() { fLastStepInVolume = true; }
  void ClearLastStepFlag() { fLastStepInVolume = false; }
  void CopyPostToPreStepPoint() { fPreStepPoint = fPostStepPoint; }

 private:
  G4StepPoint fPreStepPoint, fPostStepPoint;
  G4double fStepLength = 0;
  G4Track* fpTrack = nullptr;
  G4TrackVector fSecondary;
  G4bool fFirstStepInVolume = false, fLastStepInVolume = false;
};

#endif
