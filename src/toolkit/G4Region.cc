#include "G4Region.hh"

#include <algorithm>
#include <unordered_set>

#include "G4LogicalVolume.hh"
#include "G4RegionStore.hh"
#include "G4VPhysicalVolume.hh"

namespace {

/// Gives `region` to `root` and to every volume below it that is not the root of a region.
/// A logical volume placed many times is visited once.
void ScanVolumeTree(G4LogicalVolume* root, G4Region* region) {
  std::unordered_set<G4LogicalVolume*> visited{root};
  std::vector<G4LogicalVolume*> pending{root};
  while (!pending.empty()) {
    G4LogicalVolume* lv = pending.back();
    pending.pop_back();
    lv->SetRegion(region);
    for (std::size_t i = 0; i < lv->GetNoDaughters(); ++i) {
      G4LogicalVolume* daughter = lv->GetDaughter(i)->GetLogicalVolume();
      if (daughter->IsRootRegion() || !visited.insert(daughter).second) continue;
      pending.push_back(daughter);
    }
  }
}

}  // namespace

G4Region::G4Region(const G4String& name) : fName(name) {
  G4RegionStore::Register(this);
}

G4Region::~G4Region() {
  while (!fRootVolumes.empty())
    RemoveRootLogicalVolume(fRootVolumes.back());
  G4RegionStore::DeRegister(this);
}

void G4Region::AddRootLogicalVolume(G4LogicalVolume* lv) {
  if (std::find(fRootVolumes.begin(), fRootVolumes.end(), lv) == fRootVolumes.end()) {
    fRootVolumes.push_back(lv);
    lv->SetRegionRootFlag(true);
  }
  ScanVolumeTree(lv, this);
}

void G4Region::RemoveRootLogicalVolume(G4LogicalVolume* lv, G4bool scan) {
  const auto root = std::find(fRootVolumes.begin(), fRootVolumes.end(), lv);
  if (root == fRootVolumes.end()) return;
  fRootVolumes.erase(root);
  lv->SetRegionRootFlag(false);
  if (scan) ScanVolumeTree(lv, nullptr);
}
