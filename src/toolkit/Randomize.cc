#include "Randomize.hh"

namespace {
G4ThreadLocal CLHEP::HepRandomEngine* gThreadEngine = nullptr;
}

CLHEP::HepRandomEngine* G4GetThreadEngine() {
  return gThreadEngine != nullptr ? gThreadEngine : CLHEP::HepRandom::getTheEngine();
}

void G4SetThreadEngine(CLHEP::HepRandomEngine* engine) {
  gThreadEngine = engine;
}

CLHEP::HepRandomEngine* G4SwapThreadEngine(CLHEP::HepRandomEngine* engine) {
  CLHEP::HepRandomEngine* previous = gThreadEngine;
  gThreadEngine = engine;
  return previous;
}
