#ifndef G4STATEMANAGER_HH
#define G4STATEMANAGER_HH

#include "G4ApplicationState.hh"
#include "G4Types.hh"

class G4VExceptionHandler;

/// Application state and the exception handler of the calling process.
class G4StateManager {
 public:
  static G4StateManager* GetStateManager();
  G4ApplicationState GetCurrentState() const;
  G4bool SetNewState(const G4ApplicationState& requestedState);
  void SetExceptionHandler(G4VExceptionHandler* state);
  G4VExceptionHandler* GetExceptionHandler() const;

 private:
  G4StateManager() = default;
  G4ApplicationState theCurrentState = G4State_PreInit;
  G4VExceptionHandler* exceptionHandler = nullptr;
};

#endif
