#ifndef G4SYSTEMOFUNITS_HH
#define G4SYSTEMOFUNITS_HH

#include <CLHEP/Units/SystemOfUnits.h>

using namespace CLHEP;  // the unit names (mm, MeV, tesla, ...) as plain names

#endif
