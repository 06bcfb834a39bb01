#ifndef G4NORMAL3D_HH
#define G4NORMAL3D_HH
#include <CLHEP/Geometry/Normal3D.h>
using G4Normal3D = HepGeom::Normal3D<double>;
#endif
