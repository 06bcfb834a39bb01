#ifndef G4AUTOLOCK_HH
#define G4AUTOLOCK_HH

#include <mutex>

#include "G4Threading.hh"

/// A scope guard on a G4Mutex: locked from construction to the end of its scope.
using G4AutoLock = std::unique_lock<G4Mutex>;

#endif
