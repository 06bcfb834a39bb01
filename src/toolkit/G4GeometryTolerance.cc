#include "G4GeometryTolerance.hh"

G4GeometryTolerance* G4GeometryTolerance::GetInstance() {
  static G4GeometryTolerance instance;
  return &instance;
}
