#include <algorithm>
#include <mutex>

#include "G4LogicalVolumeStore.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4RegionStore.hh"

namespace {

std::mutex gStoreMutex;

template <class Store, class Item>
void Remove(Store* store, Item* item) {
  auto it = std::find(store->rbegin(), store->rend(), item);
  if (it != store->rend()) store->erase(std::next(it).base());
}

template <class Store>
auto* FindByName(const Store& store, const G4String& name, G4bool verbose, const char* origin,
                 const char* kind = "Volume") {
  for (auto* v : store) {
    if (v->GetName() == name) return v;
  }
  if (verbose) {
    std::ostringstream message;
    message << kind << " NOT found in store !\n        " << kind << " " << name
            << " NOT found in store !\n"
            << "        Returning NULL pointer.";
    G4Exception(origin, "GeomMgt1001", JustWarning, message);
  }
  return static_cast<decltype(store.front())>(nullptr);
}

}  // namespace

G4LogicalVolumeStore* G4LogicalVolumeStore::GetInstance() {
  static G4LogicalVolumeStore* store = new G4LogicalVolumeStore();
  return store;
}

void G4LogicalVolumeStore::Register(G4LogicalVolume* pVolume) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  GetInstance()->push_back(pVolume);
}

void G4LogicalVolumeStore::DeRegister(G4LogicalVolume* pVolume) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  Remove(GetInstance(), pVolume);
}

void G4LogicalVolumeStore::Clean() {
  std::vector<G4LogicalVolume*> volumes(GetInstance()->begin(), GetInstance()->end());
  for (G4LogicalVolume* v : volumes)
    delete v;
}

G4LogicalVolume* G4LogicalVolumeStore::GetVolume(const G4String& name, G4bool verbose) const {
  return FindByName(*this, name, verbose, "G4LogicalVolumeStore::GetVolume()");
}

G4PhysicalVolumeStore* G4PhysicalVolumeStore::GetInstance() {
  static G4PhysicalVolumeStore* store = new G4PhysicalVolumeStore();
  return store;
}

void G4PhysicalVolumeStore::Register(G4VPhysicalVolume* pVolume) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  GetInstance()->push_back(pVolume);
}

void G4PhysicalVolumeStore::DeRegister(G4VPhysicalVolume* pVolume) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  Remove(GetInstance(), pVolume);
}

void G4PhysicalVolumeStore::Clean() {
  std::vector<G4VPhysicalVolume*> volumes(GetInstance()->begin(), GetInstance()->end());
  for (G4VPhysicalVolume* v : volumes)
    delete v;
}

G4VPhysicalVolume* G4PhysicalVolumeStore::GetVolume(const G4String& name, G4bool verbose) const {
  return FindByName(*this, name, verbose, "G4PhysicalVolumeStore::GetVolume()");
}

G4RegionStore* G4RegionStore::GetInstance() {
  static G4RegionStore* store = new G4RegionStore();
  return store;
}

void G4RegionStore::Register(G4Region* pRegion) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  GetInstance()->push_back(pRegion);
}

void G4RegionStore::DeRegister(G4Region* pRegion) {
  std::lock_guard<std::mutex> lock(gStoreMutex);
  Remove(GetInstance(), pRegion);
}

G4Region* G4RegionStore::GetRegion(const G4String& name, G4bool verbose) const {
  return FindByName(*this, name, verbose, "G4RegionStore::GetRegion()", "Region");
}

G4Region* G4RegionStore::FindOrCreateRegion(const G4String& name) {
  G4Region* region = GetRegion(name, false);
  return region != nullptr ? region : new G4Region(name);
}
