#ifndef G4RUNMANAGER_HH
#define G4RUNMANAGER_HH

#include <memory>
#include <vector>

#include "globals.hh"

class G4VUserDetectorConstruction;
class G4VUserPhysicsList;
class G4VUserActionInitialization;
class G4VUserPrimaryGeneratorAction;
class G4UserRunAction;
class G4UserEventAction;
class G4UserTrackingAction;
class G4UserSteppingAction;
class G4Run;
class G4Event;
class G4VPhysicalVolume;
class G4EventLoop;

/// Builds the detector and runs events. The sequential manager processes the
/// events itself; G4MTRunManager hands them to worker threads, each with a
/// G4WorkerRunManager of its own. GetRunManager answers the calling thread's.
class G4RunManager {
 public:
  enum RMType { sequentialRM, masterRM, workerRM };

  G4RunManager();
  virtual ~G4RunManager();
  G4RunManager(const G4RunManager&) = delete;
  G4RunManager& operator=(const G4RunManager&) = delete;

  static G4RunManager* GetRunManager();

  virtual void SetUserInitialization(G4VUserDetectorConstruction* userInit);
  virtual void SetUserInitialization(G4VUserPhysicsList* userInit);
  virtual void SetUserInitialization(G4VUserActionInitialization* userInit);
  virtual void SetUserAction(G4UserRunAction* userAction);
  virtual void SetUserAction(G4VUserPrimaryGeneratorAction* userAction);
  virtual void SetUserAction(G4UserEventAction* userAction);
  virtual void SetUserAction(G4UserTrackingAction* userAction);
  virtual void SetUserAction(G4UserSteppingAction* userAction);

  virtual void Initialize();
  virtual void BeamOn(G4int n_event, const char* macroFile = nullptr, G4int n_select = -1);
  /// Ends the current run of this manager's thread: no further event is taken. With
  /// `softAbort` the event in hand is finished; without, it is marked aborted, and one not yet
  /// transported is not. The run's end (its run action) comes as after its last event, and the
  /// next run starts afresh.
  virtual void AbortRun(G4bool softAbort = false);
  /// Makes the run manager see a changed geometry at the next run.
  void GeometryHasBeenModified(G4bool prop = true);
  void PhysicsHasBeenModified() {}

  const G4VUserDetectorConstruction* GetUserDetectorConstruction() const { return userDetector; }
  const G4VUserPhysicsList* GetUserPhysicsList() const { return physicsList; }
  const G4VUserActionInitialization* GetUserActionInitialization() const {
    return userActionInitialization;
  }
  const G4VUserPrimaryGeneratorAction* GetUserPrimaryGeneratorAction() const {
    return userPrimaryGeneratorAction;
  }
  const G4UserRunAction* GetUserRunAction() const { return userRunAction; }
  const G4UserEventAction* GetUserEventAction() const { return userEventAction; }
  const G4UserSteppingAction* GetUserSteppingAction() const { return userSteppingAction; }
  const G4Run* GetCurrentRun() const { return currentRun.get(); }
  const G4Event* GetCurrentEvent() const { return currentEvent; }
  RMType GetRunManagerType() const { return runManagerType; }
  G4int GetNumberOfEventsToBeProcessed() const { return numberOfEventToBeProcessed; }
  void SetVerboseLevel(G4int vl) { verboseLevel = vl; }
  G4int GetVerboseLevel() const { return verboseLevel; }
  G4bool IsInitialized() const { return initializedAtLeastOnce; }

 protected:
  explicit G4RunManager(RMType rmType);
  void InitializeGeometry();
  /// Transports the events [first, first + n) with this thread's actions,
  /// each seeded from the run's table so that the thread does not matter.
  void ProcessEvents(const std::vector<long>& seeds, G4int first, G4int n);
  void ProcessOneEvent(G4int eventID, long seed1, long seed2);
  void ProcessEvent(G4int eventID);
  /// Keeps the macro argument of BeamOn for the run.
  void SetSelectMacro(const char* macroFile, G4int n_select);
  void MakeRun(G4int runID, G4int nEvents);
  void EndRun();
  /// Two seeds per event, drawn from the master's engine.
  std::vector<long> DrawEventSeeds(G4int n_event);

  G4VUserDetectorConstruction* userDetector = nullptr;
  G4VUserPhysicsList* physicsList = nullptr;
  G4VUserActionInitialization* userActionInitialization = nullptr;
  G4UserRunAction* userRunAction = nullptr;
  G4VUserPrimaryGeneratorAction* userPrimaryGeneratorAction = nullptr;
  G4UserEventAction* userEventAction = nullptr;
  G4UserTrackingAction* userTrackingAction = nullptr;
  G4UserSteppingAction* userSteppingAction = nullptr;
  std::unique_ptr<G4Run> currentRun;
  G4Event* currentEvent = nullptr;
  G4VPhysicalVolume* currentWorld = nullptr;
  RMType runManagerType;
  G4int numberOfEventToBeProcessed = 0;
  G4int runIDCounter = 0;
  G4int verboseLevel = 0;
  G4bool initializedAtLeastOnce = false;
  G4bool geometryInitialized = false;
  G4bool runAborted = false;  ///< the current run takes no further event
  std::unique_ptr<G4EventLoop> eventLoop;
  /// The macro of the current run, executed after each of its first n_select_msg events
  /// (every event when negative), in the thread that processed the event.
  G4String selectMacro;
  G4int n_select_msg = -1;

  friend class G4MTRunManager;
  friend class G4WorkerRunManager;
};

#endif
