#ifndef G4PARTICLEMOMENTUM_HH
#define G4PARTICLEMOMENTUM_HH

#include "G4ThreeVector.hh"

using G4ParticleMomentum = G4ThreeVector;

#endif
