#include "G4RunManager.hh"

#include <CLHEP/Random/MTwistEngine.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <limits>
#include <mutex>
#include <thread>
#include <utility>

#include "G4Event.hh"
#include "G4GeometryManager.hh"
#include "G4LogicalVolume.hh"
#include "G4MTRunManager.hh"
#include "G4PathFinder.hh"
#include "G4RegionStore.hh"
#include "G4StateManager.hh"
#include "G4SteppingManager.hh"
#include "G4SteppingVerbose.hh"
#include "G4Threading.hh"
#include "G4Track.hh"
#include "G4Trajectory.hh"
#include "G4TransportationManager.hh"
#include "G4UImanager.hh"
#include "G4UserEventAction.hh"
#include "G4UserRunAction.hh"
#include "G4UserSteppingAction.hh"
#include "G4UserTrackingAction.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPhysicsList.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "G4VVisManager.hh"
#include "Randomize.hh"

namespace {
G4ThreadLocal G4RunManager* gRunManager = nullptr;
G4MTRunManager* gMasterRunManager = nullptr;
std::once_flag gPhysicsNotice;
std::mutex gMergeMutex;

/// The mass world is the root of the default region of the world, every parallel world the
/// root of the default region of parallel worlds, unless it is already the root of a region of
/// the user's. A world replaced since the last call leaves its default region.
void SetDefaultRegions() {
  G4RegionStore* store = G4RegionStore::GetInstance();
  G4Region* const defaults[2] = {store->FindOrCreateRegion("DefaultRegionForTheWorld"),
                                 store->FindOrCreateRegion("DefaultRegionForParallelWorld")};
  for (G4Region* region : defaults) {
    while (region->GetNumberOfRootVolumes() > 0)
      region->RemoveRootLogicalVolume(*region->GetRootLogicalVolumeIterator());
  }
  G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
  for (std::size_t i = 0; i < tm->GetNoWorlds(); ++i) {
    G4LogicalVolume* world = (*(tm->GetWorldsIterator() + i))->GetLogicalVolume();
    if (!world->IsRootRegion()) defaults[i == 0 ? 0 : 1]->AddRootLogicalVolume(world);
  }
}
}  // namespace

/// The tracks of one event, primaries first, through the stepping manager.
class G4EventLoop {
 public:
  void Process(G4Event* event, G4UserSteppingAction* steppingAction,
               G4UserTrackingAction* trackingAction) {
    stepping.SetUserAction(steppingAction);
    G4VSteppingVerbose* verbose = G4VSteppingVerbose::GetInstance();
    stepping.SetVerbose(verbose);
    auto* trajectories = new G4TrajectoryContainer();
    event->SetTrajectoryContainer(trajectories);
    G4int trackID = 0;
    for (G4int iv = 0; iv < event->GetNumberOfPrimaryVertex(); ++iv) {
      const G4PrimaryVertex* vertex = event->GetPrimaryVertex(iv);
      for (G4int ip = 0; ip < vertex->GetNumberOfParticle(); ++ip) {
        const G4PrimaryParticle* primary = vertex->GetPrimary(ip);
        if (primary->GetParticleDefinition() == nullptr) continue;  // nothing to transport
        auto* dynamic =
            new G4DynamicParticle(primary->GetParticleDefinition(), primary->GetMomentumDirection(),
                                  primary->GetKineticEnergy());
        G4Track track(dynamic, vertex->GetT0(), vertex->GetPosition());
        track.SetTrackID(++trackID);
        track.SetParentID(0);
        auto* trajectory = new G4Trajectory(&track);
        if (trackingAction != nullptr) trackingAction->PreUserTrackingAction(&track);
        stepping.SetInitialStep(&track);
        while (track.GetTrackStatus() == fAlive) {
          stepping.Stepping();
          trajectory->AppendStep(stepping.GetStep());
        }
        if (trackingAction != nullptr) trackingAction->PostUserTrackingAction(&track);
        trajectories->push_back(trajectory);
      }
    }
  }

 private:
  G4SteppingManager stepping;
};

G4RunManager* G4RunManager::GetRunManager() {
  return gRunManager;
}

G4RunManager::G4RunManager() : G4RunManager(sequentialRM) {}

G4RunManager::G4RunManager(RMType rmType)
    : runManagerType(rmType), eventLoop(std::make_unique<G4EventLoop>()) {
  if (rmType != workerRM && gRunManager != nullptr) {
    G4Exception("G4RunManager::G4RunManager()", "Run0031", FatalException,
                "G4RunManager constructed twice.");
  }
  gRunManager = this;
}

G4RunManager::~G4RunManager() {
  if (runManagerType != workerRM) {
    delete userActionInitialization;
    delete physicsList;
    delete userDetector;
  }
  delete userRunAction;
  delete userPrimaryGeneratorAction;
  delete userEventAction;
  delete userTrackingAction;
  delete userSteppingAction;
  if (gRunManager == this) gRunManager = nullptr;
}

void G4RunManager::SetUserInitialization(G4VUserDetectorConstruction* userInit) {
  userDetector = userInit;
}
void G4RunManager::SetUserInitialization(G4VUserPhysicsList* userInit) {
  physicsList = userInit;
}
void G4RunManager::SetUserInitialization(G4VUserActionInitialization* userInit) {
  userActionInitialization = userInit;
}
void G4RunManager::SetUserAction(G4UserRunAction* userAction) {
  delete userRunAction;
  userRunAction = userAction;
  if (userAction != nullptr) userAction->SetMaster(runManagerType != workerRM);
}
void G4RunManager::SetUserAction(G4VUserPrimaryGeneratorAction* userAction) {
  userPrimaryGeneratorAction = userAction;
}
void G4RunManager::SetUserAction(G4UserEventAction* userAction) {
  userEventAction = userAction;
}
void G4RunManager::SetUserAction(G4UserTrackingAction* userAction) {
  userTrackingAction = userAction;
}
void G4RunManager::SetUserAction(G4UserSteppingAction* userAction) {
  userSteppingAction = userAction;
}

void G4RunManager::InitializeGeometry() {
  if (userDetector == nullptr) {
    G4Exception("G4RunManager::InitializeGeometry", "Run0033", FatalException,
                "G4VUserDetectorConstruction is not defined!");
    return;
  }
  currentWorld = userDetector->Construct();
  if (currentWorld == nullptr) {
    G4Exception("G4RunManager::InitializeGeometry", "Run0034", FatalException,
                "The detector construction returned no world volume.");
    return;
  }
  G4TransportationManager::GetTransportationManager()->SetWorldForTracking(currentWorld);
  userDetector->ConstructParallelGeometries();
  SetDefaultRegions();
  userDetector->ConstructSDandField();
  geometryInitialized = true;
}

void G4RunManager::Initialize() {
  std::call_once(gPhysicsNotice, [] {
    G4cout << "Transport layer: particles are transported through geometry and fields only; "
              "there is no interaction physics."
           << G4endl;
  });
  if (!geometryInitialized) InitializeGeometry();
  if (physicsList != nullptr) {
    physicsList->ConstructParticle();
    physicsList->ConstructProcess();
  }
  if (runManagerType == sequentialRM && userActionInitialization != nullptr &&
      !initializedAtLeastOnce) {
    if (G4VSteppingVerbose::GetInstance() == nullptr) {
      G4VSteppingVerbose* verbose = userActionInitialization->InitializeSteppingVerbose();
      G4VSteppingVerbose::SetInstance(verbose != nullptr ? verbose : new G4SteppingVerbose());
    }
    userActionInitialization->Build();
  }
  initializedAtLeastOnce = true;
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
}

void G4RunManager::GeometryHasBeenModified(G4bool) {
  G4GeometryManager::GetInstance()->OpenGeometry();
}

std::vector<long> G4RunManager::DrawEventSeeds(G4int n_event) {
  std::vector<long> seeds;
  seeds.reserve(2 * std::max(n_event, 0));
  CLHEP::HepRandomEngine* master = CLHEP::HepRandom::getTheEngine();
  for (G4int i = 0; i < 2 * n_event; ++i)
    seeds.push_back(long(master->flat() * 1.0e9) + 1);
  return seeds;
}

void G4RunManager::MakeRun(G4int runID, G4int nEvents) {
  G4Run* run = userRunAction != nullptr ? userRunAction->GenerateRun() : nullptr;
  currentRun.reset(run != nullptr ? run : new G4Run());
  currentRun->SetRunID(runID);
  currentRun->SetNumberOfEventToBeProcessed(nEvents);
  numberOfEventToBeProcessed = nEvents;
  runAborted = false;
  if (userRunAction != nullptr) userRunAction->BeginOfRunAction(currentRun.get());
}

void G4RunManager::AbortRun(G4bool softAbort) {
  runAborted = true;
  if (!softAbort && currentEvent != nullptr) currentEvent->SetEventAborted();
}

void G4RunManager::EndRun() {
  if (userRunAction != nullptr) userRunAction->EndOfRunAction(currentRun.get());
}

// Each event draws from an engine of its own, built from the event's seeds:
// reseeding a used engine would leave part of its state behind.
void G4RunManager::ProcessOneEvent(G4int eventID, long seed1, long seed2) {
  CLHEP::MTwistEngine eventEngine(seed1 ^ (seed2 << 20));
  CLHEP::HepRandomEngine* threadEngine = G4SwapThreadEngine(&eventEngine);
  ProcessEvent(eventID);
  G4SwapThreadEngine(threadEngine);
}

void G4RunManager::ProcessEvent(G4int eventID) {
  G4Event event(eventID);
  currentEvent = &event;
  if (userPrimaryGeneratorAction == nullptr) {
    G4Exception("G4RunManager::GenerateEvent()", "Run0032", FatalException,
                "G4VUserPrimaryGeneratorAction is not defined!");
    return;
  }
  userPrimaryGeneratorAction->GeneratePrimaries(&event);
  if (userEventAction != nullptr) userEventAction->BeginOfEventAction(&event);
  if (!event.IsAborted()) eventLoop->Process(&event, userSteppingAction, userTrackingAction);
  if (userEventAction != nullptr) userEventAction->EndOfEventAction(&event);
  if (G4VVisManager* vis = G4VVisManager::GetConcreteInstance()) vis->EndOfEvent(&event);
  currentRun->RecordEvent(&event);
  currentEvent = nullptr;
  if (!selectMacro.empty() &&
      (n_select_msg < 0 || currentRun->GetNumberOfEvent() <= n_select_msg)) {
    G4UImanager::GetUIpointer()->ApplyCommand("/control/execute " + selectMacro);
  }
}

void G4RunManager::SetSelectMacro(const char* macroFile, G4int n_select) {
  selectMacro = macroFile != nullptr ? macroFile : "";
  n_select_msg = n_select;
}

void G4RunManager::ProcessEvents(const std::vector<long>& seeds, G4int first, G4int n) {
  for (G4int i = first; i < first + n && !runAborted; ++i)
    ProcessOneEvent(i, seeds[2 * i], seeds[2 * i + 1]);
}

void G4RunManager::BeamOn(G4int n_event, const char* macroFile, G4int n_select) {
  if (!initializedAtLeastOnce) Initialize();
  if (n_event <= 0) return;
  SetSelectMacro(macroFile, n_select);
  G4GeometryManager::GetInstance()->CloseGeometry(true, false, currentWorld);
  const std::vector<long> seeds = DrawEventSeeds(n_event);
  G4StateManager::GetStateManager()->SetNewState(G4State_GeomClosed);
  G4VVisManager* vis = G4VVisManager::GetConcreteInstance();
  if (vis != nullptr) vis->BeginOfRun();
  MakeRun(runIDCounter++, n_event);
  ProcessEvents(seeds, 0, n_event);
  EndRun();
  if (vis != nullptr) vis->EndOfRun();
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
}

void G4VUserActionInitialization::SetUserAction(G4VUserPrimaryGeneratorAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}
void G4VUserActionInitialization::SetUserAction(G4UserRunAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}
void G4VUserActionInitialization::SetUserAction(G4UserEventAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}
void G4VUserActionInitialization::SetUserAction(G4UserTrackingAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}
void G4VUserActionInitialization::SetUserAction(G4UserSteppingAction* a) const {
  G4RunManager::GetRunManager()->SetUserAction(a);
}

G4MTRunManager::G4MTRunManager() : G4RunManager(masterRM) {
  gMasterRunManager = this;
  G4Threading::SetMultithreadedApplication(true);
}

// The workers end before the master's detector and actions go.
G4MTRunManager::~G4MTRunManager() {
  fPool.reset();
  if (gMasterRunManager == this) gMasterRunManager = nullptr;
}

G4MTRunManager* G4MTRunManager::GetMasterRunManager() {
  return gMasterRunManager;
}

void G4MTRunManager::SetNumberOfThreads(G4int n) {
  nworkers = n;
}

void G4MTRunManager::Initialize() {
  G4RunManager::Initialize();
  if (userActionInitialization != nullptr) userActionInitialization->BuildForMaster();
}

/// A worker's own run manager: the master's detector and action
/// initialisation, this thread's user actions.
class G4WorkerRunManager : public G4RunManager {
 public:
  G4WorkerRunManager(G4MTRunManager* master, const std::vector<G4VPhysicalVolume*>& parallelWorlds)
      : G4RunManager(workerRM), fMaster(master), fParallelWorlds(parallelWorlds) {
    userDetector = const_cast<G4VUserDetectorConstruction*>(master->GetUserDetectorConstruction());
    userActionInitialization =
        const_cast<G4VUserActionInitialization*>(master->GetUserActionInitialization());
    currentWorld = master->currentWorld;
  }
  /// Once per thread: its worlds, fields, stepping printout and user actions.
  void SetUp() {
    G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
    tm->SetWorldForTracking(currentWorld);
    for (G4VPhysicalVolume* world : fParallelWorlds)
      tm->RegisterWorld(world);
    if (userDetector != nullptr) userDetector->ConstructSDandField();
    if (userActionInitialization != nullptr) {
      G4VSteppingVerbose* verbose = userActionInitialization->InitializeSteppingVerbose();
      if (verbose == nullptr) {
        fVerbose = std::make_unique<G4SteppingVerbose>();
        verbose = fVerbose.get();
      } else if (verbose != G4VSteppingVerbose::GetInstance()) {
        fVerbose.reset(verbose);
      }
      G4VSteppingVerbose::SetInstance(verbose);
      userActionInitialization->Build();
    }
  }
  /// One run: the master's broadcast commands, then events until none is left.
  void Run(const std::vector<long>& seeds, G4int runID, G4int nEvents, std::atomic<G4int>& next,
           G4Run* masterRun) {
    G4UImanager::GetUIpointer()->ReplayBroadcastCommands();
    G4StateManager::GetStateManager()->SetNewState(G4State_GeomClosed);
    SetSelectMacro(fMaster->selectMacro.c_str(), fMaster->n_select_msg);
    MakeRun(runID, nEvents);
    while (!runAborted) {
      const G4int i = next++;
      if (i >= nEvents) break;
      ProcessOneEvent(i, seeds[2 * i], seeds[2 * i + 1]);
    }
    EndRun();
    G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
    std::lock_guard<std::mutex> lock(gMergeMutex);
    masterRun->Merge(currentRun.get());
  }

 private:
  G4MTRunManager* fMaster;
  std::unique_ptr<G4VSteppingVerbose> fVerbose;
  std::vector<G4VPhysicalVolume*> fParallelWorlds;
};

/// The worker threads of a multithreaded run manager: started at the first
/// run, set up once, then woken for every run until the manager ends. A worker
/// whose set-up or run throws hands out no further event, the others finish the
/// event in hand, and the first exception is thrown again by RunEvents in the
/// master thread, which ends the run as the same exception would on one thread.
class G4WorkerPool {
 public:
  G4WorkerPool(G4MTRunManager* master, G4int nThreads,
               const std::vector<G4VPhysicalVolume*>& parallelWorlds) {
    for (G4int t = 0; t < nThreads; ++t) {
      fThreads.emplace_back(
          [this, master, t, parallelWorlds] { WorkerLoop(master, t, parallelWorlds); });
    }
  }

  ~G4WorkerPool() {
    {
      std::lock_guard<std::mutex> lock(fMutex);
      fStop = true;
    }
    fWake.notify_all();
    for (std::thread& t : fThreads)
      t.join();
  }

  /// Runs nEvents on the workers and returns when all have finished.
  void RunEvents(const std::vector<long>& seeds, G4int runID, G4int nEvents, G4Run* masterRun) {
    std::unique_lock<std::mutex> lock(fMutex);
    if (fFailure) std::rethrow_exception(std::exchange(fFailure, nullptr));  // a set-up failed
    fSeeds = &seeds;
    fRunID = runID;
    fEvents = nEvents;
    fMasterRun = masterRun;
    fNext = 0;
    fFinished = 0;
    ++fGeneration;
    fWake.notify_all();
    fDone.wait(lock, [this] { return fFinished == G4int(fThreads.size()); });
    if (fFailure) std::rethrow_exception(std::exchange(fFailure, nullptr));
  }

  /// The events of the run in progress are handed out no further.
  void StopHandingOut() { fNext = kNoEventLeft; }

 private:
  static constexpr G4int kNoEventLeft = std::numeric_limits<G4int>::max() / 2;

  void WorkerLoop(G4MTRunManager* master, G4int t,
                  const std::vector<G4VPhysicalVolume*>& parallelWorlds) {
    G4Threading::G4SetThreadId(t);
    G4VPhysicalVolume::InitialiseWorker();
    G4LogicalVolume::InitialiseWorker();
    CLHEP::MTwistEngine engine(4357 + t);
    G4SetThreadEngine(&engine);
    {
      G4WorkerRunManager worker(master, parallelWorlds);
      G4bool ready = Attempt([&worker] { worker.SetUp(); });
      G4int seen = 0;
      for (;;) {
        {
          std::unique_lock<std::mutex> lock(fMutex);
          fWake.wait(lock, [this, seen] { return fStop || fGeneration != seen; });
          if (fStop) break;
          seen = fGeneration;
        }
        if (ready) {
          ready =
              Attempt([this, &worker] { worker.Run(*fSeeds, fRunID, fEvents, fNext, fMasterRun); });
        }
        G4cout.flush();
        {
          std::lock_guard<std::mutex> lock(fMutex);
          ++fFinished;
        }
        fDone.notify_all();
      }
    }
    delete G4PathFinder::GetInstanceIfExist();
    delete G4TransportationManager::GetInstanceIfExist();
    delete G4UImanager::GetUIpointer();
    G4SetThreadEngine(nullptr);
    G4LogicalVolume::ReleaseWorker();
    G4VPhysicalVolume::ReleaseWorker();
    G4cout.flush();
  }

  /// Runs `step` of this worker; false, with the failure kept and the events of the run
  /// handed out no further, when it throws.
  template <class Step>
  G4bool Attempt(Step&& step) {
    try {
      step();
      return true;
    } catch (...) {
      std::lock_guard<std::mutex> lock(fMutex);
      if (!fFailure) fFailure = std::current_exception();
      fNext = kNoEventLeft;
      return false;
    }
  }

  std::vector<std::thread> fThreads;
  std::mutex fMutex;
  std::condition_variable fWake, fDone;
  G4int fGeneration = 0;
  G4int fFinished = 0;
  G4bool fStop = false;
  const std::vector<long>* fSeeds = nullptr;
  G4int fRunID = 0, fEvents = 0;
  std::exception_ptr fFailure;  // the first worker's exception of the run
  G4Run* fMasterRun = nullptr;
  std::atomic<G4int> fNext{0};
};

void G4MTRunManager::BeamOn(G4int n_event, const char* macroFile, G4int n_select) {
  if (!initializedAtLeastOnce) Initialize();
  if (n_event <= 0) return;
  SetSelectMacro(macroFile, n_select);
  G4GeometryManager::GetInstance()->CloseGeometry(true, false, currentWorld);
  if (fPool == nullptr) {
    // The master's parallel worlds, which every worker registers too.
    G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
    const std::vector<G4VPhysicalVolume*> parallelWorlds(
        tm->GetWorldsIterator() + 1, tm->GetWorldsIterator() + tm->GetNoWorlds());
    fPool = std::make_unique<G4WorkerPool>(this, std::max(nworkers, 1), parallelWorlds);
  }
  const std::vector<long> seeds = DrawEventSeeds(n_event);
  const G4int runID = runIDCounter++;
  G4StateManager::GetStateManager()->SetNewState(G4State_GeomClosed);
  G4VVisManager* vis = G4VVisManager::GetConcreteInstance();
  if (vis != nullptr) vis->BeginOfRun();
  MakeRun(runID, n_event);
  if (!runAborted) fPool->RunEvents(seeds, runID, n_event, currentRun.get());
  EndRun();
  if (vis != nullptr) vis->EndOfRun();
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
}

void G4MTRunManager::AbortRun(G4bool softAbort) {
  G4RunManager::AbortRun(softAbort);
  if (fPool != nullptr) fPool->StopHandingOut();
}
