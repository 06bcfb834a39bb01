#ifndef G4GEOMETRYMANAGER_HH
#define G4GEOMETRYMANAGER_HH

#include "G4Types.hh"

class G4VPhysicalVolume;

/// Closing the geometry builds the spatial index of every logical volume
/// (below pVolume, or everywhere); opening drops the indexes. Both run while
/// no thread navigates.
class G4GeometryManager {
 public:
  static G4GeometryManager* GetInstance();
  G4bool CloseGeometry(G4bool pOptimise = true, G4bool verbose = false,
                       G4VPhysicalVolume* vol = nullptr);
  void OpenGeometry(G4VPhysicalVolume* vol = nullptr);
  static G4bool IsGeometryClosed();

 private:
  G4GeometryManager() = default;
};

#endif
