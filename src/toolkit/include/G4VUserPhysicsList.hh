#ifndef G4VUSERPHYSICSLIST_HH
#define G4VUSERPHYSICSLIST_HH

#include "globals.hh"

/// A physics list. The layer transports without interactions, so a list only
/// names its particles and constructors; nothing is built from it.
class G4VUserPhysicsList {
 public:
  G4VUserPhysicsList() = default;
  virtual ~G4VUserPhysicsList() = default;
  virtual void ConstructParticle() {}
  virtual void ConstructProcess() {}
  virtual void SetCuts() {}
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

 protected:
  G4int verboseLevel = 1;
};

#endif
