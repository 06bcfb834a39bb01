#ifndef G4RANDOMIZE_HH
#define G4RANDOMIZE_HH

#include <CLHEP/Random/RandFlat.h>
#include <CLHEP/Random/RandGauss.h>
#include <CLHEP/Random/RandGaussQ.h>
#include <CLHEP/Random/Randomize.h>

#include "G4Types.hh"

/// The calling thread's engine. The master uses CLHEP's static engine; each
/// worker owns one engine of its own, reseeded for every event.
CLHEP::HepRandomEngine* G4GetThreadEngine();
void G4SetThreadEngine(CLHEP::HepRandomEngine* engine);
/// Installs an engine for the calling thread; returns the one it replaces
/// (null: the thread used CLHEP's static engine).
CLHEP::HepRandomEngine* G4SwapThreadEngine(CLHEP::HepRandomEngine* engine);

/// Flat and Gaussian deviates from the calling thread's engine.
class G4RandFlat {
 public:
  static G4double shoot() { return CLHEP::RandFlat::shoot(G4GetThreadEngine()); }
  static G4double shoot(G4double a, G4double b) {
    return CLHEP::RandFlat::shoot(G4GetThreadEngine(), a, b);
  }
};
// The quick Gaussian: stateless, so safe on several threads at once.
class G4RandGauss {
 public:
  static G4double shoot() { return CLHEP::RandGaussQ::shoot(G4GetThreadEngine()); }
  static G4double shoot(G4double mean, G4double sigma) {
    return CLHEP::RandGaussQ::shoot(G4GetThreadEngine(), mean, sigma);
  }
};

#define G4UniformRand() G4RandFlat::shoot()

#endif
