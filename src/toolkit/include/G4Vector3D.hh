#ifndef G4VECTOR3D_HH
#define G4VECTOR3D_HH
#include <CLHEP/Geometry/Vector3D.h>
using G4Vector3D = HepGeom::Vector3D<double>;
#endif
