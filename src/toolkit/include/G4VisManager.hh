#ifndef G4VISMANAGER_HH
#define G4VISMANAGER_HH

#include <memory>
#include <mutex>
#include <vector>

#include "G4VVisManager.hh"
#include "G4ViewParameters.hh"
#include "globals.hh"

class G4VGraphicsSystem;
class G4VSceneHandler;
class G4VViewer;
class G4Scene;
class G4VTrajectory;
class G4VisCommandsMessenger;

/// The visualisation manager: the graphics systems, the scenes, scene handlers and viewers made
/// by the "/vis/" commands, and the trajectories of the events kept for drawing. Events reach
/// it from the worker threads; everything that draws runs on the thread that made the
/// viewers, at the end of a run and on commands.
class G4VisManager : public G4VVisManager {
 public:
  explicit G4VisManager(const G4String& verbosityString = "warnings");
  ~G4VisManager() override;
  G4VisManager(const G4VisManager&) = delete;
  G4VisManager& operator=(const G4VisManager&) = delete;

  /// Registers the graphics systems and the "/vis/" commands, once.
  void Initialize();
  void Initialise() { Initialize(); }
  void SetVerboseLevel(const G4String& verbosityString) { fVerbosity = verbosityString; }
  G4bool IsInitialised() const { return fInitialised; }
  G4bool IsEnabled() const { return fEnabled; }
  void Enable() { fEnabled = true; }
  void Disable() { fEnabled = false; }
  /// Takes ownership.
  G4bool RegisterGraphicsSystem(G4VGraphicsSystem* system);
  const std::vector<std::unique_ptr<G4VGraphicsSystem>>& GetAvailableGraphicsSystems() const {
    return fSystems;
  }

  void EndOfEvent(const G4Event* event) override;
  void BeginOfRun() override;
  void EndOfRun() override;

  G4Scene* GetCurrentScene() const { return fpScene; }
  G4VSceneHandler* GetCurrentSceneHandler() const { return fpSceneHandler; }
  G4VViewer* GetCurrentViewer() const { return fpViewer; }
  G4Scene* CreateScene();
  /// Makes a scene handler and viewer of the system of that name or nickname ("OGL", "OGLSX")
  /// and makes them current; returns false, with a message, when none could be made.
  G4bool OpenViewer(const G4String& systemName, G4int windowSizeX, G4int windowSizeY);
  /// Attaches the current scene to the current scene handler and marks its viewers for a new
  /// traversal.
  void AttachCurrentScene();
  const G4ViewParameters& GetDefaultViewParameters() const { return fDefaultViewParameters; }
  /// The copies of the kept events' trajectories, one vector per event; for the visualisation
  /// thread, outside runs.
  const std::vector<std::vector<std::unique_ptr<G4VTrajectory>>>& GetKeptTrajectories() const {
    return fKeptEvents;
  }
  /// Handles the window-system events of every viewer; returns whether any was handled.
  G4bool ProcessViewerEvents();
  /// Descriptors whose input means events for a viewer.
  std::vector<G4int> GetViewerEventDescriptors() const;

  static G4VisManager* GetInstance() { return fpInstance; }

 protected:
  virtual void RegisterGraphicsSystems() {}
  virtual void RegisterModelFactories() {}

 private:
  G4String fVerbosity;
  G4bool fInitialised = false;
  G4bool fEnabled = true;
  std::vector<std::unique_ptr<G4VGraphicsSystem>> fSystems;
  std::vector<std::unique_ptr<G4Scene>> fScenes;
  std::vector<std::unique_ptr<G4VSceneHandler>> fSceneHandlers;
  G4Scene* fpScene = nullptr;
  G4VSceneHandler* fpSceneHandler = nullptr;
  G4VViewer* fpViewer = nullptr;
  G4ViewParameters fDefaultViewParameters;
  std::unique_ptr<G4VisCommandsMessenger> fMessenger;
  std::mutex fEventMutex;
  std::vector<std::vector<std::unique_ptr<G4VTrajectory>>> fKeptEvents;
  G4int fEventsDiscarded = 0;
  static G4VisManager* fpInstance;
};

#endif
