#include "G4Element.hh"

#include <CLHEP/Units/PhysicalConstants.h>

namespace {
G4ElementTable& Table() {
  static G4ElementTable table;
  return table;
}
}  // namespace

G4Element::G4Element(const G4String& name, const G4String& symbol, G4double Zeff, G4double Aeff)
    : fName(name), fSymbol(symbol), fZeff(Zeff), fAeff(Aeff) {
  if (Zeff < 1.) {
    std::ostringstream message;
    message << "Fatal error for G4Element " << name << " Z= " << Zeff << " < 1 !";
    G4Exception("G4Element::G4Element()", "mat011", FatalException, message);
  }
  if (Aeff / (CLHEP::g / CLHEP::mole) < Zeff) {
    std::ostringstream message;
    message << "Fatal error for G4Element " << name
            << " A/(g/mole)= " << Aeff / (CLHEP::g / CLHEP::mole) << " < Z= " << Zeff;
    G4Exception("G4Element::G4Element()", "mat012", JustWarning, message);
  }
  fNeff = Aeff / (CLHEP::g / CLHEP::mole);
  fIndexInTable = Table().size();
  Table().push_back(this);
}

G4Element::~G4Element() {
  if (fIndexInTable < Table().size() && Table()[fIndexInTable] == this) {
    Table()[fIndexInTable] = nullptr;
  }
}

G4ElementTable* G4Element::GetElementTable() {
  return &Table();
}

G4Element* G4Element::GetElement(const G4String& name, G4bool warning) {
  for (G4Element* e : Table()) {
    if (e != nullptr && e->GetName() == name) return e;
  }
  if (warning)
    G4cout << "\n---> warning from G4Element::GetElement(). The element: " << name
           << " does not exist in the table. Return NULL pointer." << G4endl;
  return nullptr;
}

std::ostream& operator<<(std::ostream& os, const G4Element* e) {
  return os << " Element: " << e->GetName() << " (" << e->GetSymbol() << ")   Z = " << e->GetZ()
            << "   A = " << e->GetA() / (CLHEP::g / CLHEP::mole) << " g/mole";
}
