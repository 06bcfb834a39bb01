// Central state propagation: the state (q/pt, phi, tanl, D, z) at a transverse point xy moved
// along the path length s through the solenoid field with energy loss.
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <cmath>

namespace {

/// GeV/c per tesla per cm of bending radius.
constexpr double kBendConstant = k_pt_per_tesla_cm;  // GeV/c per tesla per cm
/// Shortest step that is carried out, cm; smallest energy loss that is applied, GeV/cm.
constexpr double kTinyStep = 3e-8;
/// Largest |tanl| that is propagated; cos and sin of atan(10).
constexpr double kMaxTanl = 10.0;
constexpr double kCosAtan10 = 0.0995037190209988;
constexpr double kSinAtan10 = 0.9950371902099892;
/// Below this transverse momentum (GeV/c) the energy loss is switched off.
constexpr double kMinPtForEloss = 0.01;
/// Turn over a step (rad) below which the slides along the track take their series.
constexpr double kSmallTurn = 1e-4;
/// Relative momentum step of the numerical slope of the loss rate.
constexpr double kRateDerivativeStep = 1e-3;

struct DipAngle {
  double cosl, sinl;
};

/// cos and sin of the dip angle lambda = atan(t).
void CosSinOfAtan(double t, double& c, double& s) {
  const double lambda = std::atan(t);
  c = std::cos(lambda);
  s = std::sin(lambda);
}

/// The dip angle of tanl; `limited` takes that of tanl = 10 beyond |tanl| = 10.
DipAngle DipOf(double tanl, bool limited, CosSinMemo& memo) {
  if (limited && std::fabs(tanl) > kMaxTanl) {
    return {kCosAtan10, tanl > 0 ? kSinAtan10 : -kSinAtan10};
  }
  DipAngle dip;
  memo.Of(tanl, CosSinOfAtan, dip.cosl, dip.sinl);
  return dip;
}

}  // namespace

void DTrackFitterKalmanSIMD::CosSinDip(double tanl, double& cosl, double& sinl) const {
  dip_memo_.Of(tanl, CosSinOfAtan, cosl, sinl);
}

void DTrackFitterKalmanSIMD::LookUpField(double x, double y, double z) {
  bfield->GetFieldAndGradient(x, y, z, Bx, By, Bz, dBxdx, dBxdy, dBxdz, dBydx, dBydy, dBydz, dBzdx,
                              dBzdy, dBzdz);
}

// Equations of motion, with A = By cos(phi) - Bx sin(phi) and k = k_pt_per_tesla_cm:
//   d(q/pt)/ds = k (q/pt)^2 sinl A - (q/pt) E/p^2 dEdx,
//   dphi/ds = k (q/pt) ((Bx cos(phi) + By sin(phi)) sinl - Bz cosl),
//   dtanl/ds = k (q/pt) A / cosl,   dz/ds = sinl,   dxy/ds = cosl (cos(phi), sin(phi)).
jerror_t DTrackFitterKalmanSIMD::CalcDeriv(KalmanVector2& dpos, const DMatrix5x1& S, double dEdx,
                                           DMatrix5x1& D1) {
  const double q_over_pt = S(state_q_over_pt);
  const DipAngle dip = DipOf(S(state_tanl), true, dip_memo_);
  const double pt = std::fabs(1.0 / q_over_pt);
  if (pt < kMinPtForEloss) dEdx = 0.0;
  double cosphi, sinphi;
  CosSinPhi(S(state_phi), cosphi, sinphi);
  const double kq_over_pt = kBendConstant * q_over_pt;
  const double A = By * cosphi - Bx * sinphi;

  D1(state_q_over_pt) = kq_over_pt * q_over_pt * dip.sinl * A;
  D1(state_phi) = kq_over_pt * ((Bx * cosphi + By * sinphi) * dip.sinl - Bz * dip.cosl);
  D1(state_tanl) = kq_over_pt * A / dip.cosl;
  D1(state_z) = dip.sinl;
  dpos.Set(dip.cosl * cosphi, dip.cosl * sinphi);
  if (CORRECT_FOR_ELOSS && std::fabs(dEdx) > kTinyStep) {
    const double p = pt / dip.cosl;
    const double E = std::sqrt(p * p + mass2);
    D1(state_q_over_pt) -= q_over_pt * E / (p * p) * dEdx;
  }
  return NOERROR;
}

// The derivative matrix J1 = d(dS/ds)/dS of the equations of motion at S, with the field and
// its z gradient looked up at the point (the transverse gradients do not enter).
jerror_t DTrackFitterKalmanSIMD::CalcDerivAndJacobian(const KalmanVector2& xy, KalmanVector2& dxy,
                                                      const DMatrix5x1& S, double dEdx,
                                                      DMatrix5x5& J1, DMatrix5x1& D1) {
  LookUpField(xy.X(), xy.Y(), S(state_z));
  const double q_over_pt = S(state_q_over_pt);
  const DipAngle dip = DipOf(S(state_tanl), true, dip_memo_);
  const double pt = std::fabs(1.0 / q_over_pt);
  if (pt < kMinPtForEloss) dEdx = 0.0;
  double cosphi, sinphi;
  CosSinPhi(S(state_phi), cosphi, sinphi);
  const double cosl = dip.cosl, sinl = dip.sinl;
  const double cosl2 = cosl * cosl, cosl3 = cosl2 * cosl;
  const double kq = kBendConstant * q_over_pt;
  const double A = By * cosphi - Bx * sinphi;
  const double Bt = By * sinphi + Bx * cosphi;

  D1(state_q_over_pt) = kq * q_over_pt * sinl * A;
  D1(state_phi) = kq * (Bt * sinl - Bz * cosl);
  D1(state_tanl) = kq * A / cosl;
  D1(state_z) = sinl;
  dxy.Set(cosl * cosphi, cosl * sinphi);

  J1(state_q_over_pt, state_q_over_pt) = 2.0 * kq * sinl * A;
  J1(state_q_over_pt, state_phi) = -kq * q_over_pt * sinl * Bt;
  J1(state_q_over_pt, state_tanl) = kq * q_over_pt * cosl3 * A;
  J1(state_q_over_pt, state_z) = kq * q_over_pt * sinl * (dBydz * cosphi - dBxdz * sinphi);
  J1(state_phi, state_q_over_pt) = kBendConstant * (Bt * sinl - Bz * cosl);
  J1(state_phi, state_phi) = kq * sinl * A;
  J1(state_phi, state_tanl) = kq * cosl2 * (Bt * cosl + Bz * sinl);
  J1(state_phi, state_z) = kq * ((dBxdz * cosphi + dBydz * sinphi) * sinl - dBzdz * cosl);
  J1(state_tanl, state_q_over_pt) = kBendConstant * A / cosl;
  J1(state_tanl, state_phi) = -kq * Bt / cosl;
  J1(state_tanl, state_tanl) = kq * sinl * A;
  J1(state_tanl, state_z) = kq * (dBydz * cosphi - dBxdz * sinphi) / cosl;
  J1(state_z, state_tanl) = cosl3;

  if (CORRECT_FOR_ELOSS && std::fabs(dEdx) > kTinyStep) {
    const double p = pt / cosl;
    const double p2 = p * p;
    const double E = std::sqrt(p2 + mass2);
    const double m2_over_p2 = mass2 / p2;
    const double q = pt * q_over_pt;
    D1(state_q_over_pt) -= q_over_pt * E / p2 * dEdx;
    J1(state_q_over_pt, state_q_over_pt) -= dEdx * (2.0 + 3.0 * m2_over_p2) / E;
    J1(state_q_over_pt, state_tanl) += q * dEdx * sinl * (1.0 + 2.0 * m2_over_p2) / (p * E);
  }
  SlideToTransversePoint(D1, cosl * sinl, J1);
  return NOERROR;
}

// Stages 2 to 4 take the field from the start point's value and gradient, linearly
// extrapolated to each stage point.
void DTrackFitterKalmanSIMD::CentralStages(double ds, const DMatrix5x1& S, double dEdx,
                                           DMatrix5x1 D[4], KalmanVector2 dxy[4]) {
  const double ds_2 = 0.5 * ds;
  const double Bx0 = Bx, By0 = By, Bz0 = Bz;
  auto move_field = [&](double dx, double dy, double dz) {
    Bx = Bx0 + dBxdx * dx + dBxdy * dy + dBxdz * dz;
    By = By0 + dBydx * dx + dBydy * dy + dBydz * dz;
    Bz = Bz0 + dBzdx * dx + dBzdy * dy + dBzdz * dz;
  };
  DMatrix5x1 S1 = S + ds_2 * D[0];
  move_field(ds_2 * dxy[0].X(), ds_2 * dxy[0].Y(), S1(state_z) - S(state_z));
  CalcDeriv(dxy[1], S1, dEdx, D[1]);
  S1 = S + ds_2 * D[1];
  move_field(ds_2 * dxy[1].X(), ds_2 * dxy[1].Y(), S1(state_z) - S(state_z));
  CalcDeriv(dxy[2], S1, dEdx, D[2]);
  S1 = S + ds * D[2];
  move_field(ds * dxy[2].X(), ds * dxy[2].Y(), S1(state_z) - S(state_z));
  CalcDeriv(dxy[3], S1, dEdx, D[3]);
}

KalmanVector2 DTrackFitterKalmanSIMD::CentralDisplacement(double ds, const KalmanVector2 dxy[4]) {
  const double ds_over_6 = 0.16666666666666666 * ds;
  const double ds_over_3 = 0.3333333333333333 * ds;
  return ds_over_6 * dxy[0] + ds_over_3 * dxy[1] + ds_over_3 * dxy[2] + ds_over_6 * dxy[3];
}

// S += ds/6 D1 + ds/3 D2 + ds/3 D3 + ds/6 D4, with |tanl| kept within 10.
void DTrackFitterKalmanSIMD::CombineCentralStages(double ds, const DMatrix5x1 D[4], DMatrix5x1& S) {
  const double ds_over_6 = 0.16666666666666666 * ds;
  const double ds_over_3 = 0.3333333333333333 * ds;
  S += ds_over_6 * D[0];
  S += ds_over_3 * D[1];
  S += ds_over_3 * D[2];
  S += ds_over_6 * D[3];
  if (std::fabs(S(state_tanl)) > kMaxTanl) S(state_tanl) = S(state_tanl) > 0 ? kMaxTanl : -kMaxTanl;
}

jerror_t DTrackFitterKalmanSIMD::FasterStep(KalmanVector2& xy, double ds, DMatrix5x1& S,
                                            double dEdx) {
  if (std::fabs(ds) < kTinyStep) return NOERROR;
  DMatrix5x1 D[4];
  KalmanVector2 dxy[4];
  CalcDeriv(dxy[0], S, dEdx, D[0]);
  CentralStages(ds, S, dEdx, D, dxy);
  CombineCentralStages(ds, D, S);
  xy += CentralDisplacement(ds, dxy);
  return NOERROR;
}

jerror_t DTrackFitterKalmanSIMD::Step(KalmanVector2& xy, double ds, DMatrix5x1& S, double dEdx) {
  if (std::fabs(ds) < kTinyStep) return NOERROR;
  LookUpField(xy.X(), xy.Y(), S(state_z));
  return FasterStep(xy, ds, S, dEdx);
}

// The D row from the circle through the start point: with qrc = F pt_signed/(k B) the signed
// radius of curvature and rc the distance from the end point to the centre,
//   dD'/dD = q (dx sin(phi) - dy cos(phi) + qrc + D)/rc, dD'/d(q/pt) = qrc (1 - dD'/dD)/(q/pt),
//   dD'/dphi = q (qrc + D)(dx cos(phi) + dy sin(phi))/rc.
// A larger q/pt bends the track further to the side the field turns it to, so dD'/d(q/pt)
// changes sign with the field, as qrc/(q/pt) = F/((q/pt)^2 k B) does.
// Without field the circle becomes the straight line.
void DTrackFitterKalmanSIMD::SetCentralJacobianDRow(const KalmanVector2& dxy, const DMatrix5x1& S,
                                                    double B, DMatrix5x5& J) const {
  double cosphi, sinphi;
  CosSinPhi(S(state_phi), cosphi, sinphi);
  const double dx = dxy.X(), dy = dxy.Y();
  J(state_D, state_tanl) = 0.0;
  J(state_D, state_z) = 0.0;
  if (!(B > 0.0)) {
    J(state_D, state_D) = 1.0;
    J(state_D, state_q_over_pt) = 0.0;
    J(state_D, state_phi) = dx * cosphi + dy * sinphi;
    return;
  }
  const double qpt = FactorForSenseOfRotation / S(state_q_over_pt);
  const double q = FactorForSenseOfRotation * (S(state_q_over_pt) > 0 ? 1.0 : -1.0);
  const double qrc_old = qpt / (kBendConstant * B);
  const double qrc_plus_D = qrc_old + S(state_D);
  const double dx_sinphi_minus_dy_cosphi = dx * sinphi - dy * cosphi;
  const double rc = std::sqrt(dx * dx + dy * dy + 2.0 * qrc_plus_D * dx_sinphi_minus_dy_cosphi +
                              qrc_plus_D * qrc_plus_D);
  const double q_over_rc = q / rc;
  J(state_D, state_D) = q_over_rc * (dx_sinphi_minus_dy_cosphi + qrc_plus_D);
  J(state_D, state_q_over_pt) = qrc_old / S(state_q_over_pt) * (1.0 - J(state_D, state_D));
  J(state_D, state_phi) = q_over_rc * qrc_plus_D * (dx * cosphi + dy * sinphi);
}

jerror_t DTrackFitterKalmanSIMD::StepStateAndCovariance(KalmanVector2& xy, double ds, double dEdx,
                                                        DMatrix5x1& S, DMatrix5x5& J,
                                                        DMatrix5x5& C) {
  J = I5x5;
  if (std::fabs(ds) < kTinyStep) return NOERROR;
  DMatrix5x1 D[4];
  KalmanVector2 dxy_stage[4];
  DMatrix5x5 J1;
  CalcDerivAndJacobian(xy, dxy_stage[0], S, dEdx, J1, D[0]);
  const double B = std::sqrt(Bx * Bx + By * By + Bz * Bz);
  CentralStages(ds, S, dEdx, D, dxy_stage);
  const KalmanVector2 dxy = CentralDisplacement(ds, dxy_stage);
  J += ds * J1;
  double cosl, sinl;
  CosSinDip(S(state_tanl), cosl, sinl);
  SlideToFootOfStep(D[0], ds, cosl, S(state_q_over_pt), J);
  SetCentralJacobianDRow(dxy, S, B, J);
  xy += dxy;
  CombineCentralStages(ds, D, S);
  C = kalman::Sandwich<kalman::kCentralShape>(C, J);
  return NOERROR;
}

// A state is attached to its transverse point xy, so a change of tanl carries the track to xy
// over a different path: at a fixed path length it would fall short of xy by ds sinl cosl of
// path for each unit of tanl. Each row of the tanl column gets the rate of its element along
// the path (per cm) times that path (slide = ds sinl cosl, or sinl cosl for a derivative
// matrix); z then grows by the transverse path times tanl, and in a uniform axial field phi does
// not depend on tanl at all. D is measured from xy and keeps its own row.
void DTrackFitterKalmanSIMD::SlideToTransversePoint(const DMatrix5x1& rates, double slide,
                                                    DMatrix5x5& J) {
  for (int row : {state_q_over_pt, state_phi, state_tanl, state_z})
    J(row, state_tanl) += rates(row) * slide;
}

// The track point of a state is the foot of its transverse point xy on the track, where the
// offset D stands across the direction phi. A change of q/pt, phi or D at the start of a step
// moves the point a fixed path ds further on along the track as well as across it, so the state
// at the end slides along the track to the foot of the end point. On the circle that turns by
// alpha = (dphi/ds) ds over the step, the end point of a fixed path moves along the end's
// direction by, per unit of
//   phi:  the chord across the start's direction, (1 - cos alpha) ds cosl / alpha,
//   D:    sin(alpha), the start's offset seen along the end's direction,
//   q/pt: (alpha - sin alpha) ds cosl / (alpha q/pt), the arc against its chord,
// and the state slides back by that distance over cosl, each element changing by its rate
// along the path (per cm) times the slide. Without a turn the three slides vanish.
void DTrackFitterKalmanSIMD::SlideToFootOfStep(const DMatrix5x1& rates, double ds, double cosl,
                                               double q_over_pt, DMatrix5x5& J) {
  const double alpha = rates(state_phi) * ds;
  double chord_over_alpha, sin_alpha, arc_excess_over_alpha;
  if (std::fabs(alpha) < kSmallTurn) {
    chord_over_alpha = 0.5 * alpha;
    sin_alpha = alpha;
    arc_excess_over_alpha = alpha * alpha / 6.0;
  } else {
    chord_over_alpha = (1.0 - std::cos(alpha)) / alpha;
    sin_alpha = std::sin(alpha);
    arc_excess_over_alpha = (alpha - sin_alpha) / alpha;
  }
  const double slide_phi = -chord_over_alpha * ds;
  const double slide_D = -sin_alpha / cosl;
  const double slide_q_over_pt = q_over_pt != 0.0 ? -arc_excess_over_alpha * ds / q_over_pt : 0.0;
  for (int row : {state_q_over_pt, state_phi, state_tanl, state_z}) {
    J(row, state_q_over_pt) += rates(row) * slide_q_over_pt;
    J(row, state_phi) += rates(row) * slide_phi;
    J(row, state_D) += rates(row) * slide_D;
  }
}

jerror_t DTrackFitterKalmanSIMD::StepJacobian(const KalmanVector2& /*xy*/, const KalmanVector2& dxy,
                                              double ds, const DMatrix5x1& S, double dEdx,
                                              DMatrix5x5& J) {
  J = I5x5;
  if (std::fabs(ds) < kTinyStep) return NOERROR;
  const double q_over_pt = S(state_q_over_pt);
  const DipAngle dip = DipOf(S(state_tanl), false, dip_memo_);
  const double pt = std::fabs(1.0 / q_over_pt);
  if (pt < kMinPtForEloss) dEdx = 0.0;
  double cosphi, sinphi;
  CosSinPhi(S(state_phi), cosphi, sinphi);
  const double cosl = dip.cosl, sinl = dip.sinl;
  const double cosl2 = cosl * cosl, cosl3 = cosl2 * cosl;
  const double kq = kBendConstant * q_over_pt;
  const double kds = kBendConstant * ds;
  const double kq_ds = kq * ds;
  const double A = By * cosphi - Bx * sinphi;
  const double Bt = By * sinphi + Bx * cosphi;

  J(state_q_over_pt, state_q_over_pt) += 2.0 * kq_ds * sinl * A;
  J(state_q_over_pt, state_phi) = -kq_ds * q_over_pt * sinl * Bt;
  J(state_q_over_pt, state_tanl) = kq_ds * q_over_pt * cosl3 * A;
  J(state_q_over_pt, state_z) = kq_ds * q_over_pt * sinl * (dBydz * cosphi - dBxdz * sinphi);
  J(state_phi, state_q_over_pt) = kds * (Bt * sinl - Bz * cosl);
  J(state_phi, state_phi) += kq_ds * sinl * A;
  J(state_phi, state_tanl) = kq_ds * cosl2 * (Bt * cosl + Bz * sinl);
  J(state_phi, state_z) = kq_ds * ((dBxdz * cosphi + dBydz * sinphi) * sinl - dBzdz * cosl);
  J(state_tanl, state_q_over_pt) = kds * A / cosl;
  J(state_tanl, state_phi) = -kq_ds * Bt / cosl;
  J(state_tanl, state_tanl) += kq_ds * sinl * A;
  J(state_tanl, state_z) = kq_ds * (dBydz * cosphi - dBxdz * sinphi) / cosl;
  J(state_z, state_tanl) = cosl3 * ds;

  double dqq = 0.0, dqt = 0.0;
  CentralLossJacobianTerms(S, dEdx, ds, dqq, dqt);
  J(state_q_over_pt, state_q_over_pt) += dqq;
  J(state_q_over_pt, state_tanl) += dqt;
  DMatrix5x1 rates;
  rates(state_q_over_pt) = kq * q_over_pt * sinl * A;
  if (CORRECT_FOR_ELOSS && std::fabs(dEdx) > kTinyStep) {
    const double p = pt / cosl;
    rates(state_q_over_pt) -= q_over_pt * std::sqrt(p * p + mass2) / (p * p) * dEdx;
  }
  rates(state_phi) = kq * (Bt * sinl - Bz * cosl);
  rates(state_tanl) = kq * A / cosl;
  rates(state_z) = sinl;
  SlideToTransversePoint(rates, ds * cosl * sinl, J);
  SlideToFootOfStep(rates, ds, cosl, q_over_pt, J);
  SetCentralJacobianDRow(dxy, S, std::sqrt(Bx * Bx + By * By + Bz * Bz), J);
  return NOERROR;
}

// With u = q/pt, p = pt/cosl and E^2 = p^2 + m^2, d(u)/ds = -u E/p^2 dEdx gives over ds
//   d(u')/du - 1 = -dEdx ds (2 + 3 m^2/p^2)/E,  d(u')/dtanl = q dEdx ds sinl (1 + 2 m^2/p^2)/(p E).
void DTrackFitterKalmanSIMD::CentralLossJacobianTerms(const DMatrix5x1& S, double dEdx, double ds,
                                                      double& dqq, double& dqt) const {
  dqq = dqt = 0.0;
  const double q_over_pt = S(state_q_over_pt);
  const double pt = std::fabs(1.0 / q_over_pt);
  if (!CORRECT_FOR_ELOSS || !(std::fabs(dEdx) > kTinyStep) || pt < kMinPtForEloss) return;
  const DipAngle dip = DipOf(S(state_tanl), false, dip_memo_);
  const double p = pt / dip.cosl;
  const double p2 = p * p;
  const double E = std::sqrt(p2 + mass2);
  const double m2_over_p2 = mass2 / p2;
  const double q = pt * q_over_pt;
  dqq = -dEdx * ds * (2.0 + 3.0 * m2_over_p2) / E;
  dqt = q * (dEdx * ds / E) * dip.sinl * (1.0 + 2.0 * m2_over_p2) / p;
}

// The energy after the path is E' = E + dEdx(p') ds with the rate at the far end, where the
// reference trajectory's outward steps take it: two rounds of p' = p(E + dEdx(p') ds) from
// p' = p. The dip angle does not change with the loss: u' = u p/p'. With the rate's own change
// dEdx'(p') = d(dEdx)/dp' and r = (p/p') dp'/dp = (p/p') (p/E) / (p'/E' - ds dEdx'(p')),
//   du'/du = r u'/u,   du'/dtanl = u' sinl cosl (1 - r).
DTrackFitterKalmanSIMD::CentralLoss DTrackFitterKalmanSIMD::CentralQOverPtAfterLoss(
    const DMatrix5x1& S, double ds, const DKalmanCentralTrajectory_t& record,
    bool with_derivatives) const {
  const double q_over_pt = S(state_q_over_pt);
  const CentralLoss none{q_over_pt, 1.0, 0.0};
  const double pt = std::fabs(1.0 / q_over_pt);
  if (!CORRECT_FOR_ELOSS || pt < kMinPtForEloss) return none;
  const DipAngle dip = DipOf(S(state_tanl), false, dip_memo_);
  const double p = pt / dip.cosl;
  const double E = std::sqrt(p * p + mass2);
  auto rate_at = [&](double momentum) {
    return GetdEdx(1.0 / momentum, record.K_rho_Z_over_A, record.rho_Z_over_A, record.LnI);
  };
  double p_end = p, E_end = E;
  for (int round = 0; round < 2; round++) {
    const double dEdx = rate_at(p_end);
    if (!(std::fabs(dEdx) > kTinyStep)) return none;
    E_end = E + dEdx * ds;
    if (!(E_end * E_end > mass2)) return none;
    p_end = std::sqrt(E_end * E_end - mass2);
  }
  CentralLoss loss;
  loss.q_over_pt = q_over_pt * p / p_end;
  if (!with_derivatives) return std::isfinite(loss.q_over_pt) ? loss : none;
  const double h = kRateDerivativeStep * p_end;
  const double rate_slope = (rate_at(p_end + h) - rate_at(p_end - h)) / (2.0 * h);
  const double r = (p / p_end) * (p / E) / (p_end / E_end - ds * rate_slope);
  loss.d_q_over_pt = r * p / p_end;
  loss.d_tanl = loss.q_over_pt * dip.sinl * dip.cosl * (1.0 - r);
  if (!std::isfinite(loss.q_over_pt) || !std::isfinite(loss.d_q_over_pt) ||
      !std::isfinite(loss.d_tanl)) {
    return none;
  }
  return loss;
}

jerror_t DTrackFitterKalmanSIMD::StepJacobian(const KalmanVector2& xy, double ds,
                                              const DMatrix5x1& S, double dEdx, DMatrix5x5& J) {
  J = I5x5;
  if (std::fabs(ds) < kTinyStep) return NOERROR;
  DMatrix5x5 J1;
  DMatrix5x1 D1;
  KalmanVector2 dxy1;
  CalcDerivAndJacobian(xy, dxy1, S, dEdx, J1, D1);
  J += ds * J1;
  double cosl, sinl;
  CosSinDip(S(state_tanl), cosl, sinl);
  SlideToFootOfStep(D1, ds, cosl, S(state_q_over_pt), J);
  SetCentralJacobianDRow(ds * dxy1, S, std::sqrt(Bx * Bx + By * By + Bz * Bz), J);
  return NOERROR;
}

// Multiple scattering of a step ds, sig2_ms = 1.1e-6 chi2c (1/p^2) ((1 + nu)/nu ln(1 + nu) - 1)
// with nu = 5 chi2c/chi2a, in each of two planes across the track, kicks spread evenly along
// the step. Across the track in the transverse plane a kick turns phi by theta sqrt(1 + tanl^2)
// and moves D; in the plane of the dip it turns lambda, so that tanl changes by
// theta (1 + tanl^2) and q/pt by theta (q/pt) tanl, and the offset along that plane moves the z
// of the track point by sqrt(1 + tanl^2) times as much. An offset's variance is ds^2/3 of the
// angle's, its correlation ds/2, with ds signed by the direction in which the covariance is
// carried: positive along the track, negative when the filter carries its state back inward.
jerror_t DTrackFitterKalmanSIMD::GetProcessNoiseCentral(double ds, double chi2c_factor,
                                                        double chi2a_factor, double chi2a_corr,
                                                        const DMatrix5x1& Sc, DMatrix5x5& Q) {
  Q = DMatrix5x5();
  if (!USE_MULS_COVARIANCE || !(chi2c_factor > 0.0) || !(std::fabs(ds) > kTinyStep)) {
    return NOERROR;
  }
  const double t = Sc(state_tanl);
  const double u = Sc(state_q_over_pt);
  CentralNoiseShape(Sc, 1.0, 0.5 * ds, ds * ds / 3.0, Q);
  const double one_over_p_sq = u * u / (1.0 + t * t);
  const double one_over_beta2 = 1.0 + mass2 * one_over_p_sq;
  StepMaterial_t material;
  material.chi2c_factor = chi2c_factor;
  material.chi2a_factor = chi2a_factor;
  material.chi2a_corr = chi2a_corr;
  Q *= ScatteringVariance(std::fabs(ds), material, one_over_beta2, one_over_p_sq);
  return NOERROR;
}

void DTrackFitterKalmanSIMD::CentralNoiseShape(const DMatrix5x1& Sc, double w0, double w1,
                                               double w2, DMatrix5x5& Q) const {
  Q = DMatrix5x5();
  const double t = Sc(state_tanl);
  const double u = Sc(state_q_over_pt);
  const double one_plus_tanl2 = 1.0 + t * t;
  const double secl = std::sqrt(one_plus_tanl2);
  // Across the track in the transverse plane: phi and D.
  Q(state_phi, state_phi) = w0 * one_plus_tanl2;
  Q(state_phi, state_D) = Q(state_D, state_phi) = w1 * secl;
  Q(state_D, state_D) = w2;
  // In the plane of the dip: the derivatives of q/pt, tanl and z by the kick's angle.
  const int dip[3] = {state_q_over_pt, state_tanl, state_z};
  const double angle[3] = {u * t, one_plus_tanl2, 0.0}, shift[3] = {0.0, 0.0, secl};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      Q(dip[i], dip[j]) = w0 * angle[i] * angle[j] + w2 * shift[i] * shift[j] +
                          w1 * (angle[i] * shift[j] + shift[i] * angle[j]);
    }
  }
}

// Lynch and Dahl: sig2_ms = 1.1e-6 chi2c (q/p)^2 ((1 + nu)/nu ln(1 + nu) - 1), with
// chi2c = chi2c_factor ds / beta^2, chi2a = chi2a_factor (1 + chi2a_corr / beta^2) and
// nu = 5 chi2c / chi2a.
double DTrackFitterKalmanSIMD::ScatteringVariance(double length, const StepMaterial_t& material,
                                                  double one_over_beta2, double q_over_p_sq) const {
  if (!(material.chi2c_factor > 0.0) || !(length > 0.0)) return 0.0;
  const double chi2c_p_sq = material.chi2c_factor * length * one_over_beta2;
  const double chi2a_p_sq = material.chi2a_factor * (1.0 + material.chi2a_corr * one_over_beta2);
  const double nu = 5.0 * chi2c_p_sq / chi2a_p_sq;
  return 1.1e-6 * chi2c_p_sq * q_over_p_sq * ((1.0 + nu) / nu * std::log(1.0 + nu) - 1.0);
}

// The path's width by Lynch and Dahl, the Gaussian that holds the central fraction F of the
// Moliere distribution:
//   sig2 = 1e-6 chi2c / (1 + F^2) ((1 + nu)/nu ln(1 + nu) - 1),  nu = 0.5 Omega / (1 - F),
// with F = 0.98, the fraction to which Highland's width of a whole path is fitted. Over the path
// chi2c adds at each piece's own momentum and speed, and the number of scatterings
// Omega = chi2c / chi2a, which does not depend on the momentum, at each piece's own speed. The
// step's own width, as the extrapolations take it above, falls far below its share of the path's
// when the step is thin (a few mm of gas). A step adds sig2(path + step) - sig2(path), which
// rounding never takes below nothing.
double DTrackFitterKalmanSIMD::AddToPathScattering(double length, const StepMaterial_t& material,
                                                   double one_over_beta2, double q_over_p_sq) {
  if (!(material.chi2c_factor > 0.0) || !(length > 0.0)) return 0.0;
  constexpr double kF = 0.98;
  constexpr double kScale = 1e-6 / (1.0 + kF * kF), kNuPerOmega = 0.5 / (1.0 - kF);
  const double chi2c_p_sq = material.chi2c_factor * length * one_over_beta2;
  const double chi2a_p_sq = material.chi2a_factor * (1.0 + material.chi2a_corr * one_over_beta2);
  if (!(chi2a_p_sq > 0.0)) return 0.0;
  PathScattering& path = path_scattering_;
  path.chi2c += chi2c_p_sq * q_over_p_sq;
  path.nu += kNuPerOmega * chi2c_p_sq / chi2a_p_sq;
  const double variance =
      kScale * path.chi2c * ((1.0 + path.nu) / path.nu * std::log1p(path.nu) - 1.0);
  const double added = variance - path.variance;
  path.variance = variance;
  return std::max(added, 0.0);
}
