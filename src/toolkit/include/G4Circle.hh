#ifndef G4CIRCLE_HH
#define G4CIRCLE_HH
#include "G4Visible.hh"
#endif
