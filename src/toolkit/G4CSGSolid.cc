#include "G4CSGSolid.hh"

#include <cmath>

#include "G4Polyhedron.hh"
#include "Randomize.hh"

G4CSGSolid::G4CSGSolid(const G4String& name) : G4VSolid(name) {}
G4CSGSolid::~G4CSGSolid() { delete fpPolyhedron; }

G4CSGSolid::G4CSGSolid(const G4CSGSolid& rhs)
    : G4VSolid(rhs), fCubicVolume(rhs.fCubicVolume), fSurfaceArea(rhs.fSurfaceArea) {}

G4CSGSolid& G4CSGSolid::operator=(const G4CSGSolid& rhs) {
  if (this == &rhs) return *this;
  G4VSolid::operator=(rhs);
  fCubicVolume = rhs.fCubicVolume;
  fSurfaceArea = rhs.fSurfaceArea;
  fRebuildPolyhedron = false;
  delete fpPolyhedron;
  fpPolyhedron = nullptr;
  return *this;
}

std::ostream& G4CSGSolid::StreamInfo(std::ostream& os) const {
  os << "-----------------------------------------------------------\n"
     << "    *** Dump for solid - " << GetName() << " ***\n"
     << "    ===================================================\n"
     << " Solid type: " << GetEntityType() << "\n"
     << "-----------------------------------------------------------\n";
  return os;
}

// r = sqrt(u (rmax^2 - rmin^2) + rmin^2): uniform in area over the ring.
G4double G4CSGSolid::GetRadiusInRing(G4double rmin, G4double rmax) const {
  if (rmin == rmax) return rmin;
  const G4double u = G4RandFlat::shoot();
  return std::sqrt(u * (rmax * rmax - rmin * rmin) + rmin * rmin);
}

G4Polyhedron* G4CSGSolid::GetPolyhedron() const {
  if (fpPolyhedron == nullptr || fRebuildPolyhedron ||
      fpPolyhedron->GetNumberOfRotationStepsAtTimeOfCreation() !=
          HepPolyhedron::GetNumberOfRotationSteps()) {
    delete fpPolyhedron;
    fpPolyhedron = CreatePolyhedron();
    fRebuildPolyhedron = false;
  }
  return fpPolyhedron;
}
