#include "QuorlEventAction.hh"

#include "G4Event.hh"
#include "G4TrajectoryContainer.hh"
#include "G4ios.hh"
#include "QuorlRunAction.hh"

void QuorlEventAction::EndOfEventAction(const G4Event* event) {
  const G4int id = event->GetEventID();
  const G4TrajectoryContainer* trajectories = event->GetTrajectoryContainer();
  const G4int n = trajectories != nullptr ? G4int(trajectories->entries()) : 0;
  if (id < 100 || id % 100 == 0) {
    G4cout << ">>> Event " << id << G4endl;
    G4cout << "    " << n << " trajectories stored in this event." << G4endl;
  }
  QuorlRunAction::EndRunOnStopSignal();
}
