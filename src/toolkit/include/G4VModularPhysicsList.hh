#ifndef G4VMODULARPHYSICSLIST_HH
#define G4VMODULARPHYSICSLIST_HH

#include <memory>
#include <vector>

#include "G4VPhysicsConstructor.hh"
#include "G4VUserPhysicsList.hh"

/// A physics list made of constructors; it owns them.
class G4VModularPhysicsList : public virtual G4VUserPhysicsList {
 public:
  G4VModularPhysicsList() = default;
  ~G4VModularPhysicsList() override = default;
  G4VModularPhysicsList(const G4VModularPhysicsList&) = delete;
  G4VModularPhysicsList& operator=(const G4VModularPhysicsList&) = delete;

  void ConstructParticle() override;
  void ConstructProcess() override;
  void RegisterPhysics(G4VPhysicsConstructor* physics);
  const G4VPhysicsConstructor* GetPhysics(G4int index) const;
  const G4VPhysicsConstructor* GetPhysics(const G4String& name) const;
  G4int GetNumberOfPhysics() const { return G4int(fPhysics.size()); }

 private:
  std::vector<std::unique_ptr<G4VPhysicsConstructor>> fPhysics;
};

#endif
