#ifndef G4MATERIALPROPERTIESTABLE_HH
#define G4MATERIALPROPERTIESTABLE_HH

#include <map>
#include <memory>
#include <vector>

#include "G4MaterialPropertyVector.hh"
#include "globals.hh"

/// Optical properties of a material, by key. A key outside the known list
/// needs createNewKey; asking for it without is a fatal error.
class G4MaterialPropertiesTable {
 public:
  G4MaterialPropertiesTable();
  virtual ~G4MaterialPropertiesTable();

  G4MaterialPropertyVector* AddProperty(const G4String& key,
                                        const std::vector<G4double>& photonEnergies,
                                        const std::vector<G4double>& propertyValues,
                                        G4bool createNewKey = false, G4bool spline = false);
  G4MaterialPropertyVector* AddProperty(const char* key, G4double* photonEnergies,
                                        G4double* propertyValues, G4int numEntries,
                                        G4bool createNewKey = false, G4bool spline = false);
  void AddConstProperty(const G4String& key, G4double propertyValue, G4bool createNewKey = false);
  G4MaterialPropertyVector* GetProperty(const G4String& key) const;
  G4double GetConstProperty(const G4String& key) const;
  G4bool ConstPropertyExists(const G4String& key) const;
  void RemoveProperty(const G4String& key);
  std::vector<G4String> GetMaterialPropertyNames() const { return fMatPropNames; }
  void DumpTable() const;

 private:
  G4bool KnowsKey(const G4String& key, G4bool createNewKey, const char* origin);
  std::vector<G4String> fMatPropNames;
  std::map<G4String, std::unique_ptr<G4MaterialPropertyVector>> fProperties;
  std::map<G4String, G4double> fConstProperties;
};

#endif
