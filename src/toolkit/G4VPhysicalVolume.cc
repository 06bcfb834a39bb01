#include "G4VPhysicalVolume.hh"

#include <memory>

#include "G4LogicalVolume.hh"
#include "G4PhysicalVolumeStore.hh"

namespace {

struct PVData {
  G4RotationMatrix* frot;
  G4ThreeVector ftrans;
};

std::vector<PVData>& MasterData() {
  static std::vector<PVData> data;
  return data;
}

// Start of the table the calling thread reads: the master's (kept current as
// the master adds volumes) unless the thread has its own.
PVData* gMasterBase = nullptr;
G4ThreadLocal PVData* threadBase = nullptr;

G4ThreadLocal std::vector<PVData>* threadData = nullptr;

inline PVData& Data(G4int id) {
  return (threadBase != nullptr ? threadBase : gMasterBase)[id];
}

}  // namespace

G4VPhysicalVolume::G4VPhysicalVolume(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                                     const G4String& pName, G4LogicalVolume* pLogical,
                                     G4VPhysicalVolume*)
    : flogical(pLogical), fname(pName), flmother(nullptr), frot(pRot), ftrans(tlate) {
  instanceID = static_cast<G4int>(MasterData().size());
  MasterData().push_back({pRot, tlate});
  gMasterBase = MasterData().data();
  G4PhysicalVolumeStore::Register(this);
}

G4VPhysicalVolume::~G4VPhysicalVolume() {
  G4PhysicalVolumeStore::DeRegister(this);
}

G4ThreeVector G4VPhysicalVolume::ThreadTranslation() const {
  return Data(instanceID).ftrans;
}
G4RotationMatrix* G4VPhysicalVolume::ThreadRotation() const {
  return Data(instanceID).frot;
}

// A shared frame is set on the master (before workers exist) and kept in both places.
void G4VPhysicalVolume::SetTranslation(const G4ThreeVector& v) {
  if (fPerThread) {
    Data(instanceID).ftrans = v;
    return;
  }
  ftrans = v;
  MasterData()[instanceID].ftrans = v;
}

void G4VPhysicalVolume::SetRotation(G4RotationMatrix* pRot) {
  if (fPerThread) {
    Data(instanceID).frot = pRot;
    return;
  }
  frot = pRot;
  MasterData()[instanceID].frot = pRot;
}

G4RotationMatrix* G4VPhysicalVolume::GetObjectRotation() const {
  static G4ThreadLocal G4RotationMatrix* objectRotation = nullptr;
  if (objectRotation == nullptr) objectRotation = new G4RotationMatrix();
  *objectRotation = GetObjectRotationValue();
  return objectRotation;
}

G4RotationMatrix G4VPhysicalVolume::GetObjectRotationValue() const {
  const G4RotationMatrix* frot = GetRotation();
  return frot != nullptr ? frot->inverse() : G4RotationMatrix();
}

G4ThreeVector G4VPhysicalVolume::GetFrameTranslation() const {
  return -GetTranslation();
}

G4bool G4VPhysicalVolume::CheckOverlaps(G4int, G4double, G4bool, G4int) {
  return false;
}

// A volume kept per thread gets its own copy of the master's rotation, so
// that nothing a worker writes reaches the master's matrix.
G4ThreadLocal std::vector<G4RotationMatrix*>* threadMatrices = nullptr;

void G4VPhysicalVolume::InitialiseWorker() {
  ReleaseWorker();
  threadData = new std::vector<PVData>(MasterData());
  threadBase = threadData->data();
  threadMatrices = new std::vector<G4RotationMatrix*>();
  for (G4VPhysicalVolume* pv : *G4PhysicalVolumeStore::GetInstance()) {
    PVData& data = (*threadData)[pv->instanceID];
    if (!pv->fPerThread || data.frot == nullptr) continue;
    data.frot = new G4RotationMatrix(*data.frot);
    threadMatrices->push_back(data.frot);
  }
}

void G4VPhysicalVolume::ReleaseWorker() {
  if (threadMatrices != nullptr) {
    for (G4RotationMatrix* m : *threadMatrices)
      delete m;
    delete threadMatrices;
    threadMatrices = nullptr;
  }
  delete threadData;
  threadData = nullptr;
  threadBase = nullptr;
}
