// The visualisation manager: graphics systems, scenes, scene handlers and viewers, and the
// trajectories kept from the events of a run.

#include "G4VisManager.hh"

#include <algorithm>

#include "G4Event.hh"
#include "G4OpenGLStoredX.hh"
#include "G4Scene.hh"
#include "G4TrajectoriesModel.hh"
#include "G4TrajectoryContainer.hh"
#include "G4VGraphicsSystem.hh"
#include "G4VSceneHandler.hh"
#include "G4VViewer.hh"
#include "G4VisCommandsMessenger.hh"
#include "G4VisExecutive.hh"
#include "G4ios.hh"

G4VisManager* G4VisManager::fpInstance = nullptr;

G4VisManager::G4VisManager(const G4String& verbosityString) : fVerbosity(verbosityString) {
  fpInstance = this;
}

G4VisManager::~G4VisManager() {
  if (GetConcreteInstance() == this) SetConcreteInstance(nullptr);
  fMessenger.reset();
  fSceneHandlers.clear();
  fScenes.clear();
  if (fpInstance == this) fpInstance = nullptr;
}

void G4VisManager::Initialize() {
  if (fInitialised) return;
  fInitialised = true;
  RegisterGraphicsSystems();
  RegisterModelFactories();
  fMessenger = std::make_unique<G4VisCommandsMessenger>(*this);
  SetConcreteInstance(this);
  if (fVerbosity != "quiet") {
    G4cout << "You have successfully registered the following graphics systems." << G4endl;
    for (const auto& system : fSystems) {
      G4cout << "  " << system->GetName() << " (" << system->GetNickname() << ")" << G4endl;
    }
  }
}

G4bool G4VisManager::RegisterGraphicsSystem(G4VGraphicsSystem* system) {
  fSystems.emplace_back(system);
  return true;
}

void G4VisExecutive::RegisterGraphicsSystems() {
  RegisterGraphicsSystem(new G4OpenGLStoredX);
}

G4Scene* G4VisManager::CreateScene() {
  fScenes.push_back(std::make_unique<G4Scene>("scene-" + std::to_string(fScenes.size())));
  fpScene = fScenes.back().get();
  return fpScene;
}

G4bool G4VisManager::OpenViewer(const G4String& systemName, G4int windowSizeX, G4int windowSizeY) {
  const G4String wanted = systemName == "OGL" ? G4String("OGLSX") : systemName;
  G4VGraphicsSystem* system = nullptr;
  for (const auto& candidate : fSystems) {
    if (candidate->GetName() == wanted || candidate->GetNickname() == wanted) {
      system = candidate.get();
    }
  }
  if (system == nullptr) {
    G4cerr << "ERROR: G4VisManager: graphics system \"" << systemName << "\" not found." << G4endl;
    return false;
  }
  G4String why;
  if (!system->IsAvailable(why)) {
    G4cerr << "ERROR: G4VisManager: the graphics system " << system->GetName()
           << " cannot open a window: " << why << "." << G4endl;
    return false;
  }
  if (windowSizeX > 0 && windowSizeY > 0) {
    fDefaultViewParameters.SetWindowSizeHint(windowSizeX, windowSizeY);
  }
  const G4String index = std::to_string(fSceneHandlers.size());
  auto handler =
      std::unique_ptr<G4VSceneHandler>(system->CreateSceneHandler("scene-handler-" + index));
  G4VViewer* viewer =
      system->CreateViewer(*handler, "viewer-" + index + " (" + system->GetName() + ")");
  handler->AddViewerToList(viewer);
  handler->SetCurrentViewer(viewer);
  viewer->Initialise();
  if (!viewer->IsValid()) {
    G4cerr << "ERROR: G4VisManager: the viewer of " << system->GetName() << " could not be made."
           << G4endl;
    return false;
  }
  fSceneHandlers.push_back(std::move(handler));
  fpSceneHandler = fSceneHandlers.back().get();
  fpViewer = viewer;
  if (fpScene != nullptr) AttachCurrentScene();
  if (fVerbosity != "quiet") {
    G4cout << "New viewer \"" << viewer->GetName() << "\" created." << G4endl;
  }
  return true;
}

void G4VisManager::AttachCurrentScene() {
  if (fpSceneHandler == nullptr || fpScene == nullptr) return;
  fpSceneHandler->SetScene(fpScene);
  for (const auto& viewer : fpSceneHandler->GetViewerList())
    viewer->NeedKernelVisit();
}

// Only trajectories are kept, as copies: the event itself is gone when the run ends.
void G4VisManager::EndOfEvent(const G4Event* event) {
  if (!fEnabled || fpScene == nullptr || fpScene->GetEndOfEventModelList().empty()) return;
  const G4TrajectoryContainer* trajectories = event->GetTrajectoryContainer();
  if (trajectories == nullptr) return;
  std::lock_guard<std::mutex> lock(fEventMutex);
  if (G4int(fKeptEvents.size()) >= fpScene->GetMaxNumberOfKeptEvents()) {
    ++fEventsDiscarded;
    return;
  }
  std::vector<std::unique_ptr<G4VTrajectory>> copies;
  auto* container = const_cast<G4TrajectoryContainer*>(trajectories);
  for (std::size_t i = 0; i < container->size(); ++i) {
    copies.push_back(std::make_unique<G4KeptTrajectory>(*(*container)[i]));
  }
  fKeptEvents.push_back(std::move(copies));
}

void G4VisManager::BeginOfRun() {
  std::lock_guard<std::mutex> lock(fEventMutex);
  fKeptEvents.clear();
  fEventsDiscarded = 0;
}

void G4VisManager::EndOfRun() {
  if (!fEnabled || fpViewer == nullptr || fpScene == nullptr ||
      fpScene->GetEndOfEventModelList().empty()) {
    return;
  }
  if (fVerbosity != "quiet") {
    G4cout << fKeptEvents.size() << " events have been kept for refreshing and/or reviewing."
           << G4endl;
    if (fEventsDiscarded > 0) {
      G4cout << "  " << fEventsDiscarded << " further events were not kept (the limit is "
             << fpScene->GetMaxNumberOfKeptEvents()
             << "; change it with /vis/scene/endOfEventAction accumulate <N>)." << G4endl;
    }
  }
  // A pending traversal first, so that the kept events are drawn once.
  fpViewer->ProcessView();
  fpSceneHandler->ClearTransientStore();
  fpSceneHandler->DrawEndOfRunModels();
  fpViewer->RefreshView();
  fpViewer->ShowView();
}

G4bool G4VisManager::ProcessViewerEvents() {
  G4bool handled = false;
  for (const auto& handler : fSceneHandlers) {
    for (const auto& viewer : handler->GetViewerList())
      handled = viewer->ProcessEvents() || handled;
  }
  return handled;
}

std::vector<G4int> G4VisManager::GetViewerEventDescriptors() const {
  std::vector<G4int> descriptors;
  for (const auto& handler : fSceneHandlers) {
    for (const auto& viewer : handler->GetViewerList()) {
      const G4int fd = viewer->GetEventDescriptor();
      if (fd >= 0) descriptors.push_back(fd);
    }
  }
  return descriptors;
}
