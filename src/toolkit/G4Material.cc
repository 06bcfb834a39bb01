#include "G4Material.hh"

#include <CLHEP/Units/PhysicalConstants.h>

#include <cfloat>
#include <cmath>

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

namespace {
/// Tsai's radiation logarithm per atom, Z^2 (L_rad - f(Z)) + Z L'_rad, with the Coulomb
/// correction f(Z) for a = alpha Z: a^2 (1/(1+a^2) + 0.20206 - 0.0369 a^2 + 0.0083 a^4
/// - 0.002 a^6). The lightest elements have their own logarithms.
G4double TsaiRadiationLogarithm(G4double Z) {
  static const G4double kLrad[] = {5.31, 4.79, 4.74, 4.71};
  static const G4double kLprad[] = {6.144, 5.621, 5.805, 5.924};
  const int iz = int(Z + 0.5);
  G4double lrad, lprad;
  if (iz >= 1 && iz <= 4) {
    lrad = kLrad[iz - 1];
    lprad = kLprad[iz - 1];
  } else {
    lrad = std::log(184.15 * std::pow(Z, -1. / 3.));
    lprad = std::log(1194. * std::pow(Z, -2. / 3.));
  }
  const G4double a2 = std::pow(CLHEP::fine_structure_const * Z, 2);
  const G4double coulomb =
      a2 * (1. / (1. + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
  return Z * Z * (lrad - coulomb) + Z * lprad;
}
}  // namespace

// 1/X0 = 4 alpha r_e^2 sum_i n_i L_i, n_i = N_A rho w_i / A_i the atoms per volume.
G4double G4Material::GetRadlen() const {
  const G4double perAtom = 4. * CLHEP::fine_structure_const * CLHEP::classic_electr_radius *
                           CLHEP::classic_electr_radius;
  G4double inverse = 0.;
  for (std::size_t i = 0; i < fElements.size(); ++i) {
    const G4double atomsPerVolume =
        CLHEP::Avogadro * fDensity * fMassFractions[i] / fElements[i]->GetA();
    inverse += atomsPerVolume * perAtom * TsaiRadiationLogarithm(fElements[i]->GetZ());
  }
  return inverse > 0. ? 1. / inverse : DBL_MAX;
}
