#ifndef G4PHYSICALVOLUMESTORE_HH
#define G4PHYSICALVOLUMESTORE_HH

#include <vector>

#include "G4VPhysicalVolume.hh"

/// Every live physical volume, in creation order.
class G4PhysicalVolumeStore : public std::vector<G4VPhysicalVolume*> {
 public:
  static G4PhysicalVolumeStore* GetInstance();
  static void Register(G4VPhysicalVolume* pVolume);
  static void DeRegister(G4VPhysicalVolume* pVolume);
  static void Clean();
  G4VPhysicalVolume* GetVolume(const G4String& name, G4bool verbose = true) const;

 private:
  G4PhysicalVolumeStore() = default;
};

#endif
