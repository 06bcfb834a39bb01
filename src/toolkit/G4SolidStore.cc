#include "G4SolidStore.hh"

#include <algorithm>
#include <mutex>

namespace {
std::mutex gSolidStoreMutex;
bool gStoreClosing = false;
}  // namespace

G4SolidStore* G4SolidStore::GetInstance() {
  static G4SolidStore* store = new G4SolidStore();  // lives to the end of the process
  return store;
}

void G4SolidStore::Register(G4VSolid* pSolid) {
  std::lock_guard<std::mutex> lock(gSolidStoreMutex);
  GetInstance()->push_back(pSolid);
}

void G4SolidStore::DeRegister(G4VSolid* pSolid) {
  std::lock_guard<std::mutex> lock(gSolidStoreMutex);
  if (gStoreClosing) return;
  G4SolidStore* store = GetInstance();
  auto it = std::find(store->rbegin(), store->rend(), pSolid);
  if (it != store->rend()) store->erase(std::next(it).base());
}

void G4SolidStore::Clean() {
  std::vector<G4VSolid*> solids;
  {
    std::lock_guard<std::mutex> lock(gSolidStoreMutex);
    solids.swap(*GetInstance());
    gStoreClosing = true;
  }
  for (G4VSolid* s : solids)
    delete s;
  std::lock_guard<std::mutex> lock(gSolidStoreMutex);
  gStoreClosing = false;
}

G4VSolid* G4SolidStore::GetSolid(const G4String& name, G4bool verbose) const {
  for (G4VSolid* s : *this) {
    if (s->GetName() == name) return s;
  }
  if (verbose) {
    std::ostringstream message;
    message << "Solid " << name << " not found in store !";
    G4Exception("G4SolidStore::GetSolid()", "GeomMgt1001", JustWarning, message);
  }
  return nullptr;
}
