#ifndef GLOBALS_HH
#define GLOBALS_HH

#include <algorithm>

#include "G4Exception.hh"
#include "G4String.hh"
#include "G4Types.hh"
#include "G4ios.hh"

#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

template <class T>
inline T sqr(const T& x) {
  return x * x;
}

#endif
