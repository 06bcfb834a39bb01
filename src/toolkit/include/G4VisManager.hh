#ifndef G4VISMANAGER_HH
#define G4VISMANAGER_HH

#include "globals.hh"

/// The visualisation manager. This layer has no viewer: `Initialize` says so once, and the
/// "/vis/" commands stay unknown.
class G4VisManager {
 public:
  explicit G4VisManager(const G4String& verbosityString = "warnings");
  virtual ~G4VisManager() = default;
  G4VisManager(const G4VisManager&) = delete;
  G4VisManager& operator=(const G4VisManager&) = delete;

  void Initialize();
  void SetVerboseLevel(const G4String& verbosityString) { fVerbosity = verbosityString; }
  G4bool IsInitialised() const { return fInitialised; }

 protected:
  virtual void RegisterGraphicsSystems() {}
  virtual void RegisterModelFactories() {}

 private:
  G4String fVerbosity;
  G4bool fInitialised = false;
};

#endif
