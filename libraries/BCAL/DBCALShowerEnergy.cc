#include "DBCALShowerEnergy.h"

#include <BCAL/DBCALGeometry.h>

#include <cmath>

namespace bcal {

float DepthCorrection::Energy(float E_raw, float x, float y, float z_from_target) const {
  const float z_entry = z_from_target * DBCALGeometry::BCALINNERRAD / std::sqrt(x * x + y * y);
  const float z2 = z_entry * z_entry;
  const float z3 = z2 * z_entry;
  const float s = scale[0] + scale[1] * z_entry + scale[2] * z2 + scale[3] * z3;
  const float n = nonlin[0] + nonlin[1] * z_entry + nonlin[2] * z2 + nonlin[3] * z3;
  return std::pow(E_raw / s, 1.0f / (1.0f + n));
}

}  // namespace bcal
