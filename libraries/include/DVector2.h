// DVector2: ROOT's TVector2, the two-vector of doubles (x, y); Phi() in [0, 2 pi), under the name
// the reconstruction uses. Fine in interfaces and records; inner loops use plain doubles or the
// fixed-size matrices of DMatrixRC.h.
#ifndef VEXMOOR_DVECTOR2_H
#define VEXMOOR_DVECTOR2_H

#include <TVector2.h>

using DVector2 = TVector2;

#endif  // VEXMOOR_DVECTOR2_H
