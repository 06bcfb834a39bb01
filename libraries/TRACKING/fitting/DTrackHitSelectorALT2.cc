#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <TRACKING/fitting/DTrackHitSelectorALT2.h>
#include <TRACKING/fitting/DiagnosticLine.h>
#include <TRACKING/fitting/HitSelection.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <units.h>

#include <TMath.h>
#include <TROOT.h>
#include <TTree.h>

#include <cmath>
#include <iostream>

namespace {

constexpr double kCdcHitVariance = 0.0507;                ///< 0.78^2 / 12, cm^2
constexpr double kCdcExpectedDist = 0.39;                 ///< cm
constexpr double kVarAnode = 0.0208333;                   ///< 1 / 48, cm^2
constexpr double kVarCathodeStrips = 0.000225;            ///< 0.015^2, cm^2
constexpr double kFdcExpectedDist = 0.25;                 ///< cm
constexpr double kVarX0 = 0.01;                           ///< extra position variance, cm^2
constexpr double kCurvatureConstant = k_pt_per_tesla_cm;  ///< GeV/c per tesla per cm
/// Weight of the trajectory's variance: full for a candidate, a tenth for a fitted track.
double TrajectoryWeight(DTrackHitSelector::fit_type_t fit_type) {
  return fit_type == DTrackHitSelector::kHelical ? 1.0 : 0.1;
}

bool IsFinite(double x) {
  return std::isfinite(x);
}

/// 1/X0 averaged over the steps up to this one, cm^-1. A trajectory swum without material sums
/// no radiation length and holds no finite value: that is vacuum, 1/X0 = 0.
double InverseRadiationLength(const DReferenceTrajectory::swim_step_t& step) {
  return std::isfinite(step.invX0) ? step.invX0 : 0.0;
}

/// The track at its first swim step, and the curvature terms that follow the field of the hits
/// along it: a = -kCurvatureConstant B0 q, with p/a and pt/a rescaled by Bz/B0 at each hit
/// (cumulatively).
struct TrackQuantities {
  explicit TrackQuantities(const DReferenceTrajectory* rt) {
    const DReferenceTrajectory::swim_step_t& step = rt->swim_steps[0];
    B0 = step.B.Z();
    a = -kCurvatureConstant * B0 * rt->q;
    p = step.mom.Mag();
    p_over_a = p / a;
    a_over_p = 1.0 / p_over_a;
    theta = step.mom.Theta();
    const double lambda = M_PI_2 - theta;
    cosl = std::cos(lambda);
    sinl = std::sin(lambda);
    cosl2 = cosl * cosl;
    sinl2 = sinl * sinl;
    tanl2 = std::pow(std::tan(lambda), 2);
    pt_over_a = cosl * p_over_a;
    const double phi = step.mom.Phi();
    cosphi = std::cos(phi);
    sinphi = std::sin(phi);
    mass = rt->GetMass();
    one_over_beta = std::sqrt(1.0 + mass * mass / (p * p));
    z0 = step.origin.Z();
  }
  void FollowField(const DReferenceTrajectory::swim_step_t& step) {
    const double Bratio = step.B.Z() / B0;
    a_over_p *= Bratio;
    p_over_a /= Bratio;
    pt_over_a /= Bratio;
  }

  double B0, a, p, p_over_a, a_over_p, theta, cosl, sinl, cosl2, sinl2, tanl2, pt_over_a;
  double cosphi, sinphi, mass, one_over_beta, z0;
};

/// Derivatives of the transverse position after path s with respect to the transverse momentum,
/// the azimuth and cos(lambda), with psi = s a/p the turning angle.
struct PositionDerivatives {
  PositionDerivatives(const TrackQuantities& t, double s) {
    psi = s * t.a_over_p;
    const double sinpsi = std::sin(psi);
    const double cospsi = std::cos(psi);
    const double diff1 = sinpsi - psi * cospsi;
    const double diff2 = (1.0 - cospsi) - psi * sinpsi;
    pdx_dp = t.pt_over_a * (t.cosphi * diff1 - t.sinphi * diff2);
    pdy_dp = t.pt_over_a * (t.sinphi * diff1 + t.cosphi * diff2);
    dx_dphi = -t.pt_over_a * (t.sinphi * sinpsi + t.cosphi * (1.0 - cospsi));
    dy_dphi = t.pt_over_a * (t.cosphi * sinpsi - t.sinphi * (1.0 - cospsi));
    dx_dcosl = t.p_over_a * (t.cosphi * sinpsi - t.sinphi * (1.0 - cospsi));
    dy_dcosl = t.p_over_a * (t.sinphi * sinpsi + t.cosphi * (1.0 - cospsi));
  }
  double psi, pdx_dp, pdy_dp, dx_dphi, dy_dphi, dx_dcosl, dy_dcosl;
};

const char* kCdcLeaves =
    "fit_type/I:p/F:theta:mass:sigma:x:y:z:s:itheta02:itheta02s:itheta02s2:dist:doca:resi:chisq:"
    "prob:sig_phi:sig_lambda:sig_pt";
const char* kFdcLeaves =
    "fit_type/I:p/F:theta:mass:sigma_anode:sigma_cathode:x:y:z:s:itheta02:itheta02s:itheta02s2:"
    "dist:doca:resi:u:u_cathodes:resic:chisq:prob:sig_phi:sig_lambda:sig_pt";

}  // namespace

namespace hit_selection {

const char* const kCdcTaken = "It appears that the cdchitsel TTree is already defined.";
const char* const kFdcTaken = "It appears that the fdchitsel TTree is already defined.";

void RegisterDebugParameters(int& hs_debug_level, bool& make_debug_trees) {
  if (!gPARMS) return;
  gPARMS->SetDefaultParameter(
      "TRKFIT:HS_DEBUG_LEVEL", hs_debug_level,
      "Debug verbosity level for hit selector used in track fitting (0=no debug messages)");
  gPARMS->SetDefaultParameter(
      "TRKFIT:MAKE_DEBUG_TREES", make_debug_trees,
      "Create a TTree with debugging info on hit selection for the FDC and CDC");
}

void MakeDebugTrees(mota::JEventLoop* loop, const TreeSpec& cdc, TTree*& cdc_tree,
                    const TreeSpec& fdc, TTree*& fdc_tree) {
  mota::JApplication* app = loop ? loop->GetJApplication() : nullptr;
  if (app) app->Lock();
  for (auto [spec, tree] :
       {std::pair<const TreeSpec*, TTree**>{&cdc, &cdc_tree}, {&fdc, &fdc_tree}}) {
    *tree = nullptr;
    if (gROOT->FindObject(spec->name)) {
      TRKFIT_DIAG << std::endl;
      jerr << " !!! WARNING !!!" << std::endl;
      jerr << spec->taken << std::endl;
      jerr << "This is probably means you are running with multiple threads." << std::endl;
      jerr << "To avoid complication, filling of the hit selector debug" << std::endl;
      jerr << "trees will be disabled for this thread." << std::endl;
      TRKFIT_DIAG << std::endl;
      continue;
    }
    *tree = new TTree(spec->name, spec->title, 99);
    (*tree)->Branch("H", spec->record, spec->leaves, 32000);
  }
  if (app) app->Unlock("app");
}

}  // namespace hit_selection

DTrackHitSelectorALT2::DTrackHitSelectorALT2(mota::JEventLoop* event_loop, int runnumber)
    : DTrackHitSelector(event_loop) {
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRKFIT:MAX_DOCA", MAX_DOCA,
                                "Maximum doca for associating hit with track");
    hit_selection::RegisterDebugParameters(HS_DEBUG_LEVEL, MAKE_DEBUG_TREES);
    gPARMS->SetDefaultParameter("TRKFIT:MIN_HIT_PROB_CDC", MIN_HIT_PROB_CDC,
                                "Minimum probability a CDC hit may have to be associated with a "
                                "track to be included in list passed to fitter");
    gPARMS->SetDefaultParameter("TRKFIT:MIN_HIT_PROB_FDC", MIN_HIT_PROB_FDC,
                                "Minimum probability a FDC hit may have to be associated with a "
                                "track to be included in list passed to fitter");
    gPARMS->SetDefaultParameter("TRKFIT:MIN_FDC_SIGMA_ANODE_CANDIDATE",
                                MIN_FDC_SIGMA_ANODE_CANDIDATE,
                                "Minimum sigma used for FDC anode hits on track candidates");
    gPARMS->SetDefaultParameter("TRKFIT:MIN_FDC_SIGMA_CATHODE_CANDIDATE",
                                MIN_FDC_SIGMA_CATHODE_CANDIDATE,
                                "Minimum sigma used for FDC cathode hits on track candidates");
    gPARMS->SetDefaultParameter("TRKFIT:MIN_FDC_SIGMA_ANODE_WIREBASED",
                                MIN_FDC_SIGMA_ANODE_WIREBASED,
                                "Minimum sigma used for FDC anode hits on wire-based tracks");
    gPARMS->SetDefaultParameter("TRKFIT:MIN_FDC_SIGMA_CATHODE_WIREBASED",
                                MIN_FDC_SIGMA_CATHODE_WIREBASED,
                                "Minimum sigma used for FDC cathode hits on wire-based tracks");
  }
  if (MAKE_DEBUG_TREES) {
    hit_selection::MakeDebugTrees(
        event_loop,
        {"cdchitsel", "CDC Hit Selector", &cdchitdbg, kCdcLeaves, hit_selection::kCdcTaken},
        cdchitsel,
        {"fdchitsel", "FDC Hit Selector", &fdchitdbg, kFdcLeaves, hit_selection::kFdcTaken},
        fdchitsel);
  }
  auto* dapp = event_loop ? dynamic_cast<DApplication*>(event_loop->GetJApplication()) : nullptr;
  if (dapp) bfield = dapp->GetBfield(runnumber);
}

DTrackHitSelectorALT2::~DTrackHitSelectorALT2() = default;

void DTrackHitSelectorALT2::GetCDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                       const std::vector<const DCDCTrackHit*>& cdchits_in,
                                       std::vector<const DCDCTrackHit*>& cdchits_out, int N) const {
  if (cdchits_in.empty() || !rt || rt->Nswim_steps < 1) return;
  TrackQuantities t(rt);
  const double f = TrajectoryWeight(fit_type);
  double var_pt = 0.0;
  double var_lambda_res = 0.0;
  bool outermost_seen = false;
  int last_ring = 1000;
  int last_straw = 1000;
  std::vector<std::pair<double, const DCDCTrackHit*>> accepted;

  for (auto it = cdchits_in.rbegin(); it != cdchits_in.rend(); ++it) {
    const DCDCTrackHit* hit = *it;
    const int ring = hit->wire->ring;
    const int straw = hit->wire->straw;
    const bool repeated = ring == last_ring && straw == last_straw;
    last_ring = ring;
    last_straw = straw;
    if (repeated) continue;

    double s = 0.0;
    const double doca = rt->DistToRT(hit->wire, &s);
    if (!IsFinite(doca) || !IsFinite(s) || s <= 0.0 || doca > MAX_DOCA) continue;
    const DReferenceTrajectory::swim_step_t* step = rt->GetLastSwimStep();
    const DVector3 pos = rt->GetLastDOCAPoint();
    t.FollowField(*step);
    if (!outermost_seen) {
      // Resolution of the track's curvature and dip from its measurements up to here (the
      // outermost hit, whose path length is the lever arm) and from the scattering.
      outermost_seen = true;
      var_pt =
          kCdcHitVariance * t.p_over_a * t.p_over_a * 0.072 / (N + 4) / (std::pow(s, 4) * t.sinl2) /
              t.cosl2 +
          std::pow(0.016 * t.one_over_beta / (t.cosl * t.a), 2) * InverseRadiationLength(*step) / s;
      var_lambda_res = 0.6084 * (N - 1) / ((N + 1.0) * N) * t.cosl2 * t.cosl2 / (s * s);
    }
    const double var_lambda = step->itheta02 + var_lambda_res;
    const double var_phi = (1.0 + t.tanl2) * step->itheta02 + 0.09 / (t.pt_over_a * t.pt_over_a);
    const double var_pos_ms = step->itheta02s2 / 48.0;

    const PositionDerivatives d(t, s);
    const double var_x = d.dx_dphi * d.dx_dphi * var_phi +
                         d.dx_dcosl * d.dx_dcosl * t.sinl2 * var_lambda + kVarX0 +
                         d.pdx_dp * d.pdx_dp * var_pt + var_pos_ms;
    const double var_y = d.dy_dphi * d.dy_dphi * var_phi +
                         d.dy_dcosl * d.dy_dcosl * t.sinl2 * var_lambda + kVarX0 +
                         d.pdy_dp * d.pdy_dp * var_pt + var_pos_ms;

    // The doca's direction at the height of the doca point gives its variance.
    const DVector3& origin = hit->wire->origin;
    const DVector3& udir = hit->wire->udir;
    const DVector3 wirepos = origin + ((pos.Z() - origin.Z()) / udir.Z()) * udir;
    const double dd_dx = (pos.X() - wirepos.X()) / doca;
    const double dd_dy = (pos.Y() - wirepos.Y()) / doca;
    const double var_d = dd_dx * dd_dx * var_x + dd_dy * dd_dy * var_y;

    const double resi = kCdcExpectedDist - doca;
    const double chisq = resi * resi / (f * var_d + kCdcHitVariance);
    const double probability = TMath::Prob(chisq, 1);
    const bool accept = probability >= MIN_HIT_PROB_CDC;
    if (accept) accepted.emplace_back(probability, hit);

    if (cdchitsel) {
      cdchitdbg = {static_cast<int>(fit_type),
                   float(t.p),
                   float(t.theta),
                   float(t.mass),
                   float(std::sqrt(kCdcHitVariance)),
                   float(pos.X()),
                   float(pos.Y()),
                   float(pos.Z()),
                   float(s),
                   float(step->itheta02),
                   float(step->itheta02s),
                   float(step->itheta02s2),
                   float(kCdcExpectedDist),
                   float(doca),
                   float(resi),
                   float(chisq),
                   float(probability),
                   float(std::sqrt(var_phi)),
                   float(std::sqrt(var_lambda)),
                   float(std::sqrt(var_pt))};
      cdchitsel->Fill();
    }
    if (HS_DEBUG_LEVEL > 10) {
      TRKFIT_DIAG << (accept ? "---> " : "     ") << "s=" << s << " tdrift=" << hit->tdrift
                  << " doca=" << doca << " dist=" << kCdcExpectedDist << " resi=" << resi
                  << " prob=" << probability << std::endl;
    }
  }

  hit_selection::AppendBestPerLayer(
      accepted, DTrackHitSelector_cdchit_cmp, [](const DCDCTrackHit* h) { return h->wire->ring; },
      [](const DCDCTrackHit* h) { return h->wire->straw; }, cdchits_out);
}

void DTrackHitSelectorALT2::GetFDCHits(fit_type_t fit_type, const DReferenceTrajectory* rt,
                                       const std::vector<const DFDCPseudo*>& fdchits_in,
                                       std::vector<const DFDCPseudo*>& fdchits_out, int N) const {
  if (fdchits_in.empty() || !rt || rt->Nswim_steps < 1) return;
  TrackQuantities t(rt);
  const double f = TrajectoryWeight(fit_type);
  const double NNplus1 = (N + 1.0) * N;
  const double twoNminus1 = 2.0 * N - 1.0;
  double var_pt = 0.0;
  double var_lambda_res = 0.0;
  bool downstream_seen = false;
  std::vector<std::pair<double, const DFDCPseudo*>> accepted;

  for (auto it = fdchits_in.rbegin(); it != fdchits_in.rend(); ++it) {
    const DFDCPseudo* hit = *it;
    double s = 0.0;
    const double doca = rt->DistToRT(hit->wire, &s);
    if (!IsFinite(doca) || !IsFinite(s) || s <= 0.0 || doca > MAX_DOCA) continue;
    const DReferenceTrajectory::swim_step_t* step = rt->GetLastSwimStep();
    const DVector3 pos = rt->GetLastDOCAPoint();
    t.FollowField(*step);
    const double u = rt->GetLastDistAlongWire();
    const double u_cathodes = hit->s;
    double resic = u - u_cathodes;

    const double sina = hit->wire->udir.X();
    const double cosa = hit->wire->udir.Y();
    const DVector3& mom = step->mom;
    const double tu = (mom.X() / mom.Z()) * cosa - (mom.Y() / mom.Z()) * sina;
    const double cosalpha = std::cos(std::atan(tu));
    const double Bz = step->B.Z();
    const double Br = step->B.Perp();

    // Lorentz deflection along the wire: L = 0.1458 Bz (1 - 0.048 Br) per cm of drift.
    const double L = 0.1458 * Bz * (1.0 - 0.048 * Br);
    double var_cathode = kVarCathodeStrips;
    if (fit_type == kHelical) {
      var_cathode += std::pow(0.5 * L, 2) / 3.0;
    } else {
      const double sign = cosa * pos.X() - sina * pos.Y() - hit->w < 0.0 ? 1.0 : -1.0;
      resic -= sign * L * doca;
    }
    const double var_tot = kVarAnode + var_cathode;

    if (!downstream_seen) {
      downstream_seen = true;
      var_pt = var_tot * t.p_over_a * t.p_over_a * 0.072 / (N + 4) / std::pow(s, 4) / t.cosl2 +
               std::pow(0.016 * t.one_over_beta / (kCurvatureConstant * t.cosl * Bz), 2) *
                   InverseRadiationLength(*step) / s;
      var_lambda_res = 12.0 * var_tot * (N - 1) / NNplus1 * t.sinl2 * t.sinl2 / (s * s);
    }
    const double var_phi = (1.0 + t.tanl2) * step->itheta02;
    const double var_lambda = step->itheta02 + var_lambda_res;
    const double var_pos_ms = step->itheta02s2 / 48.0;

    // The path length to the plane is known only through z: its uncertainty from the dip.
    PositionDerivatives d(t, s);
    const double var_z0 = 2.0 * t.tanl2 * var_tot * twoNminus1 / NNplus1;
    const double ds_dcosl = (pos.Z() - t.z0) * t.cosl / std::pow(t.sinl, 3);
    const double cospsi = std::cos(d.psi);
    const double sinpsi = std::sin(d.psi);
    const double dx_ds = t.cosl * (t.cosphi * cospsi - t.sinphi * sinpsi);
    const double dy_ds = t.cosl * (t.sinphi * cospsi + t.cosphi * sinpsi);
    d.dx_dcosl += dx_ds * ds_dcosl;
    d.dy_dcosl += dy_ds * ds_dcosl;
    const double var_x = d.pdx_dp * d.pdx_dp * var_pt + kVarX0 + var_pos_ms +
                         d.dx_dcosl * d.dx_dcosl * t.sinl2 * var_lambda +
                         d.dx_dphi * d.dx_dphi * var_phi + dx_ds * dx_ds * var_z0 / t.sinl2;
    const double var_y = d.pdy_dp * d.pdy_dp * var_pt + kVarX0 + var_pos_ms +
                         d.dy_dcosl * d.dy_dcosl * t.sinl2 * var_lambda +
                         d.dy_dphi * d.dy_dphi * var_phi + dy_ds * dy_ds * var_z0 / t.sinl2;

    const double var_d = (cosa * cosa * var_x + sina * sina * var_y) / (cosalpha * cosalpha);
    const double var_u = sina * sina * var_x + cosa * cosa * var_y;
    const double resi = kFdcExpectedDist - doca / cosalpha;
    const double chisq =
        resic * resic / (f * var_u + var_cathode) + resi * resi / (f * var_d + kVarAnode);
    const double probability = TMath::Prob(chisq, 2);
    const bool accept = probability >= MIN_HIT_PROB_FDC;
    if (accept) accepted.emplace_back(probability, hit);

    if (fdchitsel) {
      fdchitdbg = {static_cast<int>(fit_type),
                   float(t.p),
                   float(t.theta),
                   float(t.mass),
                   float(std::sqrt(kVarAnode)),
                   float(std::sqrt(var_cathode)),
                   float(pos.X()),
                   float(pos.Y()),
                   float(pos.Z()),
                   float(s),
                   float(step->itheta02),
                   float(step->itheta02s),
                   float(step->itheta02s2),
                   float(kFdcExpectedDist),
                   float(doca),
                   float(resi),
                   float(u),
                   float(u_cathodes),
                   float(resic),
                   float(chisq),
                   float(probability),
                   float(std::sqrt(var_phi)),
                   float(std::sqrt(var_lambda)),
                   float(std::sqrt(var_pt))};
      fdchitsel->Fill();
    }
    if (HS_DEBUG_LEVEL > 10) {
      TRKFIT_DIAG << (accept ? "----> " : "      ") << "s=" << s << " doca=" << doca
                  << " dist=" << kFdcExpectedDist << " resi=" << resi << " resic=" << resic
                  << " chisq=" << chisq << " prob=" << probability << std::endl;
    }
  }

  hit_selection::AppendBestPerLayer(
      accepted, DTrackHitSelector_fdchit_cmp, [](const DFDCPseudo* h) { return h->wire->layer; },
      [](const DFDCPseudo* h) { return h->wire->wire; }, fdchits_out);
}
