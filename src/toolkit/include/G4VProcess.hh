#ifndef G4VPROCESS_HH
#define G4VPROCESS_HH

#include "globals.hh"

/// What limits a step. The layer has one: transportation, which takes a track
/// to the next boundary; there is no interaction physics.
class G4VProcess {
 public:
  explicit G4VProcess(const G4String& aName = "NoName") : theProcessName(aName) {}
  virtual ~G4VProcess() = default;
  const G4String& GetProcessName() const { return theProcessName; }

 private:
  G4String theProcessName;
};

#endif
