#include "G4GeometryManager.hh"

#include <atomic>

#include "G4LogicalVolume.hh"
#include "G4LogicalVolumeStore.hh"
#include "G4SmartVoxelHeader.hh"
#include "G4VPhysicalVolume.hh"

namespace {
std::atomic<bool> gClosed{false};
constexpr std::size_t kMinDaughtersForIndex = 4;

void ForEachVolume(G4VPhysicalVolume* top, void (*action)(G4LogicalVolume*)) {
  if (top == nullptr) {
    for (G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance())
      action(lv);
    return;
  }
  G4LogicalVolume* lv = top->GetLogicalVolume();
  action(lv);
  for (std::size_t i = 0; i < lv->GetNoDaughters(); ++i)
    ForEachVolume(lv->GetDaughter(i), action);
}
}  // namespace

G4GeometryManager* G4GeometryManager::GetInstance() {
  static G4GeometryManager manager;
  return &manager;
}

G4bool G4GeometryManager::CloseGeometry(G4bool pOptimise, G4bool verbose, G4VPhysicalVolume* vol) {
  if (pOptimise) {
    ForEachVolume(vol, [](G4LogicalVolume* lv) {
      const G4bool placedDaughters =
          lv->GetNoDaughters() >= kMinDaughtersForIndex && lv->CharacteriseDaughters() == kNormal;
      if (placedDaughters && lv->IsToOptimise() && lv->GetVoxelHeader() == nullptr) {
        lv->SetVoxelHeader(new G4SmartVoxelHeader(lv));
      }
    });
  }
  if (verbose) G4cout << "G4GeometryManager::CloseGeometry() - geometry closed." << G4endl;
  gClosed.store(true);
  return true;
}

void G4GeometryManager::OpenGeometry(G4VPhysicalVolume* vol) {
  ForEachVolume(vol, [](G4LogicalVolume* lv) {
    delete lv->GetVoxelHeader();
    lv->SetVoxelHeader(nullptr);
  });
  gClosed.store(false);
}

G4bool G4GeometryManager::IsGeometryClosed() {
  return gClosed.load();
}
