#ifndef BCAL_DBCALSHOWERENERGY_H
#define BCAL_DBCALSHOWERENERGY_H

namespace bcal {

/// The depth-dependent energy correction of barrel showers, in single precision. With z_e the z
/// (from the target centre) at which the line from the target through the shower crosses the
/// inner radius, z_e = (z - z_target) R_in / sqrt(x^2 + y^2):
///   s = p0 + p1 z_e + p2 z_e^2 + p3 z_e^3,   n = q0 + q1 z_e + q2 z_e^2 + q3 z_e^3,
///   E = (E_raw / s)^(1 / (1 + n)).
/// Each shower algorithm has its own coefficients.
struct DepthCorrection {
  float scale[4];
  float nonlin[4];

  float Energy(float E_raw, float x, float y, float z_from_target) const;
};

}  // namespace bcal

#endif
