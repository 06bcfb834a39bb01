#ifndef G4TRANSFORM3D_HH
#define G4TRANSFORM3D_HH

#include <CLHEP/Geometry/Transform3D.h>

using G4Transform3D = HepGeom::Transform3D;
using G4Rotate3D = HepGeom::Rotate3D;
using G4Translate3D = HepGeom::Translate3D;

#endif
