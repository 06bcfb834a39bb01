#ifndef G4UISESSION_HH
#define G4UISESSION_HH

#include "globals.hh"

class G4UIsession {
 public:
  G4UIsession() = default;
  virtual ~G4UIsession() = default;
  virtual G4UIsession* SessionStart() { return nullptr; }
  virtual void PauseSessionStart(const G4String&) {}
  virtual G4int ReceiveG4cout(const G4String& coutString);
  virtual G4int ReceiveG4cerr(const G4String& cerrString);
};

#endif
