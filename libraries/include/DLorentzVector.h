// DLorentzVector: ROOT's TLorentzVector, the four-vector (x, y, z, t) of doubles, under the name
// the reconstruction uses. Fine in interfaces and records; inner loops use plain doubles or the
// fixed-size matrices of DMatrixRC.h.
#ifndef VEXMOOR_DLORENTZ_VECTOR_H
#define VEXMOOR_DLORENTZ_VECTOR_H

#include <TLorentzVector.h>

using DLorentzVector = TLorentzVector;

#endif  // VEXMOOR_DLORENTZ_VECTOR_H
