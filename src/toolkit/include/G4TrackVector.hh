#ifndef G4TRACKVECTOR_HH
#define G4TRACKVECTOR_HH

#include <vector>

class G4Track;
using G4TrackVector = std::vector<G4Track*>;

#endif
