#include "QuorlPathFinder.hh"

#include "G4LogicalVolume.hh"
#include "G4PathFinder.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"

int QuorlPathFinder::MaterialWorld() {
  G4PathFinder* finder = G4PathFinder::GetInstance();
  const int worlds = int(G4TransportationManager::GetTransportationManager()->GetNoWorlds());
  for (int index = worlds - 1; index >= 0; --index) {
    const G4VPhysicalVolume* volume = finder->GetLocatedVolume(index);
    if (volume != nullptr && volume->GetLogicalVolume()->GetMaterial() != nullptr) return index;
  }
  return -1;
}

G4VPhysicalVolume* QuorlPathFinder::GetLocatedVolume() {
  const int index = MaterialWorld();
  return index < 0 ? nullptr : G4PathFinder::GetInstance()->GetLocatedVolume(index);
}

G4TouchableHandle QuorlPathFinder::CreateTouchableHandle() {
  const int index = MaterialWorld();
  return index < 0 ? G4TouchableHandle()
                   : G4PathFinder::GetInstance()->CreateTouchableHandle(index);
}
