#include "G4Material.hh"

#include <cmath>

#include <CLHEP/Units/PhysicalConstants.h>

namespace {
G4MaterialTable& Table() {
  static G4MaterialTable table;
  return table;
}
}  // namespace

G4Material::G4Material(const G4String& name, G4double z, G4double a, G4double density,
                       G4State state, G4double temp, G4double pressure)
    : fName(name),
      fDensity(density),
      fState(state),
      fTemp(temp),
      fPressure(pressure),
      fNumberOfComponents(1) {
  CheckDensity();
  // A single-element material owns an element of the same name.
  auto* element = new G4Element(name, " ", z, a);
  AddComponent(element, 1.0);
  fComponentsAdded = 1;
  fIndexInTable = Table().size();
  Table().push_back(this);
}

G4Material::G4Material(const G4String& name, G4double density, G4int nComponents, G4State state,
                       G4double temp, G4double pressure)
    : fName(name),
      fDensity(density),
      fState(state),
      fTemp(temp),
      fPressure(pressure),
      fNumberOfComponents(nComponents) {
  CheckDensity();
  fIndexInTable = Table().size();
  Table().push_back(this);
}

// A density below the universe's mean is raised to it.
void G4Material::CheckDensity() {
  if (fDensity >= CLHEP::universe_mean_density) return;
  G4cout << "--- Warning from G4Material::G4Material() define a material with density=0 is "
            "not allowed. \n The material "
         << fName << " will be constructed with the default minimal density: "
         << CLHEP::universe_mean_density / (CLHEP::g / CLHEP::cm3) << "g/cm3" << G4endl;
  fDensity = CLHEP::universe_mean_density;
}

G4Material::~G4Material() {
  if (fIndexInTable < Table().size() && Table()[fIndexInTable] == this) {
    Table()[fIndexInTable] = nullptr;
  }
}

void G4Material::CheckRoom(const char* origin) {
  if (fComponentsAdded >= fNumberOfComponents) {
    std::ostringstream message;
    message << "For material " << fName << " and added element/material is beyond the declared "
            << fNumberOfComponents << " components";
    G4Exception(origin, "mat031", FatalException, message);
  }
}

// Two elements met twice add their mass fractions.
void G4Material::AddComponent(G4Element* element, G4double massFraction) {
  for (std::size_t i = 0; i < fElements.size(); ++i) {
    if (fElements[i] == element) {
      fMassFractions[i] += massFraction;
      return;
    }
  }
  fElements.push_back(element);
  fMassFractions.push_back(massFraction);
}

// Atom counts become mass fractions n_i A_i / sum(n A) once the last element is in.
void G4Material::AddElement(G4Element* element, G4int nAtoms) {
  CheckRoom("G4Material::AddElementByNumberOfAtoms()");
  if (fComponentsAdded > 0 && fAtomCounts.empty()) {
    std::ostringstream message;
    message << "For material " << fName << " element " << element->GetName()
            << " is added by number of atoms after components added by mass fraction";
    G4Exception("G4Material::AddElementByNumberOfAtoms()", "mat031", FatalException, message);
  }
  fAtomCounts.push_back(nAtoms);
  fElements.push_back(element);
  fMassFractions.push_back(0);
  ++fComponentsAdded;
  if (fComponentsAdded == fNumberOfComponents) {
    G4double total = 0;
    for (std::size_t i = 0; i < fElements.size(); ++i)
      total += fAtomCounts[i] * fElements[i]->GetA();
    for (std::size_t i = 0; i < fElements.size(); ++i) {
      fMassFractions[i] = fAtomCounts[i] * fElements[i]->GetA() / total;
    }
  }
}

void G4Material::AddElement(G4Element* element, G4double fraction) {
  CheckRoom("G4Material::AddElementByMassFraction()");
  if (fraction < 0.0 || fraction > 1.0) {
    std::ostringstream message;
    message << "For material " << fName << " and added element " << element->GetName()
            << " with mass fraction " << fraction << " is wrong ";
    G4Exception("G4Material::AddElementByMassFraction()", "mat032", FatalException, message);
  }
  AddComponent(element, fraction);
  ++fComponentsAdded;
}

void G4Material::AddMaterial(G4Material* material, G4double fraction) {
  CheckRoom("G4Material::AddMaterial()");
  if (fraction < 0.0 || fraction > 1.0) {
    std::ostringstream message;
    message << "For material " << fName << " and added material " << material->GetName()
            << " with mass fraction " << fraction << " is wrong ";
    G4Exception("G4Material::AddMaterial()", "mat034", FatalException, message);
  }
  for (std::size_t i = 0; i < material->fElements.size(); ++i) {
    AddComponent(const_cast<G4Element*>(material->fElements[i]),
                 fraction * material->fMassFractions[i]);
  }
  ++fComponentsAdded;
}

// Mass-fraction weighted Z and A: defined for every material, exact for a single element.
G4double G4Material::GetZ() const {
  G4double z = 0;
  for (std::size_t i = 0; i < fElements.size(); ++i)
    z += fMassFractions[i] * fElements[i]->GetZ();
  return z;
}

G4double G4Material::GetA() const {
  G4double a = 0;
  for (std::size_t i = 0; i < fElements.size(); ++i)
    a += fMassFractions[i] * fElements[i]->GetA();
  return a;
}

G4MaterialTable* G4Material::GetMaterialTable() {
  return &Table();
}
std::size_t G4Material::GetNumberOfMaterials() {
  return Table().size();
}

G4Material* G4Material::GetMaterial(const G4String& name, G4bool warning) {
  for (G4Material* m : Table()) {
    if (m != nullptr && m->GetName() == name) return m;
  }
  if (warning)
    G4cout << "G4Material::GetMaterial() WARNING: The material: " << name
           << " does not exist in the table. Return NULL pointer." << G4endl;
  return nullptr;
}

std::ostream& operator<<(std::ostream& os, const G4Material* m) {
  os << " Material: " << m->GetName() << "   density: " << m->GetDensity() / (CLHEP::g / CLHEP::cm3)
     << " g/cm3   temperature: " << m->GetTemperature() / CLHEP::kelvin << " K\n";
  for (std::size_t i = 0; i < m->GetNumberOfElements(); ++i) {
    os << "  " << m->GetElement(G4int(i))
       << "   ElmMassFraction: " << 100 * m->GetFractionVector()[i] << " %\n";
  }
  return os;
}
