#ifndef G4PARALLELWORLDPHYSICS_HH
#define G4PARALLELWORLDPHYSICS_HH

#include "globals.hh"

/// Marks a parallel world as part of the physics; with layered mass geometry
/// its materials count where its volumes have one. In this layer the
/// transport always steps through every registered world and takes the
/// layered material; the constructor only records the choice.
class G4ParallelWorldPhysics {
 public:
  G4ParallelWorldPhysics(const G4String& worldName = "NoNames", G4bool layeredMass = false)
      : fWorldName(worldName), fLayeredMass(layeredMass) {}
  virtual ~G4ParallelWorldPhysics() = default;
  virtual void ConstructParticle() {}
  virtual void ConstructProcess() {}
  const G4String& GetPhysicsName() const { return fWorldName; }
  G4bool IsLayeredMass() const { return fLayeredMass; }

 private:
  G4String fWorldName;
  G4bool fLayeredMass;
};

#endif
