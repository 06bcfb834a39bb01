#ifndef G4STEPPINGMANAGER_HH
#define G4STEPPINGMANAGER_HH

#include <memory>

#include "G4MultiNavigator.hh"
#include "G4Step.hh"
#include "G4Track.hh"

class G4Navigator;
class G4PropagatorInField;
class G4UserSteppingAction;
class G4VSteppingVerbose;
class G4Material;

/// Moves a track step by step: each step ends at the next boundary (on the
/// curve in a field), the only process being transportation. A track ends
/// when it leaves the world, or, looping in a field, after a bounded path.
class G4SteppingManager {
 public:
  G4SteppingManager();
  ~G4SteppingManager();

  void SetInitialStep(G4Track* valueTrack);
  G4StepStatus Stepping();
  G4Track* GetTrack() const { return fTrack; }
  G4Step* GetStep() const { return fStep.get(); }
  G4StepStatus GetfStepStatus() const { return fStep->GetPostStepPoint()->GetStepStatus(); }
  G4TrackVector* GetSecondary() const { return fStep->GetfSecondary(); }
  G4int GetfN2ndariesAtRestDoIt() const { return 0; }
  G4int GetfN2ndariesAlongStepDoIt() const { return 0; }
  G4int GetfN2ndariesPostStepDoIt() const { return 0; }
  G4double GetPhysicalStep() const { return fPhysicalStep; }
  G4double GetGeometricalStep() const { return fGeometricalStep; }
  void SetUserAction(G4UserSteppingAction* apAction) { fUserSteppingAction = apAction; }
  G4UserSteppingAction* GetUserAction() const { return fUserSteppingAction; }
  void SetVerboseLevel(G4int vLevel) { verboseLevel = vLevel; }
  G4int GetverboseLevel() const { return verboseLevel; }
  void SetVerbose(G4VSteppingVerbose* yourVerbose) { fVerbose = yourVerbose; }
  G4VSteppingVerbose* GetVerbose() const { return fVerbose; }
  /// Longest path a track may travel; a looper is ended there.
  static G4double GetLooperPathLimit();

 private:
  void FillPoint(G4StepPoint* point);
  G4Material* LayeredMaterial(G4Material* massMaterial) const;
  G4Track* fTrack = nullptr;
  std::unique_ptr<G4Step> fStep;
  G4UserSteppingAction* fUserSteppingAction = nullptr;
  G4VSteppingVerbose* fVerbose = nullptr;
  G4int verboseLevel = 0;
  G4double fPhysicalStep = 0, fGeometricalStep = 0;
  G4int fZeroSteps = 0;
  G4bool fParallelWorlds = false;
  G4MultiNavigator fMultiNavigator;
};

#endif
