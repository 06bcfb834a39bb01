// The forward fit: reference trajectories in z, the forward filter with its recovery, and the
// annealed fit iteration.
#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <TH2F.h>
#include <TMath.h>

#include <cmath>
#include <cstdio>
#include <iostream>

using namespace kalman;

namespace {

/// A step shorter than this, cm, adds no scattering noise.
constexpr double kNoiselessStep = 3e-8;

/// Tolerance for a record to sit on a hit plane, and for two hits to share a plane, cm.
constexpr double kOnPlane = 1e-4;
constexpr double kSamePlane = 3e-8;
/// Target of the two steps beyond the last forward plane, cm.
constexpr double kBeyondLastPlane = 400.0;
/// Upstream end of the region the fitter swims in, cm: a trajectory cannot start before it, where
/// a seed far upstream would take a step every few centimetres all the way to the first plane.
constexpr double kMinStartZ = -100.0;
/// Offset of the earliest forward hit's drift time in the start-time estimate, ns.
constexpr double kFDCStartTimeOffset = 1.66;
/// Cathode resolution along the wire, cm, and the drift-direction variance of a hit measured
/// by its wire alone, cm^2.
constexpr double kCathodeSigma = 0.025;
constexpr double kWireVariance = 0.0833;
/// Variance of a central hit measured by its wire alone in the forward filter, cm^2.
constexpr double kCDCWireVarianceForward = 0.2133;

void ForwardPosition(const DKalmanForwardTrajectory_t& record, KalmanVector2& pos, double& z) {
  pos.Set(record.S(DTrackFitterKalmanSIMD::state_x), record.S(DTrackFitterKalmanSIMD::state_y));
  z = record.z;
}

}  // namespace

jerror_t DTrackFitterKalmanSIMD::PropagateForwardStep(int length, int& i, double& z, double zhit,
                                                      DMatrix5x1& S, bool& done, bool cdc_mode,
                                                      double* r2) {
  const double tx = S(state_tx), ty = S(state_ty), q_over_p = S(state_q_over_p);
  const double dz_ds = 1.0 / std::sqrt(1.0 + tx * tx + ty * ty);
  const double one_over_beta2 = std::min(1.0 + mass2 * q_over_p * q_over_p, 1e8);
  const double my_r2 = S(state_x) * S(state_x) + S(state_y) * S(state_y);
  if (r2) *r2 = my_r2;
  // Inside the chambers a step changes the energy by at most 0.5 MeV, never below 1 mm;
  // elsewhere it is mStepSizeS in the material it starts in.
  const bool inside = cdc_mode ? (z < endplate_z && my_r2 < endplate_r2max && z > cdc_origin[2])
                               : z > cdc_origin[2];

  // A step takes the material of each cell it crosses, as the central trajectory does: the loss
  // of the walls and foils between the planes adds piece by piece at each piece's own rate, and
  // every step ends on the plane it reaches, so that a plane sees the loss of all the matter
  // before it. Ended at each face of the material map instead, a step in the chambers' gas, whose
  // cells differ from centimetre to centimetre, was a centimetre long.
  // The material beyond the plane zhit does not enter a step that ends on it: the pieces stop
  // kOnPlane past it, where the step still reaches the plane. A step that crosses the end plate
  // on the way may end behind the plate instead, and takes all of its pieces.
  const bool lands_on_plane = !cdc_mode && !(z < endplate_z && zhit > endplate_z);
  const double needed = lands_on_plane ? std::fabs(zhit - z) / dz_ds + kOnPlane : HUGE_VAL;
  StepPieces& pieces = step_pieces_;
  if (StepMaterialPieces(S(state_x), S(state_y), z, tx, ty, 1.0, q_over_p,
                         inside ? mStepSizeS : 1e6, inside, 0.0, pieces, needed) != NOERROR) {
    return UNRECOVERABLE_ERROR;
  }

  // The record of this step: the one of the same index from the last trajectory, or a new one.
  i++;
  if (length - i < 0) forward_traj.emplace_front();
  DKalmanForwardTrajectory_t& record =
      length - i >= 0 ? forward_traj[length - i] : forward_traj.front();
  record.s = len;
  record.t = ftime;
  record.h_id = 0;
  record.num_hits = 0;
  record.z = z;
  record.S = S;

  // Outside the chamber the step is mStepSizeS whatever its material.
  double ds = inside ? pieces.s[pieces.n] : mStepSizeS;
  if (DEBUG_HISTS && fit_type == kTimeBased && Hstepsize && HstepsizeDenom) {
    Hstepsize->Fill(z, std::sqrt(my_r2), ds);
    HstepsizeDenom->Fill(z, std::sqrt(my_r2));
  }

  double newz = z + ds * dz_ds;
  if (!cdc_mode) {
    if (z < endplate_z && newz > endplate_z) newz = endplate_z + 0.01;
    if (newz > zhit) {
      newz = zhit;
      done = true;
    } else {
      done = false;
    }
  }
  // The path to the plane the step ends on, over which its pieces are summed.
  const double path = std::fabs(newz - z) / dz_ds;
  const StepTotals totals = SumStepPieces(pieces, path, one_over_beta2, q_over_p * q_over_p);
  KeepStepMaterial(totals.material, record);
  const double dEdx = totals.dEdx;
  record.B = std::sqrt(Bx * Bx + By * By + Bz * Bz);
  ds = FasterStep(z, newz, dEdx, S);
  len += cdc_mode ? std::fabs(ds) : ds;
  ftime += ds * std::sqrt(one_over_beta2);

  KeepForwardStepNoise(ds, path, pieces, totals, one_over_beta2, record);
  // From the new point back to the old one; this also refreshes the field for the next step.
  StepJacobian(newz, z, S, dEdx, record.J);
  z = newz;
  return NOERROR;
}

// The filters carry the covariance back over a step of length ds, from its end to `record`:
// the scattering, and the straggling of the energy loss, of its material.
void DTrackFitterKalmanSIMD::KeepForwardStepNoise(double ds, double path, const StepPieces& pieces,
                                                  const StepTotals& totals, double one_over_beta2,
                                                  DKalmanForwardTrajectory_t& record) {
  const StepMaterial_t& start = pieces.material[0];
  const bool one_material = pieces.n == 1;
  record.Q = DMatrix5x5();
  if (USE_MULS_COVARIANCE) {
    // The kicks lie at distances d = -s from the record, with ds signed as the step; over a
    // step of one material they are spread evenly.
    const double q_over_p = record.S(state_q_over_p);
    const double sig2 = AddToPathScattering(one_material ? std::fabs(ds) : path,
                                            one_material ? start : totals.scattering,
                                            one_over_beta2, q_over_p * q_over_p);
    if (sig2 > 0.0 && std::fabs(ds) > kNoiselessStep) {
      const double sign = ds < 0 ? 1.0 : -1.0;
      const double d = one_material ? 0.5 * std::fabs(ds) : totals.kick_distance;
      const double d2 = one_material ? ds * ds / 3.0 : totals.kick_distance_sq;
      ForwardNoiseShape(record.S, sig2, sign * sig2 * d, sig2 * d2, record.Q);
    }
  }
  if (CORRECT_FOR_ELOSS) {
    const double q_over_p = record.S(state_q_over_p);
    const double q_over_p_sq = q_over_p * q_over_p;
    const double varE =
        one_material ? GetEnergyVariance(ds, one_over_beta2, start.K_rho_Z_over_A) : totals.varE;
    record.Q(state_q_over_p, state_q_over_p) = varE * q_over_p_sq * q_over_p_sq * one_over_beta2;
  }
}

jerror_t DTrackFitterKalmanSIMD::PropagateForward(int length, int& i, double& z, double zhit,
                                                  DMatrix5x1& S, bool& done) {
  return PropagateForwardStep(length, i, z, zhit, S, done, false, nullptr);
}

jerror_t DTrackFitterKalmanSIMD::SetReferenceTrajectory(DMatrix5x1& S) {
  path_scattering_ = PathScattering();
  LookUpField(x_, y_, z_);
  double z = z_;
  const unsigned int num_hits = my_fdchits.size();
  if (num_hits == 0 || !(z >= kMinStartZ)) return UNRECOVERABLE_ERROR;
  int steps = 0;
  unsigned int planes_reached = 0;
  double zhit = 0.0;
  if (SwimThroughHitPlanes(S, z, steps, planes_reached, zhit) != NOERROR) {
    return UNRECOVERABLE_ERROR;
  }
  while (forward_traj.size() > static_cast<size_t>(steps))
    forward_traj.pop_front();
  unsigned int my_id = num_hits;
  if (planes_reached < num_hits && !forward_traj.empty()) {
    my_id = EndBehindLastPlaneKept(planes_reached, zhit, z);
  }
  if (forward_traj.empty()) return RESOURCE_UNAVAILABLE;
  AssignHitsToForwardRecords(my_id);
  if (fit_type == kWireBased) ForwardStartTimeFromEarliestHit();
  if (DEBUG_LEVEL > 20) PrintForwardTrajectory("Forward fdc", false);
  z_ = z;
  x_ = S(state_x);
  y_ = S(state_y);
  return NOERROR;
}

// Lands on every hit plane in turn, as long as the state stays in range, and when all are
// reached makes one record start on the last plane and one lie beyond it. `steps` counts the
// records made, `m` the hits whose planes were reached, `zhit` the last plane's z.
jerror_t DTrackFitterKalmanSIMD::SwimThroughHitPlanes(DMatrix5x1& S, double& z, int& steps,
                                                      unsigned int& m, double& zhit) {
  const int length = static_cast<int>(forward_traj.size());
  const unsigned int num_hits = my_fdchits.size();
  auto in_range = [&S]() {
    return std::fabs(S(state_q_over_p)) <= kMaxQOverP && std::fabs(S(state_tx)) <= 10.0 &&
           std::fabs(S(state_ty)) <= 10.0;
  };
  double old_zhit = 0.0;
  for (m = 0; m < num_hits; m++) {
    if (!in_range()) {
      if (m == 0) return UNRECOVERABLE_ERROR;
      break;
    }
    zhit = my_fdchits[m]->z;
    if (std::fabs(zhit - old_zhit) > kSamePlane) {
      bool done = false;
      while (!done) {
        if (PropagateForward(length, steps, z, zhit, S, done) != NOERROR) {
          return UNRECOVERABLE_ERROR;
        }
        if (std::fabs(S(state_q_over_p)) >= kMaxQOverP || std::fabs(S(state_tx)) > 10.0 ||
            std::fabs(S(state_ty)) > 10.0) {
          break;
        }
      }
    }
    old_zhit = zhit;
  }
  if (m <= 1) return UNRECOVERABLE_ERROR;
  if (m == num_hits) {
    for (int extra = 0; extra < 2; extra++) {
      bool done = false;
      if (PropagateForward(length, steps, z, kBeyondLastPlane, S, done) != NOERROR) {
        return UNRECOVERABLE_ERROR;
      }
    }
  }
  return NOERROR;
}

// The state left its range before the plane of hit m: the trajectory ends just behind the last
// plane kept, with one short step beyond it, and z becomes its end. Returns the number of hits
// on the planes kept.
unsigned int DTrackFitterKalmanSIMD::EndBehindLastPlaneKept(unsigned int m, double zhit,
                                                            double& z) {
  const unsigned int my_id = z > zhit ? m : m - 1;
  const double z_last_kept = my_id >= 1 ? my_fdchits[my_id - 1]->z : my_fdchits[0]->z;
  while (forward_traj.size() > 1 && forward_traj.front().z >= z_last_kept + kOnPlane) {
    forward_traj.pop_front();
  }
  z = forward_traj.front().z;
  DKalmanForwardTrajectory_t temp;
  temp.S = forward_traj.front().S;
  const double ds = Step(z, z + 0.01, 0.0, temp.S);
  const double q_over_p = temp.S(state_q_over_p);
  temp.z = z + 0.01;
  temp.s = forward_traj.front().s + ds;
  temp.t =
      forward_traj.front().t + ds * std::sqrt(std::min(1.0 + mass2 * q_over_p * q_over_p, 1e8));
  temp.J = I5x5;
  forward_traj.push_front(temp);
  return my_id;
}

// A record on a plane names the last hit of the plane and how many it has; each hit there
// takes the Lorentz deflection coefficients of the field at the record.
void DTrackFitterKalmanSIMD::AssignHitsToForwardRecords(unsigned int my_id) {
  for (size_t k = 0; k < forward_traj.size() && my_id > 0; k++) {
    unsigned int hit_id = my_id - 1;
    DKalmanForwardTrajectory_t& record = forward_traj[k];
    if (std::fabs(record.z - my_fdchits[hit_id]->z) >= kOnPlane) continue;
    record.h_id = my_id;
    DKalmanSIMDFDCHit_t* hit = my_fdchits[hit_id];
    bfield->GetField(record.S(state_x), record.S(state_y), record.z, Bx, By, Bz, 0);
    const double Br = std::sqrt(Bx * Bx + By * By);
    const double cosphi =
        Br > 0.0 ? std::cos(std::acos((Bx * hit->sina + By * hit->cosa) / Br)) : 1.0;
    hit->nr = LORENTZ_NR_PAR1 * Bz * (1.0 + LORENTZ_NR_PAR2 * Br);
    hit->nz = (LORENTZ_NZ_PAR1 + LORENTZ_NZ_PAR2 * Bz) * Br * cosphi;
    unsigned int num = 1;
    while (hit_id > 0 &&
           std::fabs(my_fdchits[hit_id]->z - my_fdchits[hit_id - 1]->z) < kSamePlane) {
      hit_id--;
      num++;
    }
    record.num_hits = num;
    my_id = hit_id;
  }
}

// The wire-based start time from the earliest hit, forward or central, at the flight time of
// its record.
void DTrackFitterKalmanSIMD::ForwardStartTimeFromEarliestHit() {
  if (mMinDriftID < 1000) {
    mT0Detector = SYS_FDC;
    for (const DKalmanForwardTrajectory_t& record : forward_traj) {
      if (record.h_id == 0) continue;
      if (mMinDriftID < record.h_id && mMinDriftID + record.num_hits >= record.h_id) {
        mT0MinimumDriftTime =
            my_fdchits[mMinDriftID]->t - record.t * kOneOverC - kFDCStartTimeOffset;
        break;
      }
    }
  } else if (!my_cdchits.empty()) {
    mT0Detector = SYS_CDC;
    StartTimeFromEarliestCDCHit(forward_traj, ForwardPosition);
  }
}

void DTrackFitterKalmanSIMD::PrintForwardTrajectory(const char* title, bool with_field) const {
  std::cout << "--- " << title << " trajectory ---" << std::endl;
  for (const DKalmanForwardTrajectory_t& record : forward_traj) {
    const DMatrix5x1& T = record.S;
    const double p = std::fabs(1.0 / T(state_q_over_p));
    const double tanl = 1.0 / std::sqrt(T(state_tx) * T(state_tx) + T(state_ty) * T(state_ty));
    const double cosl = std::cos(std::atan(tanl)), sinl = std::sin(std::atan(tanl));
    const double phi = std::atan2(T(state_ty), T(state_tx));
    std::printf("pos: %.4f, %.4f, %.4f  mom: %.4f, %.4f, %.4f -> %.4f  s: %.3f  t: %.3f  ",
                T(state_x), T(state_y), record.z, p * cosl * std::cos(phi),
                p * cosl * std::sin(phi), p * sinl, p, record.s, record.t / 29.9792);
    if (with_field)
      std::printf("B: %.3f\n", record.B);
    else
      std::printf("id: %u\n", record.h_id);
  }
}

unsigned int DTrackFitterKalmanSIMD::ForwardHitsToVisit() const {
  unsigned int count = 0;
  for (size_t k = break_point_step_index + 1; k < forward_traj.size(); k++) {
    const DKalmanForwardTrajectory_t& record = forward_traj[k];
    if (record.h_id == 0 || record.h_id >= 1000) continue;
    const unsigned int first = record.h_id - record.num_hits;
    if (first > break_point_fdc_index) continue;
    count += std::min(record.h_id - 1, break_point_fdc_index) - first + 1;
  }
  return count;
}

// One pass of the forward filter from the break point towards the target: at each step of the
// reference trajectory the prediction, on a forward plane the measurement of its pseudo-points
// across and along the wire, and once every forward plane is behind, the central wires the
// track passes.
kalman_error_t DTrackFitterKalmanSIMD::KalmanForward(double anneal_factor, double /*cdc_anneal*/,
                                                     DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                                     unsigned int& numdof) {
  PseudoPointPass pass;
  const kalman_error_t begun = BeginPseudoPointPass(S, C, chisq, numdof, pass);
  if (begun != FIT_SUCCEEDED) return begun;
  for (unsigned int k = break_point_step_index + 1; k < forward_traj.size(); k++) {
    if (BrokenCovariance(C)) return BROKEN_COVARIANCE_MATRIX;
    if (!PredictPseudoPointStep(k, pass, S, C)) {
      if (DEBUG_LEVEL > 2) {
        KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
      }
      return MOMENTUM_OUT_OF_RANGE;
    }
    if (pass.num_fdc_hits > 0) {
      const unsigned int h_id = forward_traj[k].h_id;
      if (h_id > 0 && h_id < 1000) MeasurePseudoPoints(k, anneal_factor, pass, S, C, chisq, numdof);
      continue;
    }
    if (pass.num_cdc_hits == 0) continue;
    const kalman_error_t measured =
        MeasureCDCHitForward(k, anneal_factor, pass, S, C, chisq, numdof);
    if (measured != FIT_SUCCEEDED) return measured;
  }
  return EndPseudoPointPass(anneal_factor, S, chisq, numdof);
}

kalman_error_t DTrackFitterKalmanSIMD::BeginPseudoPointPass(const DMatrix5x1& S,
                                                            const DMatrix5x5& C, double& chisq,
                                                            unsigned int& numdof,
                                                            PseudoPointPass& pass) {
  const unsigned int b = break_point_step_index;
  chisq = 0.0;
  numdof = 0;
  // A refit marks again the central hits it takes: those of a pass before it must not reach the
  // smoother.
  for (DKalmanForwardTrajectory_t& record : forward_traj) {
    if (record.h_id > 999) record.h_id = 0;
  }
  if (forward_traj.size() < 2 || b + 1 >= forward_traj.size()) return INVALID_FIT;
  forward_traj[b].Skk = S;
  forward_traj[b].Ckk = C;

  // Only the planes this pass visits count towards the forward hits that come before the
  // central hits.
  pass.num_fdc_hits = ForwardHitsToVisit();
  pass.num_cdc_hits = my_cdchits.size();
  pass.cdc_index = pass.num_cdc_hits > 0 ? pass.num_cdc_hits - 1 : 0;
  pass.old_doca2 = 1e6;
  pass.S0_ = forward_traj[b].S;
  pass.time_based = fit_type == kTimeBased;
  pass.drift_model = pass.time_based && HaveFDCDriftTable();
  pass.V = DMatrix2x2(kWireVariance, 0.0, 0.0, 0.000225);
  return FIT_SUCCEEDED;
}

// S and C carried to step k along the reference trajectory: S = S0(k) + J (S - S0(k-1)),
// C = J C J^T + Q; false when |q/p| leaves its range.
bool DTrackFitterKalmanSIMD::PredictPseudoPointStep(unsigned int k, PseudoPointPass& pass,
                                                    DMatrix5x1& S, DMatrix5x5& C) {
  DKalmanForwardTrajectory_t& record = forward_traj[k];
  const DMatrix5x1 S0 = record.S;
  S = S0 + JacobianTimes<kForwardShape>(record.J, S - pass.S0_);
  if (std::fabs(S(state_q_over_p)) >= kMaxQOverP) return false;
  C = PredictedCovariance<kForwardShape>(record.Q, C, record.J);
  record.Skk = S;
  record.Ckk = C;
  pass.S0_ = S0;
  return true;
}

/// The predicted track at a pseudo-point plane, in the plane's wire coordinates: u across the
/// wires, v along them, the track's angle alpha to the plane's normal across the wire, and the
/// Lorentz deflection W of the avalanche along the wire per cm of drift.
struct DTrackFitterKalmanSIMD::PseudoPointPlane {
  double cosa, sina, vpred_uncorrected, upred, tu, one_plus_tu2, cosalpha, sinalpha, W;
  double lorentz_slope, tflight, B;

  PseudoPointPlane(const DMatrix5x1& S, const DKalmanSIMDFDCHit_t& hit,
                   const DKalmanForwardTrajectory_t& record)
      : cosa(hit.cosa), sina(hit.sina), tflight(record.t * kOneOverC), B(record.B) {
    const double x = S(state_x), y = S(state_y), tx = S(state_tx), ty = S(state_ty);
    vpred_uncorrected = x * sina + y * cosa;
    upred = x * cosa - y * sina;
    tu = tx * cosa - ty * sina;
    one_plus_tu2 = 1.0 + tu * tu;
    const double alpha = std::atan(tu);
    cosalpha = std::cos(alpha);
    sinalpha = std::sin(alpha);
    W = hit.nz * sinalpha + hit.nr * cosalpha;
    lorentz_slope =
        hit.nz * (cosalpha * cosalpha - sinalpha * sinalpha) - 2.0 * hit.nr * cosalpha * sinalpha;
  }

  /// The measurement of one pseudo-point of this plane: across the wire the drift distance
  /// where the track is sure of its side (otherwise, or without the drift model, the wire),
  /// along it the cathodes. C is the predicted covariance.
  void Measure(const DTrackFitterKalmanSIMD& fitter, const DKalmanSIMDFDCHit_t* h,
               double anneal_factor, bool drift_model, const DMatrix5x5& C, DMatrix2x2& V,
               DMatrix2x1& Mdiff, DMatrix2x5& H) const {
    const double du = upred - h->uwire;
    const double doca = du * cosalpha;
    const double factor = du * tu / std::sqrt(one_plus_tu2) / one_plus_tu2;
    const double temp = (du / one_plus_tu2) * lorentz_slope;
    H(0, 0) = cosa * cosalpha;
    H(0, 1) = -sina * cosalpha;
    H(0, 2) = -cosa * factor;
    H(0, 3) = sina * factor;
    H(1, 0) = sina + cosa * cosalpha * W;
    H(1, 1) = cosa - sina * cosalpha * W;
    H(1, 2) = cosa * temp;
    H(1, 3) = -sina * temp;
    V(1, 1) = anneal_factor * kCathodeSigma * kCathodeSigma;
    Mdiff(1) = h->vstrip - (vpred_uncorrected + doca * W);
    Mdiff(0) = -doca;
    V(0, 0) = kWireVariance;
    if (!drift_model) return;
    double var_doca = 0.0;
    for (int i = 0; i < 4; i++) {
      for (int j = 0; j < 4; j++)
        var_doca += H(0, i) * C(i, j) * H(0, j);
    }
    if (!ForwardSideIsSure(doca, var_doca)) return;
    const double drift_time = h->t - fitter.mT0 - tflight;
    const double drift = (du > 0 ? 1.0 : -1.0) * fitter.fdc_drift_distance(drift_time, B);
    Mdiff(0) = drift - doca;
    V(0, 0) = anneal_factor * fitter.ForwardDriftVariance(drift_time, B, doca, var_doca);
  }
};

// The plane of step k, whose last hit is h_id - 1: its one pseudo-point or its competing ones.
void DTrackFitterKalmanSIMD::MeasurePseudoPoints(unsigned int k, double anneal_factor,
                                                 PseudoPointPass& pass, DMatrix5x1& S,
                                                 DMatrix5x5& C, double& chisq,
                                                 unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const unsigned int id = record.h_id - 1;
  const PseudoPointPlane plane(S, *my_fdchits[id], record);
  if (record.num_hits <= 1) {
    MeasureOnePseudoPoint(plane, id, anneal_factor, pass, S, C, chisq, numdof);
  } else {
    MeasureCompetingPseudoPoints(plane, record, anneal_factor, pass, S, C, numdof);
  }
  // The smoother reads the filtered state of the plane from its last hit's record.
  if (pass.time_based) KeepPseudoPointUpdate(id, record, S, C);
  if (pass.num_fdc_hits >= record.num_hits) pass.num_fdc_hits -= record.num_hits;
}

void DTrackFitterKalmanSIMD::KeepPseudoPointUpdate(unsigned int id,
                                                   const DKalmanForwardTrajectory_t& record,
                                                   const DMatrix5x1& S, const DMatrix5x5& C) {
  DKalmanUpdate_t& update = fdc_updates[id];
  update.S = S;
  update.C = C;
  update.tflight = record.t * kOneOverC;
  update.B = record.B;
  update.s = record.s;
}

// One pseudo-point: S += K r, C = (I - K H) C with K = C H^T (V + H C H^T)^-1, and the chi-square
// of the filtered residual; two degrees of freedom.
void DTrackFitterKalmanSIMD::MeasureOnePseudoPoint(const PseudoPointPlane& plane, unsigned int id,
                                                   double anneal_factor, PseudoPointPass& pass,
                                                   DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                                   unsigned int& numdof) {
  DMatrix2x2& V = pass.V;
  DMatrix2x1 Mdiff;
  DMatrix2x5 H;
  plane.Measure(*this, my_fdchits[id], anneal_factor, pass.drift_model, C, V, Mdiff, H);
  const DMatrix5x2 H_T = H.Transpose();
  const DMatrix2x2 Vtemp = V + H * C * H_T;
  const double chi2_hit = Vtemp.Chi2(Mdiff);
  if (!(std::sqrt(chi2_hit) < NUM_FDC_SIGMA_CUT)) return;
  const DMatrix5x2 K = C * H_T * Vtemp.Invert();
  S += K * Mdiff;
  C = C.SubSym(K * (H * C));
  fdc_updates[id].used_in_fit = true;
  const DMatrix2x1 R = Mdiff - H * K * Mdiff;
  const DMatrix2x2 RC = V - H * C * H_T;
  chisq += RC.Chi2(R);
  numdof += 2;
}

// Competing pseudo-points of one plane update together with the weights p_m = prob_m / sum prob
// of their Gaussian probabilities: S += sum p_m K_m r_m, C = A C A^T + sum p_m^2 K_m V_m K_m^T
// with A = I - sum p_m K_m H_m. The plane counts two degrees of freedom and adds no chi-square.
void DTrackFitterKalmanSIMD::MeasureCompetingPseudoPoints(const PseudoPointPlane& plane,
                                                          const DKalmanForwardTrajectory_t& record,
                                                          double anneal_factor,
                                                          PseudoPointPass& pass, DMatrix5x1& S,
                                                          DMatrix5x5& C, unsigned int& numdof) {
  const unsigned int id = record.h_id - 1, num_hits = record.num_hits;
  DMatrix2x2& V = pass.V;
  std::vector<double> probs;
  std::vector<DMatrix2x2> Vlist;
  std::vector<DMatrix2x5> Hlist;
  std::vector<DMatrix2x1> Mlist;
  std::vector<DMatrix5x2> Klist;
  for (unsigned int m = 0; m < num_hits; m++) {
    DMatrix2x1 Mdiff;
    DMatrix2x5 H;
    plane.Measure(*this, my_fdchits[id - m], anneal_factor, pass.drift_model, C, V, Mdiff, H);
    const DMatrix5x2 H_T = H.Transpose();
    const DMatrix2x2 Vtemp = V + H * C * H_T;
    const DMatrix2x2 InvV = Vtemp.Invert();
    const double chi2_hit = Vtemp.Chi2(Mdiff);
    if (std::sqrt(chi2_hit) < NUM_FDC_SIGMA_CUT) {
      probs.push_back(std::exp(-0.5 * chi2_hit) / (2.0 * M_PI * std::sqrt(Vtemp.Determinant())));
      Vlist.push_back(V);
      Hlist.push_back(H);
      Mlist.push_back(Mdiff);
      Klist.push_back(C * H_T * InvV);
    }
  }
  double prob_tot = 1e-100;
  for (double p : probs)
    prob_tot += p;
  DMatrix5x5 sum = I5x5;
  DMatrix5x5 sum2;
  for (size_t m = 0; m < probs.size(); m++) {
    const double p = probs[m] / prob_tot;
    S += p * (Klist[m] * Mlist[m]);
    sum -= p * (Klist[m] * Hlist[m]);
    sum2 += (p * p) * (Klist[m] * Vlist[m] * Klist[m].Transpose());
  }
  C = C.SandwichMultiply(sum) + sum2;
  numdof += 2;
  if (!pass.time_based) return;
  for (unsigned int m = 0; m < num_hits; m++) {
    if (fdc_updates[id - m].used_in_fit) KeepPseudoPointUpdate(id - m, record, S, C);
  }
}

// The current central wire at step k: nothing while the track still approaches it; once the
// closest approach lies between steps k-1 and k, S, C and the reference go there, the hit is
// measured by its drift distance, S and C come back to the plane of step k, and the next wire
// is taken.
kalman_error_t DTrackFitterKalmanSIMD::MeasureCDCHitForward(unsigned int k, double anneal_factor,
                                                            PseudoPointPass& pass, DMatrix5x1& S,
                                                            DMatrix5x5& C, double& chisq,
                                                            unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const DKalmanSIMDCDCHit_t* cdc_hit = my_cdchits[pass.cdc_index];
  const double z = record.z;
  const KalmanVector2 wirepos = cdc_hit->origin + (z - cdc_hit->z0wire) * cdc_hit->dir;
  const double doca2 = (KalmanVector2(S(state_x), S(state_y)) - wirepos).Mod2();
  if (doca2 <= pass.old_doca2) {
    pass.old_doca2 = doca2;
    return FIT_SUCCEEDED;
  }
  // The track has just passed its closest approach to the current wire.
  const double dedx = CORRECT_FOR_ELOSS ? GetdEdx(S(state_q_over_p), record.K_rho_Z_over_A,
                                                  record.rho_Z_over_A, record.LnI)
                                        : 0.0;
  double dz = ForwardDocaOffset(k, *cdc_hit, S, dedx);
  double newz = z + dz;
  if (newz > endplate_z) {
    newz = endplate_z;
    dz = endplate_z - z;
  }
  double t = forward_traj[k - 1].t * kOneOverC;

  // To the closest approach with S, C and the reference state; Jacobians on the reference.
  DMatrix5x1 S0w = record.S;
  const ReferenceSteps steps = StepToForwardDoca(z, dz, dedx, S, S0w, C, newz, t);
  const kalman_error_t updated =
      UpdateWithCDCHitForward(k, anneal_factor, pass, newz, t, S, C, chisq, numdof);
  if (updated != FIT_SUCCEEDED) return updated;
  StepBackFromForwardDoca(newz, z, steps, dedx, S, S0w, C);
  NextCDCWireForward(z, pass, S);
  return FIT_SUCCEEDED;
}

// The hit's drift distance against the state's distance from the wire at its closest
// approach, newz, at flight time t (ns); an outlier beyond NUM_CDC_SIGMA_CUT is left out.
kalman_error_t DTrackFitterKalmanSIMD::UpdateWithCDCHitForward(unsigned int k, double anneal_factor,
                                                               const PseudoPointPass& pass,
                                                               double newz, double t, DMatrix5x1& S,
                                                               DMatrix5x5& C, double& chisq,
                                                               unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const unsigned int cdc_index = pass.cdc_index;
  const DKalmanSIMDCDCHit_t* cdc_hit = my_cdchits[cdc_index];
  const bool time_based = pass.time_based;
  const KalmanVector2 wirepos = cdc_hit->origin + (newz - cdc_hit->z0wire) * cdc_hit->dir;
  const double dx = S(state_x) - wirepos.X();
  const double dy = S(state_y) - wirepos.Y();
  const double lean = WireDistanceFactor(S(state_tx), S(state_ty), cdc_hit->dir);
  const double d = std::sqrt(dx * dx + dy * dy) * lean;
  const double lean2_over_d = lean * lean / d;
  DMatrix5x1 Hc_T;
  Hc_T(state_x) = dx * lean2_over_d;
  Hc_T(state_y) = dy * lean2_over_d;
  const DMatrix1x5 Hc = Hc_T.Transpose();

  double dm = 0.0;
  double Vc = kCDCWireVarianceForward;
  double tdrift = 0.0;
  if (time_based) {
    tdrift = cdc_hit->tdrift - mT0 - t;
    dm = cdc_drift_distance(tdrift, record.B);
    Vc = cdc_variance(record.B, tdrift);
  }
  const double InvV1 = 1.0 / (Vc + C.SandwichMultiply(Hc_T));
  if (InvV1 < 0.0) {
    if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Negative variance???" << std::endl;
    return NEGATIVE_VARIANCE;
  }
  if (DEBUG_LEVEL > 10) {
    std::printf("Ring %d straw %d pred %f meas %f V %f %f sig %f t %f %f t0 %f\n",
                cdc_hit->hit->wire->ring, cdc_hit->hit->wire->straw, d, dm, Vc, 1.0 / InvV1,
                1.0 / std::sqrt(InvV1), cdc_hit->hit->tdrift, forward_traj[k - 1].t, mT0);
  }
  double res = dm - d;
  const double chi2_hit = res * res * InvV1;
  if (!(std::sqrt(chi2_hit) < NUM_CDC_SIGMA_CUT)) return FIT_SUCCEEDED;
  forward_traj[k - 1].h_id = cdc_index + 1000;
  const DMatrix5x1 Kc = InvV1 * (C * Hc_T);
  S += res * Kc;
  C = C.SubSym(Kc * (Hc * C));
  DKalmanUpdate_t& update = cdc_updates[cdc_index];
  res *= 1.0 - Hc * Kc;
  if (time_based) {
    update.S = S;
    update.C = C;
    update.tflight = forward_traj[k - 1].t * kOneOverC;
    update.B = forward_traj[k - 1].B;
    update.s = forward_traj[k - 1].s;
    update.xy.Set(S(state_x), S(state_y));
    update.z = newz;
    update.tdrift = tdrift;
    update.doca = dm;
    update.variance = Vc;
    update.residual = res;
  }
  update.used_in_fit = true;
  const double err2 = Vc - C.SandwichMultiply(Hc_T) + 1e-100;
  chisq += anneal_factor * res * res / err2;
  numdof += 1;
  return FIT_SUCCEEDED;
}

// The next wire inward and the state's distance from it on the plane z.
void DTrackFitterKalmanSIMD::NextCDCWireForward(double z, PseudoPointPass& pass,
                                                const DMatrix5x1& S) const {
  if (pass.cdc_index > 0) pass.cdc_index--;
  const DKalmanSIMDCDCHit_t* next = my_cdchits[pass.cdc_index];
  const KalmanVector2 wirepos = next->origin + (z - next->z0wire) * next->dir;
  const double doca2 = (KalmanVector2(S(state_x), S(state_y)) - wirepos).Mod2();
  pass.num_cdc_hits--;
  if (pass.cdc_index == 0 && pass.num_cdc_hits >= 2) pass.num_cdc_hits = 0;
  pass.old_doca2 = doca2;
}

// The offset in z from step k to the track's closest approach to the wire of `hit`: the
// straight-line solution where the track hardly bends over the last two steps and lands within
// them, else Brent's search on a copy of S (0 when it fails).
double DTrackFitterKalmanSIMD::ForwardDocaOffset(unsigned int k, const DKalmanSIMDCDCHit_t& hit,
                                                 const DMatrix5x1& S, double dedx) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const double z = record.z;
  const KalmanVector2& origin = hit.origin;
  const double z0w = hit.z0wire;
  const double tx = S(state_tx), ty = S(state_ty);
  const double tanl = 1.0 / std::sqrt(tx * tx + ty * ty);
  const double sinl = std::sin(std::atan(tanl));
  double step1 = mStepSizeZ, step2 = mStepSizeZ;
  if (k > 1) {
    step1 = forward_traj[k - 1].z - forward_traj[k].z;
    step2 = forward_traj[k - 2].z - forward_traj[k - 1].z;
  }
  const double two_step = step1 + step2;
  double dz = 0.0;
  bool straight = false;
  const double ux = hit.dir.X(), uy = hit.dir.Y();
  const double denom = (tx - ux) * (tx - ux) + (ty - uy) * (ty - uy);
  if (std::fabs(S(state_q_over_p) * k_pt_per_tesla_cm * record.B * two_step / sinl) < 0.01 &&
      denom > 3e-8) {
    dz = -((S(state_x) - origin.X() - ux * (z - z0w)) * (tx - ux) +
           (S(state_y) - origin.Y() - uy * (z - z0w)) * (ty - uy)) /
         denom;
    straight = std::fabs(dz) <= two_step;
  }
  if (!straight) {
    DMatrix5x1 S_copy = S;
    if (BrentsAlgorithm(z, -0.5 * two_step, dedx, z0w, origin, hit.dir, S_copy, dz) != NOERROR) {
      dz = 0.0;
    }
  }
  return dz;
}

DTrackFitterKalmanSIMD::ReferenceSteps DTrackFitterKalmanSIMD::StepToForwardDoca(
    double z, double dz, double dedx, DMatrix5x1& S, DMatrix5x1& S0, DMatrix5x5& C, double& newz,
    double& t) {
  ReferenceSteps steps;
  DMatrix5x5 J;
  if (std::fabs(dz) > mStepSizeZ) {
    steps.my_dz = dz > 0 ? mStepSizeZ : -mStepSizeZ;
    steps.num_steps = static_cast<int>(std::fabs(dz / steps.my_dz));
    double my_z = z;
    for (int j = 0; j < steps.num_steps; j++) {
      const double z1 = my_z + steps.my_dz;
      const double ds = Step(my_z, z1, dedx, S);
      const double q_over_p = S(state_q_over_p);
      const double one_over_beta2 = std::min(1.0 + mass2 * q_over_p * q_over_p, 1e8);
      t += ds * std::sqrt(one_over_beta2) * kOneOverC;
      StepJacobian(my_z, z1, S0, dedx, J);
      C = Sandwich<kForwardShape>(C, J);
      Step(my_z, z1, dedx, S0);
      my_z = z1;
    }
    newz = my_z + (dz - steps.num_steps * steps.my_dz);
    Step(my_z, newz, dedx, S);
    StepJacobian(my_z, newz, S0, dedx, J);
    C = Sandwich<kForwardShape>(C, J);
    Step(my_z, newz, dedx, S0);
  } else {
    Step(z, newz, dedx, S);
    StepJacobian(z, newz, S0, dedx, J);
    C = Sandwich<kForwardShape>(C, J);
    Step(z, newz, dedx, S0);
  }
  return steps;
}

void DTrackFitterKalmanSIMD::StepBackFromForwardDoca(double newz, double z,
                                                     const ReferenceSteps& steps, double dedx,
                                                     DMatrix5x1& S, DMatrix5x1& S0, DMatrix5x5& C) {
  DMatrix5x5 J;
  if (steps.num_steps == 0) {
    StepJacobian(newz, z, S0, dedx, J);
    C = Sandwich<kForwardShape>(C, J);
    Step(newz, z, dedx, S);
    return;
  }
  double my_z = newz;
  for (int j = 0; j < steps.num_steps; j++) {
    const double z1 = my_z - steps.my_dz;
    StepJacobian(my_z, z1, S0, dedx, J);
    C = Sandwich<kForwardShape>(C, J);
    Step(my_z, z1, dedx, S);
    Step(my_z, z1, dedx, S0);
    my_z = z1;
  }
  StepJacobian(my_z, z, S0, dedx, J);
  C = Sandwich<kForwardShape>(C, J);
  Step(my_z, z, dedx, S);
}

kalman_error_t DTrackFitterKalmanSIMD::EndPseudoPointPass(double anneal_factor, const DMatrix5x1& S,
                                                          double& chisq, unsigned int& numdof) {
  if (numdof < 6) {
    numdof = 0;
    return INVALID_FIT;
  }
  chisq *= anneal_factor;
  numdof -= 5;
  x_ = S(state_x);
  y_ = S(state_y);
  z_ = forward_traj.back().z;
  return FIT_SUCCEEDED;
}

kalman_error_t DTrackFitterKalmanSIMD::RecoverBrokenForwardTracks(
    double fdc_anneal, double cdc_anneal, DMatrix5x1& S, DMatrix5x5& C, const DMatrix5x5& C0,
    double& chisq, unsigned int& numdof) {
  if (DEBUG_LEVEL > 1) KALMAN_DEBUG << "Attempting to recover broken track ... " << std::endl;
  const unsigned int num_cdchits = my_cdchits.size();
  const unsigned int num_fdchits = fdc_updates.size();
  if (num_fdchits == 0 || forward_traj.empty()) return FIT_NOT_DONE;
  std::vector<bool> old_cdc_used_status(cdc_updates.size()), old_fdc_used_status(num_fdchits);
  for (size_t j = 0; j < cdc_updates.size(); j++)
    old_cdc_used_status[j] = cdc_updates[j].used_in_fit;
  for (size_t j = 0; j < num_fdchits; j++)
    old_fdc_used_status[j] = fdc_updates[j].used_in_fit;

  // The first step upstream of a forward hit.
  auto step_upstream_of = [&](unsigned int fdc_index) {
    const double zhit = my_fdchits[fdc_index]->z;
    size_t k = 0;
    while (k < forward_traj.size() && !(forward_traj[k].z < zhit))
      k++;
    return k;
  };
  if (break_point_fdc_index >= num_fdchits) break_point_fdc_index = num_fdchits - 1;
  size_t step = step_upstream_of(break_point_fdc_index);
  if (step >= forward_traj.size()) return FIT_NOT_DONE;
  break_point_step_index = step;

  unsigned int break_id = break_point_fdc_index;
  if (break_id + num_cdchits >= MIN_HITS_FOR_REFIT && break_id > 0) {
    for (int refit_iter = 0; refit_iter < 10 && break_point_step_index > 1; refit_iter++) {
      for (DKalmanSIMDCDCHit_t* hit : my_cdchits) {
        if (hit->status != late_hit) hit->status = good_hit;
      }
      DMatrix5x5 C1 = 10.0 * C0;
      DMatrix5x1 S1 = forward_traj[break_point_step_index].S;
      double refit_chisq = 1e16;
      unsigned int refit_ndf = 0;
      // The refit takes the hits up to the break point.
      break_point_fdc_index = break_id;
      const kalman_error_t refit_error =
          KalmanForward(fdc_anneal, cdc_anneal, S1, C1, refit_chisq, refit_ndf);
      if (refit_error == FIT_SUCCEEDED) {
        C = C1;
        S = S1;
        chisq = refit_chisq;
        numdof = refit_ndf;
        if (DEBUG_LEVEL > 1) KALMAN_DEBUG << "Refit succeeded" << std::endl;
        return FIT_SUCCEEDED;
      }
      break_id--;
      step = step_upstream_of(break_id);
      break_point_step_index = step;
      if (break_id + num_cdchits < MIN_HITS_FOR_REFIT || break_id == 0 ||
          step >= forward_traj.size()) {
        break;
      }
    }
  }
  for (size_t j = 0; j < cdc_updates.size(); j++)
    cdc_updates[j].used_in_fit = old_cdc_used_status[j];
  for (size_t j = 0; j < num_fdchits; j++)
    fdc_updates[j].used_in_fit = old_fdc_used_status[j];
  return FIT_FAILED;
}

// The passes of one forward fit as IterateFit runs them: each rebuilds the reference from the
// current state, runs the filter and, when it breaks, the recovery; the pass kept so far is
// held whole, with its trajectory and update records, for the smoother.
struct DTrackFitterKalmanSIMD::ForwardFitPass {
  DTrackFitterKalmanSIMD& f;
  const DMatrix5x5& C0;
  unsigned int num_cdchits, num_fdchits, max_fdc_index;
  DMatrix5x1 S;
  DMatrix5x5 C;
  double fdc_anneal, cdc_anneal;
  // Whether the last pass, filtered through without a recovery, would be repeated by the next
  // (PassConverged), its hits taken as the next pass's cuts take them.
  bool converged = false;
  // The pass kept so far.
  DMatrix5x1 Slast;
  DMatrix5x5 Clast;
  double last_z;
  double chisq_forward = 1e16;
  unsigned int last_ndf = 1;
  std::vector<DKalmanUpdate_t> last_fdc_updates, last_cdc_updates;
  ForwardTrajectory last_traj;

  ForwardFitPass(DTrackFitterKalmanSIMD& fitter, const DMatrix5x1& S0, const DMatrix5x5& C0_)
      : f(fitter),
        C0(C0_),
        num_cdchits(fitter.my_cdchits.size()),
        num_fdchits(fitter.my_fdchits.size()),
        max_fdc_index(num_fdchits - 1),
        S(S0),
        C(C0_),
        fdc_anneal(fitter.FORWARD_ANNEAL_SCALE + 1.0),
        cdc_anneal(fitter.fit_type == kTimeBased ? fitter.ANNEAL_SCALE + 1.0 : 2.0),
        Slast(S0),
        Clast(C0_),
        last_z(fitter.z_),
        last_traj(fitter.forward_traj.get_allocator()) {}

  bool Begin(int iter) {
    f.break_point_fdc_index = max_fdc_index;
    f.break_point_cdc_index = 0;
    f.break_point_step_index = 0;
    f.last_material_map = 0;
    if (std::fabs(S(state_q_over_p)) > kMaxQOverP) return false;
    f.len = 0.0;
    f.ftime = 0.0;
    if (f.fit_type == kTimeBased) {
      fdc_anneal = AnnealFactor(f.FORWARD_ANNEAL_SCALE, f.FORWARD_ANNEAL_POW_CONST, iter);
      cdc_anneal = AnnealFactor(f.ANNEAL_SCALE, f.ANNEAL_POW_CONST, iter);
    }
    return true;
  }
  // The forward and the central cuts anneal apart: the hits of both pass the tighter of them.
  bool NextCutsKeepTheHits(int iter) const {
    if (f.fit_type != kTimeBased) return true;
    const double fdc_next =
        AnnealFactor(f.FORWARD_ANNEAL_SCALE, f.FORWARD_ANNEAL_POW_CONST, iter + 1);
    const double cdc_next = AnnealFactor(f.ANNEAL_SCALE, f.ANNEAL_POW_CONST, iter + 1);
    return NextCutKeepsTheHits(f.largest_cut_share_, fdc_anneal, fdc_next) &&
           NextCutKeepsTheHits(f.largest_cut_share_, cdc_anneal, cdc_next);
  }
  pass_outcome_t Run(int iter, double& chisq, unsigned int& my_ndf, kalman_error_t& error) {
    converged = false;
    if (f.SetReferenceTrajectory(S) != NOERROR || f.forward_traj.size() < 2) {
      error = FIT_FAILED;
      return iter == 0 ? kPassFail : kPassSkip;
    }
    for (DKalmanSIMDCDCHit_t* hit : f.my_cdchits) {
      if (hit->status != late_hit) hit->status = good_hit;
    }
    // The filter starts on the reference state at the downstream end, which the swim from the
    // upstream end reached without the scattering of the matter in between.
    C = f.StartCovarianceWithReferenceNoise(f.TransportOfSteps<kForwardShape>(f.forward_traj), C0);
    f.largest_cut_share_ = 0.0;
    error = f.KalmanForward(fdc_anneal, cdc_anneal, S, C, chisq, my_ndf);
    if (f.DEBUG_LEVEL > 1) {
      KALMAN_DEBUG << "Iter: " << iter + 1 << " Chi2=" << chisq << " Ndf=" << my_ndf
                   << " Error code: " << error << std::endl;
    }
    if (error == FIT_SUCCEEDED) {
      converged = PassConverged(
          true, f.FlatForwardLossAlong(f.forward_traj.front().S, f.forward_traj.back().S),
          ShiftFromReference(S, f.forward_traj.back().S, C), NextCutsKeepTheHits(iter));
      return kPassUsable;
    }
    if (f.RECOVER_BROKEN_TRACKS && num_fdchits > 2 &&
        num_cdchits + f.break_point_fdc_index >= f.MIN_HITS_FOR_REFIT &&
        f.forward_traj.size() > 2 * f.MIN_HITS_FOR_REFIT) {
      return Recover(chisq, my_ndf, error);
    }
    if (error == INVALID_FIT || error == FIT_FAILED) {
      error = FIT_FAILED;
      return kPassFail;
    }
    return kPassUsable;
  }
  // The recovery of a broken pass; when it fails, a pass that only found its break point or
  // pruned too many hits stands as it was filtered.
  pass_outcome_t Recover(double& chisq, unsigned int& my_ndf, kalman_error_t& error) {
    const DMatrix5x5 Ctemp = C;
    const DMatrix5x1 Stemp = S;
    const unsigned int temp_ndf = my_ndf;
    const double temp_chi2 = chisq;
    const double x = f.x_, y = f.y_, z = f.z_;
    const FilterPassRecord saved_pass = f.SaveFilterPass(f.forward_traj);
    const kalman_error_t refit_error =
        f.RecoverBrokenForwardTracks(fdc_anneal, cdc_anneal, S, C, C0, chisq, my_ndf);
    if (refit_error == FIT_SUCCEEDED) return kPassUsable;
    if (error == BREAK_POINT_FOUND || error == PRUNED_TOO_MANY_HITS) {
      C = Ctemp;
      S = Stemp;
      my_ndf = temp_ndf;
      chisq = temp_chi2;
      f.x_ = x;
      f.y_ = y;
      f.z_ = z;
      f.RestoreFilterPass(saved_pass, f.forward_traj);
      return kPassUsable;
    }
    error = FIT_FAILED;
    return kPassFail;
  }
  // A pass with forward hits is not weighed by its central hits: one of other degrees of
  // freedom is kept.
  bool FitsWorse(double, unsigned int, double, unsigned int) const { return false; }
  void Print(int, double, unsigned int) const {}
  bool Converged() const { return converged; }
  void Keep(double chisq, unsigned int my_ndf) {
    Slast = S;
    Clast = C;
    last_z = f.z_;
    if (!f.fdc_updates.empty()) last_fdc_updates = f.fdc_updates;
    chisq_forward = chisq;
    last_ndf = my_ndf;
    if (!f.cdc_updates.empty()) last_cdc_updates = f.cdc_updates;
    // The next pass rebuilds the trajectory in the records it is given: keep these whole.
    last_traj.swap(f.forward_traj);
  }
};

kalman_error_t DTrackFitterKalmanSIMD::ForwardFit(const DMatrix5x1& S0, const DMatrix5x5& C0) {
  ForwardFitPass pass(*this, S0, C0);
  const kalman_error_t error = IterateFit(pass);
  if (error != FIT_SUCCEEDED) return FIT_FAILED;
  chisq_ = pass.chisq_forward;
  ndf_ = pass.last_ndf;
  ReportForwardPass(pass.last_traj, pass.last_fdc_updates, pass.last_cdc_updates);
  return ForwardResultAtVertex(pass.Slast, pass.Clast, pass.last_z, true);
}

// Smooths the pass that is reported, lists its hits and finishes its start time.
void DTrackFitterKalmanSIMD::ReportForwardPass(ForwardTrajectory& traj,
                                               const std::vector<DKalmanUpdate_t>& fdc_kept,
                                               const std::vector<DKalmanUpdate_t>& cdc_kept) {
  mInvVarT0 = 0.0;
  mT0Average = 0.0;
  mT0Detector = SYS_CDC;
  pulls.clear();
  measured_end = {};
  forward_traj.swap(traj);
  if (!fdc_kept.empty()) fdc_updates = fdc_kept;
  if (!cdc_kept.empty()) cdc_updates = cdc_kept;
  if (fit_type == kTimeBased) SmoothForward();

  ListForwardCDCHitsUsed(cdc_kept);
  fdchits_used_in_fit.clear();
  for (size_t m = 0; m < fdc_kept.size(); m++) {
    if (!fdc_kept[m].used_in_fit) continue;
    fdchits_used_in_fit.push_back(my_fdchits[m]->hit);
    if (fit_type == kTimeBased && EstimatesStartTime()) EstimateT0(fdc_kept[m], my_fdchits[m]);
  }
  FinishStartTimeEstimate(cdc_kept, fdc_kept);
}

kalman_error_t DTrackFitterKalmanSIMD::ForwardResultAtVertex(DMatrix5x1& Slast, DMatrix5x5& Clast,
                                                             double last_z,
                                                             bool keep_at_last_plane) {
  z_ = last_z;
  if (std::sqrt(Slast(state_x) * Slast(state_x) + Slast(state_y) * Slast(state_y)) > 0.0001) {
    DMatrix5x1 S_vertex = Slast;
    DMatrix5x5 C_vertex = Clast;
    if (ExtrapolateToVertex(S_vertex, C_vertex) == NOERROR) {
      Slast = S_vertex;
      Clast = C_vertex;
    } else if (keep_at_last_plane) {
      z_ = last_z;
    } else {
      return EXTRAPOLATION_FAILED;
    }
  }
  DMatrix5x1 Sc;
  DMatrix5x5 Cc;
  ConvertStateVectorAndCovariance(z_, Slast, Sc, Clast, Cc);
  phi_ = Sc(state_phi);
  q_over_pt_ = Sc(state_q_over_pt);
  tanl_ = Sc(state_tanl);
  D_ = Sc(state_D);
  StoreCovariances(Cc, &Clast);
  return FIT_SUCCEEDED;
}
