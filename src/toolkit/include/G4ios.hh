#ifndef G4IOS_HH
#define G4IOS_HH

#include <iomanip>
#include <iostream>
#include <sstream>

#include "G4Types.hh"

/// Output and error streams of the layer. Each thread writes into its own
/// line buffer; a complete line reaches the process's stream in one piece, so
/// lines of different workers never interleave.
std::ostream& G4cout_p();
std::ostream& G4cerr_p();
#define G4cout G4cout_p()
#define G4cerr G4cerr_p()
#define G4endl std::endl

/// Where the layer's streams end up (standard output/error by default); tests
/// capture them here. Not to be changed while other threads print.
void G4iosSetDestination(std::ostream* out, std::ostream* err);

#endif
