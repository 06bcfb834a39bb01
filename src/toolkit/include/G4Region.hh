#ifndef G4REGION_HH
#define G4REGION_HH

#include <vector>

#include "globals.hh"

class G4LogicalVolume;

/// A named set of volumes: each root logical volume with every volume below it that is not
/// itself the root of a region. Adding a root gives its whole tree this region; removing it, or
/// destroying the region, leaves that tree in no region. A region is in the region store while
/// it lives. Regions are set up with the geometry, before any worker thread reads them.
class G4Region {
 public:
  explicit G4Region(const G4String& name);
  ~G4Region();
  G4Region(const G4Region&) = delete;
  G4Region& operator=(const G4Region&) = delete;

  const G4String& GetName() const { return fName; }

  void AddRootLogicalVolume(G4LogicalVolume* lv);
  /// With `scan` the root's tree leaves the region; without, only the root is forgotten (for a
  /// volume being destroyed).
  void RemoveRootLogicalVolume(G4LogicalVolume* lv, G4bool scan = true);
  std::size_t GetNumberOfRootVolumes() const { return fRootVolumes.size(); }
  std::vector<G4LogicalVolume*>::iterator GetRootLogicalVolumeIterator() {
    return fRootVolumes.begin();
  }

 private:
  G4String fName;
  std::vector<G4LogicalVolume*> fRootVolumes;
};

#endif
