#ifndef G4SQUARE_HH
#define G4SQUARE_HH
#include "G4Visible.hh"
#endif
