// The least-squares fitter's iteration: Gauss-Newton steps in the five parameters of the first
// swim step, the chi-square with its multiple-scattering covariance, and the vertex at the
// target line.
#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>
#include <TRACKING/fitting/DTrackFitterALT1.h>
#include <TRACKING/fitting/DiagnosticLine.h>

#include <TH1F.h>
#include <TH2F.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace {

constexpr double kEmptyChisq = 1.0e6;
constexpr double kMaxStartMomentum = 12.0;  ///< GeV/c; larger seeds restart at kRestartMomentum
constexpr double kRestartMomentum = 8.0;
constexpr double kSwimLength = 2000.0;  ///< cm
constexpr double kVertexSwimLength = 100.0;
constexpr double kMaxF2Norm = 1e18;
constexpr double kMaxChisqPerDof = 10000.0;
constexpr double kRadToDeg = 57.3;
constexpr int kParameters = 5;

/// Step lengths of the line search, in units of the Gauss-Newton step: first towards it
/// (-1 is the full step), halving; then, when none stops the search, the other way.
struct SearchDirection {
  double first_lambda;
  int trials;
};
constexpr SearchDirection kSearchDirections[] = {{-1.0, 6}, {0.25, 3}};

/// A one-sided derivative of the residuals in one parameter: column `parameter` of F.
struct Variation {
  Variation(int parameter, double step) : parameter(parameter), step(step) {}
  int parameter;
  double step;
  double delta = 0.0;
  std::vector<bool> good;
  DMatrix resiv;
  double chisq_per_dof = 0.0;
};
/// The variations in the order px, py, pz, v, x.
using Variations = Variation[kParameters];

/// `good_all` flags the measurements that the initial and every varied swim give; false, with a
/// report, when the swims do not attempt the same measurements.
bool GoodInEverySwim(const std::vector<bool>& good_initial, const Variations& variations,
                     std::vector<bool>& good_all) {
  bool sizes_match = true;
  for (const Variation& var : variations)
    sizes_match = sizes_match && var.good.size() == good_initial.size();
  if (!sizes_match) {
    TRKFIT_DIAG << "Size of \"good\" vectors don't match!  size_good=" << good_initial.size()
                << std::endl;
    const char* labels[kParameters] = {"good_px.size()=", "good_py.size()=", "good_pz.size()=",
                                       " good_v.size()=", " good_x.size()="};
    for (int k = 0; k < kParameters; ++k)
      TRKFIT_DIAG << labels[k] << variations[k].good.size() << std::endl;
    return false;
  }
  good_all.assign(good_initial.size(), false);
  for (size_t i = 0; i < good_all.size(); ++i) {
    bool all = good_initial[i];
    for (const Variation& var : variations)
      all = all && var.good[i];
    good_all[i] = all;
  }
  return true;
}

/// True when every residual vector kept `Ngood` rows; else a report naming each one's rows.
bool RowsMatch(const DMatrix& resiv_initial, const Variations& variations, unsigned int Ngood,
               int initial_rows) {
  bool rows_match = resiv_initial.GetNrows() == static_cast<int>(Ngood);
  for (const Variation& var : variations)
    rows_match = rows_match && var.resiv.GetNrows() == static_cast<int>(Ngood);
  if (rows_match) return true;
  TRKFIT_DIAG << "Size of residual vectors don't match!  Nhits=" << initial_rows << std::endl;
  const char* labels[kParameters] = {
      "resiv_dpx_hi.GetNrows()=", "resiv_dpy_hi.GetNrows()=", "resiv_dpz_hi.GetNrows()=",
      " resiv_dx_hi.GetNrows()=", " resiv_dv_hi.GetNrows()="};
  const int order[kParameters] = {0, 1, 2, 4, 3};  // the labels name x before v
  for (int k = 0; k < kParameters; ++k)
    TRKFIT_DIAG << labels[k] << variations[order[k]].resiv.GetNrows() << std::endl;
  return false;
}

void PrintVariedChisq(double initial_chisq_per_dof, const Variations& variations) {
  TRKFIT_DIAG << "initial_chisq_per_dof=" << initial_chisq_per_dof << std::endl;
  const char* labels[kParameters] = {
      "chisq_dpx=", "chisq_dpy=", "chisq_dpz=", "chisq_dv=", "chisq_dx="};
  for (int k = 0; k < kParameters; ++k)
    TRKFIT_DIAG << labels[k] << variations[k].chisq_per_dof << std::endl;
}

/// Each kept hit's residual over its measurement error, initial and varied.
void PrintVariedPulls(const DMatrix& resiv_initial, const Variations& variations,
                      unsigned int Ngood, const DMatrix& cov_meas) {
  TRKFIT_DIAG << "hit\tinitial\tpx   \tpy   \tpz   \tx   \tv" << std::endl;
  for (unsigned int i = 0; i < Ngood; ++i) {
    const int row = std::min<int>(i, cov_meas.GetNrows() - 1);
    const double sigma = std::sqrt(cov_meas[row][row]);
    std::cout << i << "\t" << resiv_initial[i][0] / sigma;
    for (int k : {0, 1, 2, 4, 3})
      std::cout << "\t" << variations[k].resiv[i][0] / sigma;
    std::cout << std::endl;
  }
}

/// F[i][k] = (r_i(q + dq_k) - r_i(q)) / dq_k over the kept hits.
DMatrix Derivatives(const DMatrix& resiv_initial, const Variations& variations,
                    unsigned int Ngood) {
  DMatrix F(Ngood, kParameters);
  for (const Variation& var : variations)
    for (unsigned int i = 0; i < Ngood; ++i)
      F[i][var.parameter] = (var.resiv[i][0] - resiv_initial[i][0]) / var.delta;
  return F;
}

}  // namespace

DMatrix DTrackFitterALT1::StepState(const DReferenceTrajectory::swim_step_t& step) {
  DMatrix state(kParameters, 1);
  state[state_px][0] = step.mom.Dot(step.sdir);
  state[state_py][0] = step.mom.Dot(step.tdir);
  state[state_pz][0] = step.mom.Dot(step.udir);
  state[state_x][0] = 0.0;
  state[state_v][0] = 0.0;
  return state;
}

double DTrackFitterALT1::ChiSq(fit_type_t type, DReferenceTrajectory* traj, double* chisq_ptr,
                               int* dof_ptr, std::vector<pull_t>* pulls_ptr) {
  hitsInfo hits;
  GetHits(type, traj, hits);
  if (type == kTimeBased && LR_FORCE_TRUTH) ForceLRTruth(loop, traj, hits);
  std::vector<resiInfo> residuals;
  GetResiInfo(traj, hits, residuals);
  const double chisq_per_dof = ChiSq(residuals, chisq_ptr, dof_ptr);
  if (pulls_ptr) *pulls_ptr = pulls;
  return chisq_per_dof;
}

double DTrackFitterALT1::ChiSq(std::vector<resiInfo>& residuals, double* chisq_ptr, int* dof_ptr) {
  const int N = static_cast<int>(residuals.size());
  pulls.clear();
  if (N < 1) {
    if (chisq_ptr) *chisq_ptr = kEmptyChisq;
    if (dof_ptr) *dof_ptr = 1;
    if (DEBUG_LEVEL > 3) TRKFIT_DIAG << "Chisq called with empty residuals vector!" << std::endl;
    return kEmptyChisq;
  }
  resiv.ResizeTo(N, 1);
  cov_meas.ResizeTo(N, N);
  cov_muls.ResizeTo(N, N);
  cov_meas.Zero();
  cov_muls.Zero();
  for (int i = 0; i < N; ++i) {
    resiv[i][0] = residuals[i].resi;
    cov_meas[i][i] = residuals[i].err * residuals[i].err;
  }

  if (USE_MULS_COVARIANCE) {
    // The scattering before the first chamber hit moves all measurements alike and is left out:
    // the running sums are taken from the earliest hit's step (the target line never counts).
    const DReferenceTrajectory::swim_step_t* step0 = nullptr;
    for (const resiInfo& ri : residuals) {
      if (ri.layer > 0 && ri.step && (!step0 || ri.step->s < step0->s)) step0 = ri.step;
    }
    if (step0) {
      // Only the diagonal: sigma^2(s) = s^2 d(th02) - 2 s d(th02 s) + d(th02 s^2).
      for (int i = 0; i < N; ++i) {
        const auto* step = residuals[i].step;
        if (!step || step->s < step0->s) continue;
        const double s = step->s;
        const double diff0 = step->itheta02 - step0->itheta02;
        const double diff1 = step->itheta02s - step0->itheta02s;
        const double diff2 = step->itheta02s2 - step0->itheta02s2;
        cov_muls[i][i] = s * s * diff0 - 2.0 * s * diff1 + diff2;
      }
    }
  }

  DMatrix W(cov_meas, DMatrix::kPlus, cov_muls);
  W.Invert();
  const DMatrix resiv_t(DMatrix::kTransposed, resiv);
  const double chisq_value = (resiv_t * W * resiv)[0][0];
  const int dof = N - kParameters;
  weights.ResizeTo(W);
  weights = W;

  for (int i = 0; i < N; ++i) {
    const double s = residuals[i].step ? residuals[i].step->s : 0.0;
    pulls.emplace_back(residuals[i].resi, std::sqrt(cov_meas[i][i] + cov_muls[i][i]), s, 0.0, 0.0,
                       nullptr, nullptr, 0.0);
  }

  if (DEBUG_LEVEL > 100 || (DEBUG_LEVEL > 10 && !std::isfinite(chisq_value)))
    PrintChisqElements(resiv, cov_meas, cov_muls, weights);

  if (chisq_ptr) *chisq_ptr = chisq_value;
  if (dof_ptr) *dof_ptr = dof;
  if (dof < 2) return kEmptyChisq;
  return chisq_value / dof;
}

void DTrackFitterALT1::FilterGood(DMatrix& my_resiv, std::vector<bool>& my_good,
                                  std::vector<bool>& good_all) {
  std::vector<int> kept_rows;
  int row = 0;
  for (size_t i = 0; i < my_good.size() && i < good_all.size(); ++i) {
    if (!my_good[i]) continue;
    if (good_all[i]) kept_rows.push_back(row);
    ++row;
  }
  const DMatrix copy(my_resiv);
  const int n = static_cast<int>(kept_rows.size());
  if (copy.GetNcols() == 1) {
    my_resiv.ResizeTo(n, 1);
    for (int j = 0; j < n; ++j)
      my_resiv[j][0] = copy[kept_rows[j]][0];
  } else {
    my_resiv.ResizeTo(n, n);
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k)
        my_resiv[j][k] = copy[kept_rows[j]][kept_rows[k]];
  }
  my_good = good_all;
}

DTrackFitter::fit_status_t DTrackFitterALT1::LeastSquaresB(hitsInfo& hinfo,
                                                           DReferenceTrajectory* traj) {
  chisq = kEmptyChisq;
  Ndof = 0;
  if (traj->Nswim_steps < 1) return kFitFailed;

  const DReferenceTrajectory::swim_step_t* start_step = &traj->swim_steps[0];
  std::vector<resiInfo> residuals;
  std::vector<bool> good_initial = GetResiInfo(traj, hinfo, residuals);
  double initial_chisq = 0.0;
  int initial_Ndof = 0;
  const double initial_chisq_per_dof = ChiSq(residuals, &initial_chisq, &initial_Ndof);
  DMatrix resiv_initial(resiv);
  DMatrix weights_initial(weights);

  if (initial_Ndof < 1) {
    if (DEBUG_LEVEL > 0) TRKFIT_DIAG << "Initial Ndof<1. Aborting fit." << std::endl;
    return kFitFailed;
  }

  DMatrix state = StepState(*start_step);
  tmprt->q = traj->q;

  Variation variations[kParameters] = {{state_px, LEAST_SQUARES_DP},
                                       {state_py, LEAST_SQUARES_DP},
                                       {state_pz, LEAST_SQUARES_DP},
                                       {state_v, LEAST_SQUARES_DX},
                                       {state_x, LEAST_SQUARES_DX}};
  for (Variation& var : variations) {
    DMatrix varied(state);
    varied[var.parameter][0] += var.step;
    var.delta = varied[var.parameter][0] - state[var.parameter][0];
    var.good = GetResiInfo(varied, start_step, tmprt, hinfo, residuals);
    var.chisq_per_dof = ChiSq(residuals);
    var.resiv.ResizeTo(resiv);
    var.resiv = resiv;
  }

  std::vector<bool> good_all;
  if (!GoodInEverySwim(good_initial, variations, good_all)) return kFitFailed;
  const unsigned int Ngood = std::count(good_all.begin(), good_all.end(), true);
  if (Ngood < LEAST_SQUARES_MIN_HITS) {
    if (DEBUG_LEVEL > 0) TRKFIT_DIAG << "Not enough good hits to do fit. Aborting..." << std::endl;
    return kFitFailed;
  }

  const int initial_rows = resiv_initial.GetNrows();
  std::vector<bool> good_weights = good_initial;
  FilterGood(resiv_initial, good_initial, good_all);
  for (Variation& var : variations)
    FilterGood(var.resiv, var.good, good_all);
  FilterGood(weights_initial, good_weights, good_all);
  if (!RowsMatch(resiv_initial, variations, Ngood, initial_rows)) return kFitFailed;

  if (DEBUG_LEVEL > 4) PrintVariedChisq(initial_chisq_per_dof, variations);
  if (DEBUG_LEVEL > 10) PrintVariedPulls(resiv_initial, variations, Ngood, cov_meas);

  DMatrix delta_state;
  if (!SolveStep(Derivatives(resiv_initial, variations, Ngood), weights_initial, resiv_initial,
                 delta_state))
    return kFitFailed;
  const double min_lambda =
      SearchStepLength(state, delta_state, start_step, hinfo, initial_chisq_per_dof, residuals);

  if (min_lambda == 0.0) {
    if (DEBUG_LEVEL > 1)
      TRKFIT_DIAG << "Chisq only increased (both directions searched!)" << std::endl;
    GetResiInfo(traj, hinfo, residuals);
    ChiSq(residuals, &chisq, &Ndof);
    return kFitNoImprovement;
  }

  DMatrix new_state(state);
  new_state += min_lambda * delta_state;
  if (DEBUG_HISTS && lambda) lambda->Fill(min_lambda);
  GetResiInfo(new_state, start_step, traj, hinfo, residuals);
  ChiSq(residuals, &chisq, &Ndof);
  if (DEBUG_LEVEL > 3 && traj->Nswim_steps > 0) {
    const DVector3& mom = traj->swim_steps[0].mom;
    double phi = mom.Phi();
    if (phi < 0.0) phi += 2.0 * M_PI;
    TRKFIT_DIAG << "LeastSquaresB succeeded: p=" << mom.Mag() << " theta=" << mom.Theta()
                << " phi=" << phi << " z=" << traj->swim_steps[0].origin.Z() << std::endl;
  }
  return kFitSuccess;
}

// delta = (F^T W F)^-1 F^T W r, the Gauss-Newton step that the line search scales.
bool DTrackFitterALT1::SolveStep(const DMatrix& F, const DMatrix& W, const DMatrix& r,
                                 DMatrix& delta_state) const {
  const double F_norm = F.E2Norm();
  if (F_norm > kMaxF2Norm) {
    if (DEBUG_LEVEL > 1)
      TRKFIT_DIAG << " -- F matrix E2Norm out of range(E2Norm=" << F_norm << " max=" << kMaxF2Norm
                  << ")" << std::endl;
    return false;
  }
  const DMatrix Ft(DMatrix::kTransposed, F);
  DMatrix B(Ft * W * F);
  B.Invert();
  if (!B.IsValid()) {
    if (DEBUG_LEVEL > 1) TRKFIT_DIAG << " -- B matrix invalid" << std::endl;
    return false;
  }
  const double B_norm = B.E2Norm();
  if (B_norm > LEAST_SQUARES_MAX_E2NORM) {
    if (DEBUG_LEVEL > 1) {
      TRKFIT_DIAG << " -- B matrix E2Norm out of range(E2Norm=" << B_norm
                  << " max=" << LEAST_SQUARES_MAX_E2NORM << ")" << std::endl;
      std::cout << "--- B ---" << std::endl;
      B.Print();
    }
    return false;
  }
  delta_state.ResizeTo(kParameters, 1);
  delta_state = B * Ft * W * r;
  return true;
}

// The step length lambda (in units of delta_state) of the lowest chi-square per degree of
// freedom met before the search stops; 0 when none is below the initial one. `residuals` holds
// those of the last swim tried.
double DTrackFitterALT1::SearchStepLength(const DMatrix& state, const DMatrix& delta_state,
                                          const DReferenceTrajectory::swim_step_t* start_step,
                                          hitsInfo& hinfo, double initial_chisq_per_dof,
                                          std::vector<resiInfo>& residuals) {
  double min_chisq_per_dof = initial_chisq_per_dof;
  double min_lambda = 0.0;
  bool stopped = false;
  for (const SearchDirection& direction : kSearchDirections) {
    double step_lambda = direction.first_lambda;
    for (int trial = 0; trial < direction.trials && !stopped; ++trial, step_lambda /= 2.0) {
      DMatrix new_state(state);
      new_state += step_lambda * delta_state;
      GetResiInfo(new_state, start_step, tmprt, hinfo, residuals);
      const double c = ChiSq(residuals);
      if (c < min_chisq_per_dof) {
        min_chisq_per_dof = c;
        min_lambda = step_lambda;
      }
      if (DEBUG_LEVEL > 4) {
        const double p = tmprt->Nswim_steps > 0 ? tmprt->swim_steps[0].mom.Mag() : 0.0;
        TRKFIT_DIAG << " -- initial_chisq_per_dof=" << initial_chisq_per_dof
                    << "  new chisq_per_dof=" << c << " nhits=" << residuals.size() << " p=" << p
                    << "  lambda=" << step_lambda << std::endl;
      }
      stopped = (c - initial_chisq_per_dof < 0.1 && c < 2.0) || c < initial_chisq_per_dof;
    }
    if (stopped) break;
  }
  return min_lambda;
}

void DTrackFitterALT1::PrintFitSummary(const std::string& lead) const {
  const double p = rt->Nswim_steps > 0 ? rt->swim_steps[0].mom.Mag() : 0.0;
  TRKFIT_DIAG << lead << chisq << " Ndof=" << Ndof << " (chisq/Ndof=" << chisq / Ndof << ") p=" << p
              << std::endl;
}

void DTrackFitterALT1::AdjustVertexToTarget(DVector3& vertex_pos, DVector3& vertex_mom) {
  const DCoordinateSystem* first_wire = nullptr;
  if (!cdchits.empty()) {
    first_wire = cdchits[0]->wire;
  } else if (!fdchits.empty()) {
    first_wire = fdchits[0]->wire;
  }
  if (!first_wire) {
    std::cerr << "NO WIRES IN CANDIDATE!! (event " << eventnumber << ")" << std::endl;
    return;
  }
  if (!rt->FindClosestSwimStep(first_wire)) return;

  // Back from the first step to the target line with the energy gained on the way, then
  // forward again over the same path so that the momentum points along the track.
  const DVector3 first_pos = rt->swim_steps[0].origin;
  const DVector3 first_mom = rt->swim_steps[0].mom;
  tmprt->SetPLossDirection(DReferenceTrajectory::kBackward);
  tmprt->Swim(first_pos, -first_mom, -rt->q, nullptr, kVertexSwimLength, target);
  tmprt->SetPLossDirection(DReferenceTrajectory::kForward);
  if (tmprt->Nswim_steps < 1) return;
  const DReferenceTrajectory::swim_step_t& last = tmprt->swim_steps[tmprt->Nswim_steps - 1];
  const DVector3 last_pos = last.origin;
  const DVector3 last_mom = last.mom;
  tmprt->Swim(last_pos, -last_mom, rt->q, nullptr, kVertexSwimLength, target);
  if (tmprt->Nswim_steps < 1) return;

  const double d = tmprt->DistToRT(target);
  if (std::isnan(d)) return;
  tmprt->GetLastDOCAPoint(vertex_pos, vertex_mom);
  rt->Swim(vertex_pos, vertex_mom, -1000.0, nullptr, kSwimLength, nullptr);
  ChiSq(fit_type, rt, &chisq, &Ndof);
}

DTrackFitter::fit_status_t DTrackFitterALT1::FitTrack() {
  eventnumber = loop ? static_cast<int>(loop->GetJEvent().GetEventNumber()) : 0;
  if (DEBUG_LEVEL > 2) {
    TRKFIT_DIAG << "cdchits.size=" << cdchits.size() << "  fdchits.size=" << fdchits.size()
                << std::endl;
    TRKFIT_DIAG << (fit_type == kTimeBased ? "============= Time-based ==============="
                                           : "============= Wire-based ===============")
                << std::endl;
  }

  const double mass = input_params.mass();
  rt->SetMass(mass);
  tmprt->SetMass(mass);
  DVector3 mom = input_params.momentum();
  // Slow particles lose enough energy per step for the material boundaries to matter.
  const bool check_boundaries = fit_type == kTimeBased && mom.Mag() / mass <= 1.0;
  rt->SetCheckMaterialBoundaries(check_boundaries);
  tmprt->SetCheckMaterialBoundaries(check_boundaries);
  fit_status = kFitNotDone;

  if (mom.Mag() > kMaxStartMomentum) mom.SetMag(kRestartMomentum);
  rt->Swim(input_params.position(), mom, input_params.charge(), nullptr, kSwimLength, nullptr);

  if (DEBUG_LEVEL > 1) {
    double c = 0.0;
    int n = 0;
    ChiSq(fit_type, rt, &c, &n);
    const double p = rt->Nswim_steps > 0 ? rt->swim_steps[0].mom.Mag() : 0.0;
    TRKFIT_DIAG << "starting parameters for fit: chisq=" << c << " Ndof=" << n
                << " (chisq/Ndof=" << c / n << ") p=" << p << std::endl;
  }

  int Niterations = 0;
  if (MAX_FIT_ITERATIONS > 0 && !IterateLeastSquares(Niterations)) return fit_status;

  if (DEBUG_LEVEL > 1) PrintFitSummary(" Niterations=" + std::to_string(Niterations) + "  chisq=");

  // No iteration is asked for (or a negative count): the swum input parameters are the fit.
  if (MAX_FIT_ITERATIONS <= 0) {
    fit_status = kFitSuccess;
  } else if (chisq > CHISQ_GOOD_LIMIT && Niterations == 0) {
    fit_status = kFitFailed;
    return fit_status;
  }

  if (DEBUG_LEVEL > 9) {
    TRKFIT_DIAG << "-------- Final Chisq for track = " << chisq << " Ndof=" << Ndof << std::endl;
    double c = 0.0;
    int n = 0;
    ChiSq(fit_type, rt, &c, &n);
    TRKFIT_DIAG << "-------- Check chisq = " << c << " Ndof=" << n << std::endl;
  }
  if (DEBUG_LEVEL > 2 && rt->Nswim_steps > 0)
    PrintPOCA(kStartPOCA, rt->swim_steps[0].origin, rt->swim_steps[0].mom);

  DVector3 vertex_pos, vertex_mom;
  if (rt->Nswim_steps > 0) {
    vertex_pos = rt->swim_steps[0].origin;
    vertex_mom = rt->swim_steps[0].mom;
  }
  AdjustVertexToTarget(vertex_pos, vertex_mom);

  if (DEBUG_LEVEL > 2) PrintPOCA(kEndPOCA, vertex_pos, vertex_mom);

  fit_params.setPosition(vertex_pos);
  fit_params.setMomentum(vertex_mom);
  fit_params.setCharge(rt->q);
  fit_params.setMass(input_params.mass());
  cdchits_used_in_fit = cdchits;
  fdchits_used_in_fit = fdchits;

  if (DEBUG_HISTS && Npasses) {
    Npasses->Fill(Niterations);
    initial_chisq_vs_Npasses->Fill(Niterations, chisq);
    FillDebugHists(rt, vertex_pos, vertex_mom);
  }

  if (DEBUG_LEVEL > 1)
    TRKFIT_DIAG << " -- Fit succeeded: Final params after vertex adjustment: q=" << rt->q
                << " p=" << vertex_mom.Mag() << " theta=" << vertex_mom.Theta() * kRadToDeg
                << " phi=" << vertex_mom.Phi() * kRadToDeg << "  chisq=" << chisq
                << " Ndof=" << Ndof << " (chisq/Ndof=" << chisq / Ndof << ")" << std::endl;
  return fit_status;
}

// Least-squares steps from rt until the chi-square per degree of freedom settles or the
// iterations run out; false when the fit fails (a failure after the first step keeps the fit
// of the step before).
bool DTrackFitterALT1::IterateLeastSquares(int& Niterations) {
  double last_chisq = kEmptyChisq;
  int last_Ndof = 1;
  while (true) {
    hitsInfo hits;
    GetHits(fit_type, rt, hits);
    if (fit_type == kTimeBased && LR_FORCE_TRUTH) ForceLRTruth(loop, rt, hits);
    fit_status = LeastSquaresB(hits, rt);

    if (fit_status == kFitFailed) {
      if (DEBUG_LEVEL > 2) TRKFIT_DIAG << "Fit failed on iteration " << Niterations << std::endl;
      if (Niterations == 0) return false;
      if (DEBUG_LEVEL > 2)
        TRKFIT_DIAG << "Number of iterations >4. Trying to keep fit from last iteration... "
                    << std::endl;
      chisq = last_chisq;
      Ndof = last_Ndof;
      fit_status = kFitNoImprovement;
    } else if (fit_status == kFitNoImprovement) {
      if (DEBUG_LEVEL > 2)
        TRKFIT_DIAG << "Unable to improve on input parameters (chisq=" << chisq << ")" << std::endl;
    } else if (fit_status == kFitSuccess) {
      if (DEBUG_LEVEL > 2) TRKFIT_DIAG << "Fit succeeded ----- " << std::endl;
    }

    if (DEBUG_HISTS && chisq_vs_pass) {
      chisq_vs_pass->Fill(Niterations + 1, chisq / Ndof);
      dchisq_vs_pass->Fill(Niterations + 1, last_chisq / last_Ndof - chisq / Ndof);
    }

    const double c = chisq / Ndof;
    if (c > kMaxChisqPerDof || !std::isfinite(c)) {
      if (DEBUG_LEVEL > 3)
        TRKFIT_DIAG << "Fit chisq too large on iteration " << Niterations << std::endl;
      fit_status = kFitFailed;
      return false;
    }
    if (std::fabs(last_chisq / last_Ndof - c) < MAX_CHISQ_DIFF) {
      if (DEBUG_LEVEL > 3)
        TRKFIT_DIAG << "Fit chisq change below threshold fabs(" << last_chisq / last_Ndof << " - "
                    << c << ")<" << MAX_CHISQ_DIFF << std::endl;
      break;
    }
    if (++Niterations >= MAX_FIT_ITERATIONS) break;
    last_chisq = chisq;
    last_Ndof = Ndof;
  }
  return true;
}

void DTrackFitterALT1::PrintPOCA(const POCALabels& labels, const DVector3& pos,
                                 const DVector3& mom) {
  TRKFIT_DIAG << labels.position << std::endl;
  pos.Print();
  TRKFIT_DIAG << labels.momentum << std::endl;
  mom.Print();
  ChiSq(fit_type, rt, &chisq, &Ndof);
  PrintFitSummary(labels.chisq);
}

void DTrackFitterALT1::PrintChisqElements(DMatrix& r, DMatrix& meas, DMatrix& muls, DMatrix& w) {
  const int N = r.GetNrows();
  double diagonal = 0.0;
  for (int i = 0; i < N; ++i) {
    TRKFIT_DIAG << " r/sigma " << i << ": " << r[i][0] * std::sqrt(w[i][i]) << "  resi=" << r[i][0]
                << " sigma=" << 1.0 / std::sqrt(w[i][i]) << " cov_meas=" << meas[i][i]
                << " cov_muls=" << muls[i][i] << std::endl;
    diagonal += r[i][0] * r[i][0] * w[i][i];
  }
  const DMatrix rt_(DMatrix::kTransposed, r);
  const double full = (rt_ * w * r)[0][0];
  TRKFIT_DIAG << " chisq/Ndof: " << full / (N - kParameters)
              << "  chisq/Ndof diagonal elements only:" << diagonal / (N - kParameters)
              << std::endl;
}
