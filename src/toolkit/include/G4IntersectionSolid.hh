#ifndef G4INTERSECTIONSOLID_HH
#define G4INTERSECTIONSOLID_HH
#include "G4BooleanSolid.hh"
#endif
