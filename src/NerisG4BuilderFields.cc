// The description builder's field regions, field maps and identifier checks.

#include <NERIS/Units.h>

#include <cmath>
#include <mutex>
#include <sstream>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/dom/DOMNodeList.hpp>

#include "G4ChordFinder.hh"
#include "G4ClassicalRK4.hh"
#include "G4ExactHelixStepper.hh"
#include "G4FieldManager.hh"
#include "G4HelixMixedStepper.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4SystemOfUnits.hh"
#include "G4UniformMagField.hh"
#include "G4ios.hh"
#include "NerisG4Builder.hh"
#include "NerisG4BuilderSupport.hh"
#include "QuorlComputedMagField.hh"
#include "QuorlFieldConventions.hh"
#include "QuorlMappedMagField.hh"
#include "QuorlUniformMagField.hh"

using namespace nerisg4;
using xercesc::DOMElement;

namespace {

/// One kilogauss in the toolkit's field units.
constexpr double kKilogauss = 1e-4;
/// Chord finder minimum step of a field-free region, mm: it never needs to subdivide. Regions
/// with field keep the settings' 0.01 mm.
constexpr double kFieldFreeStepMinimum = 1e99;
/// Momentum whose radius of curvature in the region's largest field bounds the chord, GeV/c.
constexpr double kChordMomentumGeV = 0.1;

std::mutex gChordMutex;
std::map<const G4FieldManager*, NerisG4Builder::ChordSettings>& ChordRegistry() {
  static std::map<const G4FieldManager*, NerisG4Builder::ChordSettings> registry;
  return registry;
}

/// The region's transform, local to global: global = fMOrigin + fMRmatrix local, with the
/// origin taken from cm to mm. G4AffineTransform applies the inverse of its rotation to points.
G4AffineTransform RegionTransform(const neris::Refsys& ref) {
  const double(*m)[3] = ref.fMRmatrix;
  const G4RotationMatrix active(G4ThreeVector(m[0][0], m[1][0], m[2][0]),
                                G4ThreeVector(m[0][1], m[1][1], m[2][1]),
                                G4ThreeVector(m[0][2], m[1][2], m[2][2]));
  return G4AffineTransform(active.inverse(),
                           G4ThreeVector(ref.fMOrigin[0], ref.fMOrigin[1], ref.fMOrigin[2]) * cm);
}

G4MagIntegratorStepper* MapStepper(const std::string& method, G4Mag_UsualEqRhs* equation) {
  if (method == "RungeKutta") return new G4ClassicalRK4(equation, 6);
  return new G4HelixMixedStepper(equation, -1, -1.0);
}

[[noreturn]] void MapFatal(const std::string& region, const std::string& what) {
  Fatal("NerisG4Builder error: mappedBfield in region " + region + what);
}

}  // namespace

bool NerisG4Builder::GetChordSettings(const G4FieldManager* manager, ChordSettings& settings) {
  std::lock_guard<std::mutex> lock(gChordMutex);
  const auto found = ChordRegistry().find(manager);
  if (found == ChordRegistry().end()) return false;
  settings = found->second;
  return true;
}

int NerisG4Builder::createRegion(DOMElement* el, neris::Refsys& ref) {
  const int iregion = CodeWriter::createRegion(el, ref);
  const G4AffineTransform xform = RegionTransform(ref);
  if (ref.fRegion == nullptr) return iregion;
  const DOMElement* region = ref.fRegion;

  std::string method = "helix";
  double maxArcStep = 0;
  const auto swims = Children(region, "swim");
  if (!swims.empty()) {
    neris::Units units;
    units.getConversions(swims.front());
    method = Attr(swims.front(), "method");
    const auto arc = Numbers(swims.front(), "maxArcStep");
    maxArcStep = arc.empty() ? 0 : arc.front() / units.rad;
  }

  G4MagneticField* field = nullptr;
  G4MagIntegratorStepper* stepper = nullptr;
  G4Mag_UsualEqRhs* equation = nullptr;
  ChordSettings chord;
  double Bmax = 0, unit = 0;
  if (!Children(region, "noBfield").empty()) {
    field = new G4UniformMagField(G4ThreeVector(0, 0, quorl::kZeroBz));
    fMagneticRegions[iregion] = nullptr;
    equation = new G4Mag_UsualEqRhs(field);
    stepper = new G4ExactHelixStepper(equation);
    chord.stepMinimum = kFieldFreeStepMinimum;
  } else if (const auto uniform = Children(region, "uniformBfield"); !uniform.empty()) {
    neris::Units units;
    units.getConversions(uniform.front());
    unit = kKilogauss / units.kG;
    const auto B = NumbersOf(uniform.front(), "Bx_By_Bz", 3, Attr(region, "name"));
    field = new QuorlUniformMagField(G4ThreeVector(B[0], B[1], B[2]), unit, xform);
    equation = new G4Mag_UsualEqRhs(field);
    stepper = new G4ExactHelixStepper(equation);
  } else if (const auto mapped = Children(region, "mappedBfield"); !mapped.empty()) {
    neris::Units units;
    units.getConversions(mapped.front());
    unit = kKilogauss / units.kG;
    Bmax = NumbersOf(mapped.front(), "maxBfield", 1, Attr(region, "name"))[0];
    field = new QuorlMappedMagField(Bmax, unit, xform);
    equation = new G4Mag_UsualEqRhs(field);
    stepper = MapStepper(method, equation);
  } else if (const auto computed = Children(region, "computedBfield"); !computed.empty()) {
    neris::Units units;
    units.getConversions(computed.front());
    unit = kKilogauss / units.kG;
    Bmax = NumbersOf(computed.front(), "maxBfield", 1, Attr(region, "name"))[0];
    // The reconstruction's maps answer in tesla whatever the description's field unit.
    auto* computedField = new QuorlComputedMagField(Bmax, tesla, xform);
    const std::string function = Attr(computed.front(), "function");
    computedField->SetFunction(function);
    // A function without a map would leave the region silently without field.
    if (!computedField->HasMap()) {
      Fatal("NerisG4Builder error: computedBfield in region " + Attr(region, "name") +
            " names unknown function " + function + ".");
    }
    field = computedField;
    equation = new G4Mag_UsualEqRhs(field);
    stepper = MapStepper(method, equation);
  } else {
    return iregion;
  }
  if (field != nullptr && fMagneticRegions.count(iregion) == 0) fMagneticRegions[iregion] = field;

  auto* chordFinder = new G4ChordFinder(field, chord.stepMinimum, stepper);
  if (Bmax > 0 && maxArcStep > 0) {
    // Radius of a 0.1 GeV/c track in the largest field, r[m] = p / (0.03 B[kG]), in mm; the
    // delta chord is the sagitta of an arc of maxArcStep on it.
    const double Bmax_kG = Bmax * unit / kKilogauss;
    const double rmin = kChordMomentumGeV / (0.03 * Bmax_kG) * 1000;
    chord.deltaChord = (1 - std::cos(maxArcStep / 2)) * rmin;
    chordFinder->SetDeltaChord(chord.deltaChord);
  }
  auto* manager = new G4FieldManager(field, chordFinder, true);
  fFieldManagers[iregion] = manager;
  std::lock_guard<std::mutex> lock(gChordMutex);
  ChordRegistry()[manager] = chord;
  return iregion;
}

void NerisG4Builder::createSetFunctions(DOMElement* el, const neris::XString& ident) {
  CodeWriter::createSetFunctions(el, ident);
}

void NerisG4Builder::createGetFunctions(DOMElement* el, const neris::XString& ident) {
  CodeWriter::createGetFunctions(el, ident);
  for (int v = 1; v <= neris::Refsys::fVolumes; ++v) {
    const auto table = neris::Refsys::fIdentifierTable.find(v);
    if (table == neris::Refsys::fIdentifierTable.end()) continue;
    const auto counter = table->second.find("copy counter");
    const auto list = table->second.find(ident);
    if (counter == table->second.end() || counter->second.empty() || list == table->second.end())
      continue;
    const int ncopy = counter->second.back();
    const std::vector<int>& values = list->second;
    if (int(values.size()) == ncopy) continue;
    G4cerr << "NerisG4Builder warning: volume " << v << " has " << ncopy << " copies, but "
           << values.size() << " " << ident << " identifiers!" << G4endl;
    for (std::size_t i = 0; i < values.size(); ++i) {
      G4cerr << values[i] << " ";
      if (i % 20 == 0) G4cerr << G4endl;
    }
    G4cerr << G4endl;
  }
}

void NerisG4Builder::createMapFunctions(DOMElement* el, const neris::XString& ident) {
  CodeWriter::createMapFunctions(el, ident);
  if (el == nullptr) return;
  DOMElement* root = el->getOwnerDocument()->getDocumentElement();
  xercesc::DOMNodeList* regionsList =
      root->getElementsByTagName(neris::XString("regions").unicode_str());
  if (regionsList->getLength() == 0) return;
  const auto* regions = static_cast<const DOMElement*>(regionsList->item(0));
  for (const DOMElement* region : Children(regions, "region")) {
    const auto mappedElements = Children(region, "mappedBfield");
    if (mappedElements.empty() || Attr(region, "NERISregion").empty()) continue;
    const std::string name = Attr(region, "name");
    auto* field =
        dynamic_cast<QuorlMappedMagField*>(fMagneticRegions[Identifier(region, "NERISregion")]);
    if (field == nullptr) {
      MapFatal(name, " also holds a field of another kind, which takes precedence.");
    }
    const DOMElement* mapped = mappedElements.front();
    int axsamples[4] = {0, 0, 0, 0};
    int axorder[4] = {0, 0, 0, 0};  // by axis number: the position of its samples element
    int storage[4] = {0, 0, 0, 0};  // by rank: the axis number (from 0) stored there
    double axlower[4] = {0, 0, 0, 0}, axupper[4] = {0, 0, 0, 0};
    std::string gridtype;
    for (const DOMElement* grid : Children(mapped, "grid")) {
      int axsense[4] = {1, 1, 1, 1};
      const std::string type = Attr(grid, "type");
      if (!gridtype.empty() && type != gridtype) {
        MapFatal(name, " superimposes incompatible grid types.");
      }
      gridtype = type;
      const auto samples = Children(grid, "samples");
      if (samples.size() != 3) MapFatal(name, " does not have samples for three axes.");
      if (type != "cartesian" && type != "cylindrical") {
        Fatal("NerisG4Builder error: unrecognized grid type " + type);
      }
      for (int p = 1; p <= 3; ++p) {
        const DOMElement* s = samples[p - 1];
        neris::Units units;
        units.getConversions(s);
        const std::string axis = Attr(s, "axis");
        int k = 0;
        double scale = units.cm;
        if (type == "cartesian") {
          k = axis == "x" ? 1 : axis == "y" ? 2 : axis == "z" ? 3 : 0;
        } else {
          k = axis == "r" ? 1 : axis == "phi" ? 2 : axis == "z" ? 3 : 0;
          if (k == 2) scale = units.rad;
        }
        // Every grid of a field lists its axes in the same order.
        if (k == 0 || (axorder[k - 1] != 0 && axorder[k - 1] != p)) {
          Fatal("NerisG4Builder error: grid in region " + name +
                " contains an incompatible set of samples.");
        }
        axorder[k - 1] = p;
        storage[p] = k - 1;
        const int n = int(NumbersOf(s, "n", 1, name)[0]);
        if (axsamples[k] != 0 && axsamples[k] != n) {
          MapFatal(name, " combines incompatible grid elements.");
        }
        axsamples[k] = n;
        const auto bounds = NumbersOf(s, "bounds", 2, name);
        axlower[k] = bounds[0] / scale;
        axupper[k] = bounds[1] / scale;
        if (Attr(s, "sense") == "reverse") axsense[k] = -1;
      }
      if (type == "cartesian") {
        field->AddCartesianGrid(axsamples, storage, axsense, axlower, axupper);
      } else {
        field->AddCylindricalGrid(axsamples, storage, axsense, axlower, axupper);
      }
    }
    const std::string encoding = Attr(mapped, "encoding");
    if (encoding != "utf-8") MapFatal(name, " uses unsupported encoding " + encoding);
    const std::string map = Attr(mapped, "map");
    if (map.compare(0, 7, "file://") != 0) MapFatal(name, " uses unsupported map URL " + map);
    if (!field->ReadMapFile(map.substr(7).c_str())) {
      MapFatal(name, " cannot read its map file " + map.substr(7));
    }
  }
  addReflections(1);
}
