#include "G4TransportationManager.hh"

#include <algorithm>

#include "G4Navigator.hh"
#include "G4PropagatorInField.hh"
#include "G4VPhysicalVolume.hh"

namespace {
G4ThreadLocal G4TransportationManager* gManager = nullptr;
}

G4TransportationManager* G4TransportationManager::GetTransportationManager() {
  if (gManager == nullptr) gManager = new G4TransportationManager();
  return gManager;
}

G4TransportationManager* G4TransportationManager::GetInstanceIfExist() {
  return gManager;
}

G4TransportationManager::G4TransportationManager() : fFieldManager(nullptr) {
  auto* navigator = new G4Navigator();
  fNavigators.push_back(navigator);
  fWorlds.push_back(nullptr);
  fActiveNavigators.push_back(navigator);
  fPropagatorInField = std::make_unique<G4PropagatorInField>(navigator, fFieldManager);
}

G4TransportationManager::~G4TransportationManager() {
  for (G4Navigator* n : fNavigators)
    delete n;
  if (gManager == this) gManager = nullptr;
}

void G4TransportationManager::SetFieldManager(G4FieldManager* newFieldManager) {
  fFieldManager = newFieldManager;
  fPropagatorInField->SetDetectorFieldManager(newFieldManager);
}

void G4TransportationManager::SetNavigatorForTracking(G4Navigator* newNavigator) {
  fNavigators.front() = newNavigator;
  fPropagatorInField->SetNavigatorForPropagating(newNavigator);
}

// The mass world is the tracking navigator's; parallel worlds are added behind it.
G4bool G4TransportationManager::RegisterWorld(G4VPhysicalVolume* aWorld) {
  if (aWorld == nullptr) return false;
  if (std::find(fWorlds.begin(), fWorlds.end(), aWorld) != fWorlds.end()) return false;
  if (fWorlds.front() == nullptr) {
    fWorlds.front() = aWorld;
    fNavigators.front()->SetWorldVolume(aWorld);
    return true;
  }
  fWorlds.push_back(aWorld);
  auto* navigator = new G4Navigator();
  navigator->SetWorldVolume(aWorld);
  fNavigators.push_back(navigator);
  return true;
}

void G4TransportationManager::SetWorldForTracking(G4VPhysicalVolume* theWorld) {
  if (fWorlds.front() != theWorld) ClearParallelWorlds();
  fWorlds.front() = theWorld;
  fNavigators.front()->SetWorldVolume(theWorld);
}

G4Navigator* G4TransportationManager::GetNavigator(G4VPhysicalVolume* aWorld) {
  for (std::size_t i = 0; i < fWorlds.size(); ++i) {
    if (fWorlds[i] == aWorld) return fNavigators[i];
  }
  if (!RegisterWorld(aWorld)) return nullptr;
  return GetNavigator(aWorld);
}

G4Navigator* G4TransportationManager::GetNavigator(const G4String& worldName) {
  G4VPhysicalVolume* world = IsWorldExisting(worldName);
  if (world == nullptr) {
    std::ostringstream message;
    message << "World volume with name -" << worldName
            << "- does not exist. Create it first by GetParallelWorld() method!";
    G4Exception("G4TransportationManager::GetNavigator(name)", "GeomNav0002", FatalException,
                message);
    return nullptr;
  }
  return GetNavigator(world);
}

G4VPhysicalVolume* G4TransportationManager::IsWorldExisting(const G4String& worldName) {
  for (G4VPhysicalVolume* w : fWorlds) {
    if (w != nullptr && w->GetName() == worldName) return w;
  }
  return nullptr;
}

G4VPhysicalVolume* G4TransportationManager::GetParallelWorld(const G4String& worldName) {
  return IsWorldExisting(worldName);
}

G4int G4TransportationManager::ActivateNavigator(G4Navigator* aNavigator) {
  if (std::find(fActiveNavigators.begin(), fActiveNavigators.end(), aNavigator) ==
      fActiveNavigators.end()) {
    fActiveNavigators.push_back(aNavigator);
  }
  for (std::size_t i = 0; i < fNavigators.size(); ++i) {
    if (fNavigators[i] == aNavigator) return G4int(i);
  }
  return -1;
}

void G4TransportationManager::DeActivateNavigator(G4Navigator* aNavigator) {
  auto it = std::find(fActiveNavigators.begin(), fActiveNavigators.end(), aNavigator);
  if (it != fActiveNavigators.end()) fActiveNavigators.erase(it);
}

void G4TransportationManager::InactivateAll() {
  fActiveNavigators.assign(1, fNavigators.front());
}

void G4TransportationManager::ClearParallelWorlds() {
  for (std::size_t i = 1; i < fNavigators.size(); ++i)
    delete fNavigators[i];
  fNavigators.resize(1);
  fWorlds.resize(1);
  InactivateAll();
}
