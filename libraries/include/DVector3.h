// DVector3: ROOT's TVector3, the three-vector of doubles; Phi() in (-pi, pi], under the name the
// reconstruction uses. Fine in interfaces and records; inner loops use plain doubles or the
// fixed-size matrices of DMatrixRC.h.
#ifndef VEXMOOR_DVECTOR3_H
#define VEXMOOR_DVECTOR3_H

#include <TVector3.h>

using DVector3 = TVector3;

#endif  // VEXMOOR_DVECTOR3_H
