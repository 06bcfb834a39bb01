#include "QuorlUserActionInitialization.hh"

#include "QuorlEventAction.hh"
#include "QuorlPrimaryGeneratorAction.hh"
#include "QuorlRunAction.hh"
#include "QuorlSteppingAction.hh"
#include "QuorlSteppingVerbose.hh"

void QuorlUserActionInitialization::Build() const {
  SetUserAction(new QuorlRunAction);
  SetUserAction(new QuorlEventAction);
  SetUserAction(new QuorlSteppingAction);
  SetUserAction(new QuorlPrimaryGeneratorAction);
}

void QuorlUserActionInitialization::BuildForMaster() const {
  SetUserAction(new QuorlRunAction);
}

G4VSteppingVerbose* QuorlUserActionInitialization::InitializeSteppingVerbose() const {
  if (G4VSteppingVerbose* current = G4VSteppingVerbose::GetInstance()) return current;
  return new QuorlSteppingVerbose;
}
