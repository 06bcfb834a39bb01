// The skeletons shared by the Kalman fitter's fit iterations, broken-track recoveries and
// smoothers. Included by the fitter's own sources only.
#ifndef TRACKING_KALMAN_KALMANITERATION_H
#define TRACKING_KALMAN_KALMANITERATION_H

#include <CDC/DCDCTrackHit.h>
#include <TRACKING/kalman/DTrackFitterKalmanSIMD.h>
#include <TRACKING/kalman/KalmanDebug.h>

#include <DGaussJordan.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <deque>
#include <limits>
#include <tuple>
#include <type_traits>

namespace kalman {

/// Passes of one fit iteration at most.
constexpr int kMaxPasses = 20;
/// Variance of a drift distance spread evenly over the straw (0 to 0.78 cm), enlarged by 1.15,
/// and the middle of the straw: the measurement of a central hit without drift time, cm^2, cm.
constexpr double kCDCWireVariance = 0.78 * 0.78 / 12.0 * 1.15;
constexpr double kCDCMiddleOfStraw = 0.39;
/// ns per cm: a flight path over beta times this is a flight time.
constexpr double kOneOverC = 0.0333564095198152;
/// |q/p| and |q/pt| (1/GeV) above which a state is not propagated.
constexpr double kMaxQOverP = 100.0;
/// How far beyond a material boundary the step that starts on it takes its material, and the
/// shortest step that is not cut at one, cm.
constexpr double kPastBoundary = 0.05;
constexpr double kShortestStep = 0.1;
/// The shortest step cut at a material boundary, cm: a start point on a face gives no step.
constexpr double kShortestCut = 1e-4;

/// The straight track of slopes t = (tx, ty) = d(x, y)/dz passes a wire of slopes w at the
/// distance d = f d_plane, d_plane their least separation in a plane of one z (cm), where
///   f = 1 / sqrt(1 + (u x w)^2 / |u|^2),  u = t - w
/// (the normal to both lines leans out of that plane by the wire's slope across their relative
/// motion u). A track that crosses the straws outward from the beam line moves across the
/// wire's lean, f = cos(stereo); one that runs along the straws at a small angle to the beam
/// moves partly along it, and f lies between cos(stereo) and 1. A track parallel to the wire
/// (u = 0) takes cos(stereo).
inline double WireDistanceFactor(double tx, double ty, const KalmanVector2& w) {
  constexpr double kParallel = 1e-12;  // |u|^2 below which the two lines are taken as parallel
  const double ux = tx - w.X(), uy = ty - w.Y();
  const double u2 = ux * ux + uy * uy;
  const double across = ux * w.Y() - uy * w.X();  // u x w
  const double lean_sq = u2 > kParallel ? across * across / u2 : w.Mod2();
  return 1.0 / std::sqrt(1.0 + lean_sq);
}

/// Turn of the track over the last two reference steps (rad) below which the closest approach
/// to a wire is found along the tangent; a track that turns more is searched with Brent's method.
constexpr double kStraightTurn = 0.01;

/// The largest energy change of one reference step in material, GeV.
constexpr double kMaxStepLoss = 5e-4;

/// The length of a step in one material, cm: `longest`, or the path that changes the energy by
/// kMaxStepLoss at the loss rate dEdx (GeV/cm) when that is shorter, never below kShortestStep,
/// but cut at the material boundary `to_boundary` ahead (never below kShortestCut); `cut` tells
/// whether it was. The cut wins over kShortestStep: lengthened past the boundary, a step would
/// carry the material it starts in into the next.
inline double StepLengthInMaterial(double longest, double dEdx, double to_boundary, bool& cut) {
  double step = longest;
  if (std::fabs(dEdx) > 3e-8) step = std::min(step, kMaxStepLoss / std::fabs(dEdx));
  step = std::max(step, kShortestStep);
  cut = step > to_boundary;
  if (cut) step = std::max(to_boundary, kShortestCut);
  return step;
}

/// The shapes of the Jacobians of the two kinds of reference-trajectory step.
constexpr std::uint32_t kCentralShape = DKalmanCentralTrajectory_t::kJacobianShape;
constexpr std::uint32_t kForwardShape = DKalmanForwardTrajectory_t::kJacobianShape;
// The product below, like those of the fixed-size matrices, is unrolled outright. The sum of a
// row is always inlined: a loop that still holds a call is not unrolled.
#if defined(__clang__)
#define KALMAN_UNROLL _Pragma("unroll")
#elif defined(__GNUC__)
#define KALMAN_UNROLL _Pragma("GCC unroll 8")
#else
#define KALMAN_UNROLL
#endif

/// Whether element (i, k) of a Jacobian of the given shape (see JacobianElement) is computed.
template <std::uint32_t kShape>
constexpr bool Computed(int i, int k) {
  return (kShape & JacobianElement(i, k)) != 0;
}

/// The sum over k of J(i, k) x(k) for a Jacobian of shape kShape, x(k) read as x_of(k): the
/// terms of J's exact zeros left out and those of its exact ones taken as x(k), the rest added
/// in the order of k from 0.0, as the full product adds them. For finite x the value is that
/// of the full product: a left-out term is a zero, which changes no sum that starts from +0.
template <std::uint32_t kShape, class X>
[[gnu::always_inline]] inline double JacobianRowTimes(const DMatrix5x5& J, int i, X x_of) {
  double sum = 0.0;
  KALMAN_UNROLL
  for (int k = 0; k < 5; k++) {
    if (Computed<kShape>(i, k)) {
      sum += J(i, k) * x_of(k);
    } else if (k == i) {
      sum += x_of(k);
    }
  }
  return sum;
}

/// J v for a Jacobian of shape kShape.
template <std::uint32_t kShape = kFullJacobian>
inline DMatrix5x1 JacobianTimes(const DMatrix5x5& J, const DMatrix5x1& v) {
  DMatrix5x1 result;
  KALMAN_UNROLL
  for (int i = 0; i < 5; i++) {
    result(i) = JacobianRowTimes<kShape>(J, i, [&](int k) { return v(k); });
  }
  return result;
}

/// Two neighbouring elements of a row or a column, added and multiplied element by element:
/// each is the value the same operations on one double give.
using ElementPair = double __attribute__((vector_size(16)));

/// Row i of a Jacobian J of shape kShape times the five columns of the 5x5 array whose element
/// (k, c) is rows(k, c): the sums of JacobianRowTimes, formed two columns at a time, columns 0
/// and 1 in s01, 2 and 3 in s23, 4 in s4. The terms left out depend on i and k alone, so that
/// both elements of a pair take the same terms in the same order.
template <std::uint32_t kShape, class Rows>
[[gnu::always_inline]] inline void JacobianRowTimesColumns(const DMatrix5x5& J, int i, Rows rows,
                                                           ElementPair& s01, ElementPair& s23,
                                                           double& s4) {
  s01 = ElementPair{0.0, 0.0};
  s23 = ElementPair{0.0, 0.0};
  s4 = 0.0;
  KALMAN_UNROLL
  for (int k = 0; k < 5; k++) {
    const ElementPair r01 = {rows(k, 0), rows(k, 1)}, r23 = {rows(k, 2), rows(k, 3)};
    if (Computed<kShape>(i, k)) {
      const double j = J(i, k);
      s01 += j * r01;
      s23 += j * r23;
      s4 += j * rows(k, 4);
    } else if (k == i) {
      s01 += r01;
      s23 += r23;
      s4 += rows(k, 4);
    }
  }
}

/// J M for a Jacobian of shape kShape; with kFullJacobian, of any J, the value of J * M.
template <std::uint32_t kShape = kFullJacobian>
inline DMatrix5x5 JacobianTimes(const DMatrix5x5& J, const DMatrix5x5& M) {
  DMatrix5x5 result;
  KALMAN_UNROLL
  for (int i = 0; i < 5; i++) {
    ElementPair s01, s23;
    double s4;
    JacobianRowTimesColumns<kShape>(
        J, i, [&](int k, int c) { return M(k, c); }, s01, s23, s4);
    result(i, 0) = s01[0];
    result(i, 1) = s01[1];
    result(i, 2) = s23[0];
    result(i, 3) = s23[1];
    result(i, 4) = s4;
  }
  return result;
}

/// M J^T for a J of shape kShape, with M read as M(a, k) = columns(k, a): element (a, b) is
/// row b of J times row a of M, formed for two rows of M at a time; with kUpper only the upper
/// triangle (b >= a), the rest left zero.
template <std::uint32_t kShape, bool kUpper, class Columns>
inline DMatrix5x5 ColumnsTimesJacobianTranspose(Columns columns, const DMatrix5x5& J) {
  DMatrix5x5 result;
  KALMAN_UNROLL
  for (int b = 0; b < 5; b++) {
    ElementPair p01, p23;
    double p4;
    JacobianRowTimesColumns<kShape>(J, b, columns, p01, p23, p4);
    result(0, b) = p01[0];
    if (!kUpper || b >= 1) result(1, b) = p01[1];
    if (!kUpper || b >= 2) result(2, b) = p23[0];
    if (!kUpper || b >= 3) result(3, b) = p23[1];
    if (!kUpper || b >= 4) result(4, b) = p4;
  }
  return result;
}

/// M J^T for a J of shape kShape (of any elements with kFullJacobian), with kUpper its upper
/// triangle only.
template <std::uint32_t kShape = kFullJacobian, bool kUpper = false>
inline DMatrix5x5 TimesJacobianTranspose(const DMatrix5x5& M, const DMatrix5x5& J) {
  return ColumnsTimesJacobianTranspose<kShape, kUpper>([&](int k, int a) { return M(a, k); }, J);
}

/// A B for any 5x5 matrices: the value of A * B.
inline DMatrix5x5 Product(const DMatrix5x5& A, const DMatrix5x5& B) {
  return JacobianTimes<kFullJacobian>(A, B);
}

/// J C J^T for a Jacobian of shape kShape, as TimesJacobianTranspose(JacobianTimes(J, C), J),
/// with J C kept by columns for the second product; with kUpper only the upper triangle.
template <std::uint32_t kShape, bool kUpper>
inline DMatrix5x5 JacobianSandwich(const DMatrix5x5& C, const DMatrix5x5& J) {
  double Xt[5][5];  // Xt[k][a] = (J C)(a, k)
  KALMAN_UNROLL
  for (int a = 0; a < 5; a++) {
    ElementPair x01, x23;
    double x4;
    JacobianRowTimesColumns<kShape>(
        J, a, [&](int k, int c) { return C(k, c); }, x01, x23, x4);
    Xt[0][a] = x01[0];
    Xt[1][a] = x01[1];
    Xt[2][a] = x23[0];
    Xt[3][a] = x23[1];
    Xt[4][a] = x4;
  }
  return ColumnsTimesJacobianTranspose<kShape, kUpper>([&](int k, int a) { return Xt[k][a]; }, J);
}

/// J C J^T for a Jacobian of shape kShape: the value of C.SandwichMultiply(J), both triangles.
template <std::uint32_t kShape = kFullJacobian>
inline DMatrix5x5 Sandwich(const DMatrix5x5& C, const DMatrix5x5& J) {
  return JacobianSandwich<kShape, false>(C, J);
}

/// The covariance a filter step predicts, Q + J C J^T, made symmetric from its upper triangle
/// (the value of Q.AddSym(C.SandwichMultiply(J)), whose lower triangle is never read), for a
/// Jacobian of shape kShape.
template <std::uint32_t kShape = kFullJacobian>
inline DMatrix5x5 PredictedCovariance(const DMatrix5x5& Q, const DMatrix5x5& C,
                                      const DMatrix5x5& J) {
  return Q.AddSym(JacobianSandwich<kShape, true>(C, J));
}
#undef KALMAN_UNROLL

/// While it lives, the filter passes of a fit take the side of each wire from the reference
/// trajectory (the flag is the fitter's).
class ReferenceSides {
 public:
  ReferenceSides(bool& flag, bool on) : flag_(flag) { flag_ = on; }
  ~ReferenceSides() { flag_ = false; }
  ReferenceSides(const ReferenceSides&) = delete;
  ReferenceSides& operator=(const ReferenceSides&) = delete;

 private:
  bool& flag_;
};

/// Weight of the mirror image of a drift distance d about the wire, for a track predicted to
/// pass at distance x >= 0 with variance s of the residual: w = 1 / (1 + exp(2 x d / s)).
inline double MirrorWeight(double x, double d, double s) {
  const double a = 2.0 * x * d / s;
  if (!(a < 700.0)) return 0.0;
  return 1.0 / (1.0 + std::exp(a));
}

/// A drift distance d and its variance V replaced by the mean and variance of d and its mirror
/// image -d, weighted by MirrorWeight w for a track predicted at x with residual variance
/// V + HCHT:  d' = (1 - 2w) d,  V' = V + 4 w (1 - w) d^2.
inline void WeighWithMirrorImage(double x, double HCHT, double& d, double& V) {
  const double mirror = MirrorWeight(x, d, V + HCHT);
  if (mirror > 0.0) {
    V += 4.0 * mirror * (1.0 - mirror) * d * d;
    d *= 1.0 - 2.0 * mirror;
  }
}

/// Beyond this many widths from the wire a drift distance is not folded (the normal's tail
/// there is below 1e-15).
constexpr double kFoldSigmas = 8.0;

/// What a straw measures of a track that passes at distance x >= 0 from its wire: a drift time
/// says how far, not on which side, so a Gaussian spread n of width sigma about x is seen folded
/// at the wire, m = |x + n|. Its mean, variance and slope dE[m]/dx (the folded normal's), with
/// a = x / (sigma sqrt 2):
///   E[m] = sigma sqrt(2/pi) exp(-a^2) + x erf(a),  Var[m] = x^2 + sigma^2 - E[m]^2,
///   dE[m]/dx = erf(a).
/// From kFoldSigmas widths on it is x, sigma^2 and 1.
struct FoldedDistance {
  double mean, variance, slope;
};
inline bool Unfolded(double x, double sigma) {
  return x >= kFoldSigmas * sigma;
}
inline FoldedDistance FoldedDriftDistance(double x, double sigma) {
  if (Unfolded(x, sigma)) return {x, sigma * sigma, 1.0};
  const double a = x * M_SQRT1_2 / sigma;
  const double slope = std::erf(a);
  const double mean = sigma * M_2_SQRTPI * M_SQRT1_2 * std::exp(-a * a) + x * slope;
  return {mean, std::max(0.0, x * x + sigma * sigma - mean * mean), slope};
}

/// The measurement of a drift distance as FoldedDriftDistance states it, for a prediction x
/// (signed: negative where the filtered state stands on the other side of the wire from the
/// reference), its gradient H_T, the hit's variance V and H C H^T: linearised at x, the
/// prediction becomes E[m], H_T is scaled by the slope g and HCHT by g^2. V becomes the variance
/// of m, or, where the state is less sure than the fold, what remains of the folded spread of the
/// whole residual (width sqrt(V + HCHT)) once g^2 HCHT is taken out: a state predicted at the
/// wire, whose hit says little of it, still meets a residual as wide as its own error. Beyond the
/// wire, where a reference places the track, the mean continues through its value at the wire,
///   E[m](x) = 2 E[m](0) - E[m](|x|),  x < 0,
/// rising with x as it does on the near side, so that the hit draws the state back across it.
inline void FoldDriftMeasurement(double& x, DMatrix5x1& H_T, double& V, double& HCHT) {
  const double sigma = std::sqrt(V);
  const double distance = std::fabs(x);
  if (Unfolded(distance, sigma)) return;
  const FoldedDistance folded = FoldedDriftDistance(distance, sigma);
  const double g = folded.slope;
  const double residual_spread =
      FoldedDriftDistance(distance, std::sqrt(V + HCHT)).variance - g * g * HCHT;
  x = x >= 0.0 ? folded.mean : 2.0 * FoldedDriftDistance(0.0, sigma).mean - folded.mean;
  H_T = g * H_T;
  V = std::max(folded.variance, residual_spread);
  HCHT *= g * g;
}

/// The inverse of a general 5x5 matrix A; false where a pivot vanishes or is not finite.
inline bool InvertGeneral(const DMatrix5x5& A, DMatrix5x5& A_inverse) {
  double a[25], work[25];
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++)
      a[i * 5 + j] = A(i, j);
  }
  if (!InvertWithPivoting(a, work, 5, 0.0)) return false;
  for (int i = 0; i < 5; i++) {
    for (int j = 0; j < 5; j++)
      A_inverse(i, j) = a[i * 5 + j];
  }
  return true;
}

/// The annealing factor of pass iter: 1 + scale / base^iter.
inline double AnnealFactor(double scale, double base, int iter) {
  double power = 1.0;
  for (int i = 0; i < iter; i++)
    power *= base;
  return 1.0 + scale / power;
}

/// A filter pass is linearised about a reference trajectory swum from the state that the pass
/// before it left, and depends on that reference only through the terms of the transport and of the
/// measurements beyond the linear ones, and through the start it takes from it. Where its own state
/// comes out within kConvergedShift, in the chi-square of its own covariance, of the reference
/// state it was linearised about, the next pass, swum from that state, starts within a third of the
/// errors of where this one did and repeats it: for pions of 1 GeV/c in 2 T its state then moves by
/// less than 0.004 in the same chi-square, a twentieth of its errors. Such a pass ends the
/// iteration, as long as the next pass's tighter annealing cut would still take every hit it took
/// and the energy loss is linear enough in momentum along the whole reference (its rate flat, beta
/// gamma above 3, or no loss in the model): where the rate is steep, as for a slow proton or a pion
/// fitted as one, the loss beyond the linear terms moves the next pass's momentum by a good part of
/// its error, and the passes go on while the chi-square falls.
constexpr double kConvergedShift = 0.1;

/// (S - S_ref)^T C^-1 (S - S_ref): the chi-square of a pass's state S from the reference state
/// S_ref at the same point in the pass's covariance C; NaN where C cannot be inverted.
inline double ShiftFromReference(const DMatrix5x1& S, const DMatrix5x1& S_ref,
                                 const DMatrix5x5& C) {
  return C.InvertSym().SandwichMultiply(S - S_ref);
}

/// Whether the hits of a pass whose hardest accepted hit took `largest_cut_share` of its cut
/// (chi-square over cut) all pass the next pass's cut, which the annealing factors a of this
/// pass and a_next of the next scale as (a_next / a)^2.
inline bool NextCutKeepsTheHits(double largest_cut_share, double a, double a_next) {
  return largest_cut_share < (a_next * a_next) / (a * a);
}

/// Whether a pass that ran its filter through without a recovery along a reference of flat
/// energy loss, left its state `shift` (ShiftFromReference) from its reference and keeps its
/// hits under the next cut is converged.
inline bool PassConverged(bool filtered_through, bool flat_loss, double shift,
                          bool keeps_its_hits) {
  return filtered_through && flat_loss && shift < kConvergedShift && keeps_its_hits;
}

}  // namespace kalman

// Up to kMaxPasses filter passes, each prepared by pass.Begin (false: leave) and run by pass.Run
// (reference trajectory, filter, recovery), which says whether the pass can be judged
// (kPassUsable), is skipped, ends the iteration, or fails (the fit fails when it is the first).
// A usable pass without degrees of freedom ends the iteration; one with as many degrees of
// freedom as the kept pass ends it when its chi-square is larger or within 0.1; one with other
// degrees of freedom ends it when pass.FitsWorse says it fits the track's hits no better than the
// kept pass; any other pass is kept (pass.Keep), and ends the iteration when pass.Converged says
// that the next would repeat it (kalman::kConvergedShift). The iteration succeeds only when a
// pass was kept.
template <class Pass>
kalman_error_t DTrackFitterKalmanSIMD::IterateFit(Pass& pass) {
  double chisq_kept = 1e16;
  unsigned int ndf_kept = 1;
  bool kept = false;
  for (int iter = 0; iter < kalman::kMaxPasses; iter++) {
    if (!pass.Begin(iter)) break;
    double chisq = 1e16;
    unsigned int ndf = 0;
    kalman_error_t error = FIT_SUCCEEDED;
    const pass_outcome_t outcome = pass.Run(iter, chisq, ndf, error);
    if (outcome == kPassFail) {
      if (iter == 0) return error;
      break;
    }
    if (outcome == kPassLeave) break;
    if (outcome == kPassSkip) continue;
    if (ndf == 0) break;
    pass.Print(iter, chisq, ndf);
    if (ndf == ndf_kept && (chisq > chisq_kept || std::fabs(chisq_kept - chisq) < 0.1)) break;
    if (kept && ndf != ndf_kept && pass.FitsWorse(chisq, ndf, chisq_kept, ndf_kept)) continue;
    chisq_kept = chisq;
    ndf_kept = ndf;
    kept = true;
    pass.Keep(chisq, ndf);
    if (pass.Converged()) break;
  }
  return kept ? FIT_SUCCEEDED : FIT_FAILED;
}

// Where the filter starts, at the outer end of a trajectory swum from the inner end, the reference
// state misses the track by the scattering and straggling that the swim leaves out as well as by
// the error of the state it was swum from. With M the product of the steps' Jacobians from the
// outer end inward (x_inner = M x_outer) and V the process noise of the steps carried inward as
// the filter carries it (V_k = J_k V_(k-1) J_k^T + Q_k, V_0 = 0), the noise seen from the outer
// end is
//   W = M^-1 V M^-T,
// which C_start = C0 + W adds to the seed's covariance. For a fast track W is far below C0; a kaon
// of 0.3 GeV/c at 8 degrees fitted from its thrown state has the reference of its reported pass
// more than 1 cm from the track at the first forward plane in a third of its fits, and a start of
// C0 alone (1.4 cm, 0.03 in slope) ties the filter to that reference: the farther the reference
// passed, the lower the fit's probability.
template <std::uint32_t kShape, class Traj>
DTrackFitterKalmanSIMD::StepsTransport DTrackFitterKalmanSIMD::TransportOfSteps(
    const Traj& traj) const {
  StepsTransport steps{I5x5, DMatrix5x5()};
  for (size_t k = 1; k < traj.size(); k++) {
    steps.M = kalman::JacobianTimes<kShape>(traj[k].J, steps.M);
    steps.V = kalman::PredictedCovariance<kShape>(traj[k].Q, steps.V, traj[k].J);
  }
  return steps;
}

inline DMatrix5x5 DTrackFitterKalmanSIMD::StartCovarianceWithReferenceNoise(
    const StepsTransport& steps, const DMatrix5x5& C0) const {
  DMatrix5x5 M_inverse;
  if (!kalman::InvertGeneral(steps.M, M_inverse)) return C0;
  const DMatrix5x5 W = steps.V.SandwichMultiply(M_inverse);
  for (int i = 0; i < 5; i++) {
    if (!(W(i, i) >= 0.0) || !std::isfinite(W(i, i))) return C0;
  }
  return C0.AddSym(W);
}

// The seed's covariance carried to the outer end of a trajectory whose records hold the
// reference state S, by the product M of its steps' Jacobians (TransportOfSteps); see
// CentralCovarianceAtOuterEnd.
template <class Traj>
DMatrix5x5 DTrackFitterKalmanSIMD::CovarianceAtOuterEnd(const Traj& traj, const DMatrix5x5& M,
                                                        const DMatrix5x5& C0, int curvature) const {
  const DMatrix5x5 Mt = M.Transpose();
  auto carried = [&Mt](const DMatrix5x5& C) {
    return C.InvertSym().SandwichMultiply(Mt).InvertSym();
  };
  DMatrix5x5 C = carried(C0);
  const double relative_error =
      std::sqrt(C0(curvature, curvature)) / std::fabs(traj.back().S(curvature));
  const double bound = relative_error * std::fabs(traj.front().S(curvature));
  const double sigma_outer = std::sqrt(C(curvature, curvature));
  if (sigma_outer > bound) {
    const double a = bound / sigma_outer;
    DMatrix5x5 C0_scaled = C0;
    for (int i = 0; i < 5; i++) {
      C0_scaled(curvature, i) *= a;
      C0_scaled(i, curvature) *= a;
    }
    C = carried(C0_scaled);
  }
  for (int i = 0; i < 5; i++) {
    if (!(C(i, i) > 0.0) || !std::isfinite(C(i, i))) return C0;
  }
  return C;
}

// The recovery of a track broken at break_point_cdc_index: the first step, counted from the
// start of the trajectory, that lies outside the radius of the break-point wire while the
// radius still grows, then refits from one hit and one step further in at each attempt,
// dropping the hits beyond the break point, while more than four hits remain.
// refit(start_state) runs one refit and says whether it is accepted.
template <class Traj, class Position, class ZOf, class Refit>
kalman_error_t DTrackFitterKalmanSIMD::RefitFromBreakPoint(const Traj& traj, Position position_of,
                                                           ZOf z_of, Refit refit) {
  const DKalmanSIMDCDCHit_t* hit = my_cdchits[break_point_cdc_index];
  const int last_step = static_cast<int>(traj.size()) - 1;
  int k = last_step;
  for (; k > 1; k--) {
    const double r2 = position_of(traj[k]).Mod2();
    const double r2next = position_of(traj[k - 1]).Mod2();
    const double r2_cdc = (hit->origin + (z_of(traj[k]) - hit->z0wire) * hit->dir).Mod2();
    if (r2next > r2 && r2 > r2_cdc) break;
  }
  if (k == last_step || k < 0) {
    if (DEBUG_LEVEL > 0) {
      KALMAN_DEBUG << "Invalid reference trajectory in track recovery..." << std::endl;
    }
    return FIT_FAILED;
  }
  break_point_step_index = static_cast<unsigned int>(k);
  const unsigned int old_cdc_index = break_point_cdc_index;
  const unsigned int old_step_index = break_point_step_index;
  unsigned int attempts = 0;
  while (break_point_cdc_index > 4 && break_point_step_index > 0 &&
         break_point_step_index < traj.size()) {
    for (unsigned int j = 0; j < my_cdchits.size(); j++) {
      if (my_cdchits[j]->status == late_hit) continue;
      my_cdchits[j]->status = j <= break_point_cdc_index ? good_hit : bad_hit;
    }
    if (refit(traj[break_point_step_index].S)) return FIT_SUCCEEDED;
    attempts++;
    break_point_cdc_index = old_cdc_index - attempts;
    break_point_step_index = old_step_index - attempts;
  }
  return FIT_FAILED;
}

// The recovery of a pass whose filter ended with `error`: the break point that error implies
// (three quarters of the way in after a momentum out of range or too many pruned hits, the
// smallest refit after a broken covariance, half-way after leaving the tracking volume, else
// the one the filter found), then recover(). A found break point or pruning leaves the pass a
// result of its own, `state` (a tuple of references, among them its chisq and ndf): when the
// recovery fails, or its refit fits the central hits no better than the pass did (each hit
// either left out counted at the cut), that result and what the pass left in `traj` and the
// update records for the smoother are restored, and it is judged as it stands. Two outliers on
// the innermost rings end a pass that used every other hit with a found break point, and the
// refit from three quarters of the way in drops a quarter of the track's hits: it is not the
// better description. Otherwise a failed recovery fails the pass.
template <class Traj, class State, class Recover>
DTrackFitterKalmanSIMD::pass_outcome_t DTrackFitterKalmanSIMD::RecoverBrokenPass(
    Traj& traj, kalman_error_t& error, unsigned int three_quarters, unsigned int one_half,
    unsigned int min_cdc_index_for_refit, const double& chisq, const unsigned int& ndf, State state,
    Recover recover) {
  const auto saved =
      std::apply([](const auto&... value) { return std::make_tuple(value...); }, state);
  const double pass_chisq = chisq;
  const unsigned int pass_ndf = ndf;
  const FilterPassRecord saved_pass = SaveFilterPass(traj);
  const bool pass_has_result = error == BREAK_POINT_FOUND || error == PRUNED_TOO_MANY_HITS;
  if (error == MOMENTUM_OUT_OF_RANGE || error == PRUNED_TOO_MANY_HITS) {
    break_point_cdc_index = three_quarters;
  } else if (error == BROKEN_COVARIANCE_MATRIX) {
    break_point_cdc_index = min_cdc_index_for_refit;
  } else if (error == POSITION_OUT_OF_RANGE) {
    break_point_cdc_index = one_half;
  }
  if (recover() == FIT_SUCCEEDED &&
      !(pass_has_result && FitsCDCHitsWorse(chisq, ndf, pass_chisq, pass_ndf))) {
    error = FIT_SUCCEEDED;
    return kPassUsable;
  }
  if (pass_has_result) {
    state = saved;
    RestoreFilterPass(saved_pass, traj);
    error = FIT_SUCCEEDED;
    return kPassUsable;
  }
  error = FIT_FAILED;
  return kPassFail;
}

template <class Traj>
DTrackFitterKalmanSIMD::FilterPassRecord DTrackFitterKalmanSIMD::SaveFilterPass(
    const Traj& traj) const {
  FilterPassRecord saved;
  saved.Skk.reserve(traj.size());
  saved.Ckk.reserve(traj.size());
  saved.h_id.reserve(traj.size());
  for (const auto& record : traj) {
    saved.Skk.push_back(record.Skk);
    saved.Ckk.push_back(record.Ckk);
    saved.h_id.push_back(record.h_id);
  }
  saved.cdc_updates = cdc_updates;
  saved.fdc_updates = fdc_updates;
  return saved;
}

template <class Traj>
void DTrackFitterKalmanSIMD::RestoreFilterPass(const FilterPassRecord& saved, Traj& traj) {
  for (size_t k = 0; k < traj.size() && k < saved.h_id.size(); k++) {
    traj[k].Skk = saved.Skk[k];
    traj[k].Ckk = saved.Ckk[k];
    traj[k].h_id = saved.h_id[k];
  }
  cdc_updates = saved.cdc_updates;
  fdc_updates = saved.fdc_updates;
}

// The Rauch-Tung-Striebel backward pass from the last step record to step 1. At each step m the
// filtered values Sf, Cf (those of the hit's update record at a hit step, hit_update(record)
// non-null, else the record's prediction) combine with the smoothed values of step m+1:
//   A = Cf J^T C^-1,  Ss = Sf + A (Ss - S),  Cs = Cf + A (Cs - C) A^T,
// where S, C, J are the prediction and Jacobian of step m+1. At a hit step the smoothed
// Ss(finite_index) must be finite (finite_index < 0: not tested), and at_hit(m, Ss, Cs, dC)
// adds its pull, dC being A (Cs - C) A^T. Between the last step and the last hit step the
// filter measured nothing after the state it left: there Ss = Sf and Cs = Cf, so that Ss - S and
// Cs - C vanish at the step beyond the last hit, where the pass therefore starts. It ends at the
// first hit step: no pull reads the steps before it.
template <class Traj, class HitUpdate, class AtHit>
jerror_t DTrackFitterKalmanSIMD::SmoothBackward(const Traj& traj, int finite_index,
                                                HitUpdate hit_update, AtHit at_hit) {
  const int n = static_cast<int>(traj.size());
  if (n < 2) return RESOURCE_UNAVAILABLE;
  int last_hit = n - 2;
  while (last_hit > 0 && !hit_update(traj[last_hit]))
    last_hit--;
  if (last_hit == 0) return NOERROR;
  int first_hit = 1;
  while (!hit_update(traj[first_hit]))
    first_hit++;
  DMatrix5x1 S = traj[last_hit + 1].Skk;
  DMatrix5x5 C = traj[last_hit + 1].Ckk;
  constexpr std::uint32_t kShape = std::decay_t<decltype(traj[0])>::kJacobianShape;
  const DMatrix5x5* J = &traj[last_hit + 1].J;
  DMatrix5x1 Ss = S;
  DMatrix5x5 Cs = C;
  for (int m = last_hit; m >= first_hit; m--) {
    const DKalmanUpdate_t* update = hit_update(traj[m]);
    const DMatrix5x1& Sf = update ? update->S : traj[m].Skk;
    const DMatrix5x5& Cf = update ? update->C : traj[m].Ckk;
    const DMatrix5x5 A =
        kalman::Product(kalman::TimesJacobianTranspose<kShape>(Cf, *J), C.InvertSym());
    Ss = Sf + A * (Ss - S);
    if (update && finite_index >= 0 && !std::isfinite(Ss(finite_index))) {
      if (DEBUG_LEVEL > 5) {
        KALMAN_DEBUG << "Invalid values for smoothed parameters..." << std::endl;
      }
      return VALUE_OUT_OF_RANGE;
    }
    const DMatrix5x5 dC = kalman::TimesJacobianTranspose(kalman::Product(A, Cs - C), A);
    Cs = Cf + dC;
    if (update) at_hit(m, Ss, Cs, dC);
    S = traj[m].Skk;
    C = traj[m].Ckk;
    J = &traj[m].J;
  }
  return NOERROR;
}

namespace kalman {

/// The records at the front of a trajectory that the filter walks before it meets the first
/// straw: on a forward trajectory those up to the last record of a forward plane's hits, none on
/// a central one.
template <class Allocator>
size_t RecordsBeforeStraws(const std::deque<DKalmanCentralTrajectory_t, Allocator>&) {
  return 0;
}
template <class Allocator>
size_t RecordsBeforeStraws(const std::deque<DKalmanForwardTrajectory_t, Allocator>& traj) {
  size_t before = 0;
  for (size_t k = 0; k < traj.size(); k++) {
    if (traj[k].h_id > 0 && traj[k].h_id < 1000) before = k + 1;
  }
  return before;
}

}  // namespace kalman

// The start time that the central hits imply: each hit's time less the flight time to its wire
// is the start time plus that hit's drift time, and the earliest of these, less the drift time
// that the earliest of the track's hits takes at its median, is the start time. The hit of the
// earliest time itself is no such earliest drift: a slow track reaches its outer wires
// nanoseconds after its inner ones, and the earliest time then falls on an inner wire far from
// the track. Walking the records from the front, each wire from the outermost down is passed
// when its distance grows again from one record to the next, and the record before gives its
// flight time; the wires of one step, which a long step or a track that crosses a ring at two
// straws holds, all pass between the same two records. The walk meets the straws where the
// filter does, behind the forward planes' hits, which it takes first: beyond them a slow track
// that turns back to the beam line in the forward chambers moves away from every straw, and its
// first step there read as the pass of them all, with the flight time of a later turn.
// position_of(record, xy, z).
template <class Traj, class PositionOf>
void DTrackFitterKalmanSIMD::StartTimeFromEarliestCDCHit(const Traj& traj, PositionOf position_of) {
  if (my_cdchits.empty()) return;
  double earliest_start = std::numeric_limits<double>::infinity();
  int id = static_cast<int>(my_cdchits.size()) - 1;
  auto doca2_of = [this](int wire, const KalmanVector2& pos, double z) {
    const DKalmanSIMDCDCHit_t* hit = my_cdchits[wire];
    return (hit->origin + (z - hit->z0wire) * hit->dir - pos).Mod2();
  };
  bool first = true;
  KalmanVector2 old_pos;
  double old_z = 0.0, old_time = 0.0;
  for (size_t k = kalman::RecordsBeforeStraws(traj); k < traj.size(); k++) {
    const auto& record = traj[k];
    if (id < 0) break;
    KalmanVector2 pos;
    double z = 0.0;
    position_of(record, pos, z);
    while (!first && id >= 0 && doca2_of(id, pos, z) > doca2_of(id, old_pos, old_z)) {
      // The closest approach to this wire was at the record before, or before it.
      const DKalmanSIMDCDCHit_t* hit = my_cdchits[id];
      if (hit->status != late_hit)
        earliest_start = std::min(earliest_start, hit->tdrift - old_time);
      id--;
    }
    first = false;
    old_pos = pos;
    old_z = z;
    old_time = record.t * kalman::kOneOverC;
  }
  if (std::isfinite(earliest_start)) {
    mT0MinimumDriftTime = earliest_start - MedianEarliestCDCDriftTime(my_cdchits.size());
  }
}

#endif  // TRACKING_KALMAN_KALMANITERATION_H
