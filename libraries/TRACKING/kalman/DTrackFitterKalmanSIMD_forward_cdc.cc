// The forward-CDC fit: central-chamber hits of steep tracks in the forward parametrisation.
#include <CDC/DCDCTrackHit.h>
#include <TRACKING/kalman/KalmanIteration.h>
#include <units.h>

#include <TH2F.h>

#include <cmath>
#include <cstdio>
#include <iostream>

using namespace kalman;

namespace {

constexpr double kMaxForwardCDCR2 = 4225.0;      // cm^2, radius 65 cm
constexpr double kMaxForwardCDCMomentum = 12.0;  // GeV/c

void ForwardPosition(const DKalmanForwardTrajectory_t& record, KalmanVector2& pos, double& z) {
  pos.Set(record.S(DTrackFitterKalmanSIMD::state_x), record.S(DTrackFitterKalmanSIMD::state_y));
  z = record.z;
}

}  // namespace

jerror_t DTrackFitterKalmanSIMD::PropagateForwardCDC(int length, int& index, double& z, double& r2,
                                                     DMatrix5x1& S) {
  bool done = false;
  return PropagateForwardStep(length, index, z, 0.0, S, done, true, &r2);
}

jerror_t DTrackFitterKalmanSIMD::SetCDCForwardReferenceTrajectory(DMatrix5x1& S) {
  path_scattering_ = PathScattering();
  int i = 0;
  double z = z_;
  double r2 = 0.0;
  const DKalmanSIMDCDCHit_t* outerhit = my_cdchits.back();
  const double rmax =
      1.0 + (outerhit->origin + (endplate_z - outerhit->z0wire) * outerhit->dir).Mod();
  const double r2max = rmax * rmax;
  LookUpField(x_, y_, z_);
  const int length = static_cast<int>(forward_traj.size());

  for (DKalmanSIMDCDCHit_t* hit : my_cdchits) {
    if (hit->status != late_hit) hit->status = good_hit;
  }
  while (z < endplate_z && z > cdc_origin[2] && r2 < r2max &&
         std::fabs(S(state_q_over_p)) < kMaxQOverP && std::fabs(S(state_tx)) < 10.0 &&
         std::fabs(S(state_ty)) < 10.0) {
    if (PropagateForwardCDC(length, i, z, r2, S) != NOERROR) {
      return UNRECOVERABLE_ERROR;
    }
  }
  for (DKalmanSIMDCDCHit_t* hit : my_cdchits) {
    const double my_r2 = (hit->origin + (z - hit->z0wire) * hit->dir).Mod2();
    if (my_r2 > r2) hit->status = bad_hit;
  }
  while (forward_traj.size() > static_cast<size_t>(i))
    forward_traj.pop_front();
  if (forward_traj.empty()) return RESOURCE_UNAVAILABLE;

  if (fit_type == kWireBased) {
    mT0Detector = SYS_CDC;
    StartTimeFromEarliestCDCHit(forward_traj, ForwardPosition);
  }
  if (DEBUG_LEVEL > 20) PrintForwardTrajectory("Forward cdc", true);
  S = forward_traj.front().S;
  x_ = S(state_x);
  y_ = S(state_y);
  z_ = forward_traj.front().z;
  return NOERROR;
}

kalman_error_t DTrackFitterKalmanSIMD::KalmanForwardCDC(double anneal, DMatrix5x1& S, DMatrix5x5& C,
                                                        double& chisq, unsigned int& numdof) {
  WirePass pass;
  BeginForwardCDCPass(anneal, S, C, chisq, numdof, pass);
  for (unsigned int k = break_point_step_index + 1; k < forward_traj.size(); k++) {
    const kalman_error_t predicted = PredictForwardCDC(k, pass, S, C);
    if (predicted != FIT_SUCCEEDED) return predicted;
    const double z = forward_traj[k].z;
    if (pass.more_measurements && pass.doca2 > pass.old_doca2 && z < endplate_z) {
      // The track has just passed its closest approach to the current wire.
      if (my_cdchits[pass.cdc_index]->status == good_hit) {
        const kalman_error_t measured = MeasureForwardCDCHit(k, pass, S, C, chisq, numdof);
        if (measured != FIT_SUCCEEDED) return measured;
      }
      NextWire(pass);
      pass.doca2 = ForwardWireDistance2(pass, S, z);
    }
    pass.old_doca2 = pass.doca2;
  }
  return EndForwardCDCPass(S, chisq, numdof);
}

void DTrackFitterKalmanSIMD::BeginForwardCDCPass(double anneal, const DMatrix5x1& S,
                                                 const DMatrix5x5& C, double& chisq,
                                                 unsigned int& numdof, WirePass& pass) {
  pass.V = kCDCWireVariance;
  for (DKalmanUpdate_t& update : cdc_updates)
    update.used_in_fit = false;
  for (DKalmanForwardTrajectory_t& record : forward_traj)
    record.h_id = 0;
  chisq = 0.0;
  numdof = 0;

  const unsigned int b = break_point_step_index;
  pass.cdc_index = break_point_cdc_index;
  pass.chi2cut = pass.cdc_index < MIN_HITS_FOR_REFIT
                     ? 100.0
                     : NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT * anneal * anneal;
  pass.SetWire(*my_cdchits[pass.cdc_index]);

  forward_traj[b].Skk = S;
  forward_traj[b].Ckk = C;
  pass.doca2 = ForwardWireDistance2(pass, S, forward_traj[b].z);
  pass.old_doca2 = pass.doca2;
  pass.S0_ = forward_traj[b].S;
  pass.more_measurements = true;
}

// Squared distance, cm^2, from the track point (x, y) of S in the plane at z to the current wire.
double DTrackFitterKalmanSIMD::ForwardWireDistance2(const WirePass& pass, const DMatrix5x1& S,
                                                    double z) {
  return (KalmanVector2(S(state_x), S(state_y)) - pass.WireAt(z)).Mod2();
}

bool DTrackFitterKalmanSIMD::ForwardMomentumInRange(const DMatrix5x1& S) const {
  if (std::fabs(S(state_q_over_p)) >= kMaxQOverP) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
    }
    return false;
  }
  return true;
}

// S = S0 + J (S - S0_), C = Q + J C J^T about the reference state S0 of step k, S0_ that of the
// step before; the prediction must stay within 65 cm of the beam line and below |q/p| of
// kMaxQOverP. The smoother needs the prediction, before any update at this step.
kalman_error_t DTrackFitterKalmanSIMD::PredictForwardCDC(unsigned int k, WirePass& pass,
                                                         DMatrix5x1& S, DMatrix5x5& C) {
  if (BrokenCovariance(C)) return BROKEN_COVARIANCE_MATRIX;
  DKalmanForwardTrajectory_t& record = forward_traj[k];
  S = record.S + JacobianTimes<kForwardShape>(record.J, S - pass.S0_);
  if (S(state_x) * S(state_x) + S(state_y) * S(state_y) > kMaxForwardCDCR2) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Went outside of tracking volume at x=" << S(state_x) << " y=" << S(state_y)
                   << " z=" << record.z << std::endl;
    }
    return POSITION_OUT_OF_RANGE;
  }
  if (!ForwardMomentumInRange(S)) return MOMENTUM_OUT_OF_RANGE;
  C = PredictedCovariance<kForwardShape>(record.Q, C, record.J);
  pass.S0_ = record.S;
  record.Skk = S;
  record.Ckk = C;
  pass.doca2 = ForwardWireDistance2(pass, S, record.z);
  return FIT_SUCCEEDED;
}

// The hit of the current wire at step k: the state to the plane of closest approach, the
// covariance with the reference state there, the update, and both back to the step's plane.
kalman_error_t DTrackFitterKalmanSIMD::MeasureForwardCDCHit(unsigned int k, WirePass& pass,
                                                            DMatrix5x1& S, DMatrix5x5& C,
                                                            double& chisq, unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const double z = record.z;
  const double dedx = CORRECT_FOR_ELOSS ? GetdEdx(S(state_q_over_p), record.K_rho_Z_over_A,
                                                  record.rho_Z_over_A, record.LnI)
                                        : 0.0;
  double step1 = mStepSizeZ, step2 = mStepSizeZ;
  if (k >= 2) {
    step1 = forward_traj[k - 1].z - forward_traj[k].z;
    step2 = forward_traj[k - 2].z - forward_traj[k - 1].z;
  }
  double newz = z;
  if (StepToWireApproach(z, step1 + step2, record.B, dedx, pass.z0w, pass.origin, pass.dir,
                         pass.doca2, S, newz) != FIT_SUCCEEDED) {
    ForwardMomentumInRange(S);
    return MOMENTUM_OUT_OF_RANGE;
  }

  DMatrix5x1 S0 = record.S;
  const ReferenceSteps steps = CarryToPlane(z, newz - z, dedx, S0, C);
  const kalman_error_t updated = UpdateWithForwardCDCHit(k, newz, pass, S, C, chisq, numdof);
  if (updated != FIT_SUCCEEDED) return updated;
  CarryBack(newz, z, steps, dedx, S0, S, C);
  cdc_updates[pass.cdc_index].S = S;
  cdc_updates[pass.cdc_index].C = C;
  return FIT_SUCCEEDED;
}

// The drift distance d_m of the current hit against the track's distance of closest approach in
// the plane at newz, cm: with w the wire there and theta its stereo angle,
//   d = cos(theta) |xy - w|,  H = dd/d(x, y) = cos^2(theta) (xy - w) / d,
// d predicted, in time-based passes, as the mean of the spread folded at the wire
// (FoldDriftMeasurement).
// The update is taken unless the hit is an outlier (chi-square at or above the pass's cut, or a
// covariance the update would break); a hit on the ring to skip is marked used but leaves state,
// covariance and chi-square as they are.
kalman_error_t DTrackFitterKalmanSIMD::UpdateWithForwardCDCHit(unsigned int k, double newz,
                                                               WirePass& pass, DMatrix5x1& S,
                                                               DMatrix5x5& C, double& chisq,
                                                               unsigned int& numdof) {
  const DKalmanSIMDCDCHit_t* hit = my_cdchits[pass.cdc_index];
  const KalmanVector2 w = pass.WireAt(newz);
  const double dx = S(state_x) - w.X(), dy = S(state_y) - w.Y();
  const double lean = WireDistanceFactor(S(state_tx), S(state_ty), pass.dir);
  const double d = lean * std::sqrt(dx * dx + dy * dy);
  double dm = 0.0;
  double& V = pass.V;
  const double tdrift = MeasureDrift(*hit, forward_traj[k - 1].t, forward_traj[k - 1].B, d, dm, V);
  DMatrix5x1 H_T;
  H_T(state_x) = dx * lean * lean / d;
  H_T(state_y) = dy * lean * lean / d;
  double HCHT = C.SandwichMultiply(H_T);
  // The hit's own variance, which its pull states; the update may take a folded one.
  const double hit_variance = V;
  double prediction = d;
  if (weigh_mirror_sides_) {
    WeighWithMirrorImage(d, HCHT, dm, V);
  } else if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) {
    FoldDriftMeasurement(prediction, H_T, V, HCHT);
  }
  const DMatrix1x5 H = H_T.Transpose();
  const double res = dm - prediction;
  const double InvV = 1.0 / (V + HCHT);
  if (InvV < 0.0) {
    if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Negative variance???" << std::endl;
    break_point_cdc_index = (3 * static_cast<unsigned int>(cdc_updates.size())) / 4;
    return NEGATIVE_VARIANCE;
  }
  DMatrix5x1 K;
  DMatrix5x5 Ctest;
  if (!WireGain(C, H_T, InvV, res, pass.chi2cut, K, Ctest)) return FIT_SUCCEEDED;
  NoteAcceptedHit(res * res * InvV, pass.chi2cut);

  const bool skip = hit->hit->wire->ring == RING_TO_SKIP;
  double scale = 1.0;
  if (!skip) {
    C = Ctest;
    S += res * K;
    scale = 1.0 - H * K;
    chisq += scale * res * res / V;
    numdof++;
  }
  forward_traj[k].h_id = pass.cdc_index + 1;
  DKalmanUpdate_t& update = cdc_updates[pass.cdc_index];
  update.tflight = kOneOverC * forward_traj[k - 1].t;
  update.xy.Set(S(state_x), S(state_y));
  update.z = newz;
  update.tdrift = tdrift;
  update.doca = dm;
  update.B = forward_traj[k - 1].B;
  update.s = forward_traj[k - 1].s;
  update.residual = res * scale;
  update.variance = weigh_mirror_sides_ ? V : hit_variance;
  update.used_in_fit = true;
  break_point_cdc_index = pass.cdc_index;
  break_point_step_index = k - 1;
  if (DEBUG_LEVEL > 9) {
    std::printf("Ring %d straw %d pred %f meas %f chi2 %f\n", hit->hit->wire->ring,
                hit->hit->wire->straw, d, dm, (1.0 - H * K) * res * res / V);
  }
  return FIT_SUCCEEDED;
}

// At least six hits used and a momentum at the inner end below 12 GeV/c, then the judgement of
// the hits the pass left out.
kalman_error_t DTrackFitterKalmanSIMD::EndForwardCDCPass(const DMatrix5x1& S, double& chisq,
                                                         unsigned int& numdof) {
  if (numdof <= 5) {
    chisq = 1e16;
    numdof = 0;
    return INVALID_FIT;
  }
  numdof -= 5;
  x_ = S(state_x);
  y_ = S(state_y);
  z_ = forward_traj.back().z;
  if (1.0 / std::fabs(S(state_q_over_p)) > kMaxForwardCDCMomentum) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Unphysical momentum: P = " << 1.0 / std::fabs(S(state_q_over_p))
                   << std::endl;
    }
    return MOMENTUM_OUT_OF_RANGE;
  }
  return JudgeCentralPass(cdc_updates.size());
}

kalman_error_t DTrackFitterKalmanSIMD::RecoverBrokenTracks(double anneal_factor, DMatrix5x1& S,
                                                           DMatrix5x5& C, const DMatrix5x5& C0,
                                                           double& chisq, unsigned int& numdof) {
  if (DEBUG_LEVEL > 1) KALMAN_DEBUG << "Attempting to recover broken track ... " << std::endl;
  std::vector<bool> old_fdc_used_status(fdc_updates.size());
  std::vector<bool> old_cdc_used_status(my_cdchits.size());
  for (size_t j = 0; j < fdc_updates.size(); j++)
    old_fdc_used_status[j] = fdc_updates[j].used_in_fit;
  for (size_t j = 0; j < my_cdchits.size(); j++)
    old_cdc_used_status[j] = cdc_updates[j].used_in_fit;

  unsigned int min_cdc_index = MIN_HITS_FOR_REFIT - 1;
  if (!my_fdchits.empty() && break_point_cdc_index < 5) {
    break_point_cdc_index = 0;
    min_cdc_index = 5;
  }
  if (break_point_cdc_index < min_cdc_index) break_point_cdc_index = min_cdc_index;
  if (break_point_cdc_index >= my_cdchits.size()) break_point_cdc_index = my_cdchits.size() - 1;

  const kalman_error_t result = RefitFromBreakPoint(
      forward_traj,
      [](const DKalmanForwardTrajectory_t& r) { return KalmanVector2(r.S(state_x), r.S(state_y)); },
      [](const DKalmanForwardTrajectory_t& r) { return r.z; },
      [&](const DMatrix5x1& S_start) {
        DMatrix5x5 C1 = 10.0 * C0;
        DMatrix5x1 S1 = S_start;
        double refit_chisq = 1e16;
        unsigned int refit_ndf = 0;
        const kalman_error_t error =
            KalmanForwardCDC(anneal_factor, S1, C1, refit_chisq, refit_ndf);
        if (error == FIT_SUCCEEDED || (error == BREAK_POINT_FOUND && break_point_cdc_index == 1)) {
          C = C1;
          S = S1;
          chisq = refit_chisq;
          numdof = refit_ndf;
          return true;
        }
        return false;
      });
  if (result != FIT_SUCCEEDED) {
    for (size_t j = 0; j < fdc_updates.size(); j++)
      fdc_updates[j].used_in_fit = old_fdc_used_status[j];
    for (size_t j = 0; j < my_cdchits.size(); j++)
      cdc_updates[j].used_in_fit = old_cdc_used_status[j];
  }
  return result;
}

void DTrackFitterKalmanSIMD::ListForwardCDCHitsUsed(const std::vector<DKalmanUpdate_t>& updates) {
  cdchits_used_in_fit.clear();
  for (size_t k = 0; k < updates.size(); k++) {
    if (!updates[k].used_in_fit) continue;
    cdchits_used_in_fit.push_back(my_cdchits[k]->hit);
    if (fit_type != kTimeBased) continue;
    if (DEBUG_HISTS) cdc_res_forward->Fill(updates[k].tdrift, updates[k].residual);
  }
}

// The central fit's search from the seed (see SearchFromSeed), in the forward parametrisation:
// one pass that weighs each drift distance with its mirror image, from the seed's reference.
bool DTrackFitterKalmanSIMD::SearchForwardCDCFromSeed(DMatrix5x1& S, const DMatrix5x5& C0) {
  break_point_cdc_index = my_cdchits.size() - 1;
  break_point_step_index = 0;
  last_material_map = 0;
  len = 0.0;
  ftime = 0.0;
  const double x = x_, y = y_, z = z_;
  auto give_up = [&]() {
    x_ = x;
    y_ = y;
    z_ = z;
    return false;
  };
  DMatrix5x1 T = S;
  if (SetCDCForwardReferenceTrajectory(T) != NOERROR || forward_traj.size() < 2) return give_up();
  const StepsTransport steps = TransportOfSteps<kForwardShape>(forward_traj);
  DMatrix5x5 C = StartCovarianceWithReferenceNoise(
      steps, CovarianceAtOuterEnd(forward_traj, steps.M, C0, state_q_over_p));
  double chisq = 0.0;
  unsigned int ndf = 0;
  weigh_mirror_sides_ = true;
  const kalman_error_t error = KalmanForwardCDC(1.0, T, C, chisq, ndf);
  weigh_mirror_sides_ = false;
  if ((error != FIT_SUCCEEDED && error != BREAK_POINT_FOUND) || !std::isfinite(T(state_q_over_p)))
    return give_up();
  S = T;
  return true;
}

kalman_error_t DTrackFitterKalmanSIMD::ForwardCDCFit(const DMatrix5x1& S0, const DMatrix5x5& C0) {
  bool iterated = false;
  const kalman_error_t error = ForwardCDCFitWithoutPulls(S0, C0, iterated);
  if (iterated) ForwardCDCPulls();
  return error;
}

// The smoother takes the field at each point it uses; the field the fit left is restored, as
// it was before the pulls were taken.
void DTrackFitterKalmanSIMD::ForwardCDCPulls() {
  const double field[12] = {Bx,    By,    Bz,    dBxdx, dBxdy, dBxdz,
                            dBydx, dBydy, dBydz, dBzdx, dBzdy, dBzdz};
  if (fit_type == kTimeBased) SmoothForwardCDC();
  FinishStartTimeEstimate(cdc_updates, {});
  double* const cache[12] = {&Bx,    &By,    &Bz,    &dBxdx, &dBxdy, &dBxdz,
                             &dBydx, &dBydy, &dBydz, &dBzdx, &dBzdy, &dBzdz};
  for (int i = 0; i < 12; i++)
    *cache[i] = field[i];
}

// The passes of one forward-CDC fit as IterateFit runs them: each rebuilds the reference from
// the current state, runs the filter and, when it breaks, the recovery; the pass kept so far is
// held whole, with its trajectory and update records, for the smoother.
struct DTrackFitterKalmanSIMD::ForwardCDCFitPass {
  DTrackFitterKalmanSIMD& f;
  const DMatrix5x5& C0;
  unsigned int num_cdchits, max_cdc_index, min_cdc_index_for_refit, three_quarter_index, half_index;
  DMatrix5x1 S;
  DMatrix5x5 C;
  double anneal_factor;
  // Whether the last pass, filtered through without a recovery, would be repeated by the next
  // (PassConverged), its hits taken as the next pass's cut takes them.
  bool converged = false;
  // The pass kept so far.
  DMatrix5x1 Slast;
  DMatrix5x5 Clast;
  double zlast;
  double chisq_forward = 1e16;
  unsigned int last_ndf = 1;
  std::vector<DKalmanUpdate_t> last_cdc_updates;
  ForwardTrajectory last_traj;

  ForwardCDCFitPass(DTrackFitterKalmanSIMD& fitter, const DMatrix5x1& S0, const DMatrix5x5& C0_)
      : f(fitter),
        C0(C0_),
        num_cdchits(fitter.my_cdchits.size()),
        max_cdc_index(num_cdchits - 1),
        min_cdc_index_for_refit(fitter.MIN_HITS_FOR_REFIT - 1),
        three_quarter_index(std::max((3 * max_cdc_index) / 4, min_cdc_index_for_refit)),
        half_index(std::max(max_cdc_index / 2, min_cdc_index_for_refit)),
        S(S0),
        anneal_factor(1.0 + fitter.ANNEAL_SCALE),
        Slast(S0),
        Clast(C0_),
        zlast(fitter.z_),
        last_traj(fitter.forward_traj.get_allocator()) {}

  bool Begin(int iter) {
    if (f.DEBUG_LEVEL > 1) {
      KALMAN_DEBUG << "-------- iteration " << iter + 1 << " -----------" << std::endl;
    }
    f.break_point_cdc_index = max_cdc_index;
    f.break_point_step_index = 0;
    f.last_material_map = 0;
    if (std::fabs(S(state_q_over_p)) > kMaxQOverP) return false;
    if (f.fit_type == kTimeBased) {
      anneal_factor = AnnealFactor(f.ANNEAL_SCALE, f.ANNEAL_POW_CONST, iter);
    }
    return true;
  }
  double NextAnnealFactor(int iter) const {
    if (f.fit_type != kTimeBased) return anneal_factor;
    return AnnealFactor(f.ANNEAL_SCALE, f.ANNEAL_POW_CONST, iter + 1);
  }
  pass_outcome_t Run(int iter, double& chisq, unsigned int& my_ndf, kalman_error_t& error) {
    converged = false;
    f.len = 0.0;
    f.ftime = 0.0;
    if (f.SetCDCForwardReferenceTrajectory(S) != NOERROR || f.forward_traj.size() < 2) {
      error = FIT_FAILED;
      return kPassFail;
    }
    for (DKalmanSIMDCDCHit_t* hit : f.my_cdchits) {
      if (hit->status != late_hit) hit->status = good_hit;
    }
    // The filter starts on the reference state at the outer end, which the swim from the inner
    // end reached without the scattering and straggling of the matter in between.
    C = f.StartCovarianceWithReferenceNoise(f.TransportOfSteps<kForwardShape>(f.forward_traj), C0);
    f.largest_cut_share_ = 0.0;
    error = f.KalmanForwardCDC(anneal_factor, S, C, chisq, my_ndf);
    if (error == FIT_SUCCEEDED) {
      converged = PassConverged(
          true, f.FlatForwardLossAlong(f.forward_traj.front().S, f.forward_traj.back().S),
          ShiftFromReference(S, f.forward_traj.back().S, C),
          NextCutKeepsTheHits(f.largest_cut_share_, anneal_factor, NextAnnealFactor(iter)));
      return kPassUsable;
    }
    if (f.RECOVER_BROKEN_TRACKS && num_cdchits >= f.MIN_HITS_FOR_REFIT) {
      return f.RecoverBrokenPass(
          f.forward_traj, error, three_quarter_index, half_index, min_cdc_index_for_refit, chisq,
          my_ndf, std::tie(C, S, chisq, my_ndf, f.x_, f.y_, f.z_),
          [&] { return f.RecoverBrokenTracks(anneal_factor, S, C, C0, chisq, my_ndf); });
    }
    if (error == INVALID_FIT || error == FIT_FAILED) return kPassFail;
    return kPassUsable;
  }
  bool FitsWorse(double chisq, unsigned int ndf, double chisq_kept, unsigned int ndf_kept) const {
    return f.FitsCDCHitsWorse(chisq, ndf, chisq_kept, ndf_kept);
  }
  bool Converged() const { return converged; }
  void Print(int, double chisq, unsigned int my_ndf) const {
    f.PrintPassChisq("NDF", chisq, my_ndf);
  }
  void Keep(double chisq, unsigned int my_ndf) {
    chisq_forward = chisq;
    Slast = S;
    Clast = C;
    last_ndf = my_ndf;
    zlast = f.z_;
    last_cdc_updates = f.cdc_updates;
    // The next pass rebuilds the trajectory in the records it is given: keep these whole.
    last_traj.swap(f.forward_traj);
  }
};

kalman_error_t DTrackFitterKalmanSIMD::ForwardCDCFitWithoutPulls(const DMatrix5x1& S0,
                                                                 const DMatrix5x5& C0,
                                                                 bool& iterated) {
  iterated = false;
  ForwardCDCFitPass pass(*this, S0, C0);
  if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) SearchForwardCDCFromSeed(pass.S, C0);
  const kalman_error_t error = IterateFit(pass);
  if (error != FIT_SUCCEEDED) return error;

  // The kept pass is the result; its smoother and start time are left to ForwardCDCPulls.
  chisq_ = pass.chisq_forward;
  ndf_ = pass.last_ndf;
  mInvVarT0 = 0.0;
  mT0Average = 0.0;
  mT0Detector = SYS_CDC;
  pulls.clear();
  measured_end = {};
  forward_traj.swap(pass.last_traj);
  cdc_updates = pass.last_cdc_updates;
  iterated = true;
  ListForwardCDCHitsUsed(pass.last_cdc_updates);
  return ForwardResultAtVertex(pass.Slast, pass.Clast, pass.zlast, false);
}

// Steps S from z to the plane of closest approach to the wire through origin + (z - z0wire) dir,
// whose squared distance at z is doca2: along a straight line where the track turns by less
// than kStraightTurn over the last two reference steps (two_step, cm) and the line lies within
// them, else by Brent's search, which steps on while the distance falls when the minimum sits at
// the edge of its bracket. newz is the plane's z; MOMENTUM_OUT_OF_RANGE when the momentum leaves
// its range or the search fails.
kalman_error_t DTrackFitterKalmanSIMD::StepToWireApproach(double z, double two_step, double B,
                                                          double dedx, double z0wire,
                                                          const KalmanVector2& origin,
                                                          const KalmanVector2& dir, double doca2,
                                                          DMatrix5x1& S, double& newz) {
  auto momentum_lost = [&]() { return std::fabs(S(state_q_over_p)) >= kMaxQOverP; };
  const double tx = S(state_tx), ty = S(state_ty);
  const double tanl = 1.0 / std::sqrt(tx * tx + ty * ty);
  const double sinl = std::sin(std::atan(tanl));
  const double my_ux = tx - dir.X(), my_uy = ty - dir.Y();
  const double denom = my_ux * my_ux + my_uy * my_uy;
  newz = z;
  const double turn = std::fabs(k_pt_per_tesla_cm * B * S(state_q_over_p) * two_step / sinl);
  if (turn < kStraightTurn && denom > 3e-8) {
    const KalmanVector2 w = origin + (z - z0wire) * dir;
    double dz = -((S(state_x) - w.X()) * my_ux + (S(state_y) - w.Y()) * my_uy) / denom;
    if (dz >= 0.0 && dz <= two_step) {
      newz = z + dz;
      if (newz > endplate_z) {
        newz = endplate_z;
        dz = endplate_z - z;
      }
      double my_z = z;
      if (dz > mStepSizeZ) {
        const int my_steps = static_cast<int>(dz / mStepSizeZ);
        for (int j = 0; j < my_steps; j++) {
          if (momentum_lost()) return MOMENTUM_OUT_OF_RANGE;
          Step(my_z, my_z + mStepSizeZ, dedx, S);
          my_z += mStepSizeZ;
        }
      }
      if (momentum_lost()) return MOMENTUM_OUT_OF_RANGE;
      Step(my_z, newz, dedx, S);
      return FIT_SUCCEEDED;
    }
  }
  double dz = 0.0;
  if (BrentsAlgorithm(z, -mStepSizeZ, dedx, z0wire, origin, dir, S, dz) != NOERROR) {
    return MOMENTUM_OUT_OF_RANGE;
  }
  newz = z + dz;
  if (std::fabs(dz) > 2.0 * mStepSizeZ - 0.01) {
    return WalkOnToWireApproach(doca2, dedx, z0wire, origin, dir, S, newz);
  }
  return FIT_SUCCEEDED;
}

// A search that ended at the downstream edge of its bracket, at newz, has not found the closest
// approach: it lies further downstream. Where the distance there is below doca2, the squared
// distance at the bracket's start, S steps on downstream by mStepSizeZ while the distance falls,
// and Brent's method searches the last two steps. This happens for the second of two straws of
// one ring whose order in the hit list is the reverse of the order along the track.
kalman_error_t DTrackFitterKalmanSIMD::WalkOnToWireApproach(double doca2, double dedx,
                                                            double z0wire,
                                                            const KalmanVector2& origin,
                                                            const KalmanVector2& dir, DMatrix5x1& S,
                                                            double& newz) {
  auto doca2_at = [&](double my_z) {
    return (KalmanVector2(S(state_x), S(state_y)) - (origin + (my_z - z0wire) * dir)).Mod2();
  };
  double cur = doca2_at(newz);
  if (cur < doca2) {
    double prev = 0.0;
    do {
      prev = cur;
      Step(newz, newz + mStepSizeZ, dedx, S);
      newz += mStepSizeZ;
      cur = doca2_at(newz);
    } while (cur < prev);
  }
  double dz2 = 0.0;
  if (BrentsAlgorithm(newz, mStepSizeZ, dedx, z0wire, origin, dir, S, dz2) != NOERROR) {
    return MOMENTUM_OUT_OF_RANGE;
  }
  newz += dz2;
  return FIT_SUCCEEDED;
}
