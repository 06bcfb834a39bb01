// DMatrixDSym: ROOT's TMatrixDSym, the symmetric matrix of doubles of run-time size, under the name
// the reconstruction uses. Fine in interfaces and records; inner loops use plain doubles or the
// fixed-size matrices of DMatrixRC.h.
#ifndef VEXMOOR_DMATRIX_DSYM_H
#define VEXMOOR_DMATRIX_DSYM_H

#include <TMatrixDSym.h>

using DMatrixDSym = TMatrixDSym;

#endif  // VEXMOOR_DMATRIX_DSYM_H
