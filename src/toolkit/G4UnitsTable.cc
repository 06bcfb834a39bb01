#include "G4UnitsTable.hh"

#include <CLHEP/Units/SystemOfUnits.h>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <mutex>
#include <sstream>

namespace {

std::vector<G4UnitDefinition>& Table() {
  static std::vector<G4UnitDefinition> table;
  return table;
}

std::once_flag gBuilt;

struct UnitRow {
  const char* name;
  const char* symbol;
  const char* category;
  G4double value;
};

const UnitRow kUnits[] = {
    {"parsec", "pc", "Length", CLHEP::parsec},
    {"kilometer", "km", "Length", CLHEP::kilometer},
    {"meter", "m", "Length", CLHEP::meter},
    {"centimeter", "cm", "Length", CLHEP::centimeter},
    {"millimeter", "mm", "Length", CLHEP::millimeter},
    {"micrometer", "um", "Length", CLHEP::micrometer},
    {"nanometer", "nm", "Length", CLHEP::nanometer},
    {"angstrom", "Ang", "Length", CLHEP::angstrom},
    {"fermi", "fm", "Length", CLHEP::fermi},
    {"meter2", "m2", "Surface", CLHEP::meter2},
    {"centimeter2", "cm2", "Surface", CLHEP::centimeter2},
    {"millimeter2", "mm2", "Surface", CLHEP::millimeter2},
    {"meter3", "m3", "Volume", CLHEP::meter3},
    {"centimeter3", "cm3", "Volume", CLHEP::centimeter3},
    {"millimeter3", "mm3", "Volume", CLHEP::millimeter3},
    {"radian", "rad", "Angle", CLHEP::radian},
    {"milliradian", "mrad", "Angle", CLHEP::milliradian},
    {"degree", "deg", "Angle", CLHEP::degree},
    {"second", "s", "Time", CLHEP::second},
    {"millisecond", "ms", "Time", CLHEP::millisecond},
    {"microsecond", "us", "Time", CLHEP::microsecond},
    {"nanosecond", "ns", "Time", CLHEP::nanosecond},
    {"picosecond", "ps", "Time", CLHEP::picosecond},
    {"electronvolt", "eV", "Energy", CLHEP::electronvolt},
    {"kiloelectronvolt", "keV", "Energy", CLHEP::kiloelectronvolt},
    {"megaelectronvolt", "MeV", "Energy", CLHEP::megaelectronvolt},
    {"gigaelectronvolt", "GeV", "Energy", CLHEP::gigaelectronvolt},
    {"teraelectronvolt", "TeV", "Energy", CLHEP::teraelectronvolt},
    {"petaelectronvolt", "PeV", "Energy", CLHEP::petaelectronvolt},
    {"joule", "J", "Energy", CLHEP::joule},
    {"kilogram", "kg", "Mass", CLHEP::kilogram},
    {"gram", "g", "Mass", CLHEP::gram},
    {"milligram", "mg", "Mass", CLHEP::milligram},
    {"g/cm3", "g/cm3", "Volumic Mass", CLHEP::g / CLHEP::cm3},
    {"mg/cm3", "mg/cm3", "Volumic Mass", CLHEP::mg / CLHEP::cm3},
    {"kg/m3", "kg/m3", "Volumic Mass", CLHEP::kg / CLHEP::m3},
    {"tesla", "T", "Magnetic flux density", CLHEP::tesla},
    {"kilogauss", "kG", "Magnetic flux density", CLHEP::kilogauss},
    {"gauss", "G", "Magnetic flux density", CLHEP::gauss},
    {"eplus", "e+", "Electric charge", CLHEP::eplus},
    {"coulomb", "C", "Electric charge", CLHEP::coulomb},
    {"kelvin", "K", "Temperature", CLHEP::kelvin},
    {"pascal", "Pa", "Pressure", CLHEP::hep_pascal},
    {"bar", "bar", "Pressure", CLHEP::bar},
    {"atmosphere", "atm", "Pressure", CLHEP::atmosphere},
    {"mole", "mol", "Amount of substance", CLHEP::mole},
    {"g/mole", "g/mole", "Molar mass", CLHEP::g / CLHEP::mole},
};

const G4UnitDefinition* Find(const G4String& symbol) {
  G4UnitDefinition::BuildUnitsTable();
  for (const G4UnitDefinition& u : Table()) {
    if (u.GetSymbol() == symbol || u.GetName() == symbol) return &u;
  }
  return nullptr;
}

}  // namespace

G4UnitDefinition::G4UnitDefinition(const G4String& name, const G4String& symbol,
                                   const G4String& category, G4double value)
    : fName(name), fSymbol(symbol), fCategory(category), fValue(value) {}

void G4UnitDefinition::BuildUnitsTable() {
  std::call_once(gBuilt, [] {
    for (const UnitRow& r : kUnits)
      Table().emplace_back(r.name, r.symbol, r.category, r.value);
  });
}

G4double G4UnitDefinition::GetValueOf(const G4String& symbol) {
  const G4UnitDefinition* u = Find(symbol);
  if (u != nullptr) return u->fValue;
  std::ostringstream message;
  message << "The unit '" << symbol << "' does not exist in the Units Table!";
  G4Exception("G4UnitDefinition::GetValueOf()", "InvalidUnit", JustWarning, message);
  return 0.;
}

G4String G4UnitDefinition::GetCategory(const G4String& symbol) {
  const G4UnitDefinition* u = Find(symbol);
  return u != nullptr ? u->fCategory : G4String("None");
}

G4bool G4UnitDefinition::IsUnitDefined(const G4String& symbol) {
  return Find(symbol) != nullptr;
}

std::vector<const G4UnitDefinition*> G4UnitDefinition::UnitsOf(const G4String& category) {
  BuildUnitsTable();
  std::vector<const G4UnitDefinition*> units;
  for (const G4UnitDefinition& u : Table()) {
    if (u.fCategory == category) units.push_back(&u);
  }
  std::sort(units.begin(), units.end(), [](const G4UnitDefinition* a, const G4UnitDefinition* b) {
    return a->fValue > b->fValue;
  });
  return units;
}

G4BestUnit::G4BestUnit(G4double value, const G4String& category)
    : Value{value, 0, 0}, nbOfVals(1), Category(category) {}

G4BestUnit::G4BestUnit(const G4ThreeVector& value, const G4String& category)
    : Value{value.x(), value.y(), value.z()}, nbOfVals(3), Category(category) {}

// The largest unit not above the largest magnitude; the smallest unit for 0.
std::ostream& operator<<(std::ostream& flux, const G4BestUnit& a) {
  const std::vector<const G4UnitDefinition*> units = G4UnitDefinition::UnitsOf(a.Category);
  if (units.empty()) {
    for (G4int k = 0; k < a.nbOfVals; ++k)
      flux << a.Value[k] << " ";
    return flux;
  }
  G4double biggest = 0;
  for (G4int k = 0; k < a.nbOfVals; ++k)
    biggest = std::max(biggest, std::fabs(a.Value[k]));
  const G4UnitDefinition* chosen = units.back();
  for (const G4UnitDefinition* u : units) {
    if (biggest != 0 && biggest >= u->GetValue()) {
      chosen = u;
      break;
    }
  }
  if (biggest == 0) {
    // a zero prints in the category's base unit (value 1)
    for (const G4UnitDefinition* u : units) {
      if (u->GetValue() == 1.0) chosen = u;
    }
  }
  std::size_t longest = 0;
  for (const G4UnitDefinition* u : units)
    longest = std::max(longest, u->GetSymbol().size());
  for (G4int k = 0; k < a.nbOfVals; ++k)
    flux << a.Value[k] / chosen->GetValue() << " ";
  flux << std::left << std::setw(G4int(longest)) << chosen->GetSymbol() << std::right;
  return flux;
}

G4BestUnit::operator G4String() const {
  std::ostringstream os;
  os << *this;
  return os.str();
}
