#include "G4MaterialPropertiesTable.hh"

#include <algorithm>

namespace {
// The property keys the layer knows without createNewKey.
const char* const kKnownKeys[] = {"RINDEX",
                                  "REFLECTIVITY",
                                  "REALRINDEX",
                                  "IMAGINARYRINDEX",
                                  "EFFICIENCY",
                                  "TRANSMITTANCE",
                                  "SPECULARLOBECONSTANT",
                                  "SPECULARSPIKECONSTANT",
                                  "BACKSCATTERCONSTANT",
                                  "GROUPVEL",
                                  "MIEHG",
                                  "RAYLEIGH",
                                  "WLSCOMPONENT",
                                  "WLSABSLENGTH",
                                  "WLS2COMPONENT",
                                  "WLS2ABSLENGTH",
                                  "ABSLENGTH",
                                  "SCINTILLATIONCOMPONENT1",
                                  "SCINTILLATIONCOMPONENT2",
                                  "SCINTILLATIONCOMPONENT3"};
const char* const kKnownConstKeys[] = {"SURFACEROUGHNESS",
                                       "ISOTHERMAL_COMPRESSIBILITY",
                                       "RS_SCALE_FACTOR",
                                       "WLSMEANNUMBERPHOTONS",
                                       "WLSTIMECONSTANT",
                                       "MIEHG_FORWARD",
                                       "MIEHG_BACKWARD",
                                       "MIEHG_FORWARD_RATIO",
                                       "SCINTILLATIONYIELD",
                                       "RESOLUTIONSCALE",
                                       "SCINTILLATIONTIMECONSTANT1"};
}  // namespace

G4PhysicsFreeVector::G4PhysicsFreeVector(const std::vector<G4double>& energies,
                                         const std::vector<G4double>& values) {
  for (std::size_t i = 0; i < std::min(energies.size(), values.size()); ++i) {
    InsertValues(energies[i], values[i]);
  }
}

void G4PhysicsFreeVector::InsertValues(G4double energy, G4double value) {
  const auto at = std::upper_bound(fEnergies.begin(), fEnergies.end(), energy);
  const auto index = at - fEnergies.begin();
  fEnergies.insert(at, energy);
  fValues.insert(fValues.begin() + index, value);
}

G4double G4PhysicsFreeVector::Value(G4double energy) const {
  if (fValues.empty()) return 0;
  if (energy <= fEnergies.front()) return fValues.front();
  if (energy >= fEnergies.back()) return fValues.back();
  const std::size_t i =
      std::upper_bound(fEnergies.begin(), fEnergies.end(), energy) - fEnergies.begin() - 1;
  const G4double f = (energy - fEnergies[i]) / (fEnergies[i + 1] - fEnergies[i]);
  return fValues[i] + f * (fValues[i + 1] - fValues[i]);
}

G4double G4PhysicsFreeVector::GetMaxValue() const {
  return fValues.empty() ? 0 : *std::max_element(fValues.begin(), fValues.end());
}
G4double G4PhysicsFreeVector::GetMinValue() const {
  return fValues.empty() ? 0 : *std::min_element(fValues.begin(), fValues.end());
}

G4MaterialPropertiesTable::G4MaterialPropertiesTable() {
  for (const char* key : kKnownKeys)
    fMatPropNames.emplace_back(key);
}
G4MaterialPropertiesTable::~G4MaterialPropertiesTable() = default;

G4bool G4MaterialPropertiesTable::KnowsKey(const G4String& key, G4bool createNewKey,
                                           const char* origin) {
  if (std::find(fMatPropNames.begin(), fMatPropNames.end(), key) != fMatPropNames.end()) {
    return true;
  }
  if (createNewKey) {
    fMatPropNames.push_back(key);
    return true;
  }
  std::ostringstream message;
  message << "Attempting to create a new material property key " << key
          << " without setting\ncreateNewKey parameter of AddProperty to true.";
  G4Exception(origin, "mat206", FatalException, message);
  return false;
}

G4MaterialPropertyVector* G4MaterialPropertiesTable::AddProperty(
    const G4String& key, const std::vector<G4double>& photonEnergies,
    const std::vector<G4double>& propertyValues, G4bool createNewKey, G4bool) {
  if (photonEnergies.size() != propertyValues.size()) {
    std::ostringstream message;
    message << "AddProperty error!\nNumber of property values must equal the number of\n"
            << "energy values. Property name: " << key;
    G4Exception("G4MaterialPropertiesTable::AddProperty()", "mat202", FatalException, message);
  }
  if (!KnowsKey(key, createNewKey, "G4MaterialPropertiesTable::AddProperty()")) return nullptr;
  auto& slot = fProperties[key];
  slot = std::make_unique<G4MaterialPropertyVector>(photonEnergies, propertyValues);
  return slot.get();
}

G4MaterialPropertyVector* G4MaterialPropertiesTable::AddProperty(
    const char* key, G4double* photonEnergies, G4double* propertyValues, G4int numEntries,
    G4bool createNewKey, G4bool spline) {
  return AddProperty(
      G4String(key), std::vector<G4double>(photonEnergies, photonEnergies + numEntries),
      std::vector<G4double>(propertyValues, propertyValues + numEntries), createNewKey, spline);
}

void G4MaterialPropertiesTable::AddConstProperty(const G4String& key, G4double propertyValue,
                                                 G4bool createNewKey) {
  const bool known = std::find(std::begin(kKnownConstKeys), std::end(kKnownConstKeys), key) !=
                         std::end(kKnownConstKeys) ||
                     fConstProperties.count(key) != 0;
  if (!known && !createNewKey) {
    std::ostringstream message;
    message << "Attempting to create a new material constant property key " << key
            << " without setting\ncreateNewKey parameter of AddProperty to true.";
    G4Exception("G4MaterialPropertiesTable::AddConstProperty()", "mat206", FatalException, message);
    return;
  }
  fConstProperties[key] = propertyValue;
}

G4MaterialPropertyVector* G4MaterialPropertiesTable::GetProperty(const G4String& key) const {
  const auto it = fProperties.find(key);
  return it == fProperties.end() ? nullptr : it->second.get();
}

G4double G4MaterialPropertiesTable::GetConstProperty(const G4String& key) const {
  const auto it = fConstProperties.find(key);
  if (it == fConstProperties.end()) {
    std::ostringstream message;
    message << "Constant Material Property " << key << " not found.";
    G4Exception("G4MaterialPropertiesTable::GetConstProperty()", "mat202", FatalException, message);
    return 0;
  }
  return it->second;
}

G4bool G4MaterialPropertiesTable::ConstPropertyExists(const G4String& key) const {
  return fConstProperties.count(key) != 0;
}

void G4MaterialPropertiesTable::RemoveProperty(const G4String& key) {
  fProperties.erase(key);
}

void G4MaterialPropertiesTable::DumpTable() const {
  for (const auto& p : fProperties) {
    G4cout << p.first << ":" << G4endl;
    for (std::size_t i = 0; i < p.second->GetVectorLength(); ++i) {
      G4cout << "  " << p.second->Energy(i) << "  " << (*p.second)[i] << G4endl;
    }
  }
  for (const auto& c : fConstProperties)
    G4cout << c.first << ": " << c.second << G4endl;
}
