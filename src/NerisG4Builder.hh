#ifndef NERISG4BUILDER_HH
#define NERISG4BUILDER_HH

#include <NERIS/CodeWriter.h>

#include <map>
#include <utility>

#include "G4RotationMatrix.hh"

class G4Element;
class G4Material;
class G4MagneticField;
class G4FieldManager;
class G4LogicalVolume;
class G4VPhysicalVolume;

/// Turns a NERIS detector description into toolkit geometry while the walker visits it:
/// materials, solids, logical volumes on numbered geometry layers, placements, divisions,
/// field regions and their field maps.
///
/// A layer is one copy of the volume tree; the highest layer of the world is the mass world and
/// each lower one a parallel world (`getWorldVolume`). A volume's material sits on its highest
/// layer only. After the walk every volume with a field of its own is copied onto the layers
/// above the one it was placed in, so that its field holds on every layer.
///
/// Units handed to the toolkit: lengths L of an element become L / cm x 10 mm, angles A become
/// A / deg x pi/180 rad, with the unit factors of that element. A fatal description error prints
/// a line beginning "NerisG4Builder" and ends the process with status 1. Everything built is
/// registered in the toolkit's stores or lives on the heap for the rest of the process; the
/// tables only refer to it.
class NerisG4Builder : public neris::CodeWriter {
 public:
  using LogicalVolume_map = std::map<std::pair<int, int>, G4LogicalVolume*>;
  using LogicalVolume_map_iter = LogicalVolume_map::iterator;
  using PhysicalVolume_map = std::map<std::pair<int, int>, G4VPhysicalVolume*>;
  using PhysicalVolume_map_iter = PhysicalVolume_map::iterator;

  NerisG4Builder() = default;
  /// Copies the tables except the field managers; the walker state is fresh. A copy answers
  /// the world queries only.
  NerisG4Builder(const NerisG4Builder& src);
  NerisG4Builder& operator=(const NerisG4Builder&) = delete;

  int createMaterial(xercesc::DOMElement* el) override;
  int createSolid(xercesc::DOMElement* el, neris::Refsys& ref) override;
  int createRotation(neris::Refsys& ref) override;
  int createRegion(xercesc::DOMElement* el, neris::Refsys& ref) override;
  int createVolume(xercesc::DOMElement* el, neris::Refsys& ref) override;
  int createDivision(neris::XString& divStr, neris::Refsys& ref) override;
  void createSetFunctions(xercesc::DOMElement* el, const neris::XString& ident) override;
  void createGetFunctions(xercesc::DOMElement* el, const neris::XString& ident) override;
  void createMapFunctions(xercesc::DOMElement* el, const neris::XString& ident) override;

  /// Walks the document from the element "everything" and records the world volume.
  void translate(xercesc::DOMElement* topel);
  /// The world of parallel index i (0 the mass world, the world's highest layer), or null.
  G4LogicalVolume* getWorldVolume(int parallel = 0) const;
  /// Volume identifier of a logical volume that this builder made.
  int getVolumeId(G4LogicalVolume* lv) const;

  /// The chord finder's minimum step (mm) and delta chord (mm, 0: the toolkit's default) that
  /// the builder gave a field manager, for the per-thread copies.
  struct ChordSettings {
    double stepMinimum = 0.01;
    double deltaChord = 0;
  };
  static bool GetChordSettings(const G4FieldManager* manager, ChordSettings& settings);

 private:
  LogicalVolume_map_iter addNewLayer(int volume, int layer);
  void addReflections(int volume);
  G4FieldManager* FieldManagerOf(int region);
  void StoreLogical(int volume, int layer, G4LogicalVolume* lv);
  /// Places layer `layer` of a volume in `mother` as the layer-0 placement `placement` stands,
  /// unless that copy is there already.
  void PlaceLayerCopy(G4LogicalVolume* layerVolume, G4LogicalVolume* mother,
                      const G4VPhysicalVolume* placement);

  int fWorldVolume = 0;
  std::map<int, G4Element*> fElements;
  std::map<int, G4Material*> fMaterials;
  std::map<int, G4MagneticField*> fMagneticRegions;
  std::map<int, G4FieldManager*> fFieldManagers;
  std::map<int, G4RotationMatrix*> fRotations;
  LogicalVolume_map fLogicalVolumes;
  PhysicalVolume_map fPhysicalVolumes;
  std::map<int, LogicalVolume_map_iter> fCurrentMother;
  std::map<int, PhysicalVolume_map_iter> fCurrentPlacement;
  std::map<int, PhysicalVolume_map_iter> fCurrentDivision;
  std::map<int, double> fCurrentPhiCenter;
  std::map<const G4LogicalVolume*, int> fVolumeIds;  // the inverse of fLogicalVolumes
};

#endif
