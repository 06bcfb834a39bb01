#ifndef G4LOGICALSKINSURFACE_HH
#define G4LOGICALSKINSURFACE_HH

#include <vector>

#include "G4SurfaceProperty.hh"

class G4LogicalVolume;
class G4LogicalSkinSurface;
using G4LogicalSkinSurfaceTable = std::vector<G4LogicalSkinSurface*>;

/// A surface property that covers the whole skin of a logical volume.
class G4LogicalSkinSurface {
 public:
  G4LogicalSkinSurface(const G4String& name, G4LogicalVolume* logicalVolume,
                       G4SurfaceProperty* surfaceProperty);
  ~G4LogicalSkinSurface();
  G4LogicalSkinSurface(const G4LogicalSkinSurface&) = delete;
  G4LogicalSkinSurface& operator=(const G4LogicalSkinSurface&) = delete;

  const G4String& GetName() const { return fName; }
  G4SurfaceProperty* GetSurfaceProperty() const { return fSurfaceProperty; }
  const G4LogicalVolume* GetLogicalVolume() const { return fLogVolume; }
  static G4LogicalSkinSurface* GetSurface(const G4LogicalVolume* vol);
  static const G4LogicalSkinSurfaceTable* GetSurfaceTable();
  static std::size_t GetNumberOfSkinSurfaces();

 private:
  G4String fName;
  G4SurfaceProperty* fSurfaceProperty;
  G4LogicalVolume* fLogVolume;
};

#endif
