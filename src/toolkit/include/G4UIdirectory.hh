#ifndef G4UIDIRECTORY_HH
#define G4UIDIRECTORY_HH

#include "G4UIcommand.hh"

/// A folder of commands; its guidance is shown by help.
class G4UIdirectory : public G4UIcommand {
 public:
  G4UIdirectory(const char* theCommandPath, G4bool commandsToBeBroadcasted = true)
      : G4UIcommand(theCommandPath, nullptr, commandsToBeBroadcasted) {}
  ~G4UIdirectory() override = default;
  G4int DoIt(G4String) override { return fCommandSucceeded; }
};

#endif
