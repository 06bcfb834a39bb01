#ifndef G4VMARKER_HH
#define G4VMARKER_HH
#include "G4Visible.hh"
#endif
