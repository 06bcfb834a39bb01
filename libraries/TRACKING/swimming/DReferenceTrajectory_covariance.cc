// The covariance a swim carries (Swim with a covariance): over each step the transport on the
// step's helix, and at each material step the multiple scattering and energy-loss straggling of
// the path since the last one; and the covariance of a plane crossing read from it.
//
// Units: cm, GeV/c, ns, tesla. The 7x7 covariance is in state_t order (px, py, pz, x, y, z, t).
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <units.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpeedOfLight = 29.9792;         // cm/ns
constexpr double kCurvature = k_pt_per_tesla_cm;  // GeV/c per tesla per cm
/// Below this turning angle (rad) the helix functions are taken from their series.
constexpr double kSmallAngle = 1e-3;

double Sq(double x) {
  return x * x;
}

}  // namespace

/// One step of length ds on the helix about b = B/|B| turns the momentum by
///   theta = -q k |B| ds / |p|   (dp/ds = q k (p/|p|) x B),
///   p' = R p,  R = b b^T + cos(theta) (1 - b b^T) + sin(theta) [b]x,
/// and moves the track by
///   x' - x = (ds/|p|) M p,  M = b b^T + (sin(theta)/theta) (1 - b b^T)
///                                     + ((1 - cos(theta))/theta) [b]x.
/// The Jacobian follows from theta's dependence on |p| (d theta/dp = -theta p/|p|^2); the time
/// row is that of a straight step, t' - t = ds E/(|p| c). A straight-step Jacobian would turn
/// the covariance of a curling track by 1 + theta [b]x a step, whose norm grows by
/// sqrt(1 + theta^2) each time, and lose all meaning over a few turns.
void DReferenceTrajectory::TransportCovarianceOnHelix(double ds, double charge, double mass2,
                                                      const double* mom, const double* B,
                                                      DMatrixRC<7, 7>& cov) {
  const double p[3] = {mom[0], mom[1], mom[2]};
  const double p2 = Sq(p[0]) + Sq(p[1]) + Sq(p[2]);
  const double P = std::sqrt(p2);
  const double field = std::sqrt(Sq(B[0]) + Sq(B[1]) + Sq(B[2]));
  double b[3] = {0.0, 0.0, 1.0};
  if (field > 0.0) {
    for (int i = 0; i < 3; i++)
      b[i] = B[i] / field;
  }
  const double theta = -charge * kCurvature * field * ds / P;
  const double c = std::cos(theta), sn = std::sin(theta);
  double f1, f2, df1, df2;  // sin(t)/t, (1 - cos(t))/t and their derivatives
  if (std::fabs(theta) < kSmallAngle) {
    const double t2 = theta * theta;
    f1 = 1.0 - t2 / 6.0;
    f2 = theta / 2.0 - theta * t2 / 24.0;
    df1 = -theta / 3.0;
    df2 = 0.5 - t2 / 8.0;
  } else {
    f1 = sn / theta;
    f2 = (1.0 - c) / theta;
    df1 = (theta * c - sn) / (theta * theta);
    df2 = (theta * sn - 1.0 + c) / (theta * theta);
  }
  // [b]x v = b x v.
  const double K[3][3] = {{0.0, -b[2], b[1]}, {b[2], 0.0, -b[0]}, {-b[1], b[0], 0.0}};
  const double bp = b[0] * p[0] + b[1] * p[1] + b[2] * p[2];
  double perp[3], bxp[3];
  for (int i = 0; i < 3; i++) {
    perp[i] = p[i] - b[i] * bp;
    bxp[i] = K[i][0] * p[0] + K[i][1] * p[1] + K[i][2] * p[2];
  }
  double J[7][7] = {};
  for (int i = 0; i < 3; i++) {
    const double dR_p = -sn * perp[i] + c * bxp[i];  // (dR/dtheta) p
    const double Mp = b[i] * bp + f1 * perp[i] + f2 * bxp[i];
    const double dM_p = df1 * perp[i] + df2 * bxp[i];  // (dM/dtheta) p
    for (int j = 0; j < 3; j++) {
      const double parallel = b[i] * b[j];
      const double unit = i == j ? 1.0 : 0.0;
      const double R = parallel + c * (unit - parallel) + sn * K[i][j];
      const double M = parallel + f1 * (unit - parallel) + f2 * K[i][j];
      J[i][j] = R - theta * dR_p * p[j] / p2;
      J[3 + i][j] = ds / P * M - ds / (P * p2) * (Mp + theta * dM_p) * p[j];
    }
    J[3 + i][3 + i] = 1.0;
  }
  J[6][6] = 1.0;
  const double fac2 = (ds / -kSpeedOfLight) * mass2 / (p2 * p2) / std::sqrt(1.0 + mass2 / p2);
  for (int j = 0; j < 3; j++)
    J[6][j] = fac2 * p[j];

  // J = [[J_pp, 0, 0], [J_xp, 1, 0], [J_tp, 0, 1]] (momentum, position, time): the position and
  // time columns are those of the identity, so A = J C takes three products a term and C's own
  // row, and J C J^T = A J^T three more and A's own column, summed in the full product's order
  // less the zero terms, which change no value.
  double A[7][7];
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++) {
      double sum = J[i][0] * cov(0, j) + J[i][1] * cov(1, j) + J[i][2] * cov(2, j);
      if (i >= 3) sum += cov(i, j);
      A[i][j] = sum;
    }
  }
  for (int i = 0; i < 7; i++) {
    for (int j = i; j < 7; j++) {
      double sum = A[i][0] * J[j][0] + A[i][1] * J[j][1] + A[i][2] * J[j][2];
      if (j >= 3) sum += A[i][j];
      cov(i, j) = sum;
      cov(j, i) = sum;
    }
  }
}

/// A time is quoted at the start, and the particle's own time there is judged where it passed
/// nearest that point: a start that lies a distance d = u . dx ahead along the track's direction u
/// was passed d/v later, as its flight to a plane beyond is shorter. The time row carries that
/// offset, t' = t + (u . x)/v with v = beta c, so that the crossing's time keeps the flight's own
/// error and not where on the track the start was quoted: C' = L C L^T, L = 1 + e_t (u/v)^T.
void DReferenceTrajectory::QuoteTimeAtStart(const double* mom, double mass_sq,
                                            DMatrixRC<7, 7>& cov) {
  const double P = std::sqrt(Sq(mom[0]) + Sq(mom[1]) + Sq(mom[2]));
  if (!(P > 0.0)) return;
  const double v = kSpeedOfLight * P / std::sqrt(P * P + mass_sq);
  const double w[3] = {mom[0] / (P * v), mom[1] / (P * v), mom[2] / (P * v)};
  double row[7];
  for (int j = 0; j < 7; j++)
    row[j] = cov(6, j) + w[0] * cov(3, j) + w[1] * cov(4, j) + w[2] * cov(5, j);
  const double tt = row[6] + w[0] * row[3] + w[1] * row[4] + w[2] * row[5];
  for (int j = 0; j < 6; j++) {
    cov(6, j) = row[j];
    cov(j, 6) = row[j];
  }
  cov(6, 6) = tt;
}

/// A step that takes |p| from p to p' makes an error of |p| grow by k = dp'/dp (see
/// StepMomentumGrowth). The momentum block becomes M C M^T with M = 1 + a u u^T, a = k - 1 and u
/// the direction after the step. With s = C_p. u (the momentum rows against u, every column) and
/// q = u . s_p:
///   C'_pj = C_pj + a u s_j for the other columns j,
///   C'_pp = C_pp + a (u s_p^T + s_p u^T) + a^2 q u u^T.
void DReferenceTrajectory::CarryEnergyLoss(double k, const double* mom, DMatrixRC<7, 7>& cov) {
  const double P = std::sqrt(Sq(mom[0]) + Sq(mom[1]) + Sq(mom[2]));
  if (!(P > 0.0) || !std::isfinite(k)) return;
  const double a = k - 1.0;
  const double u[3] = {mom[0] / P, mom[1] / P, mom[2] / P};
  double s[7];
  for (int j = 0; j < 7; j++)
    s[j] = u[0] * cov(0, j) + u[1] * cov(1, j) + u[2] * cov(2, j);
  const double q = u[0] * s[0] + u[1] * s[1] + u[2] * s[2];
  for (int i = 0; i < 3; i++) {
    for (int j = 3; j < 7; j++) {
      cov(i, j) += a * u[i] * s[j];
      cov(j, i) = cov(i, j);
    }
  }
  for (int i = 0; i < 3; i++) {
    for (int j = i; j < 3; j++) {
      cov(i, j) += a * (u[i] * s[j] + u[j] * s[i]) + a * a * q * u[i] * u[j];
      cov(j, i) = cov(i, j);
    }
  }
}

/// The fit's covariance at the beam line holds the straggling of the matter before the chambers,
/// which the momentum the chambers measured where they are does not share: carried out to the
/// measured end, its error of |p| is wider than the fit's own error there. With w = (u, 0) the
/// direction of |p| in the state, u = p/|p|, the carried variance of |p| s^2 = w^T C w and its
/// column c = C w, the fit's variance V_m replaces s^2 while every element keeps its regression
/// on |p|:
///   C' = C + ((V_m - s^2) / s^4) c c^T.
/// For V_m < s^2 this is the update of the carried state with a measurement of |p| of variance
/// V = s^2 V_m / (s^2 - V_m), the information of the fit's own end beyond that of its start.
void DReferenceTrajectory::RemeasureMomentum(double p_variance, const double* mom,
                                             DMatrixRC<7, 7>& cov) {
  const double P = std::sqrt(Sq(mom[0]) + Sq(mom[1]) + Sq(mom[2]));
  if (!(P > 0.0)) return;
  const double u[3] = {mom[0] / P, mom[1] / P, mom[2] / P};
  double c[7];
  for (int i = 0; i < 7; i++)
    c[i] = u[0] * cov(i, kPx) + u[1] * cov(i, kPy) + u[2] * cov(i, kPz);
  const double carried = u[0] * c[kPx] + u[1] * c[kPy] + u[2] * c[kPz];
  if (!(carried > 0.0) || !std::isfinite(carried)) return;
  const double f = (p_variance - carried) / (carried * carried);
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++)
      cov(i, j) += f * c[i] * c[j];
  }
}

/// The measured state's covariance M takes the place of the carried one's position and momentum
/// block. The measured state lies on the plane z = z_m with no error along it, so the carried
/// time is first taken to the plane's crossing: a displacement d of the track at the step moves
/// it by -(n . d)/(n . u) along its direction u, and its time by that over the speed v,
///   t' = t - g . d,  g = n / ((n . u) v),  n = (0, 0, 1),
/// which takes out of the time the start's error along the track, a shift of the whole track
/// that moves the crossing of no plane. The flight time carried from the start was flown with
/// the momentum at the start, whose error is the measured one's at the end plus the straggling
/// between, which the measured momentum does not share: the time keeps its variance, and its
/// regression on the carried momentum, b = C_t'p C_pp^-1, holds for the measured momentum's share:
///   C'_tj = b M_pj  (j the momentum and position),
///   C'_tt = C_t't' - b C_pp b^T + max(b C_pp b^T, b M_pp b^T),
/// the time's variance, or more where the measured momentum's error explains more of it than the
/// carried one did. Without a carried momentum error (C_pp singular) the time keeps its variance
/// alone.
void DReferenceTrajectory::TakeMeasuredCovariance(const double* mom, DMatrixRC<7, 7>& cov) const {
  constexpr int kState = DMeasuredState::kSize;
  const double P = std::sqrt(Sq(mom[0]) + Sq(mom[1]) + Sq(mom[2]));
  if (P > 0.0 && mom[2] > 0.0) {
    const double v = kSpeedOfLight * P / std::sqrt(P * P + mass_sq);
    const double g = P / (mom[2] * v);  // along z, ns/cm
    const double tz = cov(kT, kZ), zz = cov(kZ, kZ);
    for (int j = 0; j < kState; j++) {
      cov(kT, j) -= g * cov(kZ, j);
      cov(j, kT) = cov(kT, j);
    }
    cov(kT, kT) += -2.0 * g * tz + g * g * zz;
  }
  const double a00 = cov(kPx, kPx), a01 = cov(kPx, kPy), a02 = cov(kPx, kPz);
  const double a11 = cov(kPy, kPy), a12 = cov(kPy, kPz), a22 = cov(kPz, kPz);
  // The inverse of the symmetric momentum block by its cofactors.
  const double c00 = a11 * a22 - a12 * a12, c01 = a02 * a12 - a01 * a22,
               c02 = a01 * a12 - a02 * a11;
  const double c11 = a00 * a22 - a02 * a02, c12 = a01 * a02 - a00 * a12,
               c22 = a00 * a11 - a01 * a01;
  const double det = a00 * c00 + a01 * c01 + a02 * c02;
  const double scale = a00 * a11 * a22;
  double b[3] = {0.0, 0.0, 0.0};
  double explained = 0.0;
  if (scale > 0.0 && det > 1e-12 * scale && std::isfinite(det)) {
    const double t0 = cov(kT, kPx), t1 = cov(kT, kPy), t2 = cov(kT, kPz);
    b[0] = (c00 * t0 + c01 * t1 + c02 * t2) / det;
    b[1] = (c01 * t0 + c11 * t1 + c12 * t2) / det;
    b[2] = (c02 * t0 + c12 * t1 + c22 * t2) / det;
    explained = b[0] * t0 + b[1] * t1 + b[2] * t2;
  }
  const double unexplained = std::max(0.0, cov(kT, kT) - explained);
  for (int i = 0; i < kState; i++) {
    for (int j = 0; j < kState; j++)
      cov(i, j) = measured_state.Covariance(i, j);
  }
  double left = 0.0;
  for (int j = 0; j < kState; j++) {
    double row = 0.0;
    for (int k = 0; k < 3; k++)
      row += b[k] * measured_state.Covariance(k, j);
    cov(kT, j) = cov(j, kT) = row;
    if (j < 3) left += row * b[j];
  }
  cov(kT, kT) = unexplained + std::max(explained, left);
}

/// The scattering of a path L that ends at the track's position, with theta0^2 the variance of
/// the angle projected on a plane and P = 1 - u u^T the projector across the direction u:
///   C_pp += theta0^2 |p|^2 P + sigma_p^2 u u^T,  C_xx += theta0^2 L^2/3 P,
///   C_xp += theta0^2 |p| L/2 P,
/// the angle and the displacement of a thick scatterer; sigma_p^2 is the straggling of |p|.
void DReferenceTrajectory::AddMaterialNoise(double theta02, double sigma_p2, double L,
                                            const double* mom, DMatrixRC<7, 7>& cov) {
  // Short of the measurements' end a swim carries no noise: every term would be zero.
  if (theta02 == 0.0 && sigma_p2 == 0.0) return;
  const double p2 = Sq(mom[0]) + Sq(mom[1]) + Sq(mom[2]);
  if (!(p2 > 0.0)) return;
  const double P = std::sqrt(p2);
  const double u[3] = {mom[0] / P, mom[1] / P, mom[2] / P};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      const double across = (i == j ? 1.0 : 0.0) - u[i] * u[j];
      cov(i, j) += theta02 * p2 * across + sigma_p2 * u[i] * u[j];
      cov(3 + i, 3 + j) += theta02 * L * L / 3.0 * across;
      cov(3 + i, j) += theta02 * P * L / 2.0 * across;
      cov(j, 3 + i) += theta02 * P * L / 2.0 * across;
    }
  }
}

/// The step nearest the plane's crossing, searched from the detector's step as
/// `GetIntersectionWithPlane` does, of a swim that carried a covariance; null otherwise.
const DReferenceTrajectory::swim_step_t* DReferenceTrajectory::CarriedCrossingStep(
    const DVector3& origin, const DVector3& norm, DetectorSystem_t detector) const {
  if (!swum_with_covariance || Nswim_steps < 1) return nullptr;
  int first_i = 0;
  if (detector == SYS_TOF) first_i = index_at_tof;
  if (detector == SYS_FCAL) first_i = index_at_fcal;
  if (first_i < 0) return nullptr;
  if (detector == SYS_START) return FindFirstPlaneCrossing(origin, norm);
  return FindPlaneCrossing(origin, norm, first_i);
}

/// C' = T C T^T with T = 1 - u n^T / (n . u): a displacement d of the track at the step moves
/// its crossing of the plane by d - u (n . d)/(n . u), u the direction there, and the path to it
/// by -(n . d)/(n . u), of variance a^T C a with a = n/(n . u).
bool DReferenceTrajectory::GetPlaneCrossingCovariance(const DVector3& origin, const DVector3& norm,
                                                      DMatrixRC<3, 3>& cov,
                                                      DetectorSystem_t detector,
                                                      double* path_variance) const {
  const swim_step_t* step = CarriedCrossingStep(origin, norm, detector);
  if (!step) return false;
  const double P = step->mom.Mag();
  const double n_mag = norm.Mag();
  if (!(P > 0.0) || !(n_mag > 0.0)) return false;
  const double u[3] = {step->mom.X() / P, step->mom.Y() / P, step->mom.Z() / P};
  const double n[3] = {norm.X() / n_mag, norm.Y() / n_mag, norm.Z() / n_mag};
  const double nu = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
  if (!(std::fabs(nu) > 0.0)) return false;
  const double C[3][3] = {{step->cov_x_x, step->cov_x_y, step->cov_x_z},
                          {step->cov_x_y, step->cov_y_y, step->cov_y_z},
                          {step->cov_x_z, step->cov_y_z, step->cov_z_z}};
  double T[3][3];
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      T[i][j] = (i == j ? 1.0 : 0.0) - u[i] * n[j] / nu;
  }
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      double sum = 0.0;
      for (int k = 0; k < 3; k++) {
        for (int l = 0; l < 3; l++)
          sum += T[i][k] * C[k][l] * T[j][l];
      }
      cov(i, j) = sum;
    }
  }
  if (path_variance) {
    double v = 0.0;
    for (int k = 0; k < 3; k++) {
      for (int l = 0; l < 3; l++)
        v += n[k] * C[k][l] * n[l];
    }
    *path_variance = v / (nu * nu);
  }
  return std::isfinite(cov(0, 0)) && std::isfinite(cov(1, 1)) && std::isfinite(cov(2, 2));
}

namespace {

/// A displacement d and a time error dt at a step move the crossing of a plane of normal n by
/// -a . d along the path, with a = n/(n . u), and its time by dt - (a . d)/v, v = beta c; the
/// crossing point moves by T d, T = 1 - u n^T/(n . u). The time plus w . X then moves by
/// dt - g . d with g = a/v - T^T w = a/v - w + n (u . w)/(n . u):
///   var = C_tt - 2 (g . C_xt) + g^T C_xx g,
/// which for w = 0 is the flight time's own. The time's variance is the one the step carried to
/// its end, which the crossing lies within: a slow track gathers most of it over its last steps.
bool TimeVarianceAcross(const DReferenceTrajectory::swim_step_t& step, const DVector3& norm,
                        const DVector3& position_weight, double mass_sq, double& time_variance) {
  const double P = step.mom.Mag();
  const double n_mag = norm.Mag();
  if (!(P > 0.0) || !(n_mag > 0.0)) return false;
  const double u[3] = {step.mom.X() / P, step.mom.Y() / P, step.mom.Z() / P};
  const double n[3] = {norm.X() / n_mag, norm.Y() / n_mag, norm.Z() / n_mag};
  const double nu = n[0] * u[0] + n[1] * u[1] + n[2] * u[2];
  if (!(std::fabs(nu) > 0.0)) return false;
  const double w[3] = {position_weight.X(), position_weight.Y(), position_weight.Z()};
  const double uw = u[0] * w[0] + u[1] * w[1] + u[2] * w[2];
  const double v = kSpeedOfLight * P / std::sqrt(P * P + mass_sq);
  double g[3];
  for (int k = 0; k < 3; k++)
    g[k] = n[k] / (nu * v) - w[k] + n[k] * uw / nu;
  const double C[3][3] = {{step.cov_x_x, step.cov_x_y, step.cov_x_z},
                          {step.cov_x_y, step.cov_y_y, step.cov_y_z},
                          {step.cov_x_z, step.cov_y_z, step.cov_z_z}};
  const double C_xt[3] = {step.cov_x_t, step.cov_y_t, step.cov_z_t};
  double position = 0.0, position_time = 0.0;
  for (int k = 0; k < 3; k++) {
    position_time += g[k] * C_xt[k];
    for (int l = 0; l < 3; l++)
      position += g[k] * C[k][l] * g[l];
  }
  time_variance = step.cov_t_t - 2.0 * position_time + position;
  return std::isfinite(time_variance) && time_variance >= 0.0;
}

}  // namespace

bool DReferenceTrajectory::GetPlaneCrossingTimeVariance(const DVector3& origin,
                                                        const DVector3& norm, double& time_variance,
                                                        DetectorSystem_t detector) const {
  return GetPlaneCrossingTimeVariance(origin, norm, DVector3(0.0, 0.0, 0.0), time_variance,
                                      detector);
}

bool DReferenceTrajectory::GetPlaneCrossingTimeVariance(const DVector3& origin,
                                                        const DVector3& norm,
                                                        const DVector3& position_weight,
                                                        double& time_variance,
                                                        DetectorSystem_t detector) const {
  const swim_step_t* step = CarriedCrossingStep(origin, norm, detector);
  return step && TimeVarianceAcross(*step, norm, position_weight, mass_sq, time_variance);
}
