#ifndef G4VSTEPPINGVERBOSE_HH
#define G4VSTEPPINGVERBOSE_HH

#include "G4StepStatus.hh"
#include "G4TrackVector.hh"
#include "globals.hh"

class G4SteppingManager;
class G4Track;
class G4Step;
class G4StepPoint;
class G4VProcess;

/// The printout of tracking: called when a track starts and after each step,
/// at the tracking verbosity. One instance per thread.
class G4VSteppingVerbose {
 public:
  G4VSteppingVerbose();
  virtual ~G4VSteppingVerbose();

  static void SetInstance(G4VSteppingVerbose* Instance);
  static G4VSteppingVerbose* GetInstance();
  static G4int GetSilent();
  static void SetSilent(G4int fSilent);
  static G4int GetSilentStepInfo();
  static void SetSilentStepInfo(G4int fSilent);

  virtual G4VSteppingVerbose* Clone() { return nullptr; }
  void SetManager(G4SteppingManager* fMan) { fManager = fMan; }
  virtual void NewStep() = 0;
  void CopyState();
  void SetVerboseLevel(G4int vLevel) { verboseLevel = vLevel; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  virtual void AtRestDoItInvoked() = 0;
  virtual void AlongStepDoItAllDone() = 0;
  virtual void PostStepDoItAllDone() = 0;
  virtual void AlongStepDoItOneByOne() = 0;
  virtual void PostStepDoItOneByOne() = 0;
  virtual void StepInfo() = 0;
  virtual void TrackingStarted() = 0;
  virtual void DPSLStarted() = 0;
  virtual void DPSLUserLimit() = 0;
  virtual void DPSLPostStep() = 0;
  virtual void DPSLAlongStep() = 0;
  virtual void VerboseTrack() = 0;
  virtual void VerboseParticleChange() = 0;

 protected:
  G4SteppingManager* fManager = nullptr;
  G4Track* fTrack = nullptr;
  G4Step* fStep = nullptr;
  G4StepPoint* fPreStepPoint = nullptr;
  G4StepPoint* fPostStepPoint = nullptr;
  G4StepStatus fStepStatus = fUndefined;
  G4double PhysicalStep = 0.0;
  G4double GeometricalStep = 0.0;
  G4TrackVector* fSecondary = nullptr;
  G4int fN2ndariesAtRestDoIt = 0;
  G4int fN2ndariesAlongStepDoIt = 0;
  G4int fN2ndariesPostStepDoIt = 0;
  const G4VProcess* fCurrentProcess = nullptr;
  G4int verboseLevel = 0;
};

#endif
