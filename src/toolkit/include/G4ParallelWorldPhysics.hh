#ifndef G4PARALLELWORLDPHYSICS_HH
#define G4PARALLELWORLDPHYSICS_HH

#include "G4VPhysicsConstructor.hh"

/// Marks a parallel world as part of the physics; with layered mass geometry
/// its materials count where its volumes have one. In this layer the
/// transport always steps through every registered world and takes the
/// layered material; the constructor only records the choice.
class G4ParallelWorldPhysics : public G4VPhysicsConstructor {
 public:
  G4ParallelWorldPhysics(const G4String& worldName = "NoNames", G4bool layeredMass = false)
      : G4VPhysicsConstructor(worldName), fLayeredMass(layeredMass) {}
  ~G4ParallelWorldPhysics() override = default;
  void ConstructParticle() override {}
  void ConstructProcess() override {}
  G4bool IsLayeredMass() const { return fLayeredMass; }

 private:
  G4bool fLayeredMass;
};

#endif
