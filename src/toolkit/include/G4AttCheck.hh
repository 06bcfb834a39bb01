#ifndef G4ATTCHECK_HH
#define G4ATTCHECK_HH
#include "G4AttDef.hh"
#endif
