#include "QuorlParallelWorld.hh"

#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"
#include "G4ios.hh"

QuorlParallelWorld::QuorlParallelWorld(G4String worldName, G4LogicalVolume* topVolume)
    : G4VUserParallelWorld(worldName), fTopVolume(topVolume) {}

QuorlParallelWorld::QuorlParallelWorld(const QuorlParallelWorld& src)
    : G4VUserParallelWorld(src.fWorldName), fTopVolume(src.fTopVolume) {}

void QuorlParallelWorld::Construct() {
  G4LogicalVolume* ghost = GetWorld()->GetLogicalVolume();
  while (fTopVolume != nullptr && fTopVolume->GetNoDaughters() > 0) {
    G4VPhysicalVolume* daughter = fTopVolume->GetDaughter(fTopVolume->GetNoDaughters() - 1);
    fTopVolume->RemoveDaughter(daughter);
    ghost->AddDaughter(daughter);
    daughter->SetMotherLogical(ghost);
  }
  G4cout << "Additional geometry layer configured as " << GetName();
  if (ghost->GetNoDaughters() == 0) {
    G4cout << " is EMPTY!" << G4endl << "This is probably due to a geometry bug -- "
           << "PLEASE REPORT THIS TO THE AUTHORS";
  }
  G4cout << G4endl;
}
