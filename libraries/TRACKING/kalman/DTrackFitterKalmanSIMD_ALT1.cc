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

kalman_error_t DTrackFitterKalmanSIMD_ALT1::KalmanForward(double fdc_anneal_factor,
                                                          double cdc_anneal_factor, DMatrix5x1& S,
                                                          DMatrix5x5& C, double& chisq,
                                                          unsigned int& numdof) {
  const unsigned int num_cdc = cdc_updates.size();
  const unsigned int num_fdc = fdc_updates.size();
  for (DKalmanUpdate_t& update : cdc_updates)
    update.used_in_fit = false;
  for (DKalmanUpdate_t& update : fdc_updates)
    update.used_in_fit = false;
  for (DKalmanForwardTrajectory_t& record : forward_traj) {
    if (record.h_id > 999) record.h_id = 0;
  }
  if (break_point_step_index >= forward_traj.size()) return INVALID_FIT;
  forward_traj[break_point_step_index].Skk = S;
  forward_traj[break_point_step_index].Ckk = C;
  chisq = 0.0;
  numdof = 0;

  const unsigned int max_num_fdc_used_in_fit = break_point_fdc_index + 1;
  // The forward planes this pass visits: only after all of them come the central hits.
  unsigned int num_fdc_hits = ForwardHitsToVisit();
  const unsigned int num_cdc_hits = my_cdchits.size();
  unsigned int cdc_index = num_cdc_hits > 0 ? num_cdc_hits - 1 : 0;
  bool more_cdc_measurements = num_cdc_hits > 0;
  const bool few_hits = num_cdc_hits + num_fdc_hits < MIN_HITS_FOR_REFIT;
  const double fdc_chi2cut =
      few_hits ? 1000.0
               : NUM_FDC_SIGMA_CUT * NUM_FDC_SIGMA_CUT * fdc_anneal_factor * fdc_anneal_factor;
  const double cdc_chi2cut =
      few_hits ? 1000.0
               : NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT * cdc_anneal_factor * cdc_anneal_factor;

  KalmanVector2 origin, dir;
  double z0wire = 0.0;
  auto load_wire = [&]() {
    origin = my_cdchits[cdc_index]->origin;
    dir = my_cdchits[cdc_index]->dir;
    z0wire = my_cdchits[cdc_index]->z0wire;
  };
  if (num_cdc_hits > 0) load_wire();
  auto doca2_at = [&](const DMatrix5x1& T, double my_z) {
    return (KalmanVector2(T(state_x), T(state_y)) - (origin + (my_z - z0wire) * dir)).Mod2();
  };

  double Vc = kCDCWireVariance;
  double old_doca2 = 1e6;
  DMatrix5x1 S0 = forward_traj[break_point_step_index].S;
  double z = forward_traj[break_point_step_index].z;

  auto momentum_failure = [&]() {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Bailing: P = " << 1.0 / std::fabs(S(state_q_over_p)) << std::endl;
    }
    break_point_fdc_index = num_fdc > 0 ? (3 * num_fdc) / 4 : 0;
    return MOMENTUM_OUT_OF_RANGE;
  };

  for (unsigned int k = break_point_step_index + 1; k < forward_traj.size(); k++) {
    if (BrokenCovariance(C)) return BROKEN_COVARIANCE_MATRIX;
    DKalmanForwardTrajectory_t& record = forward_traj[k];
    DMatrix5x1 S0_ = record.S;
    S = S0_ + JacobianTimes<kForwardShape>(record.J, S - S0);
    if (std::fabs(S(state_q_over_p)) >= kMaxQOverP) return momentum_failure();
    C = PredictedCovariance<kForwardShape>(record.Q, C, record.J);
    record.Skk = S;
    record.Ckk = C;
    S0 = record.S;
    z = record.z;

    if (num_fdc_hits > 0) {
      if (record.h_id > 0 && record.h_id < 1000) {
        const unsigned int id = record.h_id - 1;
        const DKalmanSIMDFDCHit_t& plane_hit = *my_fdchits[id];
        const StripPrediction pred(S, plane_hit);
        const bool skip_plane = plane_hit.hit->wire->layer == PLANE_TO_SKIP;
        const double tflight = record.t * kOneOverC;
        double plane_doca = pred.Doca(plane_hit.uwire);
        const double plane_Mdiff = pred.Residual(plane_hit.vstrip, plane_doca);
        if (DEBUG_HISTS && fit_type == kTimeBased && fdc_dy_vs_d) {
          fdc_dy_vs_d->Fill(plane_doca, plane_hit.vstrip - pred.vpred_uncorrected);
        }
        DMatrix5x1 H_T = pred.Projection(plane_hit, plane_doca);
        auto record_update = [&](unsigned int my_id, double residual, double variance,
                                 double doca) {
          DKalmanUpdate_t& update = fdc_updates[my_id];
          update.S = S;
          update.C = C;
          update.tflight = tflight;
          update.tdrift = my_fdchits[my_id]->t - tflight - mT0;
          update.z = record.z;
          update.B = record.B;
          update.s = record.s;
          update.residual = residual;
          update.variance = variance;
          update.doca = doca;
        };

        if (record.num_hits > 1) {
          // Candidates of the plane, each with its Gaussian probability.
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
            const DMatrix5x1 my_H_T = m == 0 ? H_T : pred.Projection(plane_hit, doca);
            const double V = h.vvar;
            const double Vtemp = V + C.SandwichMultiply(my_H_T);
            const double InvV = 1.0 / Vtemp;
            const double chi2_hit = Mdiff * Mdiff * InvV;
            if (chi2_hit < fdc_chi2cut) {
              const double prob = std::exp(-0.5 * chi2_hit) / std::sqrt(6.283185307179586 * Vtemp);
              candidates.push_back(
                  {prob, V, Mdiff, doca, my_H_T.Transpose(), InvV * (C * my_H_T), my_id});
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
            record_update(c.id, scale * c.Mdiff, scale * c.V, c.doca);
            chisq += (1.0 - HK) * p * c.Mdiff * c.Mdiff / c.V;
          }
          numdof += 1;
        } else {
          const double V = plane_hit.vvar;
          const double InvV = 1.0 / (V + C.SandwichMultiply(H_T));
          const double chi2_hit = plane_Mdiff * plane_Mdiff * InvV;
          if (chi2_hit < fdc_chi2cut) {
            const DMatrix5x1 K = InvV * (C * H_T);
            const DMatrix1x5 H = H_T.Transpose();
            const double HK = H * K;
            if (!skip_plane) {
              S += plane_Mdiff * K;
              C = C.SubSym(K * (H * C));
            }
            const double scale = skip_plane ? 1.0 : 1.0 - HK;
            record_update(id, scale * plane_Mdiff, scale * V, plane_doca);
            fdc_updates[id].used_in_fit = true;
            if (!skip_plane) {
              chisq += scale * plane_Mdiff * plane_Mdiff / V;
              numdof += 1;
            }
            if (DEBUG_LEVEL > 10) {
              std::printf("hit %d p %5.2f t %f dm %5.2f sig %f chi2 %5.2f z %5.2f\n", id,
                          1.0 / S(state_q_over_p), fdc_updates[id].tdrift, plane_Mdiff,
                          std::sqrt(V), (1.0 - HK) * plane_Mdiff * plane_Mdiff / V, record.z);
            }
            break_point_fdc_index = id;
            break_point_step_index = k;
          }
        }
        // The smoother reads the plane's filtered state from its last hit's record; a rejected
        // last hit gets it with its unbiased residual and its measurement variance.
        if (!fdc_updates[id].used_in_fit)
          record_update(id, plane_Mdiff, plane_hit.vvar, plane_doca);
        if (num_fdc_hits >= record.num_hits) num_fdc_hits -= record.num_hits;
      }
      continue;
    }
    if (!more_cdc_measurements) continue;

    // Central hits, from the outermost in.
    double doca2 = doca2_at(S, z);
    if (doca2 <= old_doca2) {
      old_doca2 = doca2;
      continue;
    }
    DKalmanSIMDCDCHit_t* hit = my_cdchits[cdc_index];
    if (hit->status == good_hit) {
      const unsigned int i = cdc_index;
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
                             z0wire, origin, dir, doca2, S, newz) != FIT_SUCCEEDED) {
        return momentum_failure();
      }

      // The covariance to newz along the reference, Jacobians on the reference state.
      const ReferenceSteps steps = CarryToPlane(z, newz - z, dedx, S0_, C);

      const KalmanVector2 wirepos = origin + (newz - z0wire) * dir;
      const double dx = S(state_x) - wirepos.X(), dy = S(state_y) - wirepos.Y();
      const double cosstereo = hit->cosstereo;
      const double d = std::sqrt(dx * dx + dy * dy) * cosstereo;
      DMatrix5x1 H_T;
      H_T(state_x) = dx * cosstereo * cosstereo / d;
      H_T(state_y) = dy * cosstereo * cosstereo / d;
      const DMatrix1x5 H = H_T.Transpose();
      double dm = kCDCMiddleOfStraw;
      double tcorr = 0.0;
      if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) {
        const double t = hit->tdrift - mT0 - forward_traj[k - 1].t * kOneOverC;
        ComputeCDCDrift(t, forward_traj[k - 1].B, dm, Vc, tcorr);
      }
      const double InvV1 = 1.0 / (Vc + C.SandwichMultiply(H_T));
      if (InvV1 < 0.0) {
        if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Negative variance???" << std::endl;
        return NEGATIVE_VARIANCE;
      }
      const double res = dm - d;
      const double chi2_hit = res * res * InvV1;
      if (chi2_hit < cdc_chi2cut) {
        const DMatrix5x1 K = InvV1 * (C * H_T);
        const DMatrix5x5 Ctest = C.SubSym(K * (H * C));
        bool positive = true;
        for (int j = 0; j < 5; j++)
          positive = positive && Ctest(j, j) > 0.0;
        if (positive) {
          const bool skip_ring = hit->hit->wire->ring == RING_TO_SKIP;
          if (!skip_ring) {
            C = Ctest;
            S += res * K;
          }
          record.h_id = i + 1000;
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
          update.variance = scale * Vc;
          update.doca = dm;
          update.used_in_fit = true;
          if (!skip_ring) {
            chisq += scale * res * res / Vc;
            numdof += 1;
          }
          if (DEBUG_LEVEL > 10) {
            std::cout << "Ring " << hit->hit->wire->ring << " Straw " << hit->hit->wire->straw
                      << " Pred " << d << " Meas " << dm << " Sigma meas " << std::sqrt(Vc) << " t "
                      << tcorr << " Chi2 " << (1.0 - HK) * res * res / Vc << std::endl;
          }
          break_point_cdc_index = i;
          break_point_step_index = k - 1;
        }
      }

      // Back to the record's plane.
      CarryBack(newz, z, steps, dedx, S0_, S, C);
      cdc_updates[i].S = S;
      cdc_updates[i].C = C;
    }
    if (cdc_index > 0) {
      cdc_index--;
      load_wire();
    } else {
      more_cdc_measurements = false;
    }
    old_doca2 = doca2_at(S, z);
  }

  z_ = forward_traj.back().z;
  if (ADD_VERTEX_POINT) {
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
    Vc = kTargetVariance;
    const double InvV1 = 1.0 / (Vc + C.SandwichMultiply(H_T));
    if (InvV1 < 0.0) {
      if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Negative variance???" << std::endl;
      return NEGATIVE_VARIANCE;
    }
    const DMatrix5x1 K = InvV1 * (C * H_T);
    const double res = kTargetDistance - d;
    S += res * K;
    C = C.SubSym(K * (H * C));
    chisq += (1.0 - H * K) * res * res / Vc;
    numdof += 1;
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

  // Break points; every index stays within the list of forward hits.
  const unsigned int MIN = MIN_HITS_FOR_REFIT;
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
  if (static_cast<double>(num_good) / (num_cdc + max_num_fdc_used_in_fit) < 0.5) {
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
  return SmoothBackward(
      forward_traj, state_q_over_p,
      [this](const DKalmanForwardTrajectory_t& record) -> const DKalmanUpdate_t* {
        if (record.h_id == 0) return nullptr;
        if (record.h_id < 1000) return &fdc_updates[record.h_id - 1];
        return &cdc_updates[record.h_id - 1000];
      },
      [this](const DKalmanForwardTrajectory_t& record, const DMatrix5x1& Ss, const DMatrix5x5& Cs,
             const DMatrix5x5& dC) {
        if (record.h_id >= 1000) {
          const unsigned int id = record.h_id - 1000;
          FillPullsVectorEntry(Ss, Cs, record, my_cdchits[id], cdc_updates[id]);
          return;
        }
        const unsigned int id = record.h_id - 1;
        const DKalmanSIMDFDCHit_t& hit = *my_fdchits[id];
        const DKalmanUpdate_t& update = fdc_updates[id];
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
}
