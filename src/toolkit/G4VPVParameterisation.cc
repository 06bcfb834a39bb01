#include "G4VPVParameterisation.hh"

#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"

G4VSolid* G4VPVParameterisation::ComputeSolid(const G4int, G4VPhysicalVolume* pPhysicalVol) {
  return pPhysicalVol->GetLogicalVolume()->GetSolid();
}

G4Material* G4VPVParameterisation::ComputeMaterial(const G4int, G4VPhysicalVolume* pPhysicalVol,
                                                   const G4VTouchable*) {
  return pPhysicalVol->GetLogicalVolume()->GetMaterial();
}
