#ifndef G4POLYMARKER_HH
#define G4POLYMARKER_HH
#include "G4Visible.hh"
#endif
