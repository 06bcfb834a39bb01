#ifndef G4TYPES_HH
#define G4TYPES_HH

// Fundamental types of the transport layer.
#include <complex>
#include <cstdint>

using G4double = double;
using G4float = float;
using G4int = int;
using G4bool = bool;
using G4long = long;
using G4complex = std::complex<double>;
using G4Pid_t = int;

#define G4ThreadLocal thread_local

/// Tag of the constructors that leave a shape empty, for persistency.
struct __void__ {};

#endif
