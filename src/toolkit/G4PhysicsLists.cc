#include "G4VModularPhysicsList.hh"
#include "QGSP_FTFP_BERT.hh"

void G4VModularPhysicsList::ConstructParticle() {
  for (const auto& p : fPhysics)
    p->ConstructParticle();
}

void G4VModularPhysicsList::ConstructProcess() {
  for (const auto& p : fPhysics)
    p->ConstructProcess();
}

// A second constructor of a name already present replaces nothing: it is refused.
void G4VModularPhysicsList::RegisterPhysics(G4VPhysicsConstructor* physics) {
  for (const auto& p : fPhysics) {
    if (p->GetPhysicsName() == physics->GetPhysicsName()) {
      std::ostringstream message;
      message << "G4VModularPhysicsList::RegisterPhysics: " << physics->GetPhysicsName()
              << " with type : " << physics->GetPhysicsType() << " is replaced - refused.";
      G4Exception("G4VModularPhysicsList::RegisterPhysics", "Run0102", JustWarning, message);
      delete physics;
      return;
    }
  }
  fPhysics.emplace_back(physics);
}

const G4VPhysicsConstructor* G4VModularPhysicsList::GetPhysics(G4int index) const {
  return index >= 0 && index < G4int(fPhysics.size()) ? fPhysics[index].get() : nullptr;
}

const G4VPhysicsConstructor* G4VModularPhysicsList::GetPhysics(const G4String& name) const {
  for (const auto& p : fPhysics) {
    if (p->GetPhysicsName() == name) return p.get();
  }
  return nullptr;
}

QGSP_FTFP_BERT::QGSP_FTFP_BERT(G4int ver) {
  SetVerboseLevel(ver);
  if (ver > 0) {
    G4cout << "<<< Reference Physics List QGSP_FTFP_BERT (transport only: no interactions)"
           << G4endl;
  }
}
