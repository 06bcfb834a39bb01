#ifndef G4ATTHOLDER_HH
#define G4ATTHOLDER_HH
#include "G4AttDef.hh"
#endif
