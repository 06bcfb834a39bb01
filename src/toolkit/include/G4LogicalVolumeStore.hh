#ifndef G4LOGICALVOLUMESTORE_HH
#define G4LOGICALVOLUMESTORE_HH

#include <vector>

#include "G4LogicalVolume.hh"

/// Every live logical volume, in creation order.
class G4LogicalVolumeStore : public std::vector<G4LogicalVolume*> {
 public:
  static G4LogicalVolumeStore* GetInstance();
  static void Register(G4LogicalVolume* pVolume);
  static void DeRegister(G4LogicalVolume* pVolume);
  static void Clean();
  G4LogicalVolume* GetVolume(const G4String& name, G4bool verbose = true) const;

 private:
  G4LogicalVolumeStore() = default;
};

#endif
