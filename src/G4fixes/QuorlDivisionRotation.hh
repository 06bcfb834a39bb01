#ifndef QUORL_DIVISION_ROTATION_HH
#define QUORL_DIVISION_ROTATION_HH

// Over a real Geant4, the rotation of each division volume in each thread: Geant4's own
// division parameterisation turns one matrix per thread, shared by every division, and never
// resets it, so that each call adds its turn to the last (a cell asked for three times comes
// out at one, two and three times its angle), and a worker that ends deletes that one matrix
// once for each phi division. QuorlDivisionRotation.cc takes the place of the parameterisation's
// rotation change with one that sets a matrix of the volume's own afresh.

#include "G4RotationMatrix.hh"

class G4VPhysicalVolume;

/// The matrix of `division` in the calling thread: one for each division and thread, made at
/// its first need and never freed here. A worker that ends hands the matrices of its phi
/// divisions to Geant4, which deletes them; the others last as long as the process.
G4RotationMatrix* QuorlDivisionMatrix(const G4VPhysicalVolume* division);

#endif
