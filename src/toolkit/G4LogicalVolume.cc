#include "G4LogicalVolume.hh"

#include <algorithm>
#include <memory>

#include "G4LogicalVolumeStore.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4Region.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

namespace {

struct LVData {
  G4VSolid* solid;
  G4FieldManager* fieldManager;
};

std::vector<LVData>& MasterData() {
  static std::vector<LVData> data;
  return data;
}

// Start of the table the calling thread reads: the master's (kept current as
// the master adds volumes) unless the thread has its own.
LVData* gMasterBase = nullptr;
G4ThreadLocal LVData* threadBase = nullptr;

G4ThreadLocal std::vector<LVData>* threadData = nullptr;
// Solids a worker owns: the cells of divisions and parameterisations, whose
// dimensions each thread sets while it navigates.
G4ThreadLocal std::vector<G4VSolid*>* threadSolids = nullptr;

inline LVData& Data(G4int id) {
  return (threadBase != nullptr ? threadBase : gMasterBase)[id];
}

}  // namespace

G4LogicalVolume::G4LogicalVolume(G4VSolid* pSolid, G4Material* pMaterial, const G4String& name,
                                 G4FieldManager* pFieldMgr, G4VSensitiveDetector* pSDetector,
                                 G4UserLimits* pULimits, G4bool optimise)
    : fName(name),
      fSolid(pSolid),
      fMaterial(pMaterial),
      fSensitiveDetector(pSDetector),
      fUserLimits(pULimits),
      fOptimise(optimise) {
  instanceID = static_cast<G4int>(MasterData().size());
  MasterData().push_back({pSolid, pFieldMgr});
  gMasterBase = MasterData().data();
  G4LogicalVolumeStore::Register(this);
}

G4LogicalVolume::~G4LogicalVolume() {
  if (fRootRegion && fRegion != nullptr) fRegion->RemoveRootLogicalVolume(this, false);
  G4LogicalVolumeStore::DeRegister(this);
}

void G4LogicalVolume::SetName(const G4String& pName) {
  fName = pName;
}

void G4LogicalVolume::AddDaughter(G4VPhysicalVolume* pNewDaughter) {
  if (!fDaughters.empty() && fDaughters.front()->IsReplicated()) {
    std::ostringstream message;
    message << "ERROR - Attempt to place a volume in a mother volume\n"
            << "        already containing a replicated volume.\n"
            << "        A volume can either contain several placements\n"
            << "        or a unique replica or parameterised volume !\n"
            << "           Mother logical volume: " << GetName() << "\n"
            << "           Placing volume: " << pNewDaughter->GetName();
    G4Exception("G4LogicalVolume::AddDaughter()", "GeomMgt0002", FatalException, message);
  }
  fDaughters.push_back(pNewDaughter);
  G4LogicalVolume* daughterLogical = pNewDaughter->GetLogicalVolume();
  if (GetFieldManager() != nullptr && daughterLogical->GetFieldManager() == nullptr) {
    daughterLogical->SetFieldManager(GetFieldManager(), false);
  }
}

G4bool G4LogicalVolume::IsDaughter(const G4VPhysicalVolume* p) const {
  return std::find(fDaughters.begin(), fDaughters.end(), p) != fDaughters.end();
}

G4bool G4LogicalVolume::IsAncestor(const G4VPhysicalVolume* aVolume) const {
  if (IsDaughter(aVolume)) return true;
  for (const G4VPhysicalVolume* d : fDaughters) {
    if (d->GetLogicalVolume()->IsAncestor(aVolume)) return true;
  }
  return false;
}

void G4LogicalVolume::RemoveDaughter(const G4VPhysicalVolume* p) {
  auto it = std::find(fDaughters.begin(), fDaughters.end(), p);
  if (it != fDaughters.end()) fDaughters.erase(it);
}

void G4LogicalVolume::ClearDaughters() {
  fDaughters.clear();
}

EVolume G4LogicalVolume::CharacteriseDaughters() const {
  if (fDaughters.size() == 1) {
    const G4VPhysicalVolume* d = fDaughters.front();
    if (d->IsReplicated()) return d->IsParameterised() ? kParameterised : kReplica;
    return d->VolumeType();
  }
  return kNormal;
}

G4int G4LogicalVolume::TotalVolumeEntities() const {
  G4int total = 1;
  for (const G4VPhysicalVolume* d : fDaughters) {
    total += d->GetMultiplicity() * d->GetLogicalVolume()->TotalVolumeEntities();
  }
  return total;
}

G4VSolid* G4LogicalVolume::ThreadSolid() const {
  return Data(instanceID).solid;
}

// A shared solid is set on the master (before workers exist) and kept in both places.
void G4LogicalVolume::SetSolid(G4VSolid* pSolid) {
  if (fSolidPerThread) {
    Data(instanceID).solid = pSolid;
    return;
  }
  fSolid = pSolid;
  MasterData()[instanceID].solid = pSolid;
}
G4FieldManager* G4LogicalVolume::GetFieldManager() const {
  return Data(instanceID).fieldManager;
}

// The manager reaches every daughter that has none (or all, when forced).
void G4LogicalVolume::SetFieldManager(G4FieldManager* pNewFieldMgr, G4bool forceAllDaughters) {
  Data(instanceID).fieldManager = pNewFieldMgr;
  for (G4VPhysicalVolume* d : fDaughters) {
    G4LogicalVolume* daughter = d->GetLogicalVolume();
    if (forceAllDaughters || daughter->GetFieldManager() == nullptr) {
      daughter->SetFieldManager(pNewFieldMgr, forceAllDaughters);
    }
  }
}

void G4LogicalVolume::SetVisAttributes(const G4VisAttributes* pVA) {
  fVisAttributes = std::shared_ptr<const G4VisAttributes>(pVA, [](const G4VisAttributes*) {});
}

void G4LogicalVolume::SetVisAttributes(const G4VisAttributes& VA) {
  fVisAttributes = std::make_shared<const G4VisAttributes>(VA);
}

void G4LogicalVolume::SetVoxelHeader(G4SmartVoxelHeader* pVoxel) {
  fVoxel.store(pVoxel, std::memory_order_release);
}

void G4LogicalVolume::InitialiseWorker() {
  ReleaseWorker();
  threadData = new std::vector<LVData>(MasterData());
  threadBase = threadData->data();
  threadSolids = new std::vector<G4VSolid*>();
  for (G4LogicalVolume* lv : *G4LogicalVolumeStore::GetInstance()) {
    if (!lv->fSolidPerThread) continue;
    LVData& data = (*threadData)[lv->instanceID];
    if (data.solid != MasterData()[lv->instanceID].solid) continue;  // cloned already
    G4VSolid* clone = data.solid->Clone();
    if (clone == nullptr) continue;
    threadSolids->push_back(clone);
    data.solid = clone;
  }
}

void G4LogicalVolume::ReleaseWorker() {
  if (threadSolids != nullptr) {
    for (G4VSolid* s : *threadSolids)
      delete s;
    delete threadSolids;
    threadSolids = nullptr;
  }
  delete threadData;
  threadData = nullptr;
  threadBase = nullptr;
}
