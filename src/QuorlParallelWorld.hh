#ifndef QUORLPARALLELWORLD_HH
#define QUORLPARALLELWORLD_HH

#include "G4VUserParallelWorld.hh"

class G4LogicalVolume;

/// One lower geometry layer of the description as a parallel world: `Construct` moves the
/// daughters of the layer's world volume into the toolkit's ghost world.
class QuorlParallelWorld : public G4VUserParallelWorld {
 public:
  QuorlParallelWorld(G4String worldName, G4LogicalVolume* topVolume);
  QuorlParallelWorld(const QuorlParallelWorld& src);
  ~QuorlParallelWorld() override = default;

  void Construct() override;

 private:
  G4LogicalVolume* fTopVolume;  // not owned
};

#endif
