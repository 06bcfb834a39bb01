#ifndef G4PLANE3D_HH
#define G4PLANE3D_HH
#include <CLHEP/Geometry/Plane3D.h>
using G4Plane3D = HepGeom::Plane3D<double>;
#endif
