#include "G4Box.hh"
#include "G4LogicalVolume.hh"
#include "G4Navigator.hh"
#include "G4PVPlacement.hh"
#include "G4TransportationManager.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserParallelWorld.hh"

G4VUserDetectorConstruction::~G4VUserDetectorConstruction() = default;

void G4VUserDetectorConstruction::CloneSD() {}

void G4VUserDetectorConstruction::RegisterParallelWorld(G4VUserParallelWorld* aPW) {
  for (G4VUserParallelWorld* pw : parallelWorld) {
    if (pw->GetName() == aPW->GetName()) {
      std::ostringstream message;
      message << "The parallel world <" << aPW->GetName() << "> is already registered to the user "
              << "detector construction.";
      G4Exception("G4VUserDetectorConstruction::RegisterParallelWorld", "Run0051",
                  FatalErrorInArgument, message);
    }
  }
  parallelWorld.push_back(aPW);
}

G4int G4VUserDetectorConstruction::ConstructParallelGeometries() {
  for (G4VUserParallelWorld* pw : parallelWorld)
    pw->Construct();
  return G4int(parallelWorld.size());
}

void G4VUserDetectorConstruction::ConstructParallelSD() {
  for (G4VUserParallelWorld* pw : parallelWorld)
    pw->ConstructSD();
}

G4VUserParallelWorld* G4VUserDetectorConstruction::GetParallelWorld(G4int i) const {
  return i >= 0 && i < G4int(parallelWorld.size()) ? parallelWorld[i] : nullptr;
}

// A ghost of the mass world: the same shape, no material, empty until Construct fills it.
G4VPhysicalVolume* G4VUserParallelWorld::GetWorld() {
  if (fWorld != nullptr) return fWorld;
  G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
  if (G4VPhysicalVolume* existing = tm->IsWorldExisting(fWorldName)) {
    fWorld = existing;
    return fWorld;
  }
  G4VPhysicalVolume* massWorld = tm->GetNavigatorForTracking()->GetWorldVolume();
  if (massWorld == nullptr) {
    G4Exception("G4VUserParallelWorld::GetWorld()", "Run0052", FatalException,
                "The mass world must be built before a parallel world.");
    return nullptr;
  }
  G4VSolid* ghostSolid = massWorld->GetLogicalVolume()->GetSolid()->Clone();
  ghostSolid->SetName(fWorldName);
  auto* ghostLogical = new G4LogicalVolume(ghostSolid, nullptr, fWorldName);
  fWorld = new G4PVPlacement(massWorld->GetRotation(), massWorld->GetTranslation(), ghostLogical,
                             fWorldName, nullptr, false, 0);
  tm->RegisterWorld(fWorld);
  return fWorld;
}
