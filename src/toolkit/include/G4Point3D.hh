#ifndef G4POINT3D_HH
#define G4POINT3D_HH
#include <CLHEP/Geometry/Point3D.h>
using G4Point3D = HepGeom::Point3D<double>;
#endif
