#include "QuorlDivisionRotation.hh"

#include <unordered_map>

#include "G4VDivisionParameterisation.hh"
#include "G4VPhysicalVolume.hh"

G4RotationMatrix* QuorlDivisionMatrix(const G4VPhysicalVolume* division) {
  // Raw pointers: Geant4 deletes a phi division's matrix when the worker ends.
  static thread_local std::unordered_map<const G4VPhysicalVolume*, G4RotationMatrix*> matrices;
  G4RotationMatrix*& matrix = matrices[division];
  if (matrix == nullptr) matrix = new G4RotationMatrix();
  return matrix;
}

// Defined and exported by libvexmoor, which stands ahead of Geant4's libraries, this takes the
// place of Geant4's own for every caller in the process, Geant4's parameterisations among them:
// the identity turned by rotZ about z, in the volume's own matrix of this thread.
void G4VDivisionParameterisation::ChangeRotMatrix(G4VPhysicalVolume* physVol, G4double rotZ) const {
  G4RotationMatrix* matrix = QuorlDivisionMatrix(physVol);
  *matrix = G4RotationMatrix();
  matrix->rotateZ(rotZ);
  physVol->SetRotation(matrix);
}
