// Forward state propagation: the state (x, y, tx, ty, q/p) moved along z through the field and
// the material, its Jacobian, the mean energy loss and the process noise.
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr double kBendConstant = k_pt_per_tesla_cm;  // GeV/c per tesla per cm
constexpr double kTiny = 3e-8;
constexpr double kMaxQOverP = 100.0;  // 1/GeV: energy loss off beyond
constexpr double kMaxSlope = 10.0;

double Clamp(double value, double limit) {
  return std::max(-limit, std::min(limit, value));
}

/// A field value, tesla.
struct FieldValue {
  double x, y, z;
};

// dx/dz = tx, dy/dz = ty, with k = k_pt_per_tesla_cm and dsdz = sqrt(1 + tx^2 + ty^2)
//   dtx/dz = k (q/p) dsdz (ty Bz + tx ty Bx - (1 + tx^2) By),
//   dty/dz = k (q/p) dsdz ((1 + ty^2) Bx - tx ty By - tx Bz),
//   d(q/p)/dz = -(q/p)^3 E dEdx dsdz  (dEdx < 0 in matter), with E^2 = 1/(q/p)^2 + m^2.
inline void ForwardDerivative(const DMatrix5x1& S, double dEdx, const FieldValue& B,
                              bool correct_for_eloss, double mass2, DMatrix5x1& D) {
  using F = DTrackFitterKalmanSIMD;
  const double q_over_p = S(F::state_q_over_p);
  if (std::fabs(q_over_p) > kMaxQOverP) dEdx = 0.0;
  const double tx = Clamp(S(F::state_tx), kMaxSlope);
  const double ty = Clamp(S(F::state_ty), kMaxSlope);
  const double dsdz = std::sqrt(1.0 + tx * tx + ty * ty);
  const double kq_over_p_dsdz = kBendConstant * q_over_p * dsdz;
  D(F::state_x) = tx;
  D(F::state_y) = ty;
  D(F::state_tx) = kq_over_p_dsdz * (ty * B.z + tx * ty * B.x - (1.0 + tx * tx) * B.y);
  D(F::state_ty) = kq_over_p_dsdz * ((1.0 + ty * ty) * B.x - tx * ty * B.y - tx * B.z);
  D(F::state_q_over_p) = 0.0;
  if (correct_for_eloss && std::fabs(dEdx) > kTiny) {
    const double E = std::sqrt(1.0 / (q_over_p * q_over_p) + mass2);
    D(F::state_q_over_p) = -q_over_p * q_over_p * q_over_p * E * dEdx * dsdz;
  }
}

}  // namespace

jerror_t DTrackFitterKalmanSIMD::CalcDeriv(double, const DMatrix5x1& S, double dEdx,
                                           DMatrix5x1& D) {
  ForwardDerivative(S, dEdx, {Bx, By, Bz}, CORRECT_FOR_ELOSS, mass2, D);
  return NOERROR;
}

// Fourth-order Runge-Kutta from the field held in the cache, moved linearly with the cached
// gradient to each stage point; the cache is left holding the field of the last stage.
double DTrackFitterKalmanSIMD::FasterStep(double oldz, double newz, double dEdx, DMatrix5x1& S) {
  const double delta_z = newz - oldz;
  if (std::fabs(delta_z) < kTiny) return 0.0;
  const double delta_z_over_2 = 0.5 * delta_z;
  const double ds =
      std::sqrt(1.0 + S(state_tx) * S(state_tx) + S(state_ty) * S(state_ty)) * delta_z;
  const FieldValue B0{Bx, By, Bz};
  const double x0 = S(state_x), y0 = S(state_y);
  auto field_at = [&](const DMatrix5x1& S1, double dz) {
    const double dx = S1(state_x) - x0;
    const double dy = S1(state_y) - y0;
    return FieldValue{B0.x + dBxdx * dx + dBxdy * dy + dBxdz * dz,
                      B0.y + dBydx * dx + dBydy * dy + dBydz * dz,
                      B0.z + dBzdx * dx + dBzdy * dy + dBzdz * dz};
  };
  const bool eloss = CORRECT_FOR_ELOSS;
  DMatrix5x1 D1, D2, D3, D4;
  ForwardDerivative(S, dEdx, B0, eloss, mass2, D1);
  DMatrix5x1 S1 = S + delta_z_over_2 * D1;
  ForwardDerivative(S1, dEdx, field_at(S1, delta_z_over_2), eloss, mass2, D2);
  S1 = S + delta_z_over_2 * D2;
  ForwardDerivative(S1, dEdx, field_at(S1, delta_z_over_2), eloss, mass2, D3);
  S1 = S + delta_z * D3;
  const FieldValue B_end = field_at(S1, delta_z);
  ForwardDerivative(S1, dEdx, B_end, eloss, mass2, D4);
  Bx = B_end.x;
  By = B_end.y;
  Bz = B_end.z;
  S += (0.16666666666666666 * delta_z) * D1 + (0.3333333333333333 * delta_z) * D2 +
       (0.3333333333333333 * delta_z) * D3 + (0.16666666666666666 * delta_z) * D4;
  return ds;
}

double DTrackFitterKalmanSIMD::Step(double oldz, double newz, double dEdx, DMatrix5x1& S) {
  if (std::fabs(newz - oldz) < kTiny) return 0.0;
  LookUpField(S(state_x), S(state_y), oldz);
  return FasterStep(oldz, newz, dEdx, S);
}

// The rate matrix A = d(dS/dz)/dS of the equations of motion at S, from the field members.
void DTrackFitterKalmanSIMD::ForwardRateMatrix(const DMatrix5x1& S, double dEdx,
                                               DMatrix5x5& A) const {
  A = DMatrix5x5();
  double q_over_p = S(state_q_over_p);
  if (std::fabs(q_over_p) > kMaxQOverP) {
    q_over_p = q_over_p > 0 ? kMaxQOverP : -kMaxQOverP;
    dEdx = 0.0;
  }
  const double tx = Clamp(S(state_tx), kMaxSlope);
  const double ty = Clamp(S(state_ty), kMaxSlope);
  const double tx2 = tx * tx, ty2 = ty * ty, txty = tx * ty;
  const double one_plus_tx2 = 1.0 + tx2, one_plus_ty2 = 1.0 + ty2;
  const double dsdz = std::sqrt(1.0 + tx2 + ty2);
  const double kds = kBendConstant * dsdz;
  const double h = kBendConstant * q_over_p / dsdz;
  const double f = kBendConstant * q_over_p * dsdz;

  A(state_x, state_tx) = 1.0;
  A(state_y, state_ty) = 1.0;
  A(state_tx, state_q_over_p) = kds * (ty * Bz + txty * Bx - one_plus_tx2 * By);
  A(state_ty, state_q_over_p) = kds * (one_plus_ty2 * Bx - txty * By - tx * Bz);
  A(state_tx, state_tx) = h * (ty * Bx * (1.0 + 2.0 * tx2 + ty2) -
                               tx * By * (3.0 * one_plus_tx2 + 2.0 * ty2) + txty * Bz);
  A(state_tx, state_ty) = h * ((tx * Bx + Bz) * (1.0 + tx2 + 2.0 * ty2) - ty * By * one_plus_tx2);
  A(state_ty, state_tx) = -h * ((ty * By + Bz) * (1.0 + 2.0 * tx2 + ty2) - tx * Bx * one_plus_ty2);
  A(state_ty, state_ty) = h * (ty * Bx * (3.0 * one_plus_ty2 + 2.0 * tx2) -
                               tx * By * (1.0 + tx2 + 2.0 * ty2) - txty * Bz);
  A(state_tx, state_x) = f * (ty * dBzdx + txty * dBxdx - one_plus_tx2 * dBydx);
  A(state_tx, state_y) = f * (ty * dBzdy + txty * dBxdy - one_plus_tx2 * dBydy);
  A(state_ty, state_x) = f * (one_plus_ty2 * dBxdx - txty * dBydx - tx * dBzdx);
  A(state_ty, state_y) = f * (one_plus_ty2 * dBxdy - txty * dBydy - tx * dBzdy);

  if (CORRECT_FOR_ELOSS && std::fabs(dEdx) > kTiny) {
    const double E = std::sqrt(1.0 / (q_over_p * q_over_p) + mass2);
    A(state_q_over_p, state_q_over_p) =
        -dEdx * dsdz / E * (2.0 + 3.0 * mass2 * q_over_p * q_over_p);
    const double temp = -(q_over_p * q_over_p * q_over_p / dsdz) * E * dEdx;
    A(state_q_over_p, state_tx) = tx * temp;
    A(state_q_over_p, state_ty) = ty * temp;
  }
}

// J = exp(dz A) to second order in dz, J = 1 + dz A + dz^2/2 A^2, with the rate matrix A taken
// at the middle of the step: the state there from the rates at the start, the field from the
// start's value and gradient. The first-order form 1 + dz A(start) leaves out the curvature of
// the path within the step: x and y would not move with the slopes' change over it (dz^2/2
// dtx/dz), which over the 33 cm of a pion of 0.5 GeV/c at 60 degrees left dx/d(q/p) 18% short.
// The field members keep the field looked up at the start.
jerror_t DTrackFitterKalmanSIMD::StepJacobian(double oldz, double newz, const DMatrix5x1& S,
                                              double dEdx, DMatrix5x5& J) {
  J = I5x5;
  const double delta_z = newz - oldz;
  if (std::fabs(delta_z) < kTiny) return NOERROR;
  LookUpField(S(state_x), S(state_y), oldz);
  const double Bx0 = Bx, By0 = By, Bz0 = Bz;
  DMatrix5x1 D;
  CalcDeriv(oldz, S, dEdx, D);
  const DMatrix5x1 S_mid = S + (0.5 * delta_z) * D;
  const double dx = S_mid(state_x) - S(state_x), dy = S_mid(state_y) - S(state_y);
  const double dz = 0.5 * delta_z;
  Bx = Bx0 + dBxdx * dx + dBxdy * dy + dBxdz * dz;
  By = By0 + dBydx * dx + dBydy * dy + dBydz * dz;
  Bz = Bz0 + dBzdx * dx + dBzdy * dy + dBzdz * dz;
  DMatrix5x5 A;
  ForwardRateMatrix(S_mid, dEdx, A);
  Bx = Bx0;
  By = By0;
  Bz = Bz0;
  // A's rows x and y are unit rows (dx/dz = tx, dy/dz = ty), its q/p row lacks x and y, and its
  // columns x and y hold only the field gradients' terms of rows tx and ty. So (A^2)(x, .) =
  // A(tx, .), (A^2)(y, .) = A(ty, .), and a row r of tx, ty and q/p has
  //   (A^2)(r, j) = A(r, x) [j = tx] + A(r, y) [j = ty] + A(r, tx) A(tx, j) + A(r, ty) A(ty, j)
  //                 + A(r, q/p) A(q/p, j),
  // where A(q/p, x) = A(q/p, y) = 0; the terms are summed in this order.
  const double half_dz2 = 0.5 * delta_z * delta_z;
  auto add = [&](int i, int j, double A2) { J(i, j) += delta_z * A(i, j) + half_dz2 * A2; };
  for (int j = 0; j < 5; j++) {
    add(state_x, j, A(state_tx, j));
    add(state_y, j, A(state_ty, j));
  }
  for (int i : {state_tx, state_ty, state_q_over_p}) {
    const double a_tx = A(i, state_tx), a_ty = A(i, state_ty), a_q = A(i, state_q_over_p);
    for (int j : {state_x, state_y}) {
      add(i, j, a_tx * A(state_tx, j) + a_ty * A(state_ty, j));
    }
    add(i, state_tx,
        A(i, state_x) + a_tx * A(state_tx, state_tx) + a_ty * A(state_ty, state_tx) +
            a_q * A(state_q_over_p, state_tx));
    add(i, state_ty,
        A(i, state_y) + a_tx * A(state_tx, state_ty) + a_ty * A(state_ty, state_ty) +
            a_q * A(state_q_over_p, state_ty));
    add(i, state_q_over_p,
        a_tx * A(state_tx, state_q_over_p) + a_ty * A(state_ty, state_q_over_p) +
            a_q * A(state_q_over_p, state_q_over_p));
  }
  return NOERROR;
}

// Minus the Bethe-Bloch mean loss per cm, GeV/cm:
//   K rho Z/A / beta^2 (2 (LnI + beta^2) - ln(2 me bg^2 Tmax) + delta).
double DTrackFitterKalmanSIMD::GetdEdx(double q_over_p, double K_rho_Z_over_A, double rho_Z_over_A,
                                       double LnI) const {
  if (!(rho_Z_over_A > 0.0)) return 0.0;
  return LossRate(LossKinematicsOf(q_over_p), K_rho_Z_over_A, rho_Z_over_A, LnI);
}

DTrackFitterKalmanSIMD::LossKinematics DTrackFitterKalmanSIMD::LossKinematicsOf(
    double q_over_p) const {
  const double p = std::fabs(1.0 / q_over_p);
  const double betagamma = p / MASS;
  const double betagamma2 = betagamma * betagamma;
  const double gamma2 = 1.0 + betagamma2;
  const double beta2 = std::max(betagamma2 / gamma2, 3e-8);
  const double two_Me_betagamma_sq = two_m_e * betagamma2;
  const double Tmax = two_Me_betagamma_sq / (1.0 + 2.0 * std::sqrt(gamma2) * m_ratio + m_ratio_sq);
  return {betagamma, beta2, std::log(two_Me_betagamma_sq * Tmax)};
}

double DTrackFitterKalmanSIMD::LossRate(const LossKinematics& kinematics, double K_rho_Z_over_A,
                                        double rho_Z_over_A, double LnI) const {
  if (!(rho_Z_over_A > 0.0)) return 0.0;
  const double beta2 = kinematics.beta2;
  const double delta =
      SternheimerDensityEffect(kinematics.betagamma, density_memo_.Of(rho_Z_over_A, LnI));
  return K_rho_Z_over_A / beta2 * (2.0 * (LnI + beta2) - kinematics.log_energy_transfer + delta);
}

// Multiple scattering of a path ds in the forward parameters: sig2_ms = 1.1e-6 chi2c (q/p)^2
// ((1 + nu)/nu ln(1 + nu) - 1) in each plane across the track. Kicks spread evenly along the path
// give a slope covariance sig2_ms (1 + t^2) M, an offset covariance at fixed z of sig2_ms ds^2/3 M
// and a correlation of sig2_ms (ds/2) sqrt(1 + t^2) M, with t^2 = tx^2 + ty^2 and
// M = [[1 + tx^2, tx ty], [tx ty, 1 + ty^2]]. ds is signed by the direction in which the
// covariance is carried: positive along the track, negative when a filter carries its state
// back upstream, where a kick that turns the slope one way has moved the earlier point the other.
jerror_t DTrackFitterKalmanSIMD::GetProcessNoise(double ds, double chi2c_factor,
                                                 double chi2a_factor, double chi2a_corr,
                                                 const DMatrix5x1& S, DMatrix5x5& Q) {
  Q = DMatrix5x5();
  if (!USE_MULS_COVARIANCE || !(chi2c_factor > 0.0) || !(std::fabs(ds) > kTiny)) return NOERROR;
  const double q_over_p = S(state_q_over_p);
  ForwardNoiseShape(S, 1.0, 0.5 * ds, ds * ds / 3.0, Q);
  const double one_over_beta2 = 1.0 + mass2 * q_over_p * q_over_p;
  StepMaterial_t material;
  material.chi2c_factor = chi2c_factor;
  material.chi2a_factor = chi2a_factor;
  material.chi2a_corr = chi2a_corr;
  Q *= ScatteringVariance(std::fabs(ds), material, one_over_beta2, q_over_p * q_over_p);
  return NOERROR;
}

void DTrackFitterKalmanSIMD::ForwardNoiseShape(const DMatrix5x1& S, double w0, double w1, double w2,
                                               DMatrix5x5& Q) {
  Q = DMatrix5x5();
  const double tx = S(state_tx), ty = S(state_ty);
  const double one_plus_tsquare = 1.0 + tx * tx + ty * ty;
  const double slope = w0 * one_plus_tsquare;
  const double correlation = w1 * std::sqrt(one_plus_tsquare);
  const double M[2][2] = {{1.0 + tx * tx, tx * ty}, {tx * ty, 1.0 + ty * ty}};
  constexpr int kOffset[2] = {state_x, state_y}, kSlope[2] = {state_tx, state_ty};
  for (int i = 0; i < 2; i++) {
    for (int j = 0; j < 2; j++) {
      Q(kOffset[i], kOffset[j]) = w2 * M[i][j];
      Q(kSlope[i], kSlope[j]) = slope * M[i][j];
      Q(kOffset[i], kSlope[j]) = Q(kSlope[j], kOffset[i]) = correlation * M[i][j];
    }
  }
}

// Straggling: sigma_E = 10 K rho Z/A ds / beta^2.
double DTrackFitterKalmanSIMD::GetEnergyVariance(double ds, double one_over_beta2,
                                                 double K_rho_Z_over_A) const {
  if (!(K_rho_Z_over_A > 0.0)) return 0.0;
  const double sigma = 10.0 * K_rho_Z_over_A * one_over_beta2 * ds;
  return sigma * sigma;
}

// Each Jacobian looks up the field at the state it is taken at, which the step of that state
// then uses as it stands.
DTrackFitterKalmanSIMD::ReferenceSteps DTrackFitterKalmanSIMD::CarryToPlane(double z, double dz,
                                                                            double dedx,
                                                                            DMatrix5x1& S0,
                                                                            DMatrix5x5& C) {
  ReferenceSteps steps;
  double my_z = z;
  auto carry = [&](double step_dz) {
    DMatrix5x5 J;
    StepJacobian(my_z, my_z + step_dz, S0, dedx, J);
    C = kalman::Sandwich<kalman::kForwardShape>(C, J);
    FasterStep(my_z, my_z + step_dz, dedx, S0);
  };
  if (std::fabs(dz) > mStepSizeZ) {
    steps.my_dz = dz > 0 ? mStepSizeZ : -mStepSizeZ;
    steps.num_steps = static_cast<int>(std::fabs(dz / steps.my_dz));
    steps.dz3 = dz - steps.num_steps * steps.my_dz;
    for (int j = 0; j < steps.num_steps; j++) {
      carry(steps.my_dz);
      my_z += steps.my_dz;
    }
    carry(steps.dz3);
  } else {
    carry(dz);
  }
  return steps;
}

void DTrackFitterKalmanSIMD::CarryBack(double newz, double z, const ReferenceSteps& steps,
                                       double dedx, DMatrix5x1& S0, DMatrix5x1& S, DMatrix5x5& C) {
  DMatrix5x5 J;
  double my_z = newz;
  for (int j = 0; j < steps.num_steps; j++) {
    StepJacobian(my_z, my_z - steps.my_dz, S0, dedx, J);
    C = kalman::Sandwich<kalman::kForwardShape>(C, J);
    FasterStep(my_z, my_z - steps.my_dz, dedx, S0);
    Step(my_z, my_z - steps.my_dz, dedx, S);
    my_z -= steps.my_dz;
  }
  StepJacobian(my_z, z, S0, dedx, J);
  C = kalman::Sandwich<kalman::kForwardShape>(C, J);
  Step(my_z, z, dedx, S);
}
