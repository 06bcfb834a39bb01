#ifndef G4VUSERPARALLELWORLD_HH
#define G4VUSERPARALLELWORLD_HH

#include "globals.hh"

class G4VPhysicalVolume;

/// A world of its own beside the mass world; Construct fills its ghost world.
class G4VUserParallelWorld {
 public:
  G4VUserParallelWorld(G4String worldName) : fWorldName(worldName) {}
  virtual ~G4VUserParallelWorld() = default;
  virtual void Construct() = 0;
  virtual void ConstructSD() {}
  G4String GetName() { return fWorldName; }

 protected:
  /// The ghost world: a copy of the mass world's volume, with no daughters.
  G4VPhysicalVolume* GetWorld();

  G4String fWorldName;

 private:
  G4VPhysicalVolume* fWorld = nullptr;
};

#endif
