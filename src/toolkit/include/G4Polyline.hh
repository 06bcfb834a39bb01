#ifndef G4POLYLINE_HH
#define G4POLYLINE_HH
#include "G4Visible.hh"
#endif
