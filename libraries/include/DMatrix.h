// DMatrix: ROOT's TMatrixD, the dense matrix of doubles of run-time size, under the name the
// reconstruction uses. Fine in interfaces and records; inner loops use plain doubles or the
// fixed-size matrices of DMatrixRC.h.
#ifndef VEXMOOR_DMATRIX_H
#define VEXMOOR_DMATRIX_H

#include <TMatrixD.h>

using DMatrix = TMatrixD;

#endif  // VEXMOOR_DMATRIX_H
