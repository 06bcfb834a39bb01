#ifndef G4MATERIAL_HH
#define G4MATERIAL_HH

#include <vector>

#include <CLHEP/Units/SystemOfUnits.h>

#include "G4Element.hh"
#include "globals.hh"

class G4Material;
class G4MaterialPropertiesTable;
using G4MaterialTable = std::vector<G4Material*>;

enum G4State { kStateUndefined = 0, kStateSolid, kStateLiquid, kStateGas };

/// A material: density, state, temperature, pressure and its elements with
/// their mass fractions. Simple materials (one element) are made from Z and A;
/// compounds and mixtures are filled with AddElement / AddMaterial until the
/// declared number of components is reached. No interaction data is derived.
class G4Material {
 public:
  G4Material(const G4String& name, G4double z, G4double a, G4double density,
             G4State state = kStateUndefined, G4double temp = 293.15 * CLHEP::kelvin,
             G4double pressure = CLHEP::atmosphere);
  G4Material(const G4String& name, G4double density, G4int nComponents,
             G4State state = kStateUndefined, G4double temp = 293.15 * CLHEP::kelvin,
             G4double pressure = CLHEP::atmosphere);
  virtual ~G4Material();
  G4Material(const G4Material&) = delete;
  G4Material& operator=(const G4Material&) = delete;

  void AddElement(G4Element* element, G4int nAtoms);
  void AddElement(G4Element* element, G4double fraction);
  void AddMaterial(G4Material* material, G4double fraction);

  const G4String& GetName() const { return fName; }
  G4double GetDensity() const { return fDensity; }
  G4State GetState() const { return fState; }
  G4double GetTemperature() const { return fTemp; }
  G4double GetPressure() const { return fPressure; }
  std::size_t GetNumberOfElements() const { return fElements.size(); }
  const G4ElementVector* GetElementVector() const { return &fElements; }
  const G4double* GetFractionVector() const { return fMassFractions.data(); }
  const G4Element* GetElement(G4int i) const { return fElements[i]; }
  G4double GetZ() const;
  G4double GetA() const;
  /// Radiation length (mm) from the elements' Tsai radiation lengths.
  G4double GetRadlen() const;
  std::size_t GetIndex() const { return fIndexInTable; }

  void SetMaterialPropertiesTable(G4MaterialPropertiesTable* table) {
    fMaterialPropertiesTable = table;
  }
  G4MaterialPropertiesTable* GetMaterialPropertiesTable() const { return fMaterialPropertiesTable; }

  static G4MaterialTable* GetMaterialTable();
  static std::size_t GetNumberOfMaterials();
  static G4Material* GetMaterial(const G4String& name, G4bool warning = true);

 private:
  void AddComponent(G4Element* element, G4double massFraction);
  void CheckRoom(const char* origin);
  void CheckDensity();
  G4String fName;
  G4double fDensity;
  G4State fState;
  G4double fTemp, fPressure;
  G4int fNumberOfComponents;
  G4int fComponentsAdded = 0;
  G4ElementVector fElements;
  std::vector<G4double> fMassFractions;
  std::vector<G4int> fAtomCounts;  // filled while a compound is defined by atoms
  G4MaterialPropertiesTable* fMaterialPropertiesTable = nullptr;
  std::size_t fIndexInTable;
};

std::ostream& operator<<(std::ostream&, const G4Material*);

#endif
