#ifndef G4SCALE3D_HH
#define G4SCALE3D_HH
#include <CLHEP/Geometry/Transform3D.h>
using G4Scale3D = HepGeom::Scale3D;
#endif
