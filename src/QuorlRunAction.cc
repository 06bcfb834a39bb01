#include "QuorlRunAction.hh"

#include "G4AutoLock.hh"
#include "G4PVDivision.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4Run.hh"
#include "G4RunManager.hh"
#include "G4ios.hh"
#ifdef VEXMOOR_WITH_GEANT4
#include "G4fixes/QuorlDivisionRotation.hh"
#endif

G4Mutex QuorlRunAction::fMutex;

QuorlRunAction::QuorlRunAction(const QuorlRunAction& src) : G4UserRunAction(src) {}

QuorlRunAction::~QuorlRunAction() {
  EndOfRunAction(nullptr);
}

void QuorlRunAction::BeginOfRunAction(const G4Run* run) {
  G4AutoLock lock(fMutex);
  G4cout << "### Run " << run->GetRunID() << " start." << G4endl;
  const G4RunManager* runManager = G4RunManager::GetRunManager();
  if (runManager == nullptr || runManager->GetRunManagerType() != G4RunManager::workerRM) return;
  for (G4VPhysicalVolume* volume : *G4PhysicalVolumeStore::GetInstance()) {
    if (dynamic_cast<G4PVDivision*>(volume) == nullptr) continue;
#ifdef VEXMOOR_WITH_GEANT4
    // Over Geant4 each worker's division keeps a matrix of its own for good, which Geant4
    // deletes when the worker ends: none is shared, none handed back.
    volume->SetRotation(QuorlDivisionMatrix(volume));
    continue;
#endif
    G4RotationMatrix* before = volume->GetRotation();
    auto* own = before != nullptr ? new G4RotationMatrix(*before) : new G4RotationMatrix();
    volume->SetRotation(own);
    usedRmatrix.push_back(own);
    fRestore.emplace_back(volume, before);
  }
}

void QuorlRunAction::EndOfRunAction(const G4Run*) {
  // No volume may keep pointing at a matrix that is about to go.
  for (auto& [volume, before] : fRestore)
    volume->SetRotation(before);
  fRestore.clear();
  for (G4RotationMatrix* matrix : usedRmatrix)
    delete matrix;
  usedRmatrix.clear();
}
