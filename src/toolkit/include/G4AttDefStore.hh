#ifndef G4ATTDEFSTORE_HH
#define G4ATTDEFSTORE_HH
#include "G4AttDef.hh"
#endif
