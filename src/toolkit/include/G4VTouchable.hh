#ifndef G4VTOUCHABLE_HH
#define G4VTOUCHABLE_HH

#include "G4TouchableHistory.hh"

using G4VTouchable = G4TouchableHistory;

#endif
