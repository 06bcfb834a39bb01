#include "G4LogicalSkinSurface.hh"

#include <algorithm>

namespace {
G4LogicalSkinSurfaceTable& Table() {
  static G4LogicalSkinSurfaceTable table;
  return table;
}
}  // namespace

G4LogicalSkinSurface::G4LogicalSkinSurface(const G4String& name, G4LogicalVolume* logicalVolume,
                                           G4SurfaceProperty* surfaceProperty)
    : fName(name), fSurfaceProperty(surfaceProperty), fLogVolume(logicalVolume) {
  Table().push_back(this);
}

G4LogicalSkinSurface::~G4LogicalSkinSurface() {
  auto it = std::find(Table().begin(), Table().end(), this);
  if (it != Table().end()) Table().erase(it);
}

G4LogicalSkinSurface* G4LogicalSkinSurface::GetSurface(const G4LogicalVolume* vol) {
  for (G4LogicalSkinSurface* s : Table()) {
    if (s->GetLogicalVolume() == vol) return s;
  }
  return nullptr;
}

const G4LogicalSkinSurfaceTable* G4LogicalSkinSurface::GetSurfaceTable() {
  return &Table();
}
std::size_t G4LogicalSkinSurface::GetNumberOfSkinSurfaces() {
  return Table().size();
}
