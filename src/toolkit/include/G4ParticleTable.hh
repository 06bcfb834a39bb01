#ifndef G4PARTICLETABLE_HH
#define G4PARTICLETABLE_HH

#include <map>
#include <vector>

#include "G4ParticleDefinition.hh"

/// Every particle species, found by name or PDG code. It holds from the start
/// the geantinos and the long-lived particles a detector sees; nothing in the
/// layer interacts or decays.
class G4ParticleTable {
 public:
  static G4ParticleTable* GetParticleTable();
  G4ParticleDefinition* FindParticle(G4int PDGEncoding);
  G4ParticleDefinition* FindParticle(const G4String& particle_name);
  G4ParticleDefinition* FindParticle(const G4ParticleDefinition* particle);
  G4ParticleDefinition* FindAntiParticle(G4int PDGEncoding);
  G4ParticleDefinition* Insert(G4ParticleDefinition* particle);
  G4bool contains(const G4String& particle_name) const;
  G4int entries() const { return G4int(fList.size()); }
  G4ParticleDefinition* GetParticle(G4int index) const { return fList[index]; }
  void DumpTable(const G4String& particle_name = "ALL");

 private:
  G4ParticleTable();
  std::vector<G4ParticleDefinition*> fList;
  std::map<G4String, G4ParticleDefinition*> fByName;
  std::map<G4int, G4ParticleDefinition*> fByCode;
};

#endif
