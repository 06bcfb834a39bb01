#ifndef G4TEXT_HH
#define G4TEXT_HH
#include "G4Visible.hh"
#endif
