// The description builder's placements, geometry layers, divisions and field reflections.

#include <xercesc/dom/DOMDocument.hpp>

#include <sstream>

#include "G4Box.hh"
#include "G4Cons.hh"
#include "G4Hype.hh"
#include "G4LogicalVolume.hh"
#include "G4Orb.hh"
#include "G4PVDivision.hh"
#include "G4PVPlacement.hh"
#include "G4Para.hh"
#include "G4Polycone.hh"
#include "G4Polyhedra.hh"
#include "G4Sphere.hh"
#include "G4SystemOfUnits.hh"
#include "G4Trap.hh"
#include "G4Trd.hh"
#include "G4Tubs.hh"
#include "G4VPVParameterisation.hh"
#include "G4VisAttributes.hh"
#include "NerisG4Builder.hh"
#include "NerisG4BuilderSupport.hh"

using namespace nerisg4;
using xercesc::DOMElement;

namespace {

/// A division axis of the description: the toolkit's axis and the factor that takes the
/// description's cell width and offset (cm or degrees) to mm or rad.
struct DivisionAxis {
  const char* name;
  EAxis axis;
  double factor;
};
const DivisionAxis kDivisionAxes[] = {
    {"x", kXAxis, cm}, {"y", kYAxis, cm}, {"z", kZAxis, cm}, {"rho", kRho, cm}, {"phi", kPhi, deg}};

G4VisAttributes Invisible() {
  return G4VisAttributes(false);
}

/// Dimensions of copy 0 of a division, set on its solid by the division's parameterisation;
/// returns false for a solid type that divisions do not support. `phiCentre` is the azimuth at
/// the centre of the cell (rad) for solids that have one. Without a division, only the type is
/// checked.
bool ComputeCellZero(G4VSolid* solid, G4VPhysicalVolume* division, double& phiCentre) {
  struct Checker : G4VPVParameterisation {
    void ComputeTransformation(const G4int, G4VPhysicalVolume*) const override {}
  };
  static const Checker checker;
  const G4VPVParameterisation* param =
      division != nullptr ? division->GetParameterisation() : &checker;
  phiCentre = 0;
  if (auto* box = dynamic_cast<G4Box*>(solid)) {
    param->ComputeDimensions(*box, 0, division);
  } else if (auto* tubs = dynamic_cast<G4Tubs*>(solid)) {
    param->ComputeDimensions(*tubs, 0, division);
    phiCentre = tubs->GetStartPhiAngle() + tubs->GetDeltaPhiAngle() / 2;
  } else if (auto* trd = dynamic_cast<G4Trd*>(solid)) {
    param->ComputeDimensions(*trd, 0, division);
  } else if (auto* trap = dynamic_cast<G4Trap*>(solid)) {
    param->ComputeDimensions(*trap, 0, division);
  } else if (auto* cons = dynamic_cast<G4Cons*>(solid)) {
    param->ComputeDimensions(*cons, 0, division);
    phiCentre = cons->GetStartPhiAngle() + cons->GetDeltaPhiAngle() / 2;
  } else if (auto* sphere = dynamic_cast<G4Sphere*>(solid)) {
    param->ComputeDimensions(*sphere, 0, division);
    phiCentre = sphere->GetStartPhiAngle() + sphere->GetDeltaPhiAngle() / 2;
  } else if (auto* orb = dynamic_cast<G4Orb*>(solid)) {
    param->ComputeDimensions(*orb, 0, division);
  } else if (auto* para = dynamic_cast<G4Para*>(solid)) {
    param->ComputeDimensions(*para, 0, division);
  } else if (auto* pcon = dynamic_cast<G4Polycone*>(solid)) {
    param->ComputeDimensions(*pcon, 0, division);
    const G4PolyconeHistorical* original = pcon->GetOriginalParameters();
    phiCentre = original->Start_angle + original->Opening_angle / 2;
  } else if (auto* pgon = dynamic_cast<G4Polyhedra*>(solid)) {
    param->ComputeDimensions(*pgon, 0, division);
    const G4PolyhedraHistorical* original = pgon->GetOriginalParameters();
    phiCentre = original->Start_angle + original->Opening_angle / 2;
  } else if (auto* hype = dynamic_cast<G4Hype*>(solid)) {
    param->ComputeDimensions(*hype, 0, division);
  } else {
    return false;
  }
  return true;
}

}  // namespace

void NerisG4Builder::translate(DOMElement* topel) {
  try {
    CodeWriter::translate(topel);
  } catch (const std::exception& e) {
    Fatal(std::string("NerisG4Builder error: ") + e.what());
  }
  const DOMElement* everything = nullptr;
  const DOMElement* envelope = nullptr;
  if (topel != nullptr) {
    xercesc::DOMDocument* doc = topel->getOwnerDocument();
    everything = doc->getElementById(neris::XString("everything").unicode_str());
    if (everything != nullptr) {
      envelope = doc->getElementById(neris::XString(Attr(everything, "envelope")).unicode_str());
    }
  }
  if (envelope == nullptr || Attr(envelope, "NERISvolu").empty()) {
    Fatal(
        "NerisG4Builder error: top-level composition named \"everything\" was not found in "
        "input document!");
  }
  fWorldVolume = Identifier(envelope, "NERISvolu");
}

G4LogicalVolume* NerisG4Builder::getWorldVolume(int parallel) const {
  std::vector<G4LogicalVolume*> layers;
  for (auto it = fLogicalVolumes.lower_bound({fWorldVolume, 0});
       it != fLogicalVolumes.end() && it->first.first == fWorldVolume; ++it) {
    layers.push_back(it->second);
  }
  const int n = int(layers.size());
  if (parallel < 0 || parallel >= n) return nullptr;
  return layers[n - 1 - parallel];
}

int NerisG4Builder::getVolumeId(G4LogicalVolume* lv) const {
  const auto found = fVolumeIds.find(lv);
  if (found == fVolumeIds.end()) {
    Fatal("NerisG4Builder::getVolumeId error - logical volume " +
          (lv != nullptr ? lv->GetName() : G4String("(null)")) +
          " not found in volume lookup table, cannot continue.");
  }
  return found->second;
}

int NerisG4Builder::createVolume(DOMElement* el, neris::Refsys& ref) {
  const int icopy = CodeWriter::createVolume(el, ref);
  if (!fPendingPlacement) return icopy;
  const int daughter = Identifier(el, "NERISvolu");
  const int mother = Identifier(fRef.fMother, "NERISvolu");
  G4ThreeVector position(fRef.fOrigin[0] * cm, fRef.fOrigin[1] * cm, fRef.fOrigin[2] * cm);
  G4RotationMatrix* rotation = fRotations[fRef.fRotation];
  if (rotation == nullptr) rotation = fRotations[0];
  const auto phiCentre = fCurrentPhiCenter.find(mother);
  if (phiCentre != fCurrentPhiCenter.end() && phiCentre->second != 0) {
    // The cell's own frame is turned to its centre: turn the content with it.
    rotation = new G4RotationMatrix(*rotation);
    rotation->rotateZ(-phiCentre->second);
    position.rotateZ(phiCentre->second);
  }
  const int relativeLayer = fRef.fRelativeLayer;
  for (auto it = fLogicalVolumes.lower_bound({daughter, 0});
       it != fLogicalVolumes.end() && it->first.first == daughter; ++it) {
    const int layer = it->first.second;
    const LogicalVolume_map_iter motherEntry = addNewLayer(mother, relativeLayer + layer);
    G4LogicalVolume* lv = it->second;
    auto* placement = new G4PVPlacement(rotation, position, lv, lv->GetName(), motherEntry->second,
                                        false, icopy, false);
    if (layer == 0) {
      const auto stored = fPhysicalVolumes.insert_or_assign({daughter, icopy}, placement).first;
      fCurrentPlacement[daughter] = stored;
      fCurrentMother[daughter] = motherEntry;
    }
  }
  fPendingPlacement = false;
  return icopy;
}

void NerisG4Builder::PlaceLayerCopy(G4LogicalVolume* layerVolume, G4LogicalVolume* mother,
                                    const G4VPhysicalVolume* placement) {
  for (std::size_t i = 0; i < mother->GetNoDaughters(); ++i) {
    const G4VPhysicalVolume* daughter = mother->GetDaughter(i);
    if (daughter->GetLogicalVolume() == layerVolume &&
        daughter->GetCopyNo() == placement->GetCopyNo()) {
      return;
    }
  }
  new G4PVPlacement(const_cast<G4RotationMatrix*>(placement->GetRotation()),
                    placement->GetTranslation(), layerVolume, layerVolume->GetName(), mother, false,
                    placement->GetCopyNo(), false);
}

NerisG4Builder::LogicalVolume_map_iter NerisG4Builder::addNewLayer(int volume, int layer) {
  LogicalVolume_map_iter oldEntry = fLogicalVolumes.end();
  for (auto it = fLogicalVolumes.lower_bound({volume, 0});
       it != fLogicalVolumes.end() && it->first.first == volume; ++it) {
    if (it->first.second == layer) return it;
    oldEntry = it;
  }
  if (fLogicalVolumes.count({volume, 0}) == 0) {
    std::ostringstream message;
    message << "NerisG4Builder::addNewLayer called for volume " << volume
            << " which does not (yet) exist!\nUnable to continue, giving up.";
    Fatal(message.str());
  }
  const int oldLayer = oldEntry->first.second;
  G4LogicalVolume* old = oldEntry->second;

  LogicalVolume_map_iter motherEntry = fLogicalVolumes.end();
  const auto recordedMother = fCurrentMother.find(volume);
  if (recordedMother != fCurrentMother.end()) {
    const auto [m, Lm] = recordedMother->second->first;
    motherEntry = addNewLayer(m, Lm + layer);
  }

  const G4String name = fLogicalVolumes[{volume, 0}]->GetName() + "::" + std::to_string(layer);
  G4VSolid* solid = old->GetSolid()->Clone();
  solid->SetName(name);
  G4Material* material = nullptr;
  if (layer > oldLayer) {
    material = old->GetMaterial();
    old->SetMaterial(nullptr);
  }
  auto* lv =
      new G4LogicalVolume(solid, material, name, old->GetFieldManager(), nullptr, nullptr, true);
  StoreLogical(volume, layer, lv);
  const LogicalVolume_map_iter entry = fLogicalVolumes.find({volume, layer});
  if (motherEntry == fLogicalVolumes.end()) return entry;

  const auto placement = fCurrentPlacement.find(volume);
  if (placement != fCurrentPlacement.end()) {
    PlaceLayerCopy(lv, motherEntry->second, placement->second->second);
  }
  const auto division = fCurrentDivision.find(volume);
  if (division != fCurrentDivision.end()) {
    auto* cells = static_cast<G4PVDivision*>(division->second->second);
    EAxis axis;
    G4int ncells;
    G4double width, offset;
    G4bool consuming;
    cells->GetReplicationData(axis, ncells, width, offset, consuming);
    new G4PVDivision(name, lv, motherEntry->second, cells->GetDivisionAxis(), ncells, width,
                     offset);
    lv->SetVisAttributes(Invisible());
  }
  return entry;
}

int NerisG4Builder::createDivision(neris::XString& divStr, neris::Refsys& ref) {
  const int ndiv = CodeWriter::createDivision(divStr, ref);
  const int mother = Identifier(ref.fMother, "NERISvolu");
  const int division = Identifier(ref.fPartition.divEl, "NERISvolu");
  const LogicalVolume_map_iter motherEntry = fLogicalVolumes.find({mother, 0});
  if (motherEntry == fLogicalVolumes.end()) {
    Fatal(
        "NerisG4Builder::createDivision called for a volume that does not (yet) exist!\n"
        "Unable to continue, giving up.");
  }
  G4LogicalVolume* motherVolume = motherEntry->second;
  G4VSolid* solid = motherVolume->GetSolid()->Clone();
  solid->SetName(divStr);

  const DivisionAxis* axis = nullptr;
  for (const DivisionAxis& candidate : kDivisionAxes) {
    if (ref.fPartition.axis == candidate.name) axis = &candidate;
  }
  if (axis == nullptr) {
    Fatal("NerisG4Builder error: Volume division is requested  for volume " +
          Attr(ref.fMother, "name") + " but division axis \"" + ref.fPartition.axis +
          "\" is not currently supported.");
  }
  double phiCentre = 0;
  if (!ComputeCellZero(solid, nullptr, phiCentre)) {
    Fatal(
        "NerisG4Builder::createDivision called for unsupported solid type!\n"
        "Unable to continue, giving up.");
  }
  auto* lv = new G4LogicalVolume(solid, motherVolume->GetMaterial(), divStr,
                                 FieldManagerOf(ref.fRegionID), nullptr, nullptr, true);
  StoreLogical(division, 0, lv);
  lv->SetVisAttributes(Invisible());
  auto* cells =
      new G4PVDivision(divStr, lv, motherVolume, axis->axis, ndiv,
                       ref.fPartition.step * axis->factor, ref.fPartition.offset * axis->factor);
  const auto stored = fPhysicalVolumes.insert_or_assign({division, 0}, cells).first;
  fCurrentDivision[division] = stored;
  fCurrentMother[division] = motherEntry;

  ComputeCellZero(solid, cells, phiCentre);
  // Only the cells of an azimuthal division are turned to their centre; cells cut along z or
  // rho keep the frame of the divided solid whatever its azimuthal range.
  if (axis->axis == kPhi) fCurrentPhiCenter[division] = phiCentre;
  return ndiv;
}

void NerisG4Builder::addReflections(int volume) {
  std::vector<int> worldLayers;
  for (auto it = fLogicalVolumes.lower_bound({1, 0});
       it != fLogicalVolumes.end() && it->first.first == 1; ++it) {
    worldLayers.push_back(it->first.second);
  }
  std::map<int, G4FieldManager*> lastManager;
  for (auto layerIt = fLogicalVolumes.lower_bound({volume, 0});
       layerIt != fLogicalVolumes.end() && layerIt->first.first == volume;
       layerIt = fLogicalVolumes.upper_bound(layerIt->first)) {
    const int L = layerIt->first.second;
    G4LogicalVolume* M = layerIt->second;
    G4FieldManager* Fm = M->GetFieldManager();
    for (std::size_t i = 0; i < M->GetNoDaughters(); ++i) {
      G4VPhysicalVolume* daughter = M->GetDaughter(i);
      G4LogicalVolume* D = daughter->GetLogicalVolume();
      G4FieldManager* F = D->GetFieldManager();
      const int d = getVolumeId(D);
      const auto seen = lastManager.find(d);
      const bool wasSeen = seen != lastManager.end();
      const bool ownField = F != nullptr && F != Fm;
      if ((wasSeen && seen->second != F) || (!wasSeen && L != 0 && ownField)) {
        G4cerr << "NerisG4Builder::addReflections warning - "
               << "local magnetic field assigned to volume " << D->GetName()
               << " placed on a buried layer in the geometry." << G4endl
               << "This is a violation of the assumption made "
               << "in the Geant4 tracking algorithm that fields "
               << "at a given point are the same on all layers." << G4endl
               << "Expect inconsistent results." << G4endl;
      } else {
        lastManager[d] = F;
      }
      if (!wasSeen) addReflections(d);
      if (!ownField) continue;
      const auto record = fPhysicalVolumes.find({d, daughter->GetCopyNo()});
      if (record == fPhysicalVolumes.end()) {
        std::ostringstream message;
        message << "NerisG4Builder::addReflections error - "
                << "physical volume " << daughter->GetName() << " copy " << daughter->GetCopyNo()
                << " not found in physical volume lookup table, "
                << "cannot continue.";
        Fatal(message.str());
      }
      if (record->second->IsReplicated()) {
        fCurrentDivision[d] = record;
      } else {
        fCurrentPlacement[d] = record;
      }
      fCurrentMother[d] = fLogicalVolumes.find({volume, L});
      for (const int e : worldLayers) {
        if (e <= L) continue;
        const bool existed = fLogicalVolumes.count({d, e}) != 0;
        const LogicalVolume_map_iter layerEntry = addNewLayer(d, e);
        // A layer made for an earlier copy of the volume: this copy needs its own placement
        // of it, or its material (which moved to the new layer) would be lost here.
        if (existed && !record->second->IsReplicated()) {
          const LogicalVolume_map_iter motherLayer = addNewLayer(volume, L + e);
          PlaceLayerCopy(layerEntry->second, motherLayer->second, record->second);
        }
      }
    }
  }
}
