// The central fit: the reference trajectory through the central chamber, the filter pass with
// its broken-track recovery, and the annealed fit iteration.
#include <CDC/DCDCTrackHit.h>
#include <TRACKING/kalman/KalmanIteration.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <units.h>

#include <TH2F.h>
#include <TMath.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>

using namespace kalman;

namespace {

/// A step shorter than this, cm, adds no scattering noise.
constexpr double kNoiselessStep = 3e-8;

/// Largest path length and number of steps of one central reference trajectory: a track that
/// curls inside the chamber without losing energy would otherwise never stop.
constexpr double kMaxCentralPathLength = 1500.0;  // cm
constexpr size_t kMaxCentralSteps = 20000;
/// Tracking volume of the central filter.
constexpr double kMaxR2 = 4225.0;  // cm^2, radius 65 cm
constexpr double kMinZ = -100.0, kMaxZ = 370.0;
/// The fitted momentum is out of range when it lies beyond this bound, GeV/c, by more than
/// kMomentumBoundSigmas errors of q/p: a nearly straight track whose curvature is consistent
/// with the bound is measured, not unphysical.
constexpr double kMaxFitMomentum = 12.0;
constexpr double kMomentumBoundSigmas = 3.0;

/// m^2/p^2 below which the energy loss rate is flat in momentum (beta gamma above 3).
constexpr double kFlatLossMassRatio = 0.1;

/// The position of a central state that sits D from its reference point.
KalmanVector2 TrackPoint(const KalmanVector2& reference, const DMatrix5x1& S) {
  const double D = S(DTrackFitterKalmanSIMD::state_D);
  const double phi = S(DTrackFitterKalmanSIMD::state_phi);
  return reference + D * KalmanVector2(-std::sin(phi), std::cos(phi));
}

}  // namespace

void DTrackFitterKalmanSIMD::StoreCovariances(const DMatrix5x5& central,
                                              const DMatrix5x5* forward) {
  auto rows_of = [](const DMatrix5x5& M) {
    std::vector<std::vector<double>> rows(5, std::vector<double>(5));
    for (int i = 0; i < 5; i++) {
      for (int j = 0; j < 5; j++)
        rows[i][j] = M(i, j);
    }
    return rows;
  };
  cov = rows_of(central);
  fcov.clear();
  if (forward && FORWARD_PARMS_COV) fcov = rows_of(*forward);
}

jerror_t DTrackFitterKalmanSIMD::MaterialAt(const DVector3& pos, const DVector3* dir,
                                            double& K_rho_Z_over_A, double& rho_Z_over_A,
                                            double& LnI, double& chi2c_factor, double& chi2a_factor,
                                            double& chi2a_corr, double* s_to_boundary) {
  if (!geom) return RESOURCE_UNAVAILABLE;
  if (dir) {
    return geom->FindMatKalman(pos, *dir, K_rho_Z_over_A, rho_Z_over_A, LnI, chi2c_factor,
                               chi2a_factor, chi2a_corr, last_material_map, s_to_boundary);
  }
  return geom->FindMatKalman(pos, K_rho_Z_over_A, rho_Z_over_A, LnI, chi2c_factor, chi2a_factor,
                             chi2a_corr, last_material_map);
}

jerror_t DTrackFitterKalmanSIMD::StepMaterial(double x, double y, double z,
                                              const DMaterialMap::Direction& dir,
                                              bool boundary_step, double look_ahead,
                                              StepMaterial_t& material, double& s_to_boundary) {
  const bool boundary = boundary_step && ENABLE_BOUNDARY_CHECK && fit_type == kTimeBased;
  step_position_.SetXYZ(x, y, z);
  if (!boundary) {
    return MaterialAt(step_position_, nullptr, material.K_rho_Z_over_A, material.rho_Z_over_A,
                      material.LnI, material.chi2c_factor, material.chi2a_factor,
                      material.chi2a_corr, nullptr);
  }
  if (!geom) return RESOURCE_UNAVAILABLE;
  return geom->FindMatKalman(step_position_, dir, look_ahead, material.K_rho_Z_over_A,
                             material.rho_Z_over_A, material.LnI, material.chi2c_factor,
                             material.chi2a_factor, material.chi2a_corr, last_material_map,
                             s_to_boundary);
}

// A step takes the material of each cell it crosses over the path that lies in it: energy loss
// and scattering add over the pieces of a path, so that a wall or foil inside a step gives its
// loss and its kicks as a step cut at its faces would, without the steps that the cuts add.
jerror_t DTrackFitterKalmanSIMD::StepMaterialPieces(double x, double y, double z, double dx,
                                                    double dy, double dz, double q_over_p,
                                                    double longest, bool boundary_step,
                                                    double first_at, StepPieces& pieces,
                                                    double needed) {
  // Every piece looks up its material along the one direction of the step, at its one momentum.
  const DMaterialMap::Direction dir(dx, dy, dz);
  const double ux = dir.ux, uy = dir.uy, uz = dir.uz;
  LossKinematics kinematics{};
  bool have_kinematics = false;
  const double shortest = std::min(kShortestStep, longest);
  double lost = 0.0;  // |energy change| so far, GeV
  pieces.n = 0;
  pieces.s[0] = 0.0;
  double start = 0.0, at = first_at;  // the piece's start and where its material is looked up
  while (pieces.n < StepPieces::kMostPieces) {
    const int k = pieces.n;
    double s_to_boundary = 1e6;
    // A change of material beyond the step's end does not enter.
    if (StepMaterial(x + at * ux, y + at * uy, z + at * uz, dir, boundary_step,
                     std::max(longest - at, kShortestCut), pieces.material[k],
                     s_to_boundary) != NOERROR) {
      return UNRECOVERABLE_ERROR;
    }
    const StepMaterial_t& m = pieces.material[k];
    pieces.dEdx[k] = 0.0;
    if (CORRECT_FOR_ELOSS && m.rho_Z_over_A > 0.0) {
      if (!have_kinematics) kinematics = LossKinematicsOf(q_over_p);
      have_kinematics = true;
      pieces.dEdx[k] = LossRate(kinematics, m.K_rho_Z_over_A, m.rho_Z_over_A, m.LnI);
    }
    const bool cut = at + s_to_boundary < longest;
    double end = cut ? std::max(at + s_to_boundary, start + kShortestCut) : longest;
    // At most 0.5 MeV of energy change a step, never below kShortestStep.
    const double rate = std::fabs(pieces.dEdx[k]);
    bool last = !cut;
    if (rate > 3e-8) {
      const double capped = std::max(start + (kMaxStepLoss - lost) / rate, shortest);
      if (capped < end) {
        end = capped;
        last = true;
      }
    }
    lost += rate * (end - start);
    pieces.n = k + 1;
    pieces.s[k + 1] = end;
    if (last || end >= needed) break;
    start = end;
    at = end + kPastBoundary;
  }
  return NOERROR;
}

// The mean loss rate over a path l (cm) in material m from energy E (GeV), by the midpoint rule:
//   dE/dx(E + l dE/dx(E) / 2),  dE/dx(E) = `dEdx_start` (GeV/cm, negative along the track).
// The rate of a slow particle grows steeply as it slows (1/beta^2), and a rate held at its value
// at a step's start loses too little on every step: a proton that stops in the chamber keeps
// too much momentum along the reference trajectory, and in a dense wall, where the shortest
// step of 1 mm loses several MeV, the step itself falls short by a per cent or more.
double DTrackFitterKalmanSIMD::MidpointRate(const StepMaterial_t& m, double dEdx_start, double E,
                                            double l) const {
  if (!(std::fabs(dEdx_start) > 3e-8) || !(l > 0.0)) return dEdx_start;
  const double E_middle = E + 0.5 * l * dEdx_start;
  const double p_sq = E_middle * E_middle - mass2;
  if (!(p_sq > 0.0)) return dEdx_start;
  return GetdEdx(1.0 / std::sqrt(p_sq), m.K_rho_Z_over_A, m.rho_Z_over_A, m.LnI);
}

// The step's path is one layered slab. Its loss is the sum over the pieces, sum(l dEdx), each
// piece's rate taken at its midpoint energy (MidpointRate), and
// its straggling that of the summed rate, sigma_E = 10 sum(l K rho Z/A) / beta^2, as for a step
// of the same length in one material. It scatters as one layer by Lynch and Dahl's rule for
// layers: chi2c adds over them and ln(chi2a) is the mean weighted with chi2c; the kicks lie along
// the path in proportion to chi2c, spread evenly over each piece [a, b] (mean distance (a + b)/2,
// mean square (a^2 + ab + b^2)/3).
DTrackFitterKalmanSIMD::StepTotals DTrackFitterKalmanSIMD::SumStepPieces(const StepPieces& pieces,
                                                                         double length,
                                                                         double one_over_beta2,
                                                                         double q_over_p_sq) const {
  StepTotals totals;
  if (pieces.n == 0) return totals;
  totals.material = pieces.material[0];
  // The energy at the start of each piece, GeV; 0 where the rate is flat in momentum and the
  // rate of the start holds over the step.
  const bool steep = mass2 * q_over_p_sq > kFlatLossMassRatio;
  double E = steep ? std::sqrt(1.0 / q_over_p_sq + mass2) : 0.0;
  if (pieces.n == 1 || !(length > 0.0)) {
    totals.dEdx =
        E > 0.0 ? MidpointRate(pieces.material[0], pieces.dEdx[0], E, length) : pieces.dEdx[0];
    return totals;
  }
  double loss = 0.0, K_path = 0.0, rho_path = 0.0, KLnI_path = 0.0;
  double chi2c_path = 0.0, ln_chi2a_path = 0.0, chi2a_path = 0.0, corr_path = 0.0;
  double first_moment = 0.0, second_moment = 0.0;
  // The screening angle of the first scattering piece, and whether every other shares it.
  double chi2a_first = 0.0;
  bool one_chi2a = true;
  for (int k = 0; k < pieces.n; k++) {
    const double a = pieces.s[k];
    const double b = k + 1 == pieces.n ? length : std::min(pieces.s[k + 1], length);
    if (!(b > a)) break;
    const StepMaterial_t& m = pieces.material[k];
    const double l = b - a;
    const double dEdx = E > 0.0 ? MidpointRate(m, pieces.dEdx[k], E, l) : pieces.dEdx[k];
    loss += dEdx * l;
    E += dEdx * l;
    K_path += m.K_rho_Z_over_A * l;
    rho_path += m.rho_Z_over_A * l;
    KLnI_path += m.K_rho_Z_over_A * m.LnI * l;
    if (m.chi2c_factor > 0.0) {
      const double chi2c = m.chi2c_factor * l;
      const double chi2a = m.chi2a_factor * (1.0 + m.chi2a_corr * one_over_beta2);
      if (!(chi2c_path > 0.0)) {
        chi2a_first = chi2a;
      } else if (one_chi2a && chi2a != chi2a_first) {
        one_chi2a = false;
        ln_chi2a_path = chi2c_path * std::log(chi2a_first);
      }
      chi2c_path += chi2c;
      if (!one_chi2a) ln_chi2a_path += chi2c * std::log(chi2a);
      chi2a_path += chi2c * m.chi2a_factor;
      corr_path += chi2c * m.chi2a_corr;
      first_moment += chi2c * 0.5 * (a + b);
      second_moment += chi2c * (a * a + a * b + b * b) / 3.0;
    }
  }
  totals.dEdx = loss / length;
  totals.material.K_rho_Z_over_A = K_path / length;
  totals.material.rho_Z_over_A = rho_path / length;
  if (K_path > 0.0) totals.material.LnI = KLnI_path / K_path;
  totals.varE = GetEnergyVariance(length, one_over_beta2, totals.material.K_rho_Z_over_A);
  if (chi2c_path > 0.0) {
    totals.scattering.chi2c_factor = chi2c_path / length;
    totals.scattering.chi2a_factor = one_chi2a ? chi2a_first : std::exp(ln_chi2a_path / chi2c_path);
    totals.kick_distance = first_moment / chi2c_path;
    totals.kick_distance_sq = second_moment / chi2c_path;
    totals.material.chi2c_factor = totals.scattering.chi2c_factor;
    totals.material.chi2a_factor = chi2a_path / chi2c_path;
    totals.material.chi2a_corr = corr_path / chi2c_path;
  }
  return totals;
}

jerror_t DTrackFitterKalmanSIMD::PropagateCentral(int length, int& index, KalmanVector2& my_xy,
                                                  DMatrix5x1& Sc, bool& stepped_to_boundary) {
  // The dip of this state is the one the first stage of its step takes.
  double cosl, sinl;
  CosSinDip(Sc(state_tanl), cosl, sinl);
  const double q_over_p = Sc(state_q_over_pt) * cosl;
  const double q_over_p_sq = q_over_p * q_over_p;
  const double one_over_beta2 = std::min(1.0 + mass2 * q_over_p_sq, 1e8);

  Sc(state_D) = 0.0;  // the reference path passes through its points
  stepped_to_boundary = false;
  double cosphi, sinphi;
  CosSinPhi(Sc(state_phi), cosphi, sinphi);
  // Inside the chamber at most mCDCInternalStepSize.
  double longest = mStepSizeS;
  if (my_xy.Mod2() > endplate_r2min && longest > mCDCInternalStepSize) {
    longest = mCDCInternalStepSize;
  }
  StepPieces& pieces = step_pieces_;
  if (StepMaterialPieces(my_xy.X(), my_xy.Y(), Sc(state_z), cosphi, sinphi, Sc(state_tanl),
                         q_over_p, longest, true, 0.0, pieces) != NOERROR) {
    return UNRECOVERABLE_ERROR;
  }
  const double step = pieces.s[pieces.n];
  const StepTotals totals = SumStepPieces(pieces, step, one_over_beta2, q_over_p_sq);
  const double dEdx = totals.dEdx;

  // The record of this step: the one of the same index from the last trajectory, or a new one.
  index++;
  if (index > length) central_traj.emplace_front();
  DKalmanCentralTrajectory_t& record =
      index <= length ? central_traj[length - index] : central_traj.front();
  record.B = std::sqrt(Bx * Bx + By * By + Bz * Bz);
  record.s = len;
  record.t = ftime;
  record.h_id = 0;
  record.xy = my_xy;
  KeepStepMaterial(totals.material, record);
  record.S = Sc;

  if (DEBUG_HISTS && fit_type == kTimeBased && Hstepsize && HstepsizeDenom) {
    Hstepsize->Fill(Sc(state_z), my_xy.Mod(), step);
    HstepsizeDenom->Fill(Sc(state_z), my_xy.Mod());
  }

  FasterStep(my_xy, step, Sc, dEdx);
  len += step;
  ftime += step * std::sqrt(one_over_beta2);

  // The filter carries the covariance back over this step, from its end to the record: the kicks
  // lie at distances d = -s from it, spread evenly over a step of one material.
  const StepMaterial_t& start = pieces.material[0];
  record.Q = DMatrix5x5();
  if (USE_MULS_COVARIANCE) {
    const bool one_material = pieces.n == 1;
    const double sig2 = AddToPathScattering(step, one_material ? start : totals.scattering,
                                            one_over_beta2, q_over_p_sq);
    if (sig2 > 0.0 && std::fabs(step) > kNoiselessStep) {
      const double d = one_material ? 0.5 * step : totals.kick_distance;
      const double d2 = one_material ? step * step / 3.0 : totals.kick_distance_sq;
      CentralNoiseShape(record.S, sig2, -sig2 * d, sig2 * d2, record.Q);
    }
  }
  if (CORRECT_FOR_ELOSS) {
    const double varE =
        pieces.n == 1 ? GetEnergyVariance(step, one_over_beta2, start.K_rho_Z_over_A) : totals.varE;
    record.Q(state_q_over_pt, state_q_over_pt) +=
        varE * record.S(state_q_over_pt) * record.S(state_q_over_pt) * one_over_beta2 * q_over_p_sq;
  }

  // The next step starts from the field here; J carries a state from here back to the record.
  LookUpField(my_xy.X(), my_xy.Y(), Sc(state_z));
  StepJacobian(my_xy, record.xy - my_xy, -step, Sc, dEdx, record.J);
  return NOERROR;
}

jerror_t DTrackFitterKalmanSIMD::SetCDCReferenceTrajectory(const KalmanVector2& xy,
                                                           DMatrix5x1& Sc) {
  path_scattering_ = PathScattering();
  bool stepped_to_boundary = false;
  int i = 0;
  const int central_traj_length = static_cast<int>(central_traj.size());
  LookUpField(x_, y_, z_);
  KalmanVector2 my_xy = xy;

  const DKalmanSIMDCDCHit_t* outer = my_cdchits.back();
  const double rmax = (outer->origin + (endplate_z - outer->z0wire) * outer->dir).Mod() + 1.0;
  const double r2max = rmax * rmax;
  double r2 = xy.Mod2();
  double z = z_;

  for (DKalmanSIMDCDCHit_t* hit : my_cdchits) {
    if (hit->status != late_hit) hit->status = good_hit;
  }

  // A track that curls inside the chamber turns back before r2max, at the farthest point of
  // its circle. The filter takes the hits in the order of their radius from the trajectory's
  // end inward, so that its trajectory ends just past that point: beyond it the track comes
  // back past straws that its first pass fired already (a straw reads out the first signal to
  // reach its wire), and a filter that met them there would measure them with the flight time
  // of the turns between.
  const double len_start = len;
  double r2_farthest = r2;
  bool turned_back = false;
  while (z < endplate_z && z >= -100.0 && r2 < r2max && std::fabs(Sc(state_q_over_pt)) < 100.0 &&
         std::fabs(Sc(state_tanl)) < 10.0 && len - len_start < kMaxCentralPathLength &&
         static_cast<size_t>(i) < kMaxCentralSteps && !turned_back) {
    if (PropagateCentral(central_traj_length, i, my_xy, Sc, stepped_to_boundary) != NOERROR) {
      return UNRECOVERABLE_ERROR;
    }
    z = Sc(state_z);
    r2 = my_xy.Mod2();
    turned_back = r2 < r2_farthest && r2_farthest > endplate_r2min;
    r2_farthest = std::max(r2_farthest, r2);
  }
  while (central_traj.size() > static_cast<size_t>(i))
    central_traj.pop_front();

  // Wires the trajectory never reached.
  for (DKalmanSIMDCDCHit_t* hit : my_cdchits) {
    const double my_r2 = (hit->origin + (z - hit->z0wire) * hit->dir).Mod2();
    if (my_r2 > r2) hit->status = bad_hit;
  }
  if (central_traj.empty()) return RESOURCE_UNAVAILABLE;

  if (fit_type == kWireBased) {
    mT0Detector = SYS_CDC;
    StartTimeFromEarliestCDCHit(central_traj, [](const DKalmanCentralTrajectory_t& record,
                                                 KalmanVector2& pos, double& zpos) {
      pos = record.xy;
      zpos = record.S(state_z);
    });
  }

  if (DEBUG_LEVEL > 20) {
    std::cout << "---------" << central_traj.size() << " entries------" << std::endl;
    for (size_t m = 0; m < central_traj.size(); m++) {
      const DKalmanCentralTrajectory_t& record = central_traj[m];
      const DMatrix5x1& S = record.S;
      const double tanl = S(state_tanl);
      const double pt = 1.0 / S(state_q_over_pt);
      const double phi = S(state_phi);
      std::printf(
          "%zu::pos: %.4f, %.4f, %.4f  mom: %.4f, %.4f, %.4f -> %.4f  s: %.3f  t: %.3f  "
          "B: %.3f\n",
          m, record.xy.X(), record.xy.Y(), S(state_z), pt * std::cos(phi), pt * std::sin(phi),
          pt * tanl, pt / std::cos(std::atan(tanl)), record.s, record.t / 29.9792, record.B);
    }
  }
  Sc = central_traj.front().S;
  return NOERROR;
}

// One pass of the central filter, from the break point inward: at each step of the reference
// trajectory the prediction, and where the track has just passed the closest approach to the
// wire of the next hit, the measurement of that hit.
kalman_error_t DTrackFitterKalmanSIMD::KalmanCentral(double anneal_factor, DMatrix5x1& Sc,
                                                     DMatrix5x5& Cc, KalmanVector2& xy,
                                                     double& chisq, unsigned int& my_ndf) {
  WirePass pass;
  BeginCentralPass(anneal_factor, Sc, Cc, xy, chisq, my_ndf, pass);
  for (unsigned int k = break_point_step_index + 1; k < central_traj.size(); k++) {
    const kalman_error_t predicted = PredictCentral(k, pass, Sc, Cc, xy);
    if (predicted != FIT_SUCCEEDED) return predicted;
    if (pass.more_measurements && pass.doca2 > pass.old_doca2 && Sc(state_z) > cdc_origin[2]) {
      // The track has just passed its closest approach to the current wire.
      if (my_cdchits[pass.cdc_index]->status == good_hit) {
        const kalman_error_t measured = MeasureCentralHit(k, pass, Sc, Cc, xy, chisq, my_ndf);
        if (measured != FIT_SUCCEEDED) return measured;
      }
      NextCentralWire(pass, Sc, xy);
    }
    pass.old_doca2 = pass.doca2;
  }
  return EndCentralPass(Sc, Cc, chisq, my_ndf);
}

void DTrackFitterKalmanSIMD::BeginCentralPass(double anneal_factor, const DMatrix5x1& Sc,
                                              const DMatrix5x5& Cc, KalmanVector2& xy,
                                              double& chisq, unsigned int& my_ndf, WirePass& pass) {
  pass.V = kCDCWireVariance;
  for (DKalmanUpdate_t& update : cdc_updates)
    update.used_in_fit = false;
  for (DKalmanCentralTrajectory_t& record : central_traj)
    record.h_id = 0;
  chisq = 0.0;
  my_ndf = 0;

  const unsigned int b = break_point_step_index;
  xy = TrackPoint(central_traj[b].xy, Sc);
  pass.cdc_index = break_point_cdc_index;
  pass.chi2cut = pass.cdc_index < MIN_HITS_FOR_REFIT
                     ? 1000.0
                     : NUM_CDC_SIGMA_CUT * NUM_CDC_SIGMA_CUT * anneal_factor * anneal_factor;
  pass.SetWire(*my_cdchits[pass.cdc_index]);

  central_traj[b].Skk = Sc;
  central_traj[b].Ckk = Cc;
  pass.doca2 = (xy - pass.WireAt(Sc(state_z))).Mod2();
  pass.old_doca2 = pass.doca2;
  pass.S0_ = central_traj[b].S;
  pass.dedx = 0.0;
  pass.more_measurements = true;
}

bool DTrackFitterKalmanSIMD::CentralMomentumInRange(const DMatrix5x1& Sc, unsigned int k) const {
  if (std::fabs(Sc(state_q_over_pt)) > kMaxQOverP) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Bailing: PT = " << 1.0 / std::fabs(Sc(state_q_over_pt)) << " at step " << k
                   << std::endl;
    }
    return false;
  }
  return true;
}

// The transport of a step about the reference gives a state the reference's energy loss and
// its first-order change with q/pt and tanl, at a fixed rate dEdx. A slow heavy track loses
// energy at a rate that grows steeply as it slows (1/beta^2), and a state far from a reference
// swum from a poor seed, 0.26 against 0.375 GeV/c of a proton, would follow the reference's
// loss instead of its own: over the chamber it comes out tens of per cent low, and the
// reference swum from it stops short of the hits. The q/pt of the state S (at step k-1) is
// therefore carried with the loss at its own momentum, beyond the linear terms:
//   u_k = u_ref,k + J (S - S_ref,k-1) + [g(S) - g(S_ref,k-1)] - (dJ_loss) (S - S_ref,k-1),
// with g the q/pt change by the loss alone over the step and dJ_loss the loss terms of J.
// The covariance is carried with the derivatives of g at S instead of dJ_loss: these hold the
// rate's own change with momentum, d ln|dE/dx| / d ln p = -1.6 for a proton of 0.3 GeV/c, which
// a rate held fixed over the step leaves out (a third of the loss's derivative there).
double DTrackFitterKalmanSIMD::CentralLossBeyondLinear(unsigned int k, const DMatrix5x1& S,
                                                       const DMatrix5x1& S_ref,
                                                       DMatrix5x5& J) const {
  if (!CORRECT_FOR_ELOSS) return 0.0;
  const DKalmanCentralTrajectory_t& record = central_traj[k];
  if (!(record.K_rho_Z_over_A > 0.0)) return 0.0;
  if (!SteepLoss(S) && !SteepLoss(S_ref)) return 0.0;
  const double ds = record.s - central_traj[k - 1].s;
  double cosl, sinl;
  CosSinDip(record.S(state_tanl), cosl, sinl);
  const double dedx_ref = GetdEdx(record.S(state_q_over_pt) * cosl, record.K_rho_Z_over_A,
                                  record.rho_Z_over_A, record.LnI);
  double dqq = 0.0, dqt = 0.0;
  CentralLossJacobianTerms(S_ref, dedx_ref, ds, dqq, dqt);
  const CentralLoss loss = CentralQOverPtAfterLoss(S, ds, record, true);
  const double g = loss.q_over_pt - S(state_q_over_pt);
  const double g_ref =
      CentralQOverPtAfterLoss(S_ref, ds, record, false).q_over_pt - S_ref(state_q_over_pt);
  const double beyond = g - g_ref - dqq * (S(state_q_over_pt) - S_ref(state_q_over_pt)) -
                        dqt * (S(state_tanl) - S_ref(state_tanl));
  if (!std::isfinite(beyond)) return 0.0;
  J(state_q_over_pt, state_q_over_pt) += loss.d_q_over_pt - 1.0 - dqq;
  J(state_q_over_pt, state_tanl) += loss.d_tanl - dqt;
  return beyond;
}

// The loss rate changes with momentum as 1/beta^2 = 1 + m^2/p^2 and, more slowly, its
// logarithm: from beta gamma = 3 on (m^2/p^2 < kFlatLossMassRatio) the rate is within a few
// per cent of its minimum and flat, and the transport at a fixed rate holds.
// Since |q/p| = |q/pt| cos(lambda) <= |q/pt|, a state whose q/pt alone lies on the flat side
// does so with its dip, and needs no dip angle.
bool DTrackFitterKalmanSIMD::SteepLoss(const DMatrix5x1& S) const {
  const double q_over_pt = S(state_q_over_pt);
  if (!SteepLossAt(q_over_pt)) return false;
  double cosl, sinl;
  CosSinDip(S(state_tanl), cosl, sinl);
  return SteepLossAt(q_over_pt * cosl);
}

bool DTrackFitterKalmanSIMD::SteepLossAt(double q_over_p) const {
  return mass2 * q_over_p * q_over_p > kFlatLossMassRatio;
}

// The loss is steepest where the momentum is lowest, which along a reference trajectory is at
// one of its ends.
bool DTrackFitterKalmanSIMD::FlatLossAlong(const DMatrix5x1& outer, const DMatrix5x1& inner) const {
  return !CORRECT_FOR_ELOSS || (!SteepLoss(outer) && !SteepLoss(inner));
}

bool DTrackFitterKalmanSIMD::FlatForwardLossAlong(const DMatrix5x1& outer,
                                                  const DMatrix5x1& inner) const {
  return !CORRECT_FOR_ELOSS ||
         (!SteepLossAt(outer(state_q_over_p)) && !SteepLossAt(inner(state_q_over_p)));
}

// Sc = S0 + J (Sc - S0_), Cc = Q + J Cc J^T, with S0_ the reference state of the step before;
// the prediction must stay inside the tracking volume and below |q/pt| = 100.
kalman_error_t DTrackFitterKalmanSIMD::PredictCentral(unsigned int k, WirePass& pass,
                                                      DMatrix5x1& Sc, DMatrix5x5& Cc,
                                                      KalmanVector2& xy) {
  if (BrokenCovariance(Cc)) return BROKEN_COVARIANCE_MATRIX;
  const DMatrix5x1& S0 = central_traj[k].S;
  const DMatrix5x5& J = central_traj[k].J;
  DMatrix5x5 J_state = J;
  const double loss_beyond_linear = CentralLossBeyondLinear(k, Sc, pass.S0_, J_state);
  Sc = S0 + JacobianTimes<kCentralShape>(J, Sc - pass.S0_);
  Sc(state_q_over_pt) += loss_beyond_linear;
  Cc = PredictedCovariance<kCentralShape>(central_traj[k].Q, Cc, J_state);
  xy = TrackPoint(central_traj[k].xy, Sc);

  if (xy.Mod2() > kMaxR2 || Sc(state_z) < kMinZ || Sc(state_z) > kMaxZ) {
    if (DEBUG_LEVEL > 2) {
      KALMAN_DEBUG << "Went outside of tracking volume at z=" << Sc(state_z) << " r=" << xy.Mod()
                   << std::endl;
      KALMAN_DEBUG << " Break indexes:  " << break_point_cdc_index << "," << break_point_step_index
                   << std::endl;
    }
    return POSITION_OUT_OF_RANGE;
  }
  if (!CentralMomentumInRange(Sc, k)) return MOMENTUM_OUT_OF_RANGE;

  pass.S0_ = S0;
  central_traj[k].Skk = Sc;
  central_traj[k].Ckk = Cc;
  pass.doca2 = (xy - pass.WireAt(Sc(state_z))).Mod2();
  return FIT_SUCCEEDED;
}

// The hit of the current wire at step k: the filter state to the closest approach, the reference
// state with it, the drift distance there, the update, and both back to the reference point.
kalman_error_t DTrackFitterKalmanSIMD::MeasureCentralHit(unsigned int k, WirePass& pass,
                                                         DMatrix5x1& Sc, DMatrix5x5& Cc,
                                                         KalmanVector2& xy, double& chisq,
                                                         unsigned int& my_ndf) {
  KalmanVector2 xy0 = central_traj[k].xy;
  double cosl, sinl;
  CosSinDip(Sc(state_tanl), cosl, sinl);
  if (CORRECT_FOR_ELOSS) {
    pass.dedx = GetdEdx(Sc(state_q_over_pt) * cosl, central_traj[k].K_rho_Z_over_A,
                        central_traj[k].rho_Z_over_A, central_traj[k].LnI);
  }
  const double D = Sc(state_D);
  const double q = Sc(state_q_over_pt) > 0 ? 1.0 : -1.0;
  double cosphi, sinphi;
  CosSinPhi(Sc(state_phi), cosphi, sinphi);
  const double qrc_old = FactorForSenseOfRotation /
                         (Sc(state_q_over_pt) * std::fabs(k_pt_per_tesla_cm * central_traj[k].B));
  const double qrc_plus_D = D + qrc_old;

  double ds2 = 0.0;
  const kalman_error_t found =
      StepToCentralDoca(k, pass, cosl, sinl, sinphi, cosphi, qrc_old, Sc, xy, ds2);
  if (found != FIT_SUCCEEDED) return found;

  // The reference state to the closest approach, and the filter state's offset D from it.
  DMatrix5x1 S0 = central_traj[k].S;
  DMatrix5x5 Jdoca;
  StepStateAndCovariance(xy0, ds2, pass.dedx, S0, Jdoca, Cc);
  SlideToFootOf(xy0, pass.dedx, Sc, xy);
  const KalmanVector2 dxy1 = xy0 - central_traj[k].xy;
  const double rc =
      std::sqrt(dxy1.Mod2() + 2.0 * qrc_plus_D * (dxy1.X() * sinphi - dxy1.Y() * cosphi) +
                qrc_plus_D * qrc_plus_D);
  Sc(state_D) = q * FactorForSenseOfRotation * rc - qrc_old;

  const kalman_error_t updated =
      UpdateWithCentralHit(k, xy0, S0(state_z), pass, Sc, Cc, xy, chisq, my_ndf);
  if (updated != FIT_SUCCEEDED) return updated;

  // Back to the reference point of step k, without process noise.
  LookUpField(xy0.X(), xy0.Y(), S0(state_z));
  DMatrix5x5 Jback;
  StepJacobian(xy0, -1.0 * dxy1, -ds2, S0, pass.dedx, Jback);
  Cc = Sandwich<kCentralShape>(Cc, Jback);
  Sc = central_traj[k].S + Jback * (Sc - S0);
  cdc_updates[pass.cdc_index].S = Sc;
  cdc_updates[pass.cdc_index].C = Cc;
  xy = TrackPoint(central_traj[k].xy, Sc);
  return FIT_SUCCEEDED;
}

// The search leaves a state at its own closest approach to the wire, a path ds2 from the foot of
// the reference point on its track; the reference moves by the same path. A state whose
// direction or dip differs from the reference's thus stands off the foot of the reference's new
// point, along the track, where the transport back to the reference point (the step's Jacobian)
// does not expect it. The state slides along its track by the transverse distance
// (point - xy).(cos phi, sin phi) to that foot; the closest approach it leaves lies within a
// second-order distance of it.
void DTrackFitterKalmanSIMD::SlideToFootOf(const KalmanVector2& point, double dEdx, DMatrix5x1& S,
                                           KalmanVector2& xy) {
  double cosl, sinl, cosphi, sinphi;
  CosSinDip(S(state_tanl), cosl, sinl);
  CosSinPhi(S(state_phi), cosphi, sinphi);
  const double along = (point.X() - xy.X()) * cosphi + (point.Y() - xy.Y()) * sinphi;
  Step(xy, along / cosl, S, dEdx);
}

// The path s along the tangent at (xy, z), of direction cosl (cos(phi), sin(phi)) across and sinl
// along z, to its closest approach to the wire origin + (z - z0) dir: with w(s) = xy - origin -
// dir (z - z0) - s u and u = dir sinl - cosl (cos(phi), sin(phi)), s = w(0).u / u.u.
double DTrackFitterKalmanSIMD::PathToLineApproach(const KalmanVector2& xy, double z, double cosl,
                                                  double sinl, double cosphi, double sinphi,
                                                  const KalmanVector2& origin,
                                                  const KalmanVector2& dir, double z0) {
  const double ux = dir.X() * sinl - cosl * cosphi;
  const double uy = dir.Y() * sinl - cosl * sinphi;
  const double denom = ux * ux + uy * uy;
  if (!(denom > 3e-8)) return std::numeric_limits<double>::quiet_NaN();
  const double dzw = z - z0;
  return ((xy.X() - origin.X() - dir.X() * dzw) * ux + (xy.Y() - origin.Y() - dir.Y() * dzw) * uy) /
         denom;
}

// A path ds from z that would end beyond one of the chamber's ends ends on it instead.
double DTrackFitterKalmanSIMD::WithinChamberEnds(double z, double sinl, double ds) const {
  const double my_z = z + ds * sinl;
  if (my_z < cdc_origin[2]) return (cdc_origin[2] - z) / sinl;
  if (my_z > endplate_z) return (endplate_z - z) / sinl;
  return ds;
}

// The path length ds2 from the reference point of step k to the closest approach to the current
// wire, the filter state and xy moved there: the straight line where the track hardly turns over
// the last two steps (kStraightTurn), else Brent's search, walking on and searching again when the
// minimum lies at an end of its bracket; along_tangent, when given, tells which.
kalman_error_t DTrackFitterKalmanSIMD::StepToCentralDoca(unsigned int k, const WirePass& pass,
                                                         double cosl, double sinl, double sinphi,
                                                         double cosphi, double qrc_old,
                                                         DMatrix5x1& Sc, KalmanVector2& xy,
                                                         double& ds2, bool* along_tangent) {
  if (along_tangent) *along_tangent = false;
  const KalmanVector2& origin = pass.origin;
  const KalmanVector2& dir = pass.dir;
  const double z0w = pass.z0w;
  const double dedx = pass.dedx;
  double step1 = mStepSizeS, step2 = mStepSizeS;
  if (k > 1) {
    step1 = central_traj[k - 1].s - central_traj[k].s;
    step2 = central_traj[k - 2].s - central_traj[k - 1].s;
  }
  const double two_step = step1 + step2;

  const double ux = dir.X() * sinl - cosl * cosphi;
  const double uy = dir.Y() * sinl - cosl * sinphi;
  const double denom = ux * ux + uy * uy;
  const double turn = two_step * cosl / std::fabs(qrc_old);
  if (turn < kStraightTurn && denom > 3e-8) {
    ds2 = PathToLineApproach(xy, Sc(state_z), cosl, sinl, cosphi, sinphi, origin, dir, z0w);
    if (ds2 >= 0.0 && std::fabs(ds2) < two_step) {
      ds2 = WithinChamberEnds(Sc(state_z), sinl, ds2);
      if (!CentralMomentumInRange(Sc, k)) return MOMENTUM_OUT_OF_RANGE;
      Step(xy, ds2, Sc, dedx);
      if (along_tangent) *along_tangent = true;
      return FIT_SUCCEEDED;
    }
  }
  return SearchCentralDoca(k, pass, Sc, xy, ds2);
}

// Brent's search over the two steps behind xy; a minimum at the near end of its bracket is
// searched again a step further on, and one at the far end, where the distance there is below
// pass.doca2 (that at xy), walks on by mStepSizeS while the distance falls and searches the last
// two steps. The far end is reached by the second of two straws of one ring whose order in the
// hit list is the reverse of the order along the track, measured steps after it was passed.
kalman_error_t DTrackFitterKalmanSIMD::SearchCentralDoca(unsigned int k, const WirePass& pass,
                                                         DMatrix5x1& Sc, KalmanVector2& xy,
                                                         double& ds2) {
  const double dedx = pass.dedx;
  auto search = [&](double ds, double& found) {
    return BrentsAlgorithm(ds, ds, dedx, xy, pass.z0w, pass.origin, pass.dir, Sc, found);
  };
  if (search(-mStepSizeS, ds2) != NOERROR) return MOMENTUM_OUT_OF_RANGE;
  auto dist2 = [&]() { return (xy - pass.WireAt(Sc(state_z))).Mod2(); };
  const bool at_near_edge = std::fabs(ds2) < 0.01;
  const bool at_far_edge = std::fabs(ds2) > 2.0 * mStepSizeS - 0.01;
  if (!at_near_edge && !at_far_edge) return FIT_SUCCEEDED;
  bool search_again = true;
  if (at_near_edge) {
    if (!CentralMomentumInRange(Sc, k)) return MOMENTUM_OUT_OF_RANGE;
    Step(xy, mStepSizeS, Sc, dedx);
    ds2 += mStepSizeS;
    search_again = dist2() > pass.doca2;
  } else {
    double cur = dist2();
    if (pass.doca2 > cur) {
      double prev = 0.0;
      do {
        if (!CentralMomentumInRange(Sc, k)) return MOMENTUM_OUT_OF_RANGE;
        prev = cur;
        Step(xy, mStepSizeS, Sc, dedx);
        cur = dist2();
        ds2 += mStepSizeS;
      } while (prev > cur);
    }
  }
  if (search_again) {
    double ds3 = 0.0;
    if (search(mStepSizeS, ds3) != NOERROR) return MOMENTUM_OUT_OF_RANGE;
    ds2 += ds3;
  }
  return FIT_SUCCEEDED;
}

// The drift distance of the current hit against the track's distance of closest approach, at
// the doca where Sc and xy stand: the update of state and covariance unless the hit is an
// outlier (chi-square at or above the pass's cut, or a covariance the update would break), and
// the hit's update record. xy0 and z0 are the reference point moved to the doca. With
// reference_sides_ the distance is signed by the reference's side of the wire: a filtered state
// on the other side predicts -doca, and the hit draws it back across the wire rather than to
// the mirror image of the track. A drift distance is measured folded at the wire: outside the
// pass from the seed, which weighs it with its mirror image, the doca is predicted as the mean
// of the folded spread and the hit weighed by its variance (FoldDriftMeasurement).
kalman_error_t DTrackFitterKalmanSIMD::UpdateWithCentralHit(unsigned int k,
                                                            const KalmanVector2& xy0, double z0,
                                                            WirePass& pass, DMatrix5x1& Sc,
                                                            DMatrix5x5& Cc, const KalmanVector2& xy,
                                                            double& chisq, unsigned int& my_ndf) {
  const DKalmanSIMDCDCHit_t* hit = my_cdchits[pass.cdc_index];
  const KalmanVector2 diff = xy - pass.WireAt(Sc(state_z));
  const double doca = diff.Mod();
  const double cosstereo = hit->cosstereo;

  double measurement = 0.0;
  double& V = pass.V;
  const double tdrift = MeasureDrift(*hit, central_traj[k - 1].t, central_traj[k - 1].B,
                                     doca * cosstereo, measurement, V);

  const double cosstereo_over_doca = cosstereo / doca;
  const double sinphi_now = std::sin(Sc(state_phi));
  const double cosphi_now = std::cos(Sc(state_phi));
  DMatrix5x1 H_T;
  H_T(state_D) = (diff.Y() * cosphi_now - diff.X() * sinphi_now) * cosstereo_over_doca;
  H_T(state_phi) =
      -Sc(state_D) * cosstereo_over_doca * (diff.X() * cosphi_now + diff.Y() * sinphi_now);
  H_T(state_z) = -cosstereo_over_doca * (diff.X() * pass.dir.X() + diff.Y() * pass.dir.Y());
  double prediction = doca * cosstereo;
  double HCHT = Cc.SandwichMultiply(H_T);
  if (reference_sides_) {
    const KalmanVector2 reference_offset = xy0 - pass.WireAt(z0);
    if (diff.X() * reference_offset.X() + diff.Y() * reference_offset.Y() < 0.0) {
      H_T = -1.0 * H_T;
      prediction = -prediction;
    }
  }
  // The hit's own variance, which its pull states; the update may take a folded one.
  const double hit_variance = V;
  if (weigh_mirror_sides_) {
    WeighWithMirrorImage(prediction, HCHT, measurement, V);
  } else if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) {
    FoldDriftMeasurement(prediction, H_T, V, HCHT);
  }
  const DMatrix1x5 H = H_T.Transpose();

  const double InvV = 1.0 / (V + HCHT);
  const double dm = measurement - prediction;
  if (InvV < 0.0) {
    if (DEBUG_LEVEL > 1) {
      KALMAN_DEBUG << k << " " << central_traj.size() - 1 << " Negative variance??? " << V << " "
                   << HCHT << std::endl;
    }
    break_point_cdc_index = (3 * static_cast<unsigned int>(cdc_updates.size())) / 4;
    return NEGATIVE_VARIANCE;
  }

  DMatrix5x1 K;
  DMatrix5x5 Ctest;
  if (!WireGain(Cc, H_T, InvV, dm, pass.chi2cut, K, Ctest)) return FIT_SUCCEEDED;
  NoteAcceptedHit(dm * dm * InvV, pass.chi2cut);
  const bool skip = hit->hit->wire->ring == RING_TO_SKIP;
  if (!skip) Cc = Ctest;
  central_traj[k].h_id = pass.cdc_index + 1;
  if (!skip) Sc += dm * K;
  const double scale = skip ? 1.0 : 1.0 - H * K;
  DKalmanUpdate_t& update = cdc_updates[pass.cdc_index];
  update.tflight = central_traj[k - 1].t * kOneOverC;
  update.tdrift = tdrift;
  update.xy = TrackPoint(xy0, Sc);
  update.doca = measurement;
  update.B = central_traj[k - 1].B;
  update.s = central_traj[k - 1].s;
  update.residual = dm * scale;
  update.variance = weigh_mirror_sides_ ? V : hit_variance;
  update.used_in_fit = true;
  if (!skip) {
    chisq += scale * dm * dm / V;
    my_ndf++;
  }
  if (DEBUG_LEVEL > 10) {
    std::cout << "ring " << hit->hit->wire->ring << " t " << hit->hit->tdrift << " Dm-Dpred " << dm
              << " chi2 " << dm * dm * (1.0 - H * K) / V << std::endl;
  }
  break_point_cdc_index = pass.cdc_index;
  break_point_step_index = k - 1;
  return FIT_SUCCEEDED;
}

// The measured drift distance doca, cm, and its variance V, cm^2, of a hit whose track left the
// step before at time ct_cm / c and is predicted to pass the wire at `predicted` cm: in
// time-based fits the drift time
//   tdrift = t_hit - t0 - ct / c,  ns,
// goes through the drift model in the field B, T; otherwise doca is the middle of the straw and V
// stays as it was. Returns tdrift (0 where the model is not used).
double DTrackFitterKalmanSIMD::MeasureDrift(const DKalmanSIMDCDCHit_t& hit, double ct_cm, double B,
                                            double predicted, double& doca, double& V) const {
  doca = kCDCMiddleOfStraw;
  if (!(fit_type == kTimeBased || USE_PASS1_TIME_MODE)) return 0.0;
  const double tdrift = hit.tdrift - mT0 - ct_cm * kOneOverC;
  double tcorr = 0.0;
  ComputeCDCDrift(tdrift, B, doca, V, tcorr, predicted);
  return tdrift;
}

// The gain and filtered covariance of a wire hit with residual res and InvV = 1/(V + H C H^T):
//   K = InvV C H^T,  C' = C - K H C.
// False for an outlier, chi-square res^2 InvV not below chi2cut, or where C' would lose a
// positive diagonal element.
bool DTrackFitterKalmanSIMD::WireGain(const DMatrix5x5& C, const DMatrix5x1& H_T, double InvV,
                                      double res, double chi2cut, DMatrix5x1& K,
                                      DMatrix5x5& C_filtered) {
  if (!(res * res * InvV < chi2cut)) return false;
  K = InvV * (C * H_T);
  C_filtered = C.SubSym(K * (H_T.Transpose() * C));
  for (int i = 0; i < 5; i++) {
    if (!(C_filtered(i, i) > 0.0)) return false;
  }
  return true;
}

void DTrackFitterKalmanSIMD::NextWire(WirePass& pass) const {
  if (pass.cdc_index > 0) {
    pass.cdc_index--;
    pass.SetWire(*my_cdchits[pass.cdc_index]);
  } else {
    pass.more_measurements = false;
  }
}

void DTrackFitterKalmanSIMD::NextCentralWire(WirePass& pass, const DMatrix5x1& Sc,
                                             const KalmanVector2& xy) const {
  NextWire(pass);
  pass.doca2 = (xy - pass.WireAt(Sc(state_z))).Mod2();
}

// At least six hits used, a momentum at the inner end not beyond 12 GeV/c by more than its
// error, and the judgement of the hits the pass left out. With q/p = (q/pt) cos(lambda):
//   out of range when |q/p| + n sigma(q/p) < 1 / p_max,  sigma(q/p) = cos(lambda) sigma(q/pt).
kalman_error_t DTrackFitterKalmanSIMD::EndCentralPass(const DMatrix5x1& Sc, const DMatrix5x5& Cc,
                                                      double& chisq, unsigned int& my_ndf) {
  if (my_ndf <= 5) {
    chisq = 1e16;
    my_ndf = 0;
    return INVALID_FIT;
  }
  my_ndf -= 5;
  const double cos_lambda = std::cos(std::atan(Sc(state_tanl)));
  const double p = 1.0 / (std::fabs(Sc(state_q_over_pt)) * cos_lambda);
  const double sigma_q_over_p =
      cos_lambda * std::sqrt(std::max(0.0, Cc(state_q_over_pt, state_q_over_pt)));
  if (!(1.0 / p + kMomentumBoundSigmas * sigma_q_over_p >= 1.0 / kMaxFitMomentum)) {
    if (DEBUG_LEVEL > 2) KALMAN_DEBUG << "Unphysical momentum: P = " << p << std::endl;
    return MOMENTUM_OUT_OF_RANGE;
  }
  return JudgeCentralPass(cdc_updates.size());
}

kalman_error_t DTrackFitterKalmanSIMD::JudgeCentralPass(unsigned int N) {
  if (N >= MIN_HITS_FOR_REFIT) {
    if (break_point_cdc_index > 1) {
      if (break_point_cdc_index < N / 2) break_point_cdc_index = (3 * N) / 4;
      return BREAK_POINT_FOUND;
    }
    unsigned int num_good = 0;
    for (const DKalmanUpdate_t& update : cdc_updates)
      num_good += update.used_in_fit ? 1 : 0;
    if (static_cast<double>(num_good) / N < 0.5) return PRUNED_TOO_MANY_HITS;
  }
  return FIT_SUCCEEDED;
}

bool DTrackFitterKalmanSIMD::ReportBrokenCovariance() const {
  if (DEBUG_LEVEL > 0) KALMAN_DEBUG << "Broken covariance matrix!" << std::endl;
  return true;
}

kalman_error_t DTrackFitterKalmanSIMD::RecoverBrokenTracks(double anneal_factor, DMatrix5x1& S,
                                                           DMatrix5x5& C, const DMatrix5x5& C0,
                                                           KalmanVector2& xy, double& chisq,
                                                           unsigned int& numdof) {
  if (DEBUG_LEVEL > 1) KALMAN_DEBUG << "Attempting to recover broken track ... " << std::endl;
  std::vector<bool> old_cdc_used_status(cdc_updates.size());
  for (size_t j = 0; j < cdc_updates.size(); j++) {
    old_cdc_used_status[j] = cdc_updates[j].used_in_fit;
  }
  const unsigned int min_cdc_index_for_refit = MIN_HITS_FOR_REFIT - 1;
  if (break_point_cdc_index < min_cdc_index_for_refit) {
    break_point_cdc_index = min_cdc_index_for_refit;
  }
  const kalman_error_t result = RefitFromBreakPoint(
      central_traj, [](const DKalmanCentralTrajectory_t& r) { return r.xy; },
      [](const DKalmanCentralTrajectory_t& r) { return r.S(state_z); },
      [&](const DMatrix5x1& S_start) {
        DMatrix5x5 C1 = 10.0 * C0;
        DMatrix5x1 S1 = S_start;
        KalmanVector2 refit_xy;
        double refit_chisq = 1e16;
        unsigned int refit_ndf = 0;
        const kalman_error_t error =
            KalmanCentral(anneal_factor, S1, C1, refit_xy, refit_chisq, refit_ndf);
        if (error == FIT_SUCCEEDED || (error == BREAK_POINT_FOUND && break_point_cdc_index == 1)) {
          C = C1;
          S = S1;
          xy = refit_xy;
          chisq = refit_chisq;
          numdof = refit_ndf;
          return true;
        }
        return false;
      });
  if (result != FIT_SUCCEEDED) {
    for (size_t j = 0; j < cdc_updates.size(); j++) {
      cdc_updates[j].used_in_fit = old_cdc_used_status[j];
    }
  }
  return result;
}

// A drift distance says how far from its wire the track passed, not on which side. A pass from
// the seed meets the outer wires with a prediction that is often off by more than the drift
// distances: linearised on the side the seed happens to pass, a hit there is taken on the wrong
// side, and the hits beyond it are then outliers to a track that follows the mirror image. This
// pass weighs each drift distance d with its mirror image -d by how well each agrees with the
// prediction x (a Gaussian sum over the two sides, collapsed to one mean and variance):
//   w = 1 / (1 + exp(2 x d / (V + H C H^T))),  m = (1 - 2w) d,  V' = V + 4 w (1 - w) d^2,
// which leaves a hit the prediction places clearly on one side as it is, and measures one it
// cannot place by its wire. Its cut is the filter's own: the weighing already widens the
// measurement where the side is open. Its track, when the pass succeeds or only left out the
// innermost hits (a break point, which outliers there give as well), replaces the seed; the
// passes of the iteration then measure every hit on the side their reference passes.
bool DTrackFitterKalmanSIMD::SearchFromSeed(KalmanVector2& pos, DMatrix5x1& Sc,
                                            const DMatrix5x5& C0) {
  break_point_cdc_index = my_cdchits.size() - 1;
  break_point_step_index = 0;
  last_material_map = 0;
  len = 0.0;
  ftime = 0.0;
  KalmanVector2 search_pos = pos;
  DMatrix5x1 S = Sc;
  if (SetCDCReferenceTrajectory(search_pos, S) != NOERROR || central_traj.size() < 2) return false;
  const StepsTransport steps = TransportOfSteps<kCentralShape>(central_traj);
  DMatrix5x5 C = StartCovarianceWithReferenceNoise(steps, CentralCovarianceAtOuterEnd(steps.M, C0));
  double chisq = 0.0;
  unsigned int ndf = 0;
  weigh_mirror_sides_ = true;
  const kalman_error_t error = KalmanCentral(1.0, S, C, search_pos, chisq, ndf);
  weigh_mirror_sides_ = false;
  if ((error != FIT_SUCCEEDED && error != BREAK_POINT_FOUND) || !std::isfinite(S(state_q_over_pt)))
    return false;
  pos = search_pos;
  Sc = S;
  return true;
}

// A seed's covariance holds where its state lies, at the inner end of the reference
// trajectory. The filter starts at the outer end, where an error of the seed's curvature has
// grown into errors of its position and direction: 20% of q/pt puts a pion of 0.3 GeV/c
// several cm off at the outer rings, against the 1 cm that C0 allows there, and the outer hits
// of a poor seed are then outliers or pull the track to a mirror of itself. With M the product
// of the steps' Jacobians from the outer end inward, x_inner = M x_outer, so that
//   C_outer = M^-1 C0 M^-T = (M^T C0^-1 M)^-1.
// A slow heavy track loses energy at a rate that grows as it slows: carried outward, 20% at
// the vertex of a proton of 0.3 GeV/c become more than 100% where it nearly stops, far beyond
// what a linearised pass can start from. The relative error of q/pt where the filter starts is
// therefore held to the seed's own: the q/pt row and column of C0 are scaled by
//   a = min(1, (sigma0 / |q/pt_inner|) |q/pt_outer| / sigma_outer).
DMatrix5x5 DTrackFitterKalmanSIMD::CentralCovarianceAtOuterEnd(const DMatrix5x5& M,
                                                               const DMatrix5x5& C0) const {
  return CovarianceAtOuterEnd(central_traj, M, C0, state_q_over_pt);
}

void DTrackFitterKalmanSIMD::PrintPassChisq(const char* ndf_title, double chisq,
                                            unsigned int ndf) const {
  if (DEBUG_LEVEL > 1) {
    KALMAN_DEBUG << "--> Chisq " << chisq << " " << ndf_title << " " << ndf
                 << " Prob: " << TMath::Prob(chisq, ndf) << std::endl;
  }
}

// The passes of one central fit as IterateFit runs them: each rebuilds the reference from the
// current state, runs the filter and, when it breaks, the recovery; the pass kept so far is
// held whole, with its trajectory and update records, for the smoother.
struct DTrackFitterKalmanSIMD::CentralFitPass {
  DTrackFitterKalmanSIMD& f;
  const DMatrix5x5& C0;
  unsigned int num_cdchits, max_cdc_index, min_cdc_index_for_refit, three_quarters, one_half;
  KalmanVector2 pos;
  DMatrix5x1 Sc;
  DMatrix5x5 Cc;
  double anneal_factor;
  bool from_seed = true;
  // Whether the last pass, filtered from a fitted state through without a recovery, would be
  // repeated by the next (PassConverged), its hits taken as the next pass's cut takes them.
  bool converged = false;
  // The pass kept so far.
  DMatrix5x1 Sclast;
  DMatrix5x5 Cclast;
  KalmanVector2 last_pos;
  double chisq_iter = 1e16;
  unsigned int last_ndf = 1;
  std::vector<DKalmanUpdate_t> last_cdc_updates;
  CentralTrajectory last_traj;

  CentralFitPass(DTrackFitterKalmanSIMD& fitter, const KalmanVector2& startpos,
                 const DMatrix5x1& S0, const DMatrix5x5& C0_)
      : f(fitter),
        C0(C0_),
        num_cdchits(fitter.my_cdchits.size()),
        max_cdc_index(num_cdchits - 1),
        min_cdc_index_for_refit(fitter.MIN_HITS_FOR_REFIT - 1),
        three_quarters(std::max((3 * max_cdc_index) / 4, min_cdc_index_for_refit)),
        one_half(std::max(max_cdc_index / 2, min_cdc_index_for_refit)),
        pos(startpos),
        Sc(S0),
        Cc(C0_),
        anneal_factor(1.0 + fitter.ANNEAL_SCALE),
        Sclast(S0),
        Cclast(C0_),
        last_pos(startpos),
        last_traj(fitter.central_traj.get_allocator()) {}

  bool Begin(int iter) {
    if (f.DEBUG_LEVEL > 1) {
      KALMAN_DEBUG << "-------- iteration " << iter + 1 << " -----------" << std::endl;
    }
    f.break_point_cdc_index = max_cdc_index;
    f.break_point_step_index = 0;
    f.last_material_map = 0;
    if (std::fabs(std::cos(std::atan(Sc(state_tanl))) * Sc(state_q_over_pt)) > kMaxQOverP) {
      return false;
    }
    f.len = 0.0;
    f.ftime = 0.0;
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
    if (f.SetCDCReferenceTrajectory(pos, Sc) != NOERROR || f.central_traj.size() < 2) {
      error = FIT_FAILED;
      return kPassFail;
    }
    for (DKalmanSIMDCDCHit_t* hit : f.my_cdchits) {
      if (hit->status != late_hit) hit->status = good_hit;
    }
    // The seed's covariance is carried to where the filter starts as long as the reference
    // is the seed's own; a fitted state's error at the outer end is far below C0. Either way the
    // reference state there, swum out without the scattering and straggling of the matter in
    // between, misses the track by their noise as well.
    const StepsTransport steps = f.TransportOfSteps<kCentralShape>(f.central_traj);
    Cc = f.StartCovarianceWithReferenceNoise(
        steps, from_seed ? f.CentralCovarianceAtOuterEnd(steps.M, C0) : C0);
    // A reference swum from a fitted state (the search's or the last pass's) passes each
    // wire on the side all the hits put it; the filtered state near the start of a pass, which
    // only the first few hits have narrowed from C0, does not. Where the fit follows the
    // track's scattering or energy loss away from the reference, and in the recoveries, which
    // refit from a break point where the reference has left the track, the filtered state's
    // side stands.
    f.largest_cut_share_ = 0.0;
    {
      const ReferenceSides sides(f.reference_sides_, !from_seed && f.ReferenceIsTheTrack());
      error = f.KalmanCentral(anneal_factor, Sc, Cc, pos, chisq, my_ndf);
    }
    converged = PassConverged(
        error == FIT_SUCCEEDED && !from_seed,
        f.FlatLossAlong(f.central_traj.front().S, f.central_traj.back().S),
        ShiftFromReference(Sc, f.central_traj.back().S, Cc),
        NextCutKeepsTheHits(f.largest_cut_share_, anneal_factor, NextAnnealFactor(iter)));
    from_seed = false;
    if (error != FIT_SUCCEEDED && f.RECOVER_BROKEN_TRACKS && num_cdchits >= f.MIN_HITS_FOR_REFIT) {
      return f.RecoverBrokenPass(
          f.central_traj, error, three_quarters, one_half, min_cdc_index_for_refit, chisq, my_ndf,
          std::tie(pos, Sc, Cc, my_ndf, chisq),
          [&] { return f.RecoverBrokenTracks(anneal_factor, Sc, Cc, C0, pos, chisq, my_ndf); });
    }
    if (error == INVALID_FIT || error == FIT_FAILED) return kPassFail;
    return kPassUsable;
  }
  bool FitsWorse(double chisq, unsigned int ndf, double chisq_kept, unsigned int ndf_kept) const {
    return f.FitsCDCHitsWorse(chisq, ndf, chisq_kept, ndf_kept);
  }
  bool Converged() const { return converged; }
  void Print(int, double chisq, unsigned int my_ndf) const {
    f.PrintPassChisq("Ndof", chisq, my_ndf);
  }
  void Keep(double chisq, unsigned int my_ndf) {
    Cclast = Cc;
    chisq_iter = chisq;
    last_ndf = my_ndf;
    Sclast = Sc;
    last_pos = pos;
    last_cdc_updates = f.cdc_updates;
    // The next pass rebuilds the trajectory in the records it is given: keep these whole.
    last_traj.swap(f.central_traj);
  }
};

kalman_error_t DTrackFitterKalmanSIMD::CentralFit(const KalmanVector2& startpos,
                                                  const DMatrix5x1& S0, const DMatrix5x5& C0) {
  ndf_ = 0;
  CentralFitPass pass(*this, startpos, S0, C0);
  if (fit_type == kTimeBased || USE_PASS1_TIME_MODE) {
    pass.from_seed = !SearchFromSeed(pass.pos, pass.Sc, C0);
  }
  const kalman_error_t error = IterateFit(pass);
  if (error != FIT_SUCCEEDED) return error;
  // The kept pass's trajectory is the fit's from here on; the swim to the beam line asks for one.
  central_traj.swap(pass.last_traj);
  if (pass.last_pos.Mod() > 0.0001) {
    if (ExtrapolateToVertex(pass.last_pos, pass.Sclast, pass.Cclast) != NOERROR) {
      return EXTRAPOLATION_FAILED;
    }
  }
  const KeptCentralPass kept{pass.last_pos, pass.Sclast, pass.Cclast};
  ListCentralHitsUsed(pass.last_cdc_updates, pass.chisq_iter, pass.last_ndf);
  if (!central_result_waits_) SmoothCentralPass();
  if (!SetCentralResult(pass.last_pos, pass.Sclast)) return INVALID_FIT;
  chisq_ = pass.chisq_iter;
  ndf_ = pass.last_ndf;
  if (central_result_waits_) {
    kept_central_ = kept;
  } else {
    StoreCovariances(kept.C.SandwichMultiply(DAboutBeamLineJacobian(kept.pos, kept.S)), nullptr);
  }
  return FIT_SUCCEEDED;
}

void DTrackFitterKalmanSIMD::FinishCentralResult(const KeptCentralPass& kept) {
  SmoothCentralPass();
  StoreCovariances(kept.C.SandwichMultiply(DAboutBeamLineJacobian(kept.pos, kept.S)), nullptr);
}

// The pulls, hits and start time of the pass that is reported.
void DTrackFitterKalmanSIMD::ReportCentralPass(const std::vector<DKalmanUpdate_t>& updates,
                                               double chisq, unsigned int ndf) {
  ListCentralHitsUsed(updates, chisq, ndf);
  SmoothCentralPass();
}

void DTrackFitterKalmanSIMD::SmoothCentralPass() {
  mInvVarT0 = 0.0;
  mT0Average = 0.0;
  mT0Detector = SYS_CDC;
  pulls.clear();
  measured_end = {};
  if (fit_type == kTimeBased) SmoothCentral();
  FinishStartTimeEstimate(cdc_updates, {});
}

void DTrackFitterKalmanSIMD::ListCentralHitsUsed(const std::vector<DKalmanUpdate_t>& updates,
                                                 double chisq, unsigned int ndf) {
  cdc_updates = updates;
  cdchits_used_in_fit.clear();
  for (size_t m = 0; m < updates.size(); m++) {
    if (!updates[m].used_in_fit) continue;
    cdchits_used_in_fit.push_back(my_cdchits[m]->hit);
    if (fit_type == kTimeBased && DEBUG_HISTS && m == 0 && TMath::Prob(chisq, ndf) > 1e-6) {
      FillCentralResidualHistograms(updates[0], *my_cdchits[0]);
    }
  }
}

void DTrackFitterKalmanSIMD::FillCentralResidualHistograms(const DKalmanUpdate_t& u,
                                                           const DKalmanSIMDCDCHit_t& hit) {
  const double tdrift = u.tdrift, res = u.residual, B = u.B;
  const KalmanVector2 wirepos = hit.origin + (u.S(state_z) - hit.z0wire) * hit.dir;
  const double d = hit.cosstereo * (u.xy - wirepos).Mod();
  cdc_drift->Fill(tdrift, d);
  if (B > 1.275 && B < 1.325) cdc_time_vs_d->Fill(d, tdrift);
  cdc_res->Fill(tdrift, res);
  cdc_res_vs_tanl->Fill(u.S(state_tanl), res);
  cdc_res_vs_dE->Fill(hit.hit->dE, res);
  cdc_res_vs_B->Fill(B, res);
  if (d > 0.75) cdc_drift_vs_B->Fill(B, tdrift);
}

// The filter's D is measured about its own reference point `pos`; the fit reports D about the
// beam line, x = y = 0, found from the distance of the circle's centre from it. The Jacobian
// carries the covariance of (q/pt, phi, D) to that D.
DMatrix5x5 DTrackFitterKalmanSIMD::DAboutBeamLineJacobian(const KalmanVector2& pos,
                                                          const DMatrix5x1& S) const {
  const double B = std::sqrt(Bx * Bx + By * By + Bz * Bz);
  const double qrc_old = 1.0 / (k_pt_per_tesla_cm * B * S(state_q_over_pt));
  const double qrc_plus_D = S(state_D) + qrc_old;
  const double q = qrc_old > 0.0 ? 1.0 : -1.0;
  const double dx = -pos.X();
  const double dy = -pos.Y();
  const double sinphi = std::sin(S(state_phi));
  const double cosphi = std::cos(S(state_phi));
  const double dx_sinphi_minus_dy_cosphi = dx * sinphi - dy * cosphi;
  const double rc = std::sqrt(dx * dx + dy * dy + 2.0 * qrc_plus_D * dx_sinphi_minus_dy_cosphi +
                              qrc_plus_D * qrc_plus_D);
  DMatrix5x5 Jc = I5x5;
  Jc(state_D, state_D) = q * (dx_sinphi_minus_dy_cosphi + qrc_plus_D) / rc;
  Jc(state_D, state_q_over_pt) = qrc_old * (Jc(state_D, state_D) - 1.0) / S(state_q_over_pt);
  Jc(state_D, state_phi) = q * qrc_plus_D * (dx * cosphi + dy * sinphi) / rc;
  return Jc;
}

// The track state at `pos`, with D its signed distance from the beam line; false when a
// parameter is not finite.
bool DTrackFitterKalmanSIMD::SetCentralResult(const KalmanVector2& pos, const DMatrix5x1& S) {
  const double dx = -pos.X();
  const double dy = -pos.Y();
  const double sinphi = std::sin(S(state_phi));
  const double cosphi = std::cos(S(state_phi));
  phi_ = S(state_phi);
  q_over_pt_ = S(state_q_over_pt);
  tanl_ = S(state_tanl);
  x_ = pos.X();
  y_ = pos.Y();
  z_ = S(state_z);
  D_ = std::sqrt(dx * dx + dy * dy);
  if ((x_ > 0.0 && sinphi > 0.0) || (y_ < 0.0 && cosphi > 0.0) || (y_ > 0.0 && cosphi < 0.0) ||
      (x_ < 0.0 && sinphi < 0.0)) {
    D_ = -D_;
  }
  if (!std::isfinite(x_) || !std::isfinite(y_) || !std::isfinite(z_) || !std::isfinite(phi_) ||
      !std::isfinite(q_over_pt_) || !std::isfinite(tanl_)) {
    if (DEBUG_LEVEL > 0) {
      KALMAN_DEBUG << "At least one parameter is NaN or +-inf!!" << std::endl;
      KALMAN_DEBUG << "x " << x_ << " y " << y_ << " z " << z_ << " phi " << phi_ << " q/pt "
                   << q_over_pt_ << " tanl " << tanl_ << std::endl;
    }
    return false;
  }
  return true;
}
