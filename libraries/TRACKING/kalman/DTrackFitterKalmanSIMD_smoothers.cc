// The smoothers of time-based fits, their pulls, and the Cartesian covariance of the result.
#include <CDC/DCDCTrackHit.h>
#include <TRACKING/kalman/ForwardMeasuredState.h>
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <DMatrix.h>

#include <array>
#include <cmath>

using namespace kalman;

// The pull of a central hit from a smoothed forward state: the closest approach to the wire
// near the record's plane, the residual of the drift distance there, and its error from the
// measurement variance plus the smoothed covariance carried to that point. The filter found
// the approach within the two steps after the plane, with the state it had then; the smoothed
// track, its z known from all the stereo straws, can pass the wire a centimetre before the
// plane, where a search from the plane onwards stops short of the approach and states too large
// a distance (20 um on average for tracks at 20 to 24 degrees, some by a millimetre). The search
// covers one step before the plane and the two after it, and walks on downstream as the filter
// does where the approach lies beyond them: a filter that met the two straws of one ring in the
// reverse of their order along the track measured the second several steps after passing it.
void DTrackFitterKalmanSIMD::FillPullsVectorEntry(const DMatrix5x1& Ss, const DMatrix5x5& Cs,
                                                  const DKalmanForwardTrajectory_t& traj,
                                                  const DKalmanSIMDCDCHit_t* hit,
                                                  const DKalmanUpdate_t& update) {
  const double dEdx = GetdEdx(Ss(state_q_over_p), traj.K_rho_Z_over_A, traj.rho_Z_over_A, traj.LnI);
  DMatrix5x1 myS = Ss;
  const double z_start = traj.z - mStepSizeZ;
  Step(traj.z, z_start, dEdx, myS);
  const KalmanVector2 wire_start = hit->origin + (z_start - hit->z0wire) * hit->dir;
  const double doca2_start = (KalmanVector2(myS(state_x), myS(state_y)) - wire_start).Mod2();
  double mydz = 0.0;
  BrentsAlgorithm(z_start, -1.5 * mStepSizeZ, dEdx, hit->z0wire, hit->origin, hit->dir, myS, mydz);
  double new_z = z_start + mydz;
  if (mydz > 3.0 * mStepSizeZ - 0.01) {
    WalkOnToWireApproach(doca2_start, dEdx, hit->z0wire, hit->origin, hit->dir, myS, new_z);
  }
  const KalmanVector2 wirepos = hit->origin + (new_z - hit->z0wire) * hit->dir;
  const KalmanVector2 diff = KalmanVector2(myS(state_x), myS(state_y)) - wirepos;
  const double lean = WireDistanceFactor(myS(state_tx), myS(state_ty), hit->dir);
  const double d = diff.Mod() * lean;

  LookUpField(Ss(state_x), Ss(state_y), traj.z);
  DMatrix5x5 Jc;
  StepJacobian(traj.z, new_z, Ss, dEdx, Jc);
  const double c = lean * lean / d;
  DMatrix5x1 H;
  H(state_x) = diff.X() * c;
  H(state_y) = diff.Y() * c;
  const DMatrix5x1 u = Jc * H;
  const double var_doca = Cs.SandwichMultiply(u);
  const double V = update.variance + var_doca;
  pulls.push_back(pull_t(update.doca - d, std::sqrt(V), update.s, update.tdrift, d, hit->hit,
                         nullptr, diff.Phi()));
  AddCDCStartTimeEstimate(update.doca, update.variance, d, var_doca);
}

jerror_t DTrackFitterKalmanSIMD::SmoothForward() {
  return SmoothBackward(
      forward_traj, -1,
      [this](const DKalmanForwardTrajectory_t& record) -> const DKalmanUpdate_t* {
        if (record.h_id == 0) return nullptr;
        if (record.h_id < 1000) return &fdc_updates[record.h_id - 1];
        return &cdc_updates[record.h_id - 1000];
      },
      [this](int m, const DMatrix5x1& Ss, const DMatrix5x5& Cs, const DMatrix5x5&) {
        const DKalmanForwardTrajectory_t& record = forward_traj[m];
        if (record.h_id < 1000) {
          // Forward hits are smoothed through without a pull; the smoother walks downstream, so
          // the last one of the fit it meets is the track's measured end.
          if (fdc_updates[record.h_id - 1].used_in_fit) KeepMeasuredEnd(record.z, Ss, Cs);
          return;
        }
        const unsigned int id = record.h_id - 1000;
        FillPullsVectorEntry(Ss, Cs, record, my_cdchits[id], cdc_updates[id]);
      });
}

// |p| = 1 / |q/p|, so sigma_p = p^2 sigma_(q/p).
void DTrackFitterKalmanSIMD::KeepMeasuredEnd(double z, const DMatrix5x1& Ss, const DMatrix5x5& Cs) {
  const double q_over_p = std::fabs(Ss(state_q_over_p));
  const double q_over_p_variance = Cs(state_q_over_p, state_q_over_p);
  if (!(q_over_p > 0.0) || !(q_over_p_variance > 0.0) || !std::isfinite(q_over_p_variance)) return;
  const double p = 1.0 / q_over_p;
  std::array<double, kForwardStateSize> forward;
  std::array<double, kForwardStateSize * kForwardStateSize> covariance;
  for (int i = 0; i < kForwardStateSize; i++) {
    forward[i] = Ss(i);
    for (int j = 0; j < kForwardStateSize; j++)
      covariance[i * kForwardStateSize + j] = Cs(i, j);
  }
  measured_end = {z, p, p * p * p * p * q_over_p_variance,
                  MeasuredStateOnPlane(z, forward, covariance)};
}

// The forward-CDC and central trajectories name the central hit at a step by its index + 1.
jerror_t DTrackFitterKalmanSIMD::SmoothForwardCDC() {
  return SmoothBackward(
      forward_traj, state_q_over_p,
      [this](const DKalmanForwardTrajectory_t& record) -> const DKalmanUpdate_t* {
        if (record.h_id == 0) return nullptr;
        const unsigned int id = record.h_id - 1;
        return &cdc_updates[id];
      },
      [this](int m, const DMatrix5x1& Ss, const DMatrix5x5& Cs, const DMatrix5x5&) {
        const DKalmanForwardTrajectory_t& record = forward_traj[m];
        const unsigned int id = record.h_id - 1;
        FillPullsVectorEntry(Ss, Cs, record, my_cdchits[id], cdc_updates[id]);
      });
}

// The path from the point of the track where its tangent at the search's start came closest to
// the wire to the track's own closest approach, along the tangent where the track now stands,
// the state and xy moved there: the first point lies off the approach by a path of the order of
// the track's turn over the search times the distance from the wire, and the step along the new
// tangent leaves the square of that. A path that would end beyond one of the chamber's ends ends
// on it.
double DTrackFitterKalmanSIMD::RefineCentralDoca(const WirePass& wire, double dEdx, DMatrix5x1& S,
                                                 KalmanVector2& xy) {
  double cosl, sinl, cosphi, sinphi;
  CosSinDip(S(state_tanl), cosl, sinl);
  CosSinPhi(S(state_phi), cosphi, sinphi);
  const double ds = PathToLineApproach(xy, S(state_z), cosl, sinl, cosphi, sinphi, wire.origin,
                                       wire.dir, wire.z0w);
  if (!(std::fabs(ds) < mStepSizeS)) return 0.0;
  const double path = WithinChamberEnds(S(state_z), sinl, ds);
  Step(xy, path, S, dEdx);
  return path;
}

// The closest approach to the wire is found as the filter found it at the same record: along
// the tangent where the track hardly turns over the two steps behind it, else by Brent's search
// there, walking on where it lies beyond them. Along the tangent a second step from where the
// first ends (RefineCentralDoca) takes the rest of the way to the approach, which the filter,
// measuring at the first point, does not need: it measures the distance there to second order.
jerror_t DTrackFitterKalmanSIMD::SmoothCentral() {
  return SmoothBackward(
      central_traj, state_q_over_pt,
      [this](const DKalmanCentralTrajectory_t& record) -> const DKalmanUpdate_t* {
        if (record.h_id == 0) return nullptr;
        const unsigned int id = record.h_id - 1;
        return &cdc_updates[id];
      },
      [this](int m, const DMatrix5x1& Ss, const DMatrix5x5& Cs, const DMatrix5x5&) {
        const DKalmanCentralTrajectory_t& record = central_traj[m];
        const unsigned int id = record.h_id - 1;
        const DKalmanSIMDCDCHit_t* hit = my_cdchits[id];
        const DKalmanUpdate_t& update = cdc_updates[id];
        const double q_over_p = Ss(state_q_over_pt) * std::cos(std::atan(Ss(state_tanl)));
        const double dEdx =
            GetdEdx(q_over_p, record.K_rho_Z_over_A, record.rho_Z_over_A, record.LnI);
        const double D = Ss(state_D);
        const double phi = Ss(state_phi);
        KalmanVector2 xy(record.xy.X() - D * std::sin(phi), record.xy.Y() + D * std::cos(phi));
        const KalmanVector2 old_xy = xy;
        DMatrix5x1 myS = Ss;
        double myds = 0.0;
        WirePass wire;
        wire.SetWire(*hit);
        wire.dedx = dEdx;
        wire.doca2 = (xy - wire.WireAt(Ss(state_z))).Mod2();
        double cosl, sinl, cosphi_start, sinphi_start;
        CosSinDip(Ss(state_tanl), cosl, sinl);
        CosSinPhi(phi, cosphi_start, sinphi_start);
        const double qrc = FactorForSenseOfRotation /
                           (Ss(state_q_over_pt) * std::fabs(k_pt_per_tesla_cm * record.B));
        bool along_tangent = false;
        StepToCentralDoca(static_cast<unsigned int>(m), wire, cosl, sinl, sinphi_start,
                          cosphi_start, qrc, myS, xy, myds, &along_tangent);
        if (along_tangent) myds += RefineCentralDoca(wire, dEdx, myS, xy);
        const KalmanVector2 wirepos = hit->origin + (myS(state_z) - hit->z0wire) * hit->dir;
        const KalmanVector2 diff = xy - wirepos;
        const double d = hit->cosstereo * diff.Mod();

        LookUpField(old_xy.X(), old_xy.Y(), Ss(state_z));
        DMatrix5x5 Jc;
        StepJacobian(old_xy, xy - old_xy, myds, Ss, dEdx, Jc);
        const double c = hit->cosstereo * hit->cosstereo / d;
        const double cosphi = std::cos(myS(state_phi)), sinphi = std::sin(myS(state_phi));
        DMatrix5x1 H;
        H(state_phi) = -myS(state_D) * c * (diff.X() * cosphi + diff.Y() * sinphi);
        H(state_D) = c * (diff.Y() * cosphi - diff.X() * sinphi);
        H(state_z) = -c * (diff.X() * hit->dir.X() + diff.Y() * hit->dir.Y());
        const DMatrix5x1 u = Jc * H;
        const double var_doca = Cs.SandwichMultiply(u);
        const double V = update.variance + var_doca;
        pulls.push_back(pull_t(update.doca - d, std::sqrt(V), update.s, update.tdrift, d, hit->hit,
                               nullptr, diff.Phi()));
        AddCDCStartTimeEstimate(update.doca, update.variance, d, var_doca);
      });
}

// px = pt cos(phi), py = pt sin(phi), pz = pt tanl, x = -D sin(phi), y = D cos(phi), z = z,
// pt = 1/|q/pt|: the 7x5 Jacobian J, and C7x7 = J C J^T. Time stays without covariance.
DMatrixDSym DTrackFitterKalmanSIMD::Get7x7ErrorMatrix(DMatrixDSym C) {
  DMatrixDSym C7x7(7);
  DMatrix J(7, 5);
  const double q = q_over_pt_ > 0.0 ? 1.0 : -1.0;
  const double pt = 1.0 / std::fabs(q_over_pt_);
  const double pt_sq = 1.0 / (q_over_pt_ * q_over_pt_);
  const double cosphi = std::cos(phi_), sinphi = std::sin(phi_);
  J(state_Px, state_q_over_pt) = -q * pt_sq * cosphi;
  J(state_Px, state_phi) = -pt * sinphi;
  J(state_Py, state_q_over_pt) = -q * pt_sq * sinphi;
  J(state_Py, state_phi) = pt * cosphi;
  J(state_Pz, state_q_over_pt) = -q * pt_sq * tanl_;
  J(state_Pz, state_tanl) = pt;
  J(state_X, state_phi) = -D_ * cosphi;
  J(state_X, state_D) = -sinphi;
  J(state_Y, state_phi) = -D_ * sinphi;
  J(state_Y, state_D) = cosphi;
  J(state_Z, state_z) = 1.0;
  C7x7 = C.Similarity(J);
  return C7x7;
}

// pz = p/sqrt(1 + tx^2 + ty^2), px = tx pz, py = ty pz, and z of the closest approach of the
// straight line through (x, y) to the beam axis, z - (x tx + y ty)/(tx^2 + ty^2).
DMatrixDSym DTrackFitterKalmanSIMD::Get7x7ErrorMatrixForward(DMatrixDSym C) {
  DMatrixDSym C7x7(7);
  DMatrix J(7, 5);
  const double p = 1.0 / std::fabs(q_over_p_);
  const double tanl = 1.0 / std::sqrt(tx_ * tx_ + ty_ * ty_);
  const double lambda = std::atan(tanl);
  const double sinl = std::sin(lambda);
  const double sinl3 = sinl * sinl * sinl;
  const double tanl2 = tanl * tanl;
  const double diff = tx_ * tx_ - ty_ * ty_;
  const double frac = tanl2 * tanl2;
  J(state_X, state_x) = 1.0;
  J(state_Y, state_y) = 1.0;
  J(state_Pz, state_q_over_p) = -p * sinl / q_over_p_;
  J(state_Px, state_tx) = (1.0 + ty_ * ty_) * p * sinl3;
  J(state_Px, state_ty) = -p * tx_ * ty_ * sinl3;
  J(state_Px, state_q_over_p) = tx_ * J(state_Pz, state_q_over_p);
  J(state_Py, state_tx) = -p * tx_ * ty_ * sinl3;
  J(state_Py, state_ty) = (1.0 + tx_ * tx_) * p * sinl3;
  J(state_Py, state_q_over_p) = ty_ * J(state_Pz, state_q_over_p);
  J(state_Pz, state_tx) = -p * tx_ * sinl3;
  J(state_Pz, state_ty) = -p * ty_ * sinl3;
  J(state_Z, state_x) = -tx_ * tanl2;
  J(state_Z, state_y) = -ty_ * tanl2;
  J(state_Z, state_tx) = frac * (diff * x_ + 2.0 * tx_ * ty_ * y_);
  J(state_Z, state_ty) = frac * (2.0 * tx_ * ty_ * x_ - diff * y_);
  C7x7 = C.Similarity(J);
  return C7x7;
}
