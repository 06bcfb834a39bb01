#include "DBCALShowerEnergy.h"

#include <BCAL/DBCALGeometry.h>
#include <Math/SpecFuncMathCore.h>

#include <algorithm>
#include <cmath>

namespace bcal {

namespace {

/// Lead and scintillating fibres: radiation length (cm) and critical energy (GeV).
constexpr double kRadiationLength = 1.45, kCriticalEnergy = 0.011;
/// Slope b of the longitudinal profile, per radiation length, and the shift C of a photon's
/// maximum, t_max = ln(E / E_c) + C.
constexpr double kProfileSlope = 0.5, kPhotonMaximumShift = 0.5;
/// The solution E = E_raw / P(a(E), b X) moves by less than this fraction of E in its last step.
constexpr double kEnergyTolerance = 1e-6;
constexpr int kMaxIterations = 50;

/// Radiation lengths that the line from the target centre along (rho, dz) / |(rho, dz)| runs
/// in the barrel from the inner radius to the outer radius or to the end it meets first.
double RadiationLengthsInBarrel(double rho, double dz, double z_target) {
  const double length = std::hypot(rho, dz);
  const double sin_theta = rho / length, cos_theta = dz / length;
  const double inner = DBCALGeometry::BCALINNERRAD, outer = DBCALGeometry::BCALOUTERRAD;
  const double z_entry = z_target + inner * cos_theta / sin_theta;
  double path = (outer - inner) / sin_theta;
  const double half_length = 0.5 * DBCALGeometry::BCALFIBERLENGTH;
  const double z_end = DBCALGeometry::GLOBAL_CENTER + (cos_theta > 0 ? half_length : -half_length);
  if (cos_theta != 0) path = std::min(path, std::max(0.0, (z_end - z_entry) / cos_theta));
  return path / kRadiationLength;
}

/// P(a, b X): the share of a photon shower of energy E (GeV) within X radiation lengths.
double ContainedFraction(double E, double radiation_lengths) {
  const double t_max = std::max(0.0, std::log(E / kCriticalEnergy) + kPhotonMaximumShift);
  const double a = kProfileSlope * t_max + 1.0;
  return ROOT::Math::inc_gamma(a, kProfileSlope * radiation_lengths);
}

}  // namespace

float ContainedShowerEnergy(float E_raw, float x, float y, float z, float z_target) {
  const double rho = std::hypot(x, y);
  if (!(E_raw > 0) || !(rho > 0)) return E_raw;
  const double X = RadiationLengthsInBarrel(rho, z - z_target, z_target);
  double E = E_raw;
  for (int i = 0; i < kMaxIterations; ++i) {
    const double fraction = ContainedFraction(E, X);
    if (!(fraction > 0)) return E_raw;
    const double next = E_raw / fraction;
    const bool converged = std::fabs(next - E) < kEnergyTolerance * next;
    E = next;
    if (converged) break;
  }
  return static_cast<float>(E);
}

}  // namespace bcal
