#ifndef G4TWOVECTOR_HH
#define G4TWOVECTOR_HH

#include <CLHEP/Vector/TwoVector.h>

using G4TwoVector = CLHEP::Hep2Vector;

#endif
