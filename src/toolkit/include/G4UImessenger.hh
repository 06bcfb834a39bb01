#ifndef G4UIMESSENGER_HH
#define G4UIMESSENGER_HH

#include "G4UIcommand.hh"

/// Receives the commands it owns.
class G4UImessenger {
 public:
  G4UImessenger() = default;
  virtual ~G4UImessenger() = default;
  virtual G4String GetCurrentValue(G4UIcommand*) { return G4String(); }
  virtual void SetNewValue(G4UIcommand*, G4String) {}
  G4bool CommandsShouldBeInMaster() const { return commandsShouldBeInMaster; }

 protected:
  G4bool commandsShouldBeInMaster = false;
};

#endif
