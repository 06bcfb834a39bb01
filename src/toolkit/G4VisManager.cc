#include "G4VisManager.hh"

#include "G4ios.hh"

G4VisManager::G4VisManager(const G4String& verbosityString) : fVerbosity(verbosityString) {}

void G4VisManager::Initialize() {
  if (fInitialised) return;
  fInitialised = true;
  RegisterGraphicsSystems();
  RegisterModelFactories();
  if (fVerbosity != "quiet") {
    G4cout << "G4VisManager: this transport layer has no graphics system; "
              "visualisation commands are not available."
           << G4endl;
  }
}
