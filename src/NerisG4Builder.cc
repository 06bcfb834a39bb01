// The description builder's tables, materials, solids, logical volumes and rotations.

#include "NerisG4Builder.hh"

#include <NERIS/Units.h>

#include <algorithm>
#include <cmath>
#include <sstream>

#include "G4Box.hh"
#include "G4Colour.hh"
#include "G4Cons.hh"
#include "G4Element.hh"
#include "G4EllipticalTube.hh"
#include "G4LogicalSkinSurface.hh"
#include "G4LogicalVolume.hh"
#include "G4Material.hh"
#include "G4MaterialPropertiesTable.hh"
#include "G4OpticalSurface.hh"
#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trap.hh"
#include "G4Tubs.hh"
#include "G4VisAttributes.hh"
#include "NerisG4BuilderSupport.hh"

using namespace nerisg4;
using xercesc::DOMElement;

namespace {

/// Added to every length of a "trd" so that a zero length stays a valid solid.
constexpr double kTrdEpsilon = 1e-100;
/// Shift, in the element's length unit, of a polyplane at the z of its predecessor.
constexpr double kPolyplaneShift = 1e-5;
/// The azimuthal range of a shape without "profile", and the polar range of a sphere without
/// "polar_bounds", degrees.
const std::vector<double> kFullCircle = {0, 360};
const std::vector<double> kFullPolarRange = {0, 180};
/// Polish of a skin surface whose material has no "POLISH" property: a polished surface.
constexpr double kDefaultPolish = 1.0;

/// One optical property: the attribute of a "specify" row and the table's key.
struct OpticalColumn {
  const char* attribute;
  const char* key;
};
const OpticalColumn kOpticalColumns[] = {{"refindex", "RINDEX"},
                                         {"abslen", "ABSLENGTH"},
                                         {"smooth", "POLISH"},
                                         {"reflect", "REFLECTIVITY"},
                                         {"effic", "EFFICIENCY"}};

/// A length of the description, in mm.
double Length(double value, const neris::Units& units) {
  return value / units.cm * cm;
}
/// An angle of the description, in rad.
double Angle(double value, const neris::Units& units) {
  return value / units.deg * deg;
}

/// A pair of angles of a shape in rad; an absent attribute gives the defaults (degrees).
std::vector<double> AnglesOr(const DOMElement* el, const char* attribute,
                             const std::vector<double>& defaultsDeg, const neris::Units& units,
                             const std::string& name) {
  if (Attr(el, attribute).empty()) return {defaultsDeg[0] * deg, defaultsDeg[1] * deg};
  const auto values = NumbersOf(el, attribute, 2, name);
  return {Angle(values[0], units), Angle(values[1], units)};
}

/// The optical table of a material element's first "optical_properties", or null.
G4MaterialPropertiesTable* OpticalTable(const DOMElement* el) {
  const auto optics = Children(el, "optical_properties");
  if (optics.empty()) return nullptr;
  std::vector<double> energy;
  std::vector<std::vector<double>> columns(std::size(kOpticalColumns));
  for (const DOMElement* row : Children(optics.front(), "specify")) {
    const std::vector<double> E = Numbers(row, "E");
    energy.push_back(E.empty() ? 0 : E.front());
    for (std::size_t c = 0; c < columns.size(); ++c) {
      const std::vector<double> v = Numbers(row, kOpticalColumns[c].attribute);
      columns[c].push_back(v.empty() ? 0 : v.front());
    }
  }
  auto* table = new G4MaterialPropertiesTable();
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (columns[c].empty() || !(columns[c].front() > 0)) continue;
    const G4String key = kOpticalColumns[c].key;
    table->AddProperty(key, energy, columns[c], key == "POLISH");
  }
  return table;
}

/// Colour of a volume from its material's density rho (g/cm3), d = int(97.345 rho) mod 20:
/// (1 - 3/(rho + 3), 1 - 5/(5 + d), 5/(5 + d)).
G4Colour DensityColour(double rho) {
  const int d = int(97.345 * rho) % 20;
  const double green = 1 - 5.0 / (5 + d);
  return G4Colour(1 - 3 / (rho + 3), green, 1 - green, 1);
}

double LargestPolish(const G4MaterialPropertiesTable* table) {
  const G4MaterialPropertyVector* polish = table->GetProperty("POLISH");
  if (polish == nullptr || polish->GetVectorLength() == 0) return kDefaultPolish;
  double largest = (*polish)[0];
  for (std::size_t i = 1; i < polish->GetVectorLength(); ++i)
    largest = std::max(largest, (*polish)[i]);
  return largest;
}

/// The planes of a "pcon" or "pgon", in the units of the shape element.
struct Polyplanes {
  std::vector<double> z, rmin, rmax;
};

Polyplanes ReadPolyplanes(const DOMElement* el, const neris::Units& units, const std::string& name,
                          const char* orderWording) {
  Polyplanes planes;
  double zlast = -1e30;
  for (const DOMElement* plane : Children(el, "polyplane")) {
    const std::vector<double> rioz = NumbersOf(plane, "Rio_Z", 3, name);
    double z = rioz[2];
    if (z < zlast) {
      Fatal("NerisG4Builder error: Please re-order the polyplanes of volume " + name +
            " so that the z-values" + orderWording);
    }
    z = std::max(z, zlast + kPolyplaneShift);
    zlast = z;
    planes.z.push_back(Length(z, units));
    planes.rmin.push_back(Length(rioz[0], units));
    planes.rmax.push_back(Length(rioz[1], units));
  }
  return planes;
}

G4VSolid* MakeSolid(const DOMElement* el, const std::string& name) {
  neris::Units units;
  units.getConversions(el);
  const std::string tag = neris::XString(el->getTagName());
  if (tag == "box") {
    const auto xyz = NumbersOf(el, "X_Y_Z", 3, name);
    return new G4Box(name, Length(xyz[0], units) / 2, Length(xyz[1], units) / 2,
                     Length(xyz[2], units) / 2);
  }
  if (tag == "tubs") {
    const auto rioz = NumbersOf(el, "Rio_Z", 3, name);
    const auto phi = AnglesOr(el, "profile", kFullCircle, units, name);
    return new G4Tubs(name, Length(rioz[0], units), Length(rioz[1], units),
                      Length(rioz[2], units) / 2, phi[0], phi[1]);
  }
  if (tag == "eltu") {
    const auto rxyz = NumbersOf(el, "Rxy_Z", 3, name);
    return new G4EllipticalTube(name, Length(rxyz[0], units), Length(rxyz[1], units),
                                Length(rxyz[2], units) / 2);
  }
  if (tag == "trd") {
    auto xyz = NumbersOf(el, "Xmp_Ymp_Z", 5, name);
    const auto incl = NumbersOr(el, "inclination", {0, 0}, name);
    for (double& v : xyz)
      v = Length(v + kTrdEpsilon, units);
    const double tx = std::tan(incl[0] / units.rad);
    const double ty = std::tan(incl[1] / units.rad);
    const double theta = std::atan2(std::sqrt(tx * tx + ty * ty), 1.0);
    const double phi = std::atan2(ty, tx);
    return new G4Trap(name, xyz[4] / 2, theta, phi, xyz[2] / 2, xyz[0] / 2, xyz[0] / 2, 0,
                      xyz[3] / 2, xyz[1] / 2, xyz[1] / 2, 0);
  }
  if (tag == "pcon" || tag == "pgon") {
    const auto phi = AnglesOr(el, "profile", kFullCircle, units, name);
    const bool isPcon = tag == "pcon";
    const Polyplanes planes =
        ReadPolyplanes(el, units, name, isPcon ? " are non-decreasing" : " are non-decreasing.");
    const int n = int(planes.z.size());
    if (isPcon) {
      return new G4Polycone(name, phi[0], phi[1], n, planes.z.data(), planes.rmin.data(),
                            planes.rmax.data());
    }
    const int sides = int(NumbersOf(el, "segments", 1, name)[0]);
    return new G4Polyhedra(name, phi[0], phi[1], sides, n, planes.z.data(), planes.rmin.data(),
                           planes.rmax.data());
  }
  if (tag == "cons") {
    const auto r = NumbersOf(el, "Rio1_Rio2_Z", 5, name);
    const auto phi = AnglesOr(el, "profile", kFullCircle, units, name);
    return new G4Cons(name, Length(r[0], units), Length(r[1], units), Length(r[2], units),
                      Length(r[3], units), Length(r[4], units) / 2, phi[0], phi[1]);
  }
  if (tag == "sphere") {
    const auto rio = NumbersOf(el, "Rio", 2, name);
    const auto theta = AnglesOr(el, "polar_bounds", kFullPolarRange, units, name);
    const auto phi = AnglesOr(el, "profile", kFullCircle, units, name);
    return new G4Sphere(name, Length(rio[0], units), Length(rio[1], units), phi[0], phi[1],
                        theta[0], theta[1]);
  }
  Fatal("NerisG4Builder error: volume " + name + " should be one of the valid shapes, not " + tag);
}

}  // namespace

NerisG4Builder::NerisG4Builder(const NerisG4Builder& src)
    : neris::CodeWriter(),
      fWorldVolume(src.fWorldVolume),
      fElements(src.fElements),
      fMaterials(src.fMaterials),
      fMagneticRegions(src.fMagneticRegions),
      fRotations(src.fRotations),
      fLogicalVolumes(src.fLogicalVolumes),
      fPhysicalVolumes(src.fPhysicalVolumes),
      fCurrentMother(src.fCurrentMother),
      fCurrentPlacement(src.fCurrentPlacement),
      fCurrentDivision(src.fCurrentDivision),
      fCurrentPhiCenter(src.fCurrentPhiCenter),
      fVolumeIds(src.fVolumeIds) {}

int NerisG4Builder::createMaterial(DOMElement* el) {
  const int imate = CodeWriter::createMaterial(el);
  const neris::Substance& s = fSubst;
  const double A = s.getAtomicWeight() * g / mole;
  const double Z = s.getAtomicNumber();
  const double density = s.getDensity() * g / cm3;
  G4Material* material;
  if (s.fBrewList.empty()) {
    fElements[imate] = new G4Element(s.getName(), s.getSymbol(), Z, A);
    material = new G4Material(s.getName(), Z, A, density);
  } else {
    material = new G4Material(s.getName(), density, int(s.fBrewList.size()));
    for (const neris::Substance::Brew& brew : s.fBrewList) {
      const int c = brew.sub->fUniqueID;
      const auto element = fElements.find(c);
      if (brew.natoms > 0) {
        if (element == fElements.end()) {
          Fatal("NerisG4Builder error: material " + s.getName() + " counts atoms of " +
                brew.sub->getName() + ", which is not a chemical element.");
        }
        material->AddElement(element->second, brew.natoms);
      } else if (element != fElements.end()) {
        material->AddElement(element->second, brew.wfact);
      } else {
        material->AddMaterial(fMaterials.at(c), brew.wfact);
      }
    }
  }
  fMaterials[imate] = material;
  if (G4MaterialPropertiesTable* optics = OpticalTable(el)) {
    material->SetMaterialPropertiesTable(optics);
  }
  return imate;
}

int NerisG4Builder::createSolid(DOMElement* el, neris::Refsys& ref) {
  const int ivolu = CodeWriter::createSolid(el, ref);
  const std::string name = Attr(el, "name");
  G4VSolid* solid = MakeSolid(el, name);
  const auto material = fMaterials.find(fSubst.fUniqueID);
  if (material == fMaterials.end()) {
    Fatal("NerisG4Builder error: volume " + name + " is made of a material that was not built.");
  }
  auto* lv = new G4LogicalVolume(solid, material->second, name, FieldManagerOf(ref.fRegionID),
                                 nullptr, nullptr, true);
  StoreLogical(ivolu, 0, lv);
  lv->SetVisAttributes(G4VisAttributes(DensityColour(material->second->GetDensity() / (g / cm3))));
  if (G4MaterialPropertiesTable* optics = material->second->GetMaterialPropertiesTable()) {
    auto* surface = new G4OpticalSurface(name, glisur, polished, dielectric_dielectric, 1.0);
    surface->SetType(dielectric_metal);
    surface->SetFinish(ground);
    surface->SetModel(glisur);
    surface->SetPolish(LargestPolish(optics));
    new G4LogicalSkinSurface(name, lv, surface);
  }
  return ivolu;
}

// The matrix turns about the fixed x, y and z axes by the placement's angles; a placement
// takes its inverse as the frame rotation.
int NerisG4Builder::createRotation(neris::Refsys& ref) {
  const int irot = CodeWriter::createRotation(ref);
  if (irot < 1) {
    if (fRotations.count(0) == 0) fRotations[0] = new G4RotationMatrix();
    return irot;
  }
  const std::array<double, 3> angles = ref.getRotation();
  auto* rotation = new G4RotationMatrix();
  rotation->rotateX(angles[0]);
  rotation->rotateY(angles[1]);
  rotation->rotateZ(angles[2]);
  rotation->invert();
  fRotations[irot] = rotation;
  return irot;
}

G4FieldManager* NerisG4Builder::FieldManagerOf(int region) {
  return fFieldManagers[region];
}

void NerisG4Builder::StoreLogical(int volume, int layer, G4LogicalVolume* lv) {
  fLogicalVolumes[{volume, layer}] = lv;
  fVolumeIds[lv] = volume;
}
