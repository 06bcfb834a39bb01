#ifndef G4ELEMENT_HH
#define G4ELEMENT_HH

#include <vector>

#include "globals.hh"

class G4Element;
using G4ElementTable = std::vector<G4Element*>;
using G4ElementVector = std::vector<const G4Element*>;

/// A chemical element: name, symbol, atomic number Z and molar mass A
/// (in the layer's units: g/mole = 1e-3 kg / mole).
class G4Element {
 public:
  G4Element(const G4String& name, const G4String& symbol, G4double Zeff, G4double Aeff);
  ~G4Element();
  G4Element(const G4Element&) = delete;
  G4Element& operator=(const G4Element&) = delete;

  const G4String& GetName() const { return fName; }
  const G4String& GetSymbol() const { return fSymbol; }
  G4double GetZ() const { return fZeff; }
  G4double GetN() const { return fNeff; }
  G4double GetA() const { return fAeff; }
  std::size_t GetIndex() const { return fIndexInTable; }

  static G4ElementTable* GetElementTable();
  static G4Element* GetElement(const G4String& name, G4bool warning = true);

 private:
  G4String fName, fSymbol;
  G4double fZeff, fNeff, fAeff;
  std::size_t fIndexInTable;
};

std::ostream& operator<<(std::ostream&, const G4Element*);

#endif
