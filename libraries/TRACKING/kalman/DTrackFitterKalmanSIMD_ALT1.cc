// The default fitter's forward filter and forward smoother.
#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD_ALT1.h>
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <TH2F.h>

#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

using namespace kalman;

namespace {

/// The target constraint: the variance and measured value of the track's distance from the
/// beam line at the target, cm^2 and cm.
constexpr double kTargetVariance = 0.002689;
constexpr double kTargetDistance = 0.1466666667;

/// The strip measurement of one forward hit: the predicted v along the wire with its Lorentz
/// correction doca W, and its derivatives H with respect to (x, y, tx, ty, q/p).
struct StripPrediction {
  double vpred_uncorrected, upred, tu, tv, cosalpha, sinalpha, Wv;

  StripPrediction(const DMatrix5x1& S, const DKalmanSIMDFDCHit_t& plane_hit) {
    using F = DTrackFitterKalmanSIMD;
    const double x = S(F::state_x), y = S(F::state_y), tx = S(F::state_tx), ty = S(F::state_ty);
    const double cosa = plane_hit.cosa, sina = plane_hit.sina;
    vpred_uncorrected = x * sina + y * cosa;
    upred = x * cosa - y * sina;
    tu = tx * cosa - ty * sina;
    tv = tx * sina + ty * cosa;
    const double alpha = std::atan(tu);
    cosalpha = std::cos(alpha);
    sinalpha = std::sin(alpha);
    Wv = plane_hit.nz * sinalpha + plane_hit.nr * cosalpha - tv * sinalpha;
  }
  double Doca(double uwire) const { return (upred - uwire) * cosalpha; }
  double Residual(double vstrip, double doca) const {
    return vstrip - (vpred_uncorrected + doca * Wv);
  }
  /// H^T for a hit at distance doca from its wire; nr, nz and the angles of the plane's hit.
  DMatrix5x1 Projection(const DKalmanSIMDFDCHit_t& plane_hit, double doca) const {
    const double cosa = plane_hit.cosa, sina = plane_hit.sina;
    const double cos2_minus_sin2 = cosalpha * cosalpha - sinalpha * sinalpha;
    const double fac = plane_hit.nz * cos2_minus_sin2 - 2.0 * plane_hit.nr * cosalpha * sinalpha;
    const double doca_cosalpha = doca * cosalpha;
    const double temp = doca_cosalpha * fac;
    const double temp2 = tu * sina + tv * cosa * cos2_minus_sin2;
    DMatrix5x1 H_T;
    H_T(0) = sina + cosa * cosalpha * Wv;
    H_T(1) = cosa - sina * cosalpha * Wv;
    H_T(2) = cosa * temp - doca_cosalpha * temp2;
    H_T(3) = -sina * temp - doca_cosalpha * (tu * cosa - tv * sina * cos2_minus_sin2);
    return H_T;
  }
};

}  // namespace

// One pass of the forward filter from the break point towards the target: at each step of the
// reference trajectory the prediction, on a forward plane the measurement of its strips, and once
// every forward plane is behind, the central wires the track passes; at the end the target
// constraint and the judgement of the pass.
kalman_error_t DTrackFitterKalmanSIMD_ALT1::KalmanForward(double fdc_anneal_factor,
                                                          double cdc_anneal_factor, DMatrix5x1& S,
                                                          DMatrix5x5& C, double& chisq,
                                                          unsigned int& numdof) {
  ForwardPass pass;
  if (!BeginForwardPass(fdc_anneal_factor, cdc_anneal_factor, S, C, chisq, numdof, pass))
    return INVALID_FIT;
  for (unsigned int k = break_point_step_index + 1; k < forward_traj.size(); k++) {
    if (BrokenCovariance(C)) return BROKEN_COVARIANCE_MATRIX;
    if (!PredictForward(k, pass, S, C)) return ForwardMomentumFailure(pass, S);
    if (pass.num_fdc_hits > 0) {
      const unsigned int h_id = forward_traj[k].h_id;
      if (h_id > 0 && h_id < 1000) MeasureForwardPlane(k, pass, S, C, chisq, numdof);
      continue;
    }
    if (!pass.more_cdc_measurements) continue;
    const kalman_error_t measured = MeasureCentralWire(k, pass, S, C, chisq, numdof);
    if (measured != FIT_SUCCEEDED) return measured;
  }
  z_ = forward_traj.back().z;
  if (ADD_VERTEX_POINT) {
    const kalman_error_t constrained = AddTargetConstraint(pass, S, C, chisq, numdof);
    if (constrained != FIT_SUCCEEDED) return constrained;
  }
  if (numdof <= 5) {
    chisq = 1e16;
    numdof = 0;
    return INVALID_FIT;
  }
  numdof -= 5;
  x_ = S(state_x);
  y_ = S(state_y);
  if (DEBUG_LEVEL > 1) {
    std::cout << "Position after forward filter: " << x_ << ", " << y_ << ", " << z_ << std::endl;
    std::cout << "Momentum " << 1.0 / S(state_q_over_p) << std::endl;
  }
  return JudgeForwardPass(pass);
}

bool DTrackFitterKalmanSIMD_ALT1::BeginForwardPass(double fdc_anneal_factor,
                                                   double cdc_anneal_factor, const DMatrix5x1& S,
                                                   const DMatrix5x5& C, double& chisq,
                                                   unsigned int& numdof, ForwardPass& pass) {
  pass.num_cdc = cdc_updates.size();
  pass.num_fdc = fdc_updates.size();
  for (DKalmanUpdate_t& update : cdc_updates)
    update.used_in_fit = false;
  for (DKalmanUpdate_t& update : fdc_updates)
    update.used_in_fit = false;
  for (DKalmanForwardTrajectory_t& record : forward_traj) {
    if (record.h_id > 999) record.h_id = 0;
  }
  if (break_point_step_index >= forward_traj.size()) return false;
  forward_traj[break_point_step_index].Skk = S;
  forward_traj[break_point_step_index].Ckk = C;
  chisq = 0.0;
  numdof = 0;

  pass.max_num_fdc_used_in_fit = break_point_fdc_index + 1;
  // The forward planes this pass visits: only after all of them come the central hits.
  pass.num_fdc_hits = ForwardHitsToVisit();
  pass.num_cdc_hits = my_cdchits.size();
  pass.cdc_index = pass.num_cdc_hits > 0 ? pass.num_cdc_hits - 1 : 0;
  pass.more_cdc_measurements = pass.num_cdc_hits > 0;
  const bool few_hits = pass.num_cdc_hits + pass.num_fdc_hits < MIN_HITS_FOR_REFIT;
  pass.fdc_chi2cut =
      few_hits ? 1000.0
               : NUM_FDC_SIGMA_CUT * NUM_FDC_SIGMA_CUT * fdc_anneal_factor * fdc_anneal_factor;
  pass.cdc_chi2cut =
      few_hits ? 1000.0
               : NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT * cdc_anneal_factor * cdc_anneal_factor;
  if (pass.num_cdc_hits > 0) pass.SetWire(*my_cdchits[pass.cdc_index]);
  pass.Vc = kCDCWireVariance;
  pass.old_doca2 = 1e6;
  pass.drift_model = fit_type == kTimeBased && USE_FDC_DRIFT_TIMES && HaveFDCDriftTable();
  pass.S0 = forward_traj[break_point_step_index].S;
  pass.z = forward_traj[break_point_step_index].z;
  return true;
}

// S and C carried to step k along the reference trajectory: S = S0(k) + J (S - S0(k-1)),
// C = J C J^T + Q; false when |q/p| leaves its range.
bool DTrackFitterKalmanSIMD_ALT1::PredictForward(unsigned int k, ForwardPass& pass, DMatrix5x1& S,
                                                 DMatrix5x5& C) {
  DKalmanForwardTrajectory_t& record = forward_traj[k];
  S = record.S + JacobianTimes<kForwardShape>(record.J, S - pass.S0);
  if (std::fabs(S(state_q_over_p)) >= kMaxQOverP) return false;
  C = PredictedCovariance<kForwardShape>(record.Q, C, record.J);
  record.Skk = S;
  record.Ckk = C;
  pass.S0 = record.S;
  pass.z = record.z;
  return true;
}

kalman_error_t DTrackFitterKalmanSIMD_ALT1::ForwardMomentumFailure(const ForwardPass& pass,
                                                                   const DMatrix5x1& S) {
  if (DEBUG_LEVEL > 2) {
    KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
  }
  break_point_fdc_index = pass.num_fdc > 0 ? (3 * pass.num_fdc) / 4 : 0;
  return MOMENTUM_OUT_OF_RANGE;
}

void DTrackFitterKalmanSIMD_ALT1::RecordForwardUpdate(unsigned int id,
                                                      const DKalmanForwardTrajectory_t& record,
                                                      const DMatrix5x1& S, const DMatrix5x5& C,
                                                      double residual, double variance,
                                                      double doca) {
  DKalmanUpdate_t& update = fdc_updates[id];
  const double tflight = record.t * kOneOverC;
  update.S = S;
  update.C = C;
  update.tflight = tflight;
  update.tdrift = my_fdchits[id]->t - tflight - mT0;
  update.z = record.z;
  update.B = record.B;
  update.s = record.s;
  update.residual = residual;
  update.variance = variance;
  update.doca = doca;
  update.doca_before_drift = std::numeric_limits<double>::quiet_NaN();
  update.var_doca_before_drift = 0.0;
}

// The plane of step k, whose last hit is h_id - 1: its one hit or its competing candidates.
void DTrackFitterKalmanSIMD_ALT1::MeasureForwardPlane(unsigned int k, ForwardPass& pass,
                                                      DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                                      unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const unsigned int id = record.h_id - 1;
  const DKalmanSIMDFDCHit_t& plane_hit = *my_fdchits[id];
  const StripPrediction pred(S, plane_hit);
  const double plane_doca = pred.Doca(plane_hit.uwire);
  const double plane_Mdiff = pred.Residual(plane_hit.vstrip, plane_doca);
  if (DEBUG_HISTS && fit_type == kTimeBased && fdc_dy_vs_d) {
    fdc_dy_vs_d->Fill(plane_doca, plane_hit.vstrip - pred.vpred_uncorrected);
  }
  if (record.num_hits > 1) {
    MeasurePlaneCandidates(record, pass, S, C, chisq, numdof);
  } else {
    MeasurePlaneHit(k, pass, S, C, chisq, numdof);
  }
  // The smoother reads the plane's filtered state from its last hit's record; a rejected last
  // hit gets it with its unbiased residual and its measurement variance.
  if (!fdc_updates[id].used_in_fit)
    RecordForwardUpdate(id, record, S, C, plane_Mdiff, plane_hit.vvar, plane_doca);
  if (pass.num_fdc_hits >= record.num_hits) pass.num_fdc_hits -= record.num_hits;
}

// Candidates of one plane, each with its Gaussian probability, update together with the
// weights p_m = prob_m / sum prob: S += sum p_m K_m r_m, C = A C A^T + sum p_m^2 V_m K_m K_m^T
// with A = I - sum p_m K_m H_m. The plane adds one degree of freedom.
void DTrackFitterKalmanSIMD_ALT1::MeasurePlaneCandidates(const DKalmanForwardTrajectory_t& record,
                                                         const ForwardPass& pass, DMatrix5x1& S,
                                                         DMatrix5x5& C, double& chisq,
                                                         unsigned int& numdof) {
  const unsigned int id = record.h_id - 1;
  const DKalmanSIMDFDCHit_t& plane_hit = *my_fdchits[id];
  const StripPrediction pred(S, plane_hit);
  const bool skip_plane = plane_hit.hit->wire->layer == PLANE_TO_SKIP;
  struct Candidate {
    double prob, V, Mdiff, doca;
    DMatrix1x5 H;
    DMatrix5x1 K;
    unsigned int id;
  };
  std::vector<Candidate> candidates;
  for (unsigned int m = 0; m < record.num_hits; m++) {
    const unsigned int my_id = id - m;
    const DKalmanSIMDFDCHit_t& h = *my_fdchits[my_id];
    if (h.status != good_hit) continue;
    const double doca = pred.Doca(h.uwire);
    const double Mdiff = pred.Residual(h.vstrip, doca);
    const DMatrix5x1 my_H_T = pred.Projection(plane_hit, doca);
    const double V = h.vvar;
    const double Vtemp = V + C.SandwichMultiply(my_H_T);
    const double InvV = 1.0 / Vtemp;
    const double chi2_hit = Mdiff * Mdiff * InvV;
    if (chi2_hit < pass.fdc_chi2cut) {
      NoteAcceptedHit(chi2_hit, pass.fdc_chi2cut);
      const double prob = std::exp(-0.5 * chi2_hit) / std::sqrt(6.283185307179586 * Vtemp);
      candidates.push_back({prob, V, Mdiff, doca, my_H_T.Transpose(), InvV * (C * my_H_T), my_id});
      fdc_updates[my_id].used_in_fit = true;
    }
  }
  double prob_tot = 1e-100;
  for (const Candidate& c : candidates)
    prob_tot += c.prob;
  if (!skip_plane) {
    DMatrix5x5 sum = I5x5;
    DMatrix5x5 sum2;
    for (const Candidate& c : candidates) {
      const double p = c.prob / prob_tot;
      S += (p * c.Mdiff) * c.K;
      sum -= p * (c.K * c.H);
      sum2 += (p * p * c.V) * MultiplyTranspose(c.K);
    }
    C = C.SandwichMultiply(sum) + sum2;
  }
  for (const Candidate& c : candidates) {
    const double p = c.prob / prob_tot;
    const double HK = c.H * c.K;
    const double scale = skip_plane ? 1.0 : 1.0 - HK;
    RecordForwardUpdate(c.id, record, S, C, scale * c.Mdiff, scale * c.V, c.doca);
    chisq += (1.0 - HK) * p * c.Mdiff * c.Mdiff / c.V;
  }
  numdof += 1;
}

// The one hit of the plane of step k; an accepted one becomes the break point.
void DTrackFitterKalmanSIMD_ALT1::MeasurePlaneHit(unsigned int k, const ForwardPass& pass,
                                                  DMatrix5x1& S, DMatrix5x5& C, double& chisq,
                                                  unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const unsigned int id = record.h_id - 1;
  const DKalmanSIMDFDCHit_t& plane_hit = *my_fdchits[id];
  const StripPrediction pred(S, plane_hit);
  const bool skip_plane = plane_hit.hit->wire->layer == PLANE_TO_SKIP;
  const double doca = pred.Doca(plane_hit.uwire);
  const double Mdiff = pred.Residual(plane_hit.vstrip, doca);
  const DMatrix5x1 H_T = pred.Projection(plane_hit, doca);
  const double V = plane_hit.vvar;
  const double InvV = 1.0 / (V + C.SandwichMultiply(H_T));
  const double chi2_hit = Mdiff * Mdiff * InvV;
  if (!(chi2_hit < pass.fdc_chi2cut)) return;
  NoteAcceptedHit(chi2_hit, pass.fdc_chi2cut);
  const DMatrix5x1 K = InvV * (C * H_T);
  const DMatrix1x5 H = H_T.Transpose();
  const double HK = H * K;
  if (!skip_plane) {
    S += Mdiff * K;
    C = C.SubSym(K * (H * C));
  }
  const double scale = skip_plane ? 1.0 : 1.0 - HK;
  RecordForwardUpdate(id, record, S, C, scale * Mdiff, scale * V, doca);
  fdc_updates[id].used_in_fit = true;
  if (!skip_plane) {
    chisq += scale * Mdiff * Mdiff / V;
    numdof += 1;
  }
  if (DEBUG_LEVEL > 10) {
    std::printf("hit %d p %5.2f t %f dm %5.2f sig %f chi2 %5.2f z %5.2f\n", id,
                1.0 / S(state_q_over_p), fdc_updates[id].tdrift, Mdiff, std::sqrt(V),
                (1.0 - HK) * Mdiff * Mdiff / V, record.z);
  }
  if (pass.drift_model && !skip_plane &&
      MeasureWireDrift(record, plane_hit, pass, S, C, chisq, fdc_updates[id])) {
    numdof += 1;
  }
  break_point_fdc_index = id;
  break_point_step_index = k;
}

// Across the wire the hit's drift distance d(t), signed by the side of the wire where the track
// passes, measures the track's distance doca = (u_track - u_wire) cos(alpha) in the plane, with
// derivatives H in x, y, tx, ty. True when the side was sure and the hit passed the outlier cut,
// so that it updated S and C; the hit's update record then takes them, and keeps the distance
// and its variance from before, which the start-time estimate reads.
bool DTrackFitterKalmanSIMD_ALT1::MeasureWireDrift(const DKalmanForwardTrajectory_t& record,
                                                   const DKalmanSIMDFDCHit_t& hit,
                                                   const ForwardPass& pass, DMatrix5x1& S,
                                                   DMatrix5x5& C, double& chisq,
                                                   DKalmanUpdate_t& update) {
  const ForwardWireDistance at = DistanceFromForwardWire(S, C, hit);
  const double du = at.du, doca = at.doca, var_doca = at.var_doca;
  const DMatrix5x1& H_T = at.H_T;
  const double drift_time = hit.t - mT0 - record.t * kOneOverC;
  const double drift = (du > 0.0 ? 1.0 : -1.0) * fdc_drift_distance(drift_time, record.B);
  if (!ForwardSideIsSure(doca, var_doca)) return false;
  const double V = ForwardDriftVariance(drift_time, record.B, doca, var_doca);
  const double InvV = 1.0 / (V + var_doca);
  const double res = drift - doca;
  if (!(res * res * InvV < pass.fdc_chi2cut)) return false;
  NoteAcceptedHit(res * res * InvV, pass.fdc_chi2cut);
  const DMatrix5x1 K = InvV * (C * H_T);
  const DMatrix1x5 H = H_T.Transpose();
  const double HK = H * K;
  S += res * K;
  C = C.SubSym(K * (H * C));
  chisq += (1.0 - HK) * res * res / V;
  update.S = S;
  update.C = C;
  update.doca_before_drift = std::fabs(doca);
  update.var_doca_before_drift = var_doca;
  return true;
}

// The current central wire at step k: nothing while the track still approaches it; once the
// closest approach lies between steps k-1 and k, the track and C go there, a good hit is
// measured by its drift distance, and both come back to the plane of step k before the next
// wire is taken.
kalman_error_t DTrackFitterKalmanSIMD_ALT1::MeasureCentralWire(unsigned int k, ForwardPass& pass,
                                                               DMatrix5x1& S, DMatrix5x5& C,
                                                               double& chisq,
                                                               unsigned int& numdof) {
  const double z = pass.z;
  const double doca2 = pass.Doca2(S, z);
  if (doca2 <= pass.old_doca2) {
    pass.old_doca2 = doca2;
    return FIT_SUCCEEDED;
  }
  // The track has just passed its closest approach to the current wire.
  if (my_cdchits[pass.cdc_index]->status == good_hit) {
    const kalman_error_t measured = MeasurePassedWire(k, doca2, pass, S, C, chisq, numdof);
    if (measured != FIT_SUCCEEDED) return measured;
  }
  NextCentralWireForward(pass, S);
  return FIT_SUCCEEDED;
}

// The state and its covariance are carried to the closest approach to the wire, updated with
// the hit there and carried back to the record's plane; the update record keeps the state
// there.
kalman_error_t DTrackFitterKalmanSIMD_ALT1::MeasurePassedWire(unsigned int k, double doca2,
                                                              ForwardPass& pass, DMatrix5x1& S,
                                                              DMatrix5x5& C, double& chisq,
                                                              unsigned int& numdof) {
  const DKalmanForwardTrajectory_t& record = forward_traj[k];
  const double z = pass.z;
  const unsigned int i = pass.cdc_index;
  DMatrix5x1 S0_ = record.S;
  const double dedx = CORRECT_FOR_ELOSS ? GetdEdx(S(state_q_over_p), record.K_rho_Z_over_A,
                                                  record.rho_Z_over_A, record.LnI)
                                        : 0.0;
  double step1 = mStepSizeZ, step2 = mStepSizeZ;
  if (k > 1) {
    step1 = forward_traj[k - 1].z - forward_traj[k].z;
    step2 = forward_traj[k - 2].z - forward_traj[k - 1].z;
  }
  double newz = z;
  if (StepToWireApproach(z, step1 + step2, bfield->GetBz(S(state_x), S(state_y), z), dedx,
                         pass.z0wire, pass.origin, pass.dir, doca2, S, newz) != FIT_SUCCEEDED) {
    return ForwardMomentumFailure(pass, S);
  }

  // The covariance to newz along the reference, Jacobians on the reference state.
  const ReferenceSteps steps = CarryToPlane(z, newz - z, dedx, S0_, C);
  const kalman_error_t updated = UpdateWithCentralWire(k, newz, pass, S, C, chisq, numdof);
  if (updated != FIT_SUCCEEDED) return updated;

  // Back to the record's plane.
  CarryBack(newz, z, steps, dedx, S0_, S, C);
  cdc_updates[i].S = S;
  cdc_updates[i].C = C;
  return FIT_SUCCEEDED;
}

// The hit's drift distance against the state's distance from the wire at newz, predicted in
// time-based passes as the mean of the spread folded at the wire (FoldDriftMeasurement). A hit
// within the outlier cut whose update leaves the covariance positive is used; one on RING_TO_SKIP
// is recorded without changing the state, for its unbiased residual.
kalman_error_t DTrackFitterKalmanSIMD_ALT1::UpdateWithCentralWire(unsigned int k, double newz,
                                                                  ForwardPass& pass, DMatrix5x1& S,
                                                                  DMatrix5x5& C, double& chisq,
                                                                  unsigned int& numdof) {
  const unsigned int i = pass.cdc_index;
  const DKalmanSIMDCDCHit_t* hit = my_cdchits[i];
  const KalmanVector2 wirepos = pass.origin + (newz - pass.z0wire) * pass.dir;
  const double dx = S(state_x) - wirepos.X(), dy = S(state_y) - wirepos.Y();
  const double lean = WireDistanceFactor(S(state_tx), S(state_ty), pass.dir);
  const double d = std::sqrt(dx * dx + dy * dy) * lean;
  DMatrix5x1 H_T;
  H_T(state_x) = dx * lean * lean / d;
  H_T(state_y) = dy * lean * lean / d;
  double dm = kCDCMiddleOfStraw;
  double tcorr = 0.0;
  double prediction = d;
  double Vc = pass.Vc;
  double HCHT = C.SandwichMultiply(H_T);
  if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) {
    const double t = hit->tdrift - mT0 - forward_traj[k - 1].t * kOneOverC;
    ComputeCDCDrift(t, forward_traj[k - 1].B, dm, pass.Vc, tcorr, d);
    Vc = pass.Vc;
    FoldDriftMeasurement(prediction, H_T, Vc, HCHT);
  }
  const DMatrix1x5 H = H_T.Transpose();
  const double InvV1 = 1.0 / (Vc + HCHT);
  if (InvV1 < 0.0) {
    if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Negative variance???" << std::endl;
    return NEGATIVE_VARIANCE;
  }
  const double res = dm - prediction;
  const double chi2_hit = res * res * InvV1;
  if (!(chi2_hit < pass.cdc_chi2cut)) return FIT_SUCCEEDED;
  const DMatrix5x1 K = InvV1 * (C * H_T);
  const DMatrix5x5 Ctest = C.SubSym(K * (H * C));
  bool positive = true;
  for (int j = 0; j < 5; j++)
    positive = positive && Ctest(j, j) > 0.0;
  if (!positive) return FIT_SUCCEEDED;
  NoteAcceptedHit(chi2_hit, pass.cdc_chi2cut);

  const bool skip_ring = hit->hit->wire->ring == RING_TO_SKIP;
  if (!skip_ring) {
    C = Ctest;
    S += res * K;
  }
  forward_traj[k].h_id = i + 1000;
  const double HK = H * K;
  const double scale = skip_ring ? 1.0 : 1.0 - HK;
  DKalmanUpdate_t& update = cdc_updates[i];
  update.tflight = forward_traj[k - 1].t * kOneOverC;
  update.xy.Set(S(state_x), S(state_y));
  update.z = newz;
  update.tdrift = tcorr;
  update.B = forward_traj[k - 1].B;
  update.s = forward_traj[k - 1].s;
  update.residual = scale * res;
  // The hit's own variance, which its pull and the start-time estimate from its residual read.
  update.variance = pass.Vc;
  update.doca = dm;
  update.used_in_fit = true;
  if (!skip_ring) {
    chisq += scale * res * res / Vc;
    numdof += 1;
  }
  if (DEBUG_LEVEL > 10) {
    std::cout << "Ring " << hit->hit->wire->ring << " Straw " << hit->hit->wire->straw << " Pred "
              << d << " Meas " << dm << " Sigma meas " << std::sqrt(Vc) << " t " << tcorr
              << " Chi2 " << (1.0 - HK) * res * res / Vc << std::endl;
  }
  break_point_cdc_index = i;
  break_point_step_index = k - 1;
  return FIT_SUCCEEDED;
}

// The next wire inward, or no more central measurements after the innermost.
void DTrackFitterKalmanSIMD_ALT1::NextCentralWireForward(ForwardPass& pass,
                                                         const DMatrix5x1& S) const {
  if (pass.cdc_index > 0) {
    pass.cdc_index--;
    pass.SetWire(*my_cdchits[pass.cdc_index]);
  } else {
    pass.more_cdc_measurements = false;
  }
  pass.old_doca2 = pass.Doca2(S, pass.z);
}

// The track carried from the last record to the target plane and constrained there to its
// measured distance from the beam line.
kalman_error_t DTrackFitterKalmanSIMD_ALT1::AddTargetConstraint(ForwardPass& pass, DMatrix5x1& S,
                                                                DMatrix5x5& C, double& chisq,
                                                                unsigned int& numdof) {
  const double dz_to_target = TARGET_Z - z_;
  const double my_dz = dz_to_target > 0.0 ? mStepSizeZ : -mStepSizeZ;
  const int n = static_cast<int>(std::fabs(dz_to_target / my_dz));
  DMatrix5x5 J;
  for (int j = 0; j < n; j++) {
    StepJacobian(z_, z_ + my_dz, S, 0.0, J);
    C = C.SandwichMultiply(J);
    Step(z_, z_ + my_dz, 0.0, S);
    z_ += my_dz;
  }
  StepJacobian(z_, TARGET_Z, S, 0.0, J);
  C = C.SandwichMultiply(J);
  Step(z_, TARGET_Z, 0.0, S);
  z_ = TARGET_Z;

  const double d = std::sqrt(S(state_x) * S(state_x) + S(state_y) * S(state_y));
  DMatrix5x1 H_T;
  H_T(state_x) = S(state_x) / d;
  H_T(state_y) = S(state_y) / d;
  const DMatrix1x5 H = H_T.Transpose();
  pass.Vc = kTargetVariance;
  const double InvV1 = 1.0 / (pass.Vc + C.SandwichMultiply(H_T));
  if (InvV1 < 0.0) {
    if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Negative variance???" << std::endl;
    return NEGATIVE_VARIANCE;
  }
  const DMatrix5x1 K = InvV1 * (C * H_T);
  const double res = kTargetDistance - d;
  S += res * K;
  C = C.SubSym(K * (H * C));
  chisq += (1.0 - H * K) * res * res / pass.Vc;
  numdof += 1;
  return FIT_SUCCEEDED;
}

// Break points of a completed pass, every index within the list of forward hits: a pass whose
// last accepted hits lie far from the target restarts from there, and one that used fewer than
// half its hits is pruned.
kalman_error_t DTrackFitterKalmanSIMD_ALT1::JudgeForwardPass(const ForwardPass& pass) {
  const unsigned int MIN = MIN_HITS_FOR_REFIT;
  const unsigned int num_cdc = pass.num_cdc, num_fdc = pass.num_fdc;
  const unsigned int last_fdc_index = num_fdc > 0 ? num_fdc - 1 : 0;
  auto clamp_fdc = [&](unsigned int index) { return std::min(index, last_fdc_index); };
  auto half_or_minimum = [&]() {
    const unsigned int new_index = num_fdc / 2;
    return clamp_fdc(new_index + num_cdc >= MIN ? new_index : (MIN > num_cdc ? MIN - num_cdc : 0));
  };
  if (num_cdc > 0 && break_point_fdc_index > 0) {
    if (break_point_fdc_index + num_cdc < MIN) break_point_fdc_index = half_or_minimum();
    return BREAK_POINT_FOUND;
  }
  if (num_cdc > 0 && break_point_fdc_index == 0 && num_cdc > 5 && break_point_cdc_index > 2) {
    if (break_point_fdc_index + num_cdc < MIN) break_point_fdc_index = half_or_minimum();
    return BREAK_POINT_FOUND;
  }
  if (num_cdc == 0 && break_point_fdc_index > 2) {
    if (break_point_fdc_index < num_fdc / 2) break_point_fdc_index = (3 * num_fdc) / 4;
    if (break_point_fdc_index + 1 < MIN) break_point_fdc_index = MIN - 1;
    break_point_fdc_index = clamp_fdc(break_point_fdc_index);
    return BREAK_POINT_FOUND;
  }
  unsigned int num_good = 0;
  for (const DKalmanUpdate_t& update : cdc_updates)
    num_good += update.used_in_fit ? 1 : 0;
  for (const DKalmanUpdate_t& update : fdc_updates)
    num_good += update.used_in_fit ? 1 : 0;
  if (static_cast<double>(num_good) / (num_cdc + pass.max_num_fdc_used_in_fit) < 0.5) {
    if (num_cdc == 0) {
      const unsigned int new_index = (3 * num_fdc) / 4;
      break_point_fdc_index = clamp_fdc(new_index >= MIN ? new_index : MIN - 1);
    } else {
      break_point_fdc_index = half_or_minimum();
    }
    return PRUNED_TOO_MANY_HITS;
  }
  return FIT_SUCCEEDED;
}

jerror_t DTrackFitterKalmanSIMD_ALT1::SmoothForward() {
  const jerror_t status = SmoothBackward(
      forward_traj, state_q_over_p,
      [this](const DKalmanForwardTrajectory_t& record) -> const DKalmanUpdate_t* {
        if (record.h_id == 0) return nullptr;
        if (record.h_id < 1000) return &fdc_updates[record.h_id - 1];
        return &cdc_updates[record.h_id - 1000];
      },
      [this](int m, const DMatrix5x1& Ss, const DMatrix5x5& Cs, const DMatrix5x5& dC) {
        const DKalmanForwardTrajectory_t& record = forward_traj[m];
        if (record.h_id >= 1000) {
          const unsigned int id = record.h_id - 1000;
          FillPullsVectorEntry(Ss, Cs, record, my_cdchits[id], cdc_updates[id]);
          return;
        }
        const unsigned int id = record.h_id - 1;
        const DKalmanSIMDFDCHit_t& hit = *my_fdchits[id];
        const DKalmanUpdate_t& update = fdc_updates[id];
        // The smoother walks downstream: the last point of the fit it meets is the measured end.
        if (update.used_in_fit) KeepMeasuredEnd(record.z, Ss, Cs);
        const StripPrediction pred(Ss, hit);
        const double doca = pred.Doca(hit.uwire);
        const DMatrix5x1 H_T = pred.Projection(hit, doca);
        // The residual of a hit that updated the track has the variance V - H dC H^T; one that
        // did not (a skipped plane, a rejected hit) V + H Cs H^T.
        const bool updated = update.used_in_fit && hit.hit->wire->layer != PLANE_TO_SKIP;
        const double Vr = updated ? update.variance - dC.SandwichMultiply(H_T)
                                  : update.variance + Cs.SandwichMultiply(H_T);
        const double resi = pred.Residual(hit.vstrip, doca);
        pulls.push_back(pull_t(resi, std::sqrt(Vr), update.s, update.tdrift, update.doca, nullptr,
                               hit.hit, 0.0));
      });
  // A smoother that stopped short of the downstream end leaves no measured end.
  if (status != NOERROR) measured_end = {};
  return status;
}
