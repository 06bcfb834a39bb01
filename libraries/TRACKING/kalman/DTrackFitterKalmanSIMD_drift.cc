// Drift-distance models of both chambers and the start-time estimates from fitted hits.
#include <TRACKING/kalman/DTrackFitterKalmanSIMD.h>

#include <algorithm>
#include <cmath>

namespace {

/// Variance of a drift distance spread evenly over the straw (0 to 0.78 cm), enlarged by 1.15:
/// the measurement of a hit without a usable drift time, cm^2.
constexpr double kCDCWireVariance = 0.78 * 0.78 / 12.0 * 1.15;
constexpr double kCDCMiddleOfStraw = 0.39;  // cm
/// The central drift table's step of distance, cm.
constexpr double kCDCTableStep = 0.01;
/// Resolutions from the wire and from the straw's wall within which a fitted distance is left
/// out of the start-time estimate: beyond three the folded or cut-off tail is below 0.2%.
constexpr double kStartTimeResolutions = 3.0;
/// Below this corrected time the resolution follows the tangent of its curve at this time, ns.
constexpr double kCDCResolutionCutoff = 40.0;

/// Forward-chamber drift table: distances at corrected times 0, 2, ..., 276 ns.
constexpr int kFDCTableLast = 138;
/// The forward table's corrected time tt = t ForwardTimeScale(Bz) + kFDCTimeShift refers the
/// time to the table's field of 2.143 T by (a + 2.143 b)/(a + b Bz), a = 93.31, b = 4.614.
double ForwardTimeScale(double Bz) {
  return 103.197802 / (93.31 + 4.614 * Bz);
}
constexpr double kFDCTimeShift = 17.6;  // ns
/// The forward wires' time-to-distance relation rises up to this distance, cm.
constexpr double kFDCTimeRelationTop = 0.74;

/// Time-to-distance relations of the start-time estimates (d in cm, times in ns):
/// t(d), its slope and the spread of the time at d.
struct TimeOfDistance {
  double t, dt_dd, sigma_t;
};
/// The forward wires' relation t = a d^2 - b d^4, ns, d in cm.
constexpr double kFDCTimeA = 1279.0;  // ns/cm^2
constexpr double kFDCTimeB = 1158.0;  // ns/cm^4
TimeOfDistance ForwardChamberTime(double d) {
  const double d2 = d * d;
  return {kFDCTimeA * d2 - kFDCTimeB * d2 * d2, 2.0 * kFDCTimeA * d - 4.0 * kFDCTimeB * d2 * d,
          1.567 + 44.3 * d - 1.979 * d2};
}
/// The mean drift time, ns, of distances x spread about D with variance s2 (cm, cm^2):
///   E[t(x)] = a (D^2 + s2) - b (D^4 + 6 D^2 s2 + 3 s2^2).
/// t is even in x, so that the fold of a smeared distance at the wire leaves it unchanged.
double ForwardChamberMeanTime(double D, double s2) {
  const double D2 = D * D;
  return kFDCTimeA * (D2 + s2) - kFDCTimeB * (D2 * D2 + 6.0 * D2 * s2 + 3.0 * s2 * s2);
}
/// d^2 t / dd^2 at d, ns/cm^2.
double ForwardChamberCurvature(double d) {
  return 2.0 * kFDCTimeA - 12.0 * kFDCTimeB * d * d;
}
TimeOfDistance CentralChamberTime(double d) {
  const double d2 = d * d;
  return {1131.0 * d2 + 140.7 * d2 * d2, 2262.0 * d + 562.8 * d2 * d, 2.948 + 35.7 * d};
}

}  // namespace

unsigned int DTrackFitterKalmanSIMD::locate(const std::vector<double>& xx, double x) {
  const int n = static_cast<int>(xx.size());
  if (x == xx[0]) return 0;
  if (x == xx[n - 1]) return static_cast<unsigned int>(n - 2);
  int j = 0;
  locate(xx.data(), n, x, &j);
  return static_cast<unsigned int>(j);
}

void DTrackFitterKalmanSIMD::locate(const double* xx, int n, double x, int* j) {
  const bool ascending = xx[n - 1] >= xx[0];
  int lower = -1;
  int upper = n;
  while (upper - lower > 1) {
    const int middle = (upper + lower) >> 1;
    if ((x >= xx[middle]) == ascending) {
      lower = middle;
    } else {
      upper = middle;
    }
  }
  if (x == xx[0]) {
    *j = 0;
  } else if (x == xx[n - 1]) {
    *j = n - 2;
  } else {
    *j = lower;
  }
}

// sigma = res_par1 / (t + 1) + res_par2 cm from 40 ns on; nearer the wire the tangent of that
// curve at 40 ns (41 = 40 + 1, 1681 = 41^2).
double DTrackFitterKalmanSIMD::CDCResolution(double tcorr) const {
  if (tcorr >= kCDCResolutionCutoff || std::isnan(tcorr)) {
    return CDC_RES_PAR1 / (tcorr + 1.0) + CDC_RES_PAR2;
  }
  return CDC_RES_PAR1 / 41.0 + CDC_RES_PAR2 - CDC_RES_PAR1 * (tcorr - 40.0) / 1681.0;
}

double DTrackFitterKalmanSIMD::CDCTableTime(double d) const {
  const size_t n = cdc_drift_table.size();
  const double steps = std::clamp(d / kCDCTableStep, 0.0, static_cast<double>(n - 1));
  const size_t j = std::min(static_cast<size_t>(steps), n - 2);
  return cdc_drift_table[j] + (steps - j) * (cdc_drift_table[j + 1] - cdc_drift_table[j]);
}

// Drift distance from the table by linear interpolation, d = 0.01 (j + (t - t_j)/(t_j+1 - t_j))
// cm; a corrected time below the first entry counts as the wire itself, beyond the last as the
// straw wall (0.78 cm). dt receives the local interval, ns per 0.01 cm.
//
// The resolution falls steeply with the distance near the wire. Taken at the measured time, a
// distance smeared outwards would be given the smaller resolution of where it landed and one
// smeared inwards a larger one, so the hits' pulls grow a tail on the far side and the fit's
// chi-square a tail of its own; where the fit predicts the distance, the resolution is taken
// there, at the table's time of that distance.
void DTrackFitterKalmanSIMD::ComputeCDCDrift(double t, double B, double& d, double& V,
                                             double& tcorr, double predicted) const {
  tcorr = t;
  const size_t n = cdc_drift_table.size();
  if (n < 2) {
    // Without a table a drift time tells nothing: the hit is measured as the middle of the straw.
    d = kCDCMiddleOfStraw;
    V = kCDCWireVariance;
    return;
  }
  double sigma = 0.0;
  double dt = 0.0;
  if (t > 0.0) {
    tcorr = t - (CDC_DRIFT_BSCALE_PAR1 + CDC_DRIFT_BSCALE_PAR2 * B) * t;
    sigma = CDCResolution(predicted < 0.0 ? tcorr : CDCTableTime(predicted));
    if (tcorr > cdc_drift_table[n - 1]) {
      d = 0.78;
      dt = cdc_drift_table[n - 1] - cdc_drift_table[n - 2];
    } else if (!(tcorr >= cdc_drift_table[0])) {
      d = 0.0;
      dt = cdc_drift_table[1] - cdc_drift_table[0];
    } else {
      const unsigned int j = locate(cdc_drift_table, tcorr);
      dt = cdc_drift_table[j + 1] - cdc_drift_table[j];
      d = 0.01 * (j + (tcorr - cdc_drift_table[j]) / dt);
    }
  } else {
    d = 0.0;
    sigma = CDCResolution(predicted < 0.0 ? 0.0 : CDCTableTime(predicted));
    dt = cdc_drift_table[1] - cdc_drift_table[0];
  }
  // The start-time variance enters through the table's local slope 0.01/dt cm/ns.
  V = sigma * sigma + 0.0001 * mVarT0 / (dt * dt);
}

double DTrackFitterKalmanSIMD::cdc_drift_distance(double t, double B) const {
  const size_t n = cdc_drift_table.size();
  if (n < 2) return kCDCMiddleOfStraw;
  if (!(t > 0.0)) return 0.0;
  const double tcorr = t - (CDC_DRIFT_BSCALE_PAR1 + CDC_DRIFT_BSCALE_PAR2 * B) * t;
  if (tcorr > cdc_drift_table[n - 1]) return 0.78;
  if (!(tcorr >= cdc_drift_table[0])) return 0.0;
  const unsigned int j = locate(cdc_drift_table, tcorr);
  const double dt = cdc_drift_table[j + 1] - cdc_drift_table[j];
  return 0.01 * (j + (tcorr - cdc_drift_table[j]) / dt);
}

// A track passes each of its wires at a distance spread evenly between 0 and the straw's radius
// R, smeared or not (a smeared distance folded at the wire stays even there), so the earliest of
// n hits lies beyond x with probability (1 - x/R)^n: its median distance is R (1 - 2^(-1/n)), and
// its drift time the table's at that distance.
double DTrackFitterKalmanSIMD::MedianEarliestCDCDriftTime(size_t n) const {
  const size_t entries = cdc_drift_table.size();
  if (entries < 2 || n == 0) return 0.0;
  const double straw_radius = kCDCTableStep * static_cast<double>(entries - 1);
  const double d = straw_radius * (1.0 - std::pow(0.5, 1.0 / static_cast<double>(n)));
  const double steps = d / kCDCTableStep;
  const size_t j = std::min(static_cast<size_t>(steps), entries - 2);
  return cdc_drift_table[j] + (steps - j) * (cdc_drift_table[j + 1] - cdc_drift_table[j]) -
         cdc_drift_table[0];
}

double DTrackFitterKalmanSIMD::cdc_variance(double, double t) const {
  if (t < 0.0) t = 0.0;
  double sigma = CDC_RES_PAR1 / (t + 1.0) + CDC_RES_PAR2;
  sigma *= 10.0;
  return sigma * sigma;
}

double DTrackFitterKalmanSIMD::fdc_drift_distance(double t, double Bz) const {
  if (!HaveFDCDriftTable()) return 0.0;
  const double tt = t * ForwardTimeScale(Bz) + kFDCTimeShift;
  const std::vector<double>& table = fdc_drift_table;
  // A time that is not a number gives none, which no outlier cut accepts.
  if (std::isnan(tt)) return tt;
  if (tt < 0.0) return table[0] + (tt / 2.0) * (table[1] - table[0]);
  if (tt >= 2.0 * kFDCTableLast) return table[kFDCTableLast];
  const int id = static_cast<int>(tt / 2.0);
  return table[id] + (tt / 2.0 - id) * (table[id + 1] - table[id]);
}

double fdc_drift_variance(double t) {
  if (t < 1.0) t = 1.0;
  const double sigma =
      0.008993 / (t + 0.001) + 0.006051 - 1.118e-5 * t - 1.658e-6 * t * t + 2.036e-8 * t * t * t;
  return 1.1 * sigma * 1.1 * sigma;
}

// The resolution of the forward wires grows steeply toward the cell's edge (0.1 mm at 0.3 cm,
// 0.7 mm at 0.4 cm, 2 mm at 0.5 cm): a distance smeared down from there and stated with the
// resolution at its own time would count as an outlier of many resolutions. The spread belongs
// to the true distance, known only as the track's doca +- sqrt(var_doca): its mean variance
// over that spread, by three-point Gauss-Hermite quadrature (nodes doca and doca +- sqrt(3 var),
// weights 2/3 and 1/6), and the variance at the measured time, whichever is larger. The start
// time's variance enters through the table's slope dd/dt, as for the central chamber.
double DTrackFitterKalmanSIMD::ForwardDriftVariance(double t, double Bz, double doca,
                                                    double var_doca) const {
  auto at_distance = [](double d) {
    d = std::min(std::fabs(d), kFDCTimeRelationTop);
    return fdc_drift_variance(ForwardChamberTime(d).t);
  };
  double at_track = at_distance(doca);
  if (var_doca > 0.0) {
    const double w = std::sqrt(3.0 * var_doca);
    at_track = (4.0 * at_track + at_distance(doca - w) + at_distance(doca + w)) / 6.0;
  }
  const double slope = ForwardDriftSlope(t, Bz);
  return std::max(fdc_drift_variance(t), at_track) + slope * slope * mVarT0;
}

// d(distance)/dt of the table's interval at t: the scale of the corrected time times the
// interval's rise over its 2 ns; beyond the table's ends the slope of its end interval.
double DTrackFitterKalmanSIMD::ForwardDriftSlope(double t, double Bz) const {
  const double scale = ForwardTimeScale(Bz);
  const double tt = t * scale + kFDCTimeShift;
  if (!HaveFDCDriftTable() || !std::isfinite(tt)) return 0.0;
  const int id = std::clamp(static_cast<int>(tt / 2.0), 0, kFDCTableLast - 1);
  return scale * (fdc_drift_table[id + 1] - fdc_drift_table[id]) / 2.0;
}

// The smeared drift distance is folded at the wire (a distance cannot be negative) and cut off
// at the straw's wall, so that it is an unbiased measurement only a few resolutions away from
// both; the resolution is the chamber's at the time of the fitted distance.
bool DTrackFitterKalmanSIMD::CDCDocaMeasuresStartTime(double doca) const {
  const size_t entries = cdc_drift_table.size();
  if (entries < 2) return false;
  const double wall = kCDCTableStep * static_cast<double>(entries - 1);
  const double margin = kStartTimeResolutions * CDCResolution(CentralChamberTime(doca).t);
  return doca > margin && doca < wall - margin;
}

// The hit's time less its flight time and less t(doca) is mT0 + t(measured) - t(doca), taken
// here to first order in the residual: the second order, t''/2 (measured - doca)^2 with t'' > 0,
// would make every smeared hit late, on average by 1131 ns/cm^2 times the residual's variance
// (5 ns for a hit on the wire). The smoothed track leans toward the hit's own measurement, by
// var_doca/variance of its residual; the residual against the track of the other hits alone is
// r V/(V - var_doca), the track's variance there V var_doca/(V - var_doca), so that the estimate
// is not drawn toward the start time the fit was given.
void DTrackFitterKalmanSIMD::AddCDCStartTimeEstimate(double measured, double variance, double doca,
                                                     double var_doca) {
  if (!EstimatesStartTime() || !CDCDocaMeasuresStartTime(doca)) return;
  if (!(variance > var_doca) || !(var_doca >= 0.0)) return;
  const double others = variance / (variance - var_doca);
  const TimeOfDistance rel = CentralChamberTime(doca);
  const double t0 = mT0 + (measured - doca) * others * rel.dt_dd;
  AddStartTimeEstimate(t0, rel.sigma_t * rel.sigma_t + rel.dt_dd * rel.dt_dd * var_doca * others);
}

void DTrackFitterKalmanSIMD::AddStartTimeEstimate(double t0, double var) {
  mT0Average += t0 / var;
  mInvVarT0 += 1.0 / var;
}

// No hit's drift time t - t0 - t_flight is negative: a hit comes no earlier than its track
// passes the wire, and both chambers' relations give a distance of zero at zero time. The least
// of the used hits' times less their flight times is thus the latest start time they allow. The
// weighted mean of the hits' estimates, a few ns wide, is not held to it and comes out later in
// about a fifth of the tracks; the true start time lies before the bound unless a hit's time was
// measured early (its resolution, or a noise hit the fit kept), so that the bound is nearer to it
// than any later estimate, and the estimate stays at it there.
void DTrackFitterKalmanSIMD::FinishStartTimeEstimate(const std::vector<DKalmanUpdate_t>& cdc,
                                                     const std::vector<DKalmanUpdate_t>& fdc) {
  double latest = std::numeric_limits<double>::infinity();
  for (size_t k = 0; k < cdc.size() && k < my_cdchits.size(); ++k) {
    if (cdc[k].used_in_fit) latest = std::min(latest, my_cdchits[k]->tdrift - cdc[k].tflight);
  }
  for (size_t k = 0; k < fdc.size() && k < my_fdchits.size(); ++k) {
    if (fdc[k].used_in_fit) latest = std::min(latest, my_fdchits[k]->t - fdc[k].tflight);
  }
  mLatestStartTime = latest;
  if (mInvVarT0 > 0.0) mT0Average = std::min(mT0Average / mInvVarT0, latest);
}

// Each estimate: t0 = hit time - flight time - E[t(x)], x the distance the hit's electrons
// drifted. x is the track's distance d smeared by the wire's resolution sigma(d), and the state's
// doca D stands about d with the variance var_doca of g C g^T, so that, given D, x is spread
// about D with variance sigma^2 + var_doca. The relation is convex near the wire: taken as t(D),
// each hit came late by about a (sigma^2 + var_doca), 1279 ns/cm^2 times that spread, the more
// so where D came out small and its estimate weighs most. D must not have been drawn toward the
// hit's own drift distance, which was measured from the start time the fit was given: where that
// distance updated the state, D and var_doca are the state's from before. The variance of an
// estimate is the chamber's sigma_t(D)^2 and that of t(D) over the state's spread,
// t'^2 var_doca + t''^2 var_doca^2 / 2; it depends on D alone, which leaves the weighted mean
// unbiased.
DTrackFitterKalmanSIMD::ForwardWireDistance DTrackFitterKalmanSIMD::DistanceFromForwardWire(
    const DMatrix5x1& S, const DMatrix5x5& C, const DKalmanSIMDFDCHit_t& hit) {
  const double cosa = hit.cosa, sina = hit.sina;
  const double tu = S(state_tx) * cosa - S(state_ty) * sina;
  const double one_plus_tu2 = 1.0 + tu * tu;
  const double cosalpha = 1.0 / std::sqrt(one_plus_tu2);
  ForwardWireDistance at;
  at.du = S(state_x) * cosa - S(state_y) * sina - hit.uwire;
  at.doca = at.du * cosalpha;
  const double factor = at.du * tu * cosalpha / one_plus_tu2;
  at.H_T(state_x) = cosa * cosalpha;
  at.H_T(state_y) = -sina * cosalpha;
  at.H_T(state_tx) = -cosa * factor;
  at.H_T(state_ty) = sina * factor;
  at.var_doca = C.SandwichMultiply(at.H_T);
  return at;
}

jerror_t DTrackFitterKalmanSIMD::EstimateT0(const DKalmanUpdate_t& fdc_update,
                                            const DKalmanSIMDFDCHit_t* hit) {
  double doca = fdc_update.doca_before_drift;
  double var_doca = fdc_update.var_doca_before_drift;
  if (!std::isfinite(doca)) {
    const ForwardWireDistance at = DistanceFromForwardWire(fdc_update.S, fdc_update.C, *hit);
    doca = std::fabs(at.doca);
    var_doca = at.var_doca;
  }
  const double spread =
      fdc_drift_variance(ForwardChamberTime(std::min(doca, kFDCTimeRelationTop)).t) + var_doca;
  const TimeOfDistance rel = ForwardChamberTime(doca);
  const double curvature = ForwardChamberCurvature(doca);
  const double t0 = hit->t - fdc_update.tflight - ForwardChamberMeanTime(doca, spread);
  const double var = rel.sigma_t * rel.sigma_t + rel.dt_dd * rel.dt_dd * var_doca +
                     0.5 * curvature * curvature * var_doca * var_doca;
  AddStartTimeEstimate(t0, var);
  return NOERROR;
}
