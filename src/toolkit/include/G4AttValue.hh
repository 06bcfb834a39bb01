#ifndef G4ATTVALUE_HH
#define G4ATTVALUE_HH
#include "G4AttDef.hh"
#endif
