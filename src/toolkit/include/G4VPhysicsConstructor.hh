#ifndef G4VPHYSICSCONSTRUCTOR_HH
#define G4VPHYSICSCONSTRUCTOR_HH

#include "globals.hh"

/// A named part of a modular physics list.
class G4VPhysicsConstructor {
 public:
  G4VPhysicsConstructor(const G4String& name = "") : namePhysics(name) {}
  G4VPhysicsConstructor(const G4String& name, G4int physics_type)
      : namePhysics(name), typePhysics(physics_type) {}
  virtual ~G4VPhysicsConstructor() = default;
  G4VPhysicsConstructor(const G4VPhysicsConstructor&) = delete;
  G4VPhysicsConstructor& operator=(const G4VPhysicsConstructor&) = delete;
  virtual void ConstructParticle() = 0;
  virtual void ConstructProcess() = 0;
  const G4String& GetPhysicsName() const { return namePhysics; }
  G4int GetPhysicsType() const { return typePhysics; }
  void SetVerboseLevel(G4int value) { verboseLevel = value; }
  G4int GetVerboseLevel() const { return verboseLevel; }

 protected:
  G4int verboseLevel = 0;
  G4String namePhysics;
  G4int typePhysics = 0;
};

#endif
