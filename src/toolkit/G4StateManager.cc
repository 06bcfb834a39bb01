#include "G4StateManager.hh"

#include "G4Threading.hh"

// One state per thread: the master's and each worker's run through their own
// states, as each thread's run manager drives them.
G4StateManager* G4StateManager::GetStateManager() {
  static G4ThreadLocal G4StateManager* manager = nullptr;
  if (manager == nullptr) manager = new G4StateManager();
  return manager;
}

G4ApplicationState G4StateManager::GetCurrentState() const {
  return theCurrentState;
}

G4bool G4StateManager::SetNewState(const G4ApplicationState& requestedState) {
  theCurrentState = requestedState;
  return true;
}

void G4StateManager::SetExceptionHandler(G4VExceptionHandler* state) {
  exceptionHandler = state;
}

G4VExceptionHandler* G4StateManager::GetExceptionHandler() const {
  return exceptionHandler;
}
