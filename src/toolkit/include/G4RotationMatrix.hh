#ifndef G4ROTATIONMATRIX_HH
#define G4ROTATIONMATRIX_HH

#include <CLHEP/Vector/Rotation.h>

using G4RotationMatrix = CLHEP::HepRotation;

#endif
