#include <TRACKING/swimming/grkuta.h>

#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <cmath>

namespace {

constexpr double kChargeConstant = k_pt_per_tesla_cm;  // GeV/c per tesla per cm
constexpr double kMaxFirstSlope2 = 9.86960440109;      // pi^2: a turn of 2 pi over the sub-step
constexpr double kTolerance = 1e-4;
constexpr double kThird = 1.0 / 3.0;
constexpr double kDoublingThreshold = 3.125e-6;  // kTolerance / 32
constexpr int kMaxAcceptedSubSteps = 1992;
constexpr int kMaxConsecutiveCuts = 11;
// Held in single precision, as the integrator always has.
constexpr float kMinSubStep = 1e-4f;    // cm
constexpr float kEndTolerance = 1e-5f;  // fraction of the whole step

enum class SubStep { kAccepted, kCut, kHelix };

/// Half the turning of one sub-step: ph2 (d x F).
inline void Slope(double a, double b, double c, const double* F, double ph2, double* out) {
  out[0] = (b * F[2] - c * F[1]) * ph2;
  out[1] = (c * F[0] - a * F[2]) * ph2;
  out[2] = (a * F[1] - b * F[0]) * ph2;
}

/// One Runge-Kutta-Nystrom sub-step of length h from the state in vout; on acceptance vout holds
/// the new position and unit direction and `est` the error estimate.
SubStep TrySubStep(double h, double pinv, double* vout, const DMagneticFieldMap* bfield,
                   double& est) {
  double* F = vout + 7;
  const double x = vout[0], y = vout[1], z = vout[2];
  const double a = vout[3], b = vout[4], c = vout[5];
  bfield->GetField(x, y, z, F[0], F[1], F[2], 0);
  const double h2 = 0.5 * h;
  const double h4 = 0.5 * h2;
  const double ph2 = pinv * h2;

  double k0[3], k1[3], k2[3], k3[3];
  Slope(a, b, c, F, ph2, k0);
  if (k0[0] * k0[0] + k0[1] * k0[1] + k0[2] * k0[2] > kMaxFirstSlope2) return SubStep::kHelix;

  double dxt = h2 * a + h4 * k0[0];
  double dyt = h2 * b + h4 * k0[1];
  double dzt = h2 * c + h4 * k0[2];
  if (std::fabs(dxt) + std::fabs(dyt) + std::fabs(dzt) > h) return SubStep::kCut;
  bfield->GetField(x + dxt, y + dyt, z + dzt, F[0], F[1], F[2], 0);
  Slope(a + k0[0], b + k0[1], c + k0[2], F, ph2, k1);
  Slope(a + k1[0], b + k1[1], c + k1[2], F, ph2, k2);

  dxt = h * (a + k2[0]);
  dyt = h * (b + k2[1]);
  dzt = h * (c + k2[2]);
  if (std::fabs(dxt) + std::fabs(dyt) + std::fabs(dzt) > 2.0 * std::fabs(h)) return SubStep::kCut;
  bfield->GetField(x + dxt, y + dyt, z + dzt, F[0], F[1], F[2], 0);

  const double xn = x + (a + (k0[0] + k1[0] + k2[0]) * kThird) * h;
  const double yn = y + (b + (k0[1] + k1[1] + k2[1]) * kThird) * h;
  const double zn = z + (c + (k0[2] + k1[2] + k2[2]) * kThird) * h;
  Slope(a + 2.0 * k2[0], b + 2.0 * k2[1], c + 2.0 * k2[2], F, ph2, k3);
  const double an = a + (k0[0] + k3[0] + 2.0 * (k1[0] + k2[0])) * kThird;
  const double bn = b + (k0[1] + k3[1] + 2.0 * (k1[1] + k2[1])) * kThird;
  const double cn = c + (k0[2] + k3[2] + 2.0 * (k1[2] + k2[2])) * kThird;
  est = std::fabs(k0[0] + k3[0] - (k1[0] + k2[0])) + std::fabs(k0[1] + k3[1] - (k1[1] + k2[1])) +
        std::fabs(k0[2] + k3[2] - (k1[2] + k2[2]));
  if (est > kTolerance && std::fabs(h) > kMinSubStep) return SubStep::kCut;

  const double norm = 1.0 / std::sqrt(an * an + bn * bn + cn * cn);
  vout[0] = xn;
  vout[1] = yn;
  vout[2] = zn;
  vout[3] = an * norm;
  vout[4] = bn * norm;
  vout[5] = cn * norm;
  return SubStep::kAccepted;
}

/// The exact helix over the whole step from `vect` in the field vout[7..9]:
///   x = x0 + (sin t / rho) d + ((1 - cos t) / rho) (u x d) + ((t - sin t) (u.d) / rho) u
/// with rho = -|B| pinv and t = rho step.
void HelixStep(double step, double pinv, const double* vect, double* vout) {
  const double* F = vout + 7;
  const double bmag = std::sqrt(F[0] * F[0] + F[1] * F[1] + F[2] * F[2]);
  const double rho = -bmag * pinv;
  const double tet = rho * step;
  if (tet == 0.0) {
    for (int i = 0; i < 3; i++)
      vout[i] = vect[i] + step * vect[i + 3];
    return;
  }
  const double u[3] = {F[0] / bmag, F[1] / bmag, F[2] / bmag};
  const double* d = vect + 3;
  const double hxp[3] = {u[1] * d[2] - u[2] * d[1], u[2] * d[0] - u[0] * d[2],
                         u[0] * d[1] - u[1] * d[0]};
  const double hp = u[0] * d[0] + u[1] * d[1] + u[2] * d[2];
  const double rho1 = 1.0 / rho;
  const double sint = std::sin(tet);
  const double half = std::sin(0.5 * tet);
  const double cost = 2.0 * half * half;
  const double g1 = sint * rho1, g2 = cost * rho1, g3 = (tet - sint) * hp * rho1;
  const double g4 = -cost, g5 = sint, g6 = cost * hp;
  for (int i = 0; i < 3; i++) {
    vout[i] = vect[i] + g1 * d[i] + g2 * hxp[i] + g3 * u[i];
    vout[i + 3] = d[i] + g4 * d[i] + g5 * hxp[i] + g6 * u[i];
  }
}

}  // namespace

int grkuta_(double* charge, double* step, double* vect, double* vout,
            const DMagneticFieldMap* bfield) {
  for (int i = 0; i < 7; i++)
    vout[i] = vect[i];
  const double whole = *step;
  const double pinv = kChargeConstant * *charge / vect[6];
  double travelled = 0.0;
  double h = whole;
  int accepted = 0;
  int cuts = 0;
  while (true) {
    const double rest = whole - travelled;
    if (std::fabs(h) > std::fabs(rest)) h = rest;
    double est = 0.0;
    const SubStep result = TrySubStep(h, pinv, vout, bfield, est);
    if (result == SubStep::kHelix) break;
    if (result == SubStep::kCut) {
      if (++cuts > kMaxConsecutiveCuts) break;
      h *= 0.5;
      continue;
    }
    cuts = 0;
    if (++accepted > kMaxAcceptedSubSteps) break;
    travelled += h;
    if (est < kDoublingThreshold) h *= 2.0;
    double left = whole - travelled;
    if (whole < 0.0) left = -left;
    if (!(left > kEndTolerance * std::fabs(whole))) return 0;
  }
  HelixStep(whole, pinv, vect, vout);
  return 0;
}
