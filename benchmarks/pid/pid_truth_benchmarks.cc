// Particle identification judged on single charged particles of known truth: pi+, pi-, K+, K-
// and protons of 0.3, 0.5, 1 and 3 GeV/c at polar angles of 6, 20, 60 and 90 degrees (random
// azimuth), transported by the sample generator with energy loss, multiple scattering and noise
// hits on, through the default detector, field and calibration, and read back through the
// simulated-event source into the whole reconstruction. The generator shares no matching,
// timing or energy-loss code with it, so its truth (which detectors the particle reached, the
// vertex time, the beam bunch) is an outside judge. Each figure is printed per case,
// pid.<figure>.<particle>_<p>gev_<theta>deg, over the hypotheses of the thrown type:
//   track        the fraction of the events with a hypothesis of the thrown type (the one
//                nearest in direction is judged; the figures below count only these events)
//   track_aligned  the fraction of those within 0.2 rad of the thrown direction
//   bcal_match   of the particles that reached the barrel calorimeter, the fraction whose
//                hypothesis is matched to a barrel shower
//   tof_match    the same for the time-of-flight wall, of the particles that reached it without
//                crossing the barrel calorimeter first (a track's swim ends in the barrel)
//   beta         of the particles that reached a barrel, wall or forward-calorimeter element,
//                the fraction with a timing beta (a detector time and a path length)
//   pull_bcal, pull_tof   width of the pull (t_true - time) / sigma_t of those times, t_true
//                the generated time at which the particle passed the track's reported position,
//                half the 16-84% interval
//   pull_sc      the same for the time the matched start-counter hit gives, whatever detector
//                the hypothesis takes its time from, with the counter's 0.3 ns and the variances
//                its match states (its light path along the paddle and its flight)
//   pull_sc_aligned  the same over the tracks that point the right way alone: the counter's time
//                and its flight without the fits that missed the particle's direction
//   pull_sc_scatter_time  the same for the particle's own paddle hit matched on the swim from the
//                generated vertex and momentum that carries the scattering of the material alone,
//                against the generated vertex time: the counter's corrections along the paddle,
//                the flight time of a slowing particle and their variances, without the fit
//   flight_pull_bcal, flight_pull_tof, flight_pull_sc  width of the pull of the flight time
//                alone: the trajectory's time from the track's position to its crossing of the
//                plane through the particle's first point in that detector, across the
//                particle's momentum there, against the generator's time between the two,
//                over the flight error of the hypothesis's match (the barrel's also holds where
//                along the track it passes its shower's centre, which the flight to the first
//                point does not: its flight pull lies below 1 by that)
//   sc_match     of the particles that crossed a start-counter paddle and whose track points
//                the right way, the fraction matched to a paddle hit
//   sc_match_scatter  of the particles that crossed a paddle, the fraction whose own hit matches
//                on the swim from the generated vertex and momentum (below): the match's cuts
//                on a track that carries no fit
//   t0_far       of the particles that crossed a paddle and whose track points the right way,
//                the fraction whose track's start time, against which every detector's hit is
//                judged in or out of time, lies more than the matching's 200 ns from the
//                generated time: none of their hits can be matched
//   sc_beyond    of the same particles, the fraction whose track's position (its closest approach
//                to the beam line) lies past the particle's first start-counter point along the
//                particle's momentum there: its trajectory starts beyond the paddle and cannot
//                cross it; sc_short the fraction whose trajectory ends short of that point (it
//                started in the counter's matter, or another, and ranged out before the paddle)
//   sc_beyond_dphi  of those whose position lies past it, the median azimuth (rad) by which the
//                trajectory swum back from its position (momentum and charge reversed, regaining
//                its losses) misses the particle's first start-counter point on the plane across
//                the particle's momentum there (a paddle spans 0.21 rad): the azimuth by which a
//                match of such a track would judge it; sc_beyond_pull_z the median |pull_z| of
//                those tracks
//   rf_right     of the events whose track points the right way and whose particle reached a
//                timing element (a paddle, the barrel, the wall or the forward calorimeter), the
//                fraction whose RF bunch is the generated one (within half a period)
//   rf_timeless  of the events whose track points the right way, the fraction whose particle
//                reached no timing element: no time can vote for their bunch
//   pull_wall_x, pull_wall_y  widths of the pulls of the track's crossing of the plane of the
//                particle's first wall point against that point, with the covariance the swim
//                carried there; miss_wall the median distance between the two (cm)
//   pull_sc_phi, pull_sc_z  the same at the particle's first start-counter point, on the plane
//                across its momentum there: along the azimuth, and across it; miss_sc (cm)
//   pull_wall_scatter, pull_sc_scatter  the pulls (both directions) of a swim from the generated
//                vertex and momentum that carries the scattering and straggling of the material
//                alone; miss_wall_scatter, miss_sc_scatter its median distances (cm)
//   pull_fdc, pull_fdc_scatter  the same (both directions, along the radius and across it) of the
//                track's trajectory and of that swim on the plane of the particle's first
//                forward-chamber point, behind the central chamber's end plate; miss_fdc,
//                miss_fdc_scatter their median distances (cm)
//   pull_fdc_end, miss_fdc_end  the same of the track's trajectory on the plane of the fit's last
//                forward-chamber point, against the particle's point on that plane: where the
//                trajectory past the chambers starts
//   p_bias       median of p_fit / p_true - 1 of the tracks that point the right way: the
//                fitted momentum at the track's position against the thrown one
//   p_pull       width of the pull (p_fit - p_true) / sigma_p, sigma_p from the fit's covariance
//   pull_z       width of the pull of the track's z against the z where the thrown line passes
//                closest to the beam line, with the fit's z error: the vertex's share of every
//                flight time from it
//   p_bias_fdc   the same as p_bias at the particle's first forward-chamber point: the track
//                swum there against the generator's momentum at that point
//   p_pull_target  p_pull of the tracks whose position (their closest approach to the beam
//                line) lies along the target's length, where the matter the momentum changes in
//                is that of the particle's vertex
//   p_pull_upstream, p_pull_downstream  median of the same pull of the tracks whose position
//                lies upstream (downstream) of the target's length: the momentum there has
//                gained (not yet lost) what the hydrogen between it and the vertex takes, and
//                the matter at the position, whose rate the momentum's error takes along the
//                uncertain z, holds none of it
//   dedx_formed  of the hypotheses with at least three chamber samples in the truncated mean,
//                the fraction with a chamber energy-loss chi-square (NDF > 0)
//   dedx_pull_width  the 68% point of sqrt(chi^2) of the hypotheses with one energy-loss degree
//                of freedom (1 for a chi-square of its distribution); dedx_low the share of all
//                the energy-loss chi-squares with a probability below 0.05 (0.05 expected)
//   dedx_pull_true_p  width of the pull (dE/dx - curve) / width of each chamber's truncated mean
//                with the curve at the generator's mean momentum over that chamber's samples: the
//                measurement and the curve alone, without the fitted momentum's error
//   dedx_gen_offset  median of the same pull for the generator's own truncated mean of its
//                samples (their measured deposits over the gas crossed): the curve against them
//   dedx_curve_pull  width of the pull of the curve at the fitted momentum against the curve at
//                the generator's, over the curve's change when the fitted momentum moves by one
//                of its errors towards the generator's, where the fitted path reaches the
//                chamber's samples
// and per particle over all its cases:
//   pid.dedx_flatness.<particle>  largest relative departure from their mean of the counts of
//                the energy-loss chi-square probability in ten bins from 0.05 to 1
//   pid.dedx_pull_width.<particle>  width of the chamber energy-loss pull sqrt(chi^2) sign
// The events of a case are written to a temporary file before the reconstruction runs.
//   tof_wrong, sc_wrong  of the hypotheses matched to a wall point (start-counter hit), the
//                fraction whose point lies more than 15 cm from the particle's own wall point in
//                the coordinates the point measures (a one-ended bar's point stands at the bar's
//                middle along it) (whose hit is in another paddle than the particle's), or whose
//                particle never reached the wall (a paddle)
//   wall_short   of those particles that reached the wall, the fraction whose track's trajectory
//                ends upstream of the plane of the particle's first wall point; wall_short_scatter
//                the same for the swim from the generated vertex and momentum (below): where the
//                mean loss of the matter crossed stops a perfect fit's trajectory short of the
//                wall; wall_short_fitted_p the same for that swim with the fitted momentum's
//                magnitude: where the range of a slow track grazing the forward chambers' frames
//                turns on its momentum's error rather than on where its trajectory starts
//   wall_planeless  of the same particles, the fraction whose judged fit holds no forward-chamber
//                point although the particle crossed a forward plane: a slow track whose fit lost
//                the momentum measured after the central chamber's end plate; tof_match_planeless
//                the tof_match of these
//   wall_p_fit, wall_p_thrown  medians of p / p_true - 1 where the fit's trajectory (of the tracks
//                that point the right way) and the swim from the generated vertex and momentum
//                cross the plane of the particle's first wall point, p_true the generator's there:
//                the energy loss on the way against the generator's
//   flight_pull_tof_scatter  the flight pull at the wall of the swim from the generated vertex
//                and momentum, with the variance that swim carried: the flight-time model and
//                its error alone
//   wall_borrowed  of the particles that reached the wall without crossing the barrel, the
//                fraction whose hypothesis was not fitted for its own mass but copied from the
//                fit of another (a kaon's or a proton's); tof_match_borrowed the tof_match of
//                these
//   start_miss, start_miss_borrowed  median distance (ns) of the judged hypothesis's start
//                time from the generated time at its position, over all events and over those
//                whose hypothesis was copied from another mass's fit: the start time against
//                which every detector's hit is judged in time
//   pid_truth_benchmarks [EVENTS [PARTICLE [P [THETA [pair] [trace] [thrown] [dip]
//   [unscattered]]]]] runs the cases that match, e.g. `pid_truth_benchmarks 500 p 0.3 60` the
//   protons of 0.3 GeV/c at 60 degrees alone; with "pair" every event holds a pion of the other
//   charge besides, of the same momentum and polar angle at a random azimuth, whose hits the
//   matching must refuse (figures named pair_<case>). With "trace" each event's central, forward
//   and merged candidates, the fits of the judged mass (with the start time of each time-based fit,
//   its detector, and whether the fit was copied from another mass's) and where the judged fit's
//   trajectory and a swim from the thrown state end are printed to stderr against the thrown state:
//   the stage at which a track goes wrong; with the momentum and vertex z against the generator's,
//   the fitted polar angle and its error against the particle's at its start-counter point and
//   first forward plane (a slow track scattered between them), the crossings of the particle's
//   start-counter point, and whether the judged hypothesis was matched there and got the right
//   bunch, with the bunch chosen and its votes; for a particle that reached the wall, where the
//   fit's trajectory and the swim from the thrown state cross the plane of its first wall point and
//   with which momentum, where along z each loses its momentum, the wall point nearest the
//   particle's, and whether the judged hypothesis was matched to it and the pulls of its crossing.
//   With "thrown" the fits start from candidates made from the thrown state, without the finders
//   (figures named thrown_<case>). With "dip" the judged track's straws are refitted with drift
//   times from the wire-based track, from it with the thrown dip and z, and from the thrown state
//   (at the track's start time, and at the generated one), and one line an event tells each fit's
//   chi-square of all the straws, its dip and z, and how many stereo and axial straws it passes on
//   the other side of their wires than the fit from the thrown state. With "unscattered" the
//   generator transports the particles without multiple scattering (energy loss stays on, the
//   reconstruction is not told, figures named unscattered_<case>): a swim from the thrown state
//   then follows the particle, and what is left apart is the reconstruction's.
#include "SampleDetector.h"
#include "ScratchFolder.h"
#include "SingleParticles.h"

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackFitter.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <particleType.h>

#include <TMath.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

constexpr int kRun = 30000;
constexpr int kDefaultEvents = 300;             ///< per case; a first argument says how many
constexpr unsigned long long kFirstSeed = 101;  ///< of the grid's first case; one more a case
/// Chamber samples: the truncated mean takes the lower half, and a chamber counts with three.
constexpr unsigned int kMinSamplesUsed = 3;
constexpr int kProbabilityBins = 10;
/// A track whose direction is within this of the thrown one (rad) points the right way.
constexpr double kAligned = 0.2;
constexpr double kProbabilityFloor = 0.05;
/// A matched wall point this near the particle's own crossing is its own (cm): the bars are 6 cm
/// wide, and a point's coordinates are those of its bars.
constexpr double kOwnWallPoint = 15.0;
/// The start counter's time variance that identification gives its hits, ns^2.
constexpr double kSCTimeVariance = 0.09;
/// The matching's out-of-time window about a track's start time, ns.
constexpr double kOutOfTime = 200.0;

struct Particle {
  const char* name;
  Particle_t type;
};
const Particle kParticles[] = {
    {"pip", PiPlus}, {"pim", PiMinus}, {"kp", KPlus}, {"km", KMinus}, {"p", Proton}};
const double kMomenta[] = {0.3, 0.5, 1.0, 3.0};    // GeV/c
const double kAngles[] = {6.0, 20.0, 60.0, 90.0};  // degrees

using Truth = sample::SingleTruth;
using sample::TruthPoint;

/// What the reconstruction made of one event, against its truth.
struct Outcome {
  bool track = false;
  bool aligned = false;  ///< within kAligned of the thrown direction
  bool bcal = false, tof = false, sc = false, beta = false;
  bool tof_wrong = false, sc_wrong = false;  ///< matched to another particle's (or no) hit
  bool t0_far = false;  ///< the track's start time lies outside the out-of-time window
  /// The track's position lies past the particle's paddle point along the particle's momentum
  /// there; its trajectory ends short of it.
  bool sc_beyond = false, sc_short = false;
  /// Of a track whose position lies past the paddle point, the azimuth (rad) by which its
  /// trajectory swum back from there misses that point.
  double sc_beyond_dphi = NAN;
  DetectorSystem_t t1 = SYS_NULL;
  double pull = NAN;
  double pull_sc = NAN;
  bool sc_scatter = false;            ///< the particle's own hit matches on the swim from the truth
  double pull_sc_scatter_time = NAN;  ///< of that hit's start time
  double flight_bcal = NAN, flight_tof = NAN, flight_sc = NAN;
  double flight_tof_scatter = NAN;
  bool wall_short = false;  ///< the trajectory ends upstream of the particle's wall point
  bool wall_short_scatter = false;   ///< the same for the swim from the generated state
  bool wall_short_fitted_p = false;  ///< the same for that swim with the fitted |p|
  /// The judged fit holds no forward-chamber point although the particle crossed a forward plane.
  bool planeless = false;
  /// Momentum where the fit's trajectory and the swim from the thrown state cross the plane of
  /// the particle's first wall point, over the generator's there, less 1 (NaN without a crossing).
  double wall_p_fit = NAN, wall_p_thrown = NAN;
  bool borrowed = false;    ///< the hypothesis's fit was made for another mass
  double start_miss = NAN;  ///< |start time - generated time at the track's position|, ns
  bool rf_right = false;
  bool dedx_samples = false;
  unsigned int dedx_ndf = 0;
  double dedx_chisq = 0;
  /// Pulls of the crossing against the truth point along two directions of its plane, and the
  /// distance between them (cm).
  struct CrossingPulls {
    double first = NAN, second = NAN, miss = NAN;
  };
  CrossingPulls wall, paddle;
  /// The same for a swim from the generated vertex and momentum that carries only the
  /// scattering of the material crossed: the judge of the scattering model alone.
  CrossingPulls wall_scatter, paddle_scatter;
  /// The track's and that swim's crossings of the plane of the particle's first forward-chamber
  /// point, behind the central chamber's end plate.
  CrossingPulls fdc, fdc_scatter;
  /// The track's crossing of the plane of the fit's last forward point, against the particle's
  /// point on that plane: where the trajectory past the chambers starts.
  CrossingPulls fdc_end;
  /// Fitted momentum against the truth: relative offset and pull at the track's position, and
  /// relative offset at the first forward-chamber point.
  double p_offset = NAN, p_pull = NAN, p_offset_fdc = NAN;
  double z_pull = NAN;     ///< of the track's z against the thrown line's nearest the beam line
  bool in_target = false;  ///< the track's position lies along the target's length
  /// Where the track's position lies against the target's length: -1 upstream of it, +1
  /// downstream, 0 along it (or where the geometry does not tell).
  int target_side = 0;
  /// One chamber's truncated mean and the generator's own, and the curve at the fitted and at
  /// the generator's momentum there, with its widths (GeV/cm; NaN where not made).
  struct Loss {
    double measured = NAN, generated = NAN;
    double curve_fit = NAN, curve_true = NAN;
    double width = NAN;        ///< of the samples, at the generator's momentum
    double curve_error = NAN;  ///< of the curve at the fitted chamber momentum, from its error
  };
  Loss straws, planes;
};

/// Whether a time-based track was copied from the fit of another mass: its wire-based track,
/// which a fit keeps with it, is that of the other mass.
bool FittedForAnotherMass(const DTrackTimeBased& track) {
  constexpr double kSameMass = 1e-4;  // GeV
  std::vector<const DTrackWireBased*> wirebased;
  track.GetT(wirebased);
  return !wirebased.empty() && std::fabs(wirebased.front()->mass() - track.mass()) > kSameMass;
}

/// sum dE / sum dx over the lower half of the samples by dE/dx, as the identification takes it.
double TruncatedMean(std::vector<std::pair<double, double>> samples) {
  std::sort(samples.begin(), samples.end(),
            [](const auto& a, const auto& b) { return a.first / a.second < b.first / b.second; });
  double dE = 0, dx = 0;
  for (size_t i = 0; i < samples.size() / 2; ++i) {
    dE += samples[i].first;
    dx += samples[i].second;
  }
  return dx > 0 ? dE / dx : NAN;
}

/// A chamber's truncated mean of `track` against the truth, for the hypothesis `h`.
Outcome::Loss LossAgainstTruth(const DParticleID_PID1& pid, const DChargedTrackHypothesis& h,
                               const DTrackTimeBased& track, const Truth& truth, bool is_cdc,
                               double p_fit) {
  Outcome::Loss loss;
  const unsigned int used = is_cdc ? track.dNumHitsUsedFordEdx_CDC : track.dNumHitsUsedFordEdx_FDC;
  const double p_true = is_cdc ? truth.straw_p : truth.forward_p;
  const double beta = h.momentum().Mag() / h.energy();
  double fit_width = 0;
  if (used < kMinSamplesUsed || !(p_true > 0) ||
      pid.ExpecteddEdx(p_true, used, h.mass(), beta, is_cdc, h.PID(), loss.curve_true,
                       loss.width) != NOERROR ||
      pid.ExpecteddEdx(p_fit, used, h.mass(), beta, is_cdc, h.PID(), loss.curve_fit, fit_width) !=
          NOERROR)
    return {};
  loss.measured = is_cdc ? track.ddEdx_CDC : track.ddEdx_FDC;
  loss.generated = TruncatedMean(is_cdc ? truth.straw_samples : truth.forward_samples);
  double shifted = 0, shifted_width = 0;
  if (std::isfinite(p_fit) &&
      pid.ExpecteddEdxAtShiftedMomentum(h, track, is_cdc, loss.curve_true < loss.curve_fit ? 1 : -1,
                                        shifted, shifted_width))
    loss.curve_error = std::fabs(shifted - loss.curve_fit);
  return loss;
}

/// The track's crossing of the plane through `point` with normal `normal` against the point:
/// along `along` (made to lie in the plane) and across it.
Outcome::CrossingPulls PullsAt(const DReferenceTrajectory& rt, const TruthPoint& point,
                               DVector3 normal, DVector3 along, DetectorSystem_t system) {
  Outcome::CrossingPulls pulls;
  const DVector3 at(point.x, point.y, point.z);
  DVector3 crossing, momentum;
  DMatrixRC<3, 3> cov;
  if (rt.GetIntersectionWithPlane(at, normal, crossing, momentum, nullptr, nullptr, system) !=
          NOERROR ||
      !rt.GetPlaneCrossingCovariance(at, normal, cov, system))
    return pulls;
  normal = normal.Unit();
  along = (along - along.Dot(normal) * normal).Unit();
  const DVector3 across = normal.Cross(along);
  const DVector3 miss = crossing - at;
  const auto variance = [&cov](const DVector3& u) {
    double v = 0;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j)
        v += u[i] * cov(i, j) * u[j];
    }
    return v;
  };
  if (variance(along) > 0) pulls.first = miss.Dot(along) / std::sqrt(variance(along));
  if (variance(across) > 0) pulls.second = miss.Dot(across) / std::sqrt(variance(across));
  pulls.miss = miss.Mag();
  return pulls;
}

/// The particle's forward-chamber point on the plane at z (cm), within the planes' spacing; null
/// where it left none there.
const TruthPoint* PointOnPlane(const std::vector<TruthPoint>& points, double z) {
  constexpr double kHalfPlaneSpacing = 0.5;  // cm
  const TruthPoint* nearest = nullptr;
  for (const TruthPoint& point : points) {
    if (std::fabs(point.z - z) < kHalfPlaneSpacing &&
        (!nearest || std::fabs(point.z - z) < std::fabs(nearest->z - z)))
      nearest = &point;
  }
  return nearest;
}

/// The pull of the flight time from the trajectory's start at `start` (the track's position) to
/// the particle's `point` against the generator's, with the match's flight variance. The plane
/// through the point lies across the particle's momentum there, or across the beam for the wall
/// (searched from the trajectory's wall step, as its match does, past the track's curls).
double FlightPull(const DReferenceTrajectory& rt, const Truth& truth, const TruthPoint& point,
                  DetectorSystem_t system, const DVector3& start, double mass, double variance) {
  if (point.track == 0 || !(variance > 0)) return NAN;
  const DVector3 at(point.x, point.y, point.z);
  const DVector3 normal =
      system == SYS_TOF ? DVector3(0, 0, 1) : DVector3(point.px, point.py, point.pz);
  DVector3 crossing;
  double path = 0, flight = 0;
  if (normal.Mag2() <= 0 ||
      rt.GetIntersectionWithPlane(at, normal, crossing, &path, &flight, system) != NOERROR)
    return NAN;
  const double true_flight = point.t - sample::TimeAt(truth, start, mass);
  return (true_flight - flight) / std::sqrt(variance);
}

/// The |azimuth| (rad) by which `rt`, swum back from its start with momentum and charge reversed
/// and regaining what it lost, misses `point` where it crosses the plane through the point across
/// the particle's momentum there; NaN where it does not reach the plane.
double AzimuthMissBehindStart(const DReferenceTrajectory& rt, const TruthPoint& point) {
  constexpr double kReach = 100.0;  // cm, back past the start counter's upstream end
  DReferenceTrajectory back(rt.GetBfield());
  back.SetMass(rt.GetMass());
  back.SetDGeometry(rt.GetDGeometry());
  back.SetEnergyLoss(rt.GetEnergyLoss());
  back.SetPLossDirection(DReferenceTrajectory::kBackward);
  back.q = -rt.q;
  const auto& start = rt.swim_steps[0];
  back.Swim(start.origin, -start.mom, -rt.q, nullptr, kReach);
  const DVector3 at(point.x, point.y, point.z);
  DVector3 crossing;
  if (back.Nswim_steps < 2 || back.GetIntersectionWithPlane(
                                  at, DVector3(point.px, point.py, point.pz), crossing) != NOERROR)
    return NAN;
  return std::fabs(std::remainder(crossing.Phi() - at.Phi(), 2.0 * M_PI));
}

/// The pull of the track's z against the z at which the thrown line, from the generated vertex,
/// passes closest to the beam line (x = y = 0), where the track's position stands.
double VertexZPull(const DChargedTrackHypothesis& h, const Truth& truth) {
  const double z_variance = h.errorMatrix()(5, 5);
  const double transverse_sq = truth.px * truth.px + truth.py * truth.py;
  if (!(z_variance > 0) || !(transverse_sq > 0)) return NAN;
  const double s = -(truth.vertex[0] * truth.px + truth.vertex[1] * truth.py) / transverse_sq;
  const double z_true = truth.vertex[2] + s * truth.pz;
  return (h.position().z() - z_true) / std::sqrt(z_variance);
}

/// Whether the particle's own paddle hit matches on `swim`, the swim from the generated vertex and
/// momentum with the scattering of the material alone, and the pull of the start time it then
/// gives against the generated vertex time, over the counter's 0.3 ns and the variances the match
/// states (NaN without a match).
bool StartTimePullFromTruth(mota::JEventLoop* loop, const DReferenceTrajectory& swim,
                            const Truth& truth, double& pull) {
  pull = NAN;
  const DParticleID* service = nullptr;
  loop->GetSingle(service);
  const auto* pid = dynamic_cast<const DParticleID_PID1*>(service);
  std::vector<const DSCHit*> hits;
  loop->Get(hits);
  for (const DSCHit* hit : hits) {
    DSCHitMatchParams match;
    if (!pid || hit->sector != truth.paddle_point.where ||
        !pid->MatchToSC(nullptr, &swim, hit, truth.vertex_time, match, false))
      continue;
    pull = (truth.vertex_time - (match.dHitTime - match.dFlightTime)) /
           std::sqrt(kSCTimeVariance + match.dHitTimeVariance + match.dFlightTimeVariance);
    return true;
  }
  return false;
}

/// The hits a track object holds: its central straws (of them stereo) and forward points; with
/// `direct` only those associated with it, not those of the candidate it was fitted from.
struct HitCounts {
  int straws = 0, stereo = 0, planes = 0;
  double last_plane_z = NAN;  ///< cm, of the most downstream forward point
};
HitCounts CountHits(const mota::JObject& object, bool direct) {
  std::vector<const DCDCTrackHit*> straws;
  std::vector<const DFDCPseudo*> planes;
  if (direct) {
    object.GetT(straws);
    object.GetT(planes);
  } else {
    object.Get(straws);
    object.Get(planes);
  }
  HitCounts counts;
  counts.straws = static_cast<int>(straws.size());
  counts.stereo = static_cast<int>(std::count_if(
      straws.begin(), straws.end(), [](const DCDCTrackHit* hit) { return hit->is_stereo; }));
  counts.planes = static_cast<int>(planes.size());
  for (const DFDCPseudo* plane : planes) {
    if (plane->wire && !(plane->wire->origin.Z() <= counts.last_plane_z))
      counts.last_plane_z = plane->wire->origin.Z();
  }
  return counts;
}

/// One line of a trace: the object's direction, momentum, charge, z and radius at its position,
/// its hits and `extra`.
std::string TraceLine(const char* what, const DKinematicData& k, const HitCounts& hits,
                      const std::string& extra = "") {
  char line[256];
  std::snprintf(line, sizeof line,
                "  %-11s theta %.4f p %.4f q %+.0f z %.2f r %.2f straws %d "
                "stereo %d planes %d last %.1f%s\n",
                what, k.momentum().Theta(), k.momentum().Mag(), k.charge(), k.position().Z(),
                k.position().Perp(), hits.straws, hits.stereo, hits.planes, hits.last_plane_z,
                extra.c_str());
  return line;
}

/// Where a trajectory ends: its last step's z and momentum, and whether it ranged out there.
std::string TrajectoryEnd(const DReferenceTrajectory& rt) {
  if (rt.Nswim_steps <= 0) return " no steps";
  const auto& last = rt.swim_steps[rt.Nswim_steps - 1];
  char text[160];
  std::snprintf(text, sizeof text, " ends z %.1f p %.4f%s steps %d s %.1f x %.1f y %.1f",
                last.origin.Z(), last.mom.Mag(), rt.GetRangedOut() ? " ranged out" : "",
                rt.Nswim_steps, last.s, last.origin.X(), last.origin.Y());
  return text;
}

/// Variance of the magnitude of the hypothesis's momentum, GeV^2/c^2, from its error matrix.
double MomentumVariance(const DChargedTrackHypothesis& h) {
  const DVector3 along = h.momentum().Unit();
  double variance = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      variance += along[i] * h.errorMatrix()(i, j) * along[j];
  }
  return variance;
}

/// Variance of the polar angle of the hypothesis's momentum, rad^2, from its error matrix:
/// g^T C g with g = (px pz, py pz, -pt^2) / (p^2 pt) the gradient of theta = atan2(pt, pz).
double ThetaVariance(const DChargedTrackHypothesis& h) {
  const DVector3 p = h.momentum();
  const double pt = p.Perp(), p_sq = p.Mag2();
  if (!(pt > 0)) return NAN;
  const double g[3] = {p.X() * p.Z() / (p_sq * pt), p.Y() * p.Z() / (p_sq * pt), -pt / p_sq};
  double variance = 0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      variance += g[i] * h.errorMatrix()(i, j) * g[j];
  }
  return variance;
}

/// The momentum at the reported position and where the fit's trajectory crosses the particle's
/// first forward-chamber plane, against the generator's at its vertex and at that point, with the
/// fitted and true z of the closest approach and the particle's radius there (a slow track that
/// reaches the forward planes beyond 9.5 cm has crossed the central chamber's end plate); then
/// where, and with which momentum, the fit's trajectory and the swim from the thrown state cross
/// the plane across the particle's momentum at its first start-counter point, against that point.
std::string VertexLine(const DReferenceTrajectory& rt, const DReferenceTrajectory& from_thrown,
                       const Truth& truth, const DChargedTrackHypothesis& best) {
  const double transverse_sq = truth.px * truth.px + truth.py * truth.py;
  const double s = -(truth.vertex[0] * truth.px + truth.vertex[1] * truth.py) / transverse_sq;
  const TruthPoint& fdc = truth.fdc_point;
  double p_fit_fdc = NAN;
  DVector3 crossing, momentum;
  if (fdc.track != 0 &&
      rt.GetIntersectionWithPlane(DVector3(fdc.x, fdc.y, fdc.z), DVector3(0, 0, 1), crossing,
                                  momentum, nullptr, nullptr, SYS_FDC) == NOERROR)
    p_fit_fdc = momentum.Mag();
  const DVector3 p_fit = best.momentum();
  char line[512];
  std::snprintf(line, sizeof line,
                "  vertex p_true %.4f p_true_fdc %.4f p_fit %.4f p_fit_fdc %.4f sigma_p %.4f "
                "z_fit %.2f z_true %.2f sigma_z %.2f r_fit %.3f theta_true_fdc %.4f "
                "theta_fit_fdc %.4f r_true_fdc %.2f theta_fit %.4f sigma_theta %.4f\n",
                std::hypot(truth.px, truth.py, truth.pz),
                fdc.track ? std::hypot(fdc.px, fdc.py, fdc.pz) : NAN, p_fit.Mag(), p_fit_fdc,
                std::sqrt(MomentumVariance(best)), best.position().Z(),
                truth.vertex[2] + s * truth.pz, std::sqrt(best.errorMatrix()(5, 5)),
                best.position().Perp(), fdc.track ? DVector3(fdc.px, fdc.py, fdc.pz).Theta() : NAN,
                std::isfinite(p_fit_fdc) ? momentum.Theta() : NAN,
                fdc.track ? std::hypot(fdc.x, fdc.y) : NAN, p_fit.Theta(),
                std::sqrt(ThetaVariance(best)));
  std::string text = line;
  const TruthPoint& sc = truth.paddle_point;
  if (sc.track == 0) return text;
  const DVector3 at(sc.x, sc.y, sc.z), normal(sc.px, sc.py, sc.pz);
  const auto cross = [&](const DReferenceTrajectory& swim, DVector3& where, DVector3& mom) {
    return swim.GetIntersectionWithPlane(at, normal, where, mom, nullptr, nullptr, SYS_NULL) ==
           NOERROR;
  };
  DVector3 fit_at, fit_mom, thrown_at, thrown_mom;
  const bool fit_ok = cross(rt, fit_at, fit_mom);
  const bool thrown_ok = cross(from_thrown, thrown_at, thrown_mom);
  double p_thrown_fdc = NAN;
  if (fdc.track != 0 && from_thrown.GetIntersectionWithPlane(DVector3(fdc.x, fdc.y, fdc.z),
                                                             DVector3(0, 0, 1), crossing, momentum,
                                                             nullptr, nullptr, SYS_FDC) == NOERROR)
    p_thrown_fdc = momentum.Mag();
  std::snprintf(line, sizeof line,
                "  paddle %d at phi %.4f z %.2f r %.2f p %.4f theta %.4f | fit phi %.4f z %.2f | "
                "thrown phi %.4f z %.2f p %.4f p_fdc %.4f | fit p %.4f\n",
                sc.where, at.Phi(), at.Z(), at.Perp(), normal.Mag(), normal.Theta(),
                fit_ok ? fit_at.Phi() : NAN, fit_ok ? fit_at.Z() : NAN,
                thrown_ok ? thrown_at.Phi() : NAN, thrown_ok ? thrown_at.Z() : NAN,
                thrown_ok ? thrown_mom.Mag() : NAN, p_thrown_fdc, fit_ok ? fit_mom.Mag() : NAN);
  return text + line;
}

/// Where along z a trajectory loses its momentum: each 10 cm of z in which it loses more than
/// 5 MeV/c, as z:loss@r, with the loss (MeV/c) and the mean radius of its steps there (cm). A
/// slow track that grazes the forward chambers' frames loses there what decides where it ends.
std::string LossProfile(const DReferenceTrajectory& rt) {
  constexpr double kBin = 10.0;     // cm
  constexpr double kShown = 0.005;  // GeV/c
  struct Bin {
    double loss = 0, radius_sum = 0;
    int steps = 0;
  };
  std::map<int, Bin> bins;
  for (int i = 1; i < rt.Nswim_steps; ++i) {
    const auto& from = rt.swim_steps[i - 1];
    Bin& bin = bins[static_cast<int>(std::floor(from.origin.Z() / kBin))];
    bin.loss += from.mom.Mag() - rt.swim_steps[i].mom.Mag();
    bin.radius_sum += from.origin.Perp();
    ++bin.steps;
  }
  std::string text;
  char item[64];
  for (const auto& [index, bin] : bins) {
    if (bin.loss < kShown) continue;
    std::snprintf(item, sizeof item, " z%.0f:%.0f@r%.0f", index * kBin, 1000.0 * bin.loss,
                  bin.radius_sum / bin.steps);
    text += item;
  }
  return text;
}

/// The momentum where `rt` crosses the plane of the particle's first wall point over the
/// generator's momentum there, less 1; NaN where it does not cross.
double MomentumOffsetAtWall(const DReferenceTrajectory& rt, const TruthPoint& wall) {
  DVector3 crossing, momentum;
  if (rt.GetIntersectionWithPlane(DVector3(wall.x, wall.y, wall.z), DVector3(0, 0, 1), crossing,
                                  momentum, nullptr, nullptr, SYS_TOF) != NOERROR)
    return NAN;
  return momentum.Mag() / std::hypot(wall.px, wall.py, wall.pz) - 1.0;
}

/// Where the fit's trajectory and the swim from the thrown state cross the plane of the
/// particle's first wall point, with their momenta there, against that point.
std::string WallCrossings(const DReferenceTrajectory& rt, const DReferenceTrajectory& from_thrown,
                          const TruthPoint& wall) {
  const DVector3 at(wall.x, wall.y, wall.z);
  const auto crossing = [&at](const DReferenceTrajectory& swim) {
    DVector3 where, mom;
    char text[128];
    if (swim.GetIntersectionWithPlane(at, DVector3(0, 0, 1), where, mom, nullptr, nullptr,
                                      SYS_TOF) != NOERROR)
      return std::string(" none");
    std::snprintf(text, sizeof text, " x %.2f y %.2f p %.4f theta %.4f miss %.2f", where.X(),
                  where.Y(), mom.Mag(), mom.Theta(), (where - at).Mag());
    return std::string(text);
  };
  char line[160];
  std::snprintf(line, sizeof line, "  wall crossing point x %.2f y %.2f theta %.4f |", wall.x,
                wall.y, DVector3(wall.px, wall.py, wall.pz).Theta());
  return line + std::string(" fit") + crossing(rt) + " | thrown" + crossing(from_thrown) + "\n";
}

/// The event's central, forward and merged candidates, the wire-based fits of the judged mass
/// and the time-based fits of the judged hypothesis, each against the thrown state; then where
/// each candidate's swim, the judged fit's trajectory and a swim from the thrown state end,
/// against the particle's first wall point.
std::string TraceEvent(mota::JEventLoop* loop, uint64_t number, const Truth& truth,
                       const DChargedTrackHypothesis* best) {
  const DVector3 thrown(truth.px, truth.py, truth.pz);
  const double transverse_sq = truth.px * truth.px + truth.py * truth.py;
  const double s = -(truth.vertex[0] * truth.px + truth.vertex[1] * truth.py) / transverse_sq;
  char line[256];
  std::snprintf(line, sizeof line, "event %llu thrown theta %.4f p %.4f z %.2f wall %d\n",
                static_cast<unsigned long long>(number), thrown.Theta(), thrown.Mag(),
                truth.vertex[2] + s * truth.pz, truth.wall ? 1 : 0);
  std::string text = line;
  for (const char* tag : {"CDC", "FDCCathodes", ""}) {
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates, tag);
    for (const DTrackCandidate* c : candidates)
      text += TraceLine(*tag ? tag : "candidate", *c, CountHits(*c, false));
  }
  if (!best) return text;
  const auto fit = [&line](mota::oid_t candidate, float chisq, int ndof) {
    std::snprintf(line, sizeof line, " candidate %u chisq %.1f ndf %d",
                  static_cast<unsigned>(candidate), chisq, ndof);
    return std::string(line);
  };
  std::vector<const DTrackWireBased*> wirebased;
  loop->Get(wirebased);
  for (const DTrackWireBased* w : wirebased) {
    if (std::fabs(w->mass() - best->mass()) < 1e-4)
      text +=
          TraceLine("wire-based", *w, CountHits(*w, true), fit(w->candidateid, w->chisq, w->Ndof));
  }
  std::vector<const DTrackTimeBased*> tracks;
  best->Get(tracks);
  for (const DTrackTimeBased* t : tracks) {
    char start[96];
    std::snprintf(start, sizeof start, " start time %.3f (system %d)%s", t->t0(),
                  static_cast<int>(t->t0_detector()),
                  FittedForAnotherMass(*t) ? " of another mass's fit" : "");
    text += TraceLine("time-based", *t, CountHits(*t, true),
                      fit(t->candidateid, t->chisq, t->Ndof) + " z error " +
                          Number(std::sqrt(best->errorMatrix()(5, 5))) + start);
  }
  if (tracks.empty() || !tracks.front()->rt) return text;
  const DReferenceTrajectory& rt = *tracks.front()->rt;
  DReferenceTrajectory from_thrown(rt.GetBfield());
  from_thrown.SetMass(best->mass());
  from_thrown.SetDGeometry(rt.GetDGeometry());
  const DMatrixDSym exact(7);
  from_thrown.Swim(DVector3(truth.vertex[0], truth.vertex[1], truth.vertex[2]), thrown,
                   best->charge(), &exact);
  // Each candidate swum as the wire-based fit swims it to look for its hits: with the judged
  // mass, a slow candidate may stop before the forward chambers.
  {
    std::vector<const DTrackCandidate*> candidates;
    loop->Get(candidates);
    for (const DTrackCandidate* c : candidates) {
      DReferenceTrajectory search(rt.GetBfield());
      search.SetMass(best->mass());
      search.SetDGeometry(rt.GetDGeometry());
      search.FastSwim(c->position(), c->momentum(), c->charge(), 2000.0, 0.0, 370.0);
      text += "  candidate's swim" + TrajectoryEnd(search) + "\n";
    }
  }
  text += VertexLine(rt, from_thrown, truth, *best);
  const TruthPoint& wall = truth.wall_point;
  std::snprintf(line, sizeof line, "  wall point z %.2f p %.4f |", wall.track ? wall.z : 0.0,
                wall.track ? std::hypot(wall.px, wall.py, wall.pz) : 0.0);
  text += line + std::string(" fit's trajectory") + TrajectoryEnd(rt) + " | swim from thrown" +
          TrajectoryEnd(from_thrown) + "\n";
  if (wall.track != 0) {
    text += WallCrossings(rt, from_thrown, wall);
    text += "  loss of the fit's trajectory" + LossProfile(rt) + "\n";
    text += "  loss of the swim from thrown" + LossProfile(from_thrown) + "\n";
    std::vector<const DTOFPoint*> points;
    loop->Get(points);
    const DTOFPoint* own = nullptr;
    double own_distance = 1e9;
    for (const DTOFPoint* point : points) {
      const double d = std::hypot(point->Is_XPositionWellDefined() ? point->pos.x() - wall.x : 0.0,
                                  point->Is_YPositionWellDefined() ? point->pos.y() - wall.y : 0.0);
      if (d < own_distance) {
        own_distance = d;
        own = point;
      }
    }
    std::snprintf(line, sizeof line,
                  "  wall points %zu nearest %.2f cm measures x %d y %d t %.2f true t %.2f\n",
                  points.size(), own ? own_distance : NAN,
                  own ? own->Is_XPositionWellDefined() : -1,
                  own ? own->Is_YPositionWellDefined() : -1, own ? own->t : NAN, wall.t);
    text += line;
  }
  return text;
}

/// Chi-square of the fit's description of all its `hits`, each hit left out counting at the
/// fitter's 3.5-sigma cut.
double ChiSquareOfAll(const DTrackFitter& fitter, size_t hits) {
  constexpr double kCutSq = 3.5 * 3.5;
  const size_t used = fitter.GetCDCFitHits().size() + fitter.GetFDCFitHits().size();
  return fitter.GetChisq() + kCutSq * static_cast<double>(hits > used ? hits - used : 0);
}

/// The judged time-based track's own straws refitted with drift times from three starts: the
/// wire-based track, the same with the thrown dip and the z of the thrown line at the beam line,
/// and the thrown state, each at the track's start time; then the thrown state at the generated
/// start time. Each gives the chi-square of all the straws (a straw left out at the cut), the
/// degrees of freedom, its dip and z: whether the drift distances tell the right dip apart.
std::string DipRefits(mota::JEventLoop* loop, uint64_t number, const Truth& truth,
                      const DChargedTrackHypothesis* best) {
  std::vector<const DTrackTimeBased*> tracks;
  best->Get(tracks);
  if (tracks.empty()) return "";
  const DTrackTimeBased& track = *tracks.front();
  std::vector<const DTrackWireBased*> wirebased;
  track.Get(wirebased);
  std::vector<const DTrackFitter*> fitters;
  loop->Get(fitters);
  if (wirebased.empty() || fitters.empty()) return "";
  auto& fitter = *const_cast<DTrackFitter*>(fitters.front());
  std::vector<const DCDCTrackHit*> straws;
  track.GetT(straws);
  const DVector3 thrown(truth.px, truth.py, truth.pz);
  const double transverse_sq = truth.px * truth.px + truth.py * truth.py;
  const double s = -(truth.vertex[0] * truth.px + truth.vertex[1] * truth.py) / transverse_sq;
  const double thrown_z = truth.vertex[2] + s * truth.pz;
  const DTrackWireBased& w = *wirebased.front();
  DVector3 right_mom = w.momentum();
  right_mom.SetTheta(thrown.Theta());
  right_mom.SetMag(w.momentum().Perp() / std::sin(thrown.Theta()));
  DVector3 right_pos = w.position();
  right_pos.SetZ(thrown_z);
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  struct Start {
    const char* name;
    DVector3 pos, mom;
    double t0;
    DetectorSystem_t detector;
  };
  const Start starts[] = {
      {"own", w.position(), w.momentum(), track.t0(), track.t0_detector()},
      {"right_dip", right_pos, right_mom, track.t0(), track.t0_detector()},
      {"thrown", vertex, thrown, track.t0(), track.t0_detector()},
      {"thrown_t0", vertex, thrown, truth.vertex_time, SYS_START},
  };
  int stereo = 0;
  for (const DCDCTrackHit* hit : straws)
    stereo += hit->is_stereo;
  char line[512];
  std::snprintf(line, sizeof line,
                "dip event %llu aligned %d straws %zu stereo %d chisq %.2f ndf %d theta %.4f "
                "thrown %.4f z %.2f thrown_z %.2f t0 %.2f true_t0 %.2f",
                static_cast<unsigned long long>(number),
                best->momentum().Angle(thrown) < kAligned ? 1 : 0, straws.size(), stereo,
                track.chisq, track.Ndof, track.momentum().Theta(), thrown.Theta(),
                track.position().Z(), thrown_z, track.t0(), truth.vertex_time);
  std::string text = line;
  // The side of each straw's wire the fit passes, as the azimuth from the wire to the track,
  // for each start; the thrown state's fit is the reference.
  std::vector<std::map<const DCDCTrackHit*, double>> sides;
  for (const Start& start : starts) {
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(straws);
    const auto status = fitter.FitTrack(start.pos, start.mom, track.charge(), track.mass(),
                                        start.t0, start.detector);
    const DKinematicData& fitted = fitter.GetFitParameters();
    const bool ok =
        status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement;
    std::snprintf(
        line, sizeof line, " | %s %s all %.2f chisq %.2f ndf %d theta %.4f z %.2f", start.name,
        ok ? "ok" : "failed", ok ? ChiSquareOfAll(fitter, straws.size()) : NAN, fitter.GetChisq(),
        fitter.GetNdof(), ok ? fitted.momentum().Theta() : NAN, ok ? fitted.position().Z() : NAN);
    text += line;
    sides.emplace_back();
    if (ok) {
      for (const DTrackFitter::pull_t& pull : fitter.GetPulls())
        if (pull.cdc_hit) sides.back()[pull.cdc_hit] = pull.docaphi;
    }
  }
  // For each start, the stereo and axial straws passed on the other side than the thrown fit
  // passes them.
  const auto& reference = sides[2];
  for (size_t i = 0; i < sides.size(); ++i) {
    int stereo_flips = 0, axial_flips = 0;
    for (const auto& [hit, phi] : sides[i]) {
      const auto found = reference.find(hit);
      if (found == reference.end()) continue;
      const double turn = std::remainder(phi - found->second, 2.0 * M_PI);
      if (std::fabs(turn) > 0.5 * M_PI) ++(hit->is_stereo ? stereo_flips : axial_flips);
    }
    std::snprintf(line, sizeof line, " | %s other_side stereo %d axial %d", starts[i].name,
                  stereo_flips, axial_flips);
    text += line;
  }
  return text + "\n";
}

class Judge : public mota::JEventProcessor {
 public:
  Judge(Particle_t type, const std::vector<Truth>& truth, double period, bool trace, bool dip)
      : type_(type),
        truth_(truth),
        period_(period),
        trace_(trace),
        dip_(dip),
        outcomes_(truth.size()) {}
  const char* className() override { return "Judge"; }

  jerror_t evnt(mota::JEventLoop* loop, uint64_t number) override {
    if (number < 1 || number > truth_.size()) return NOERROR;
    const Truth& truth = truth_[number - 1];
    std::vector<const DChargedTrackHypothesis*> hypotheses;
    std::vector<const DEventRFBunch*> bunches;
    loop->Get(hypotheses);
    loop->Get(bunches);
    const DVector3 thrown(truth.px, truth.py, truth.pz);
    const DChargedTrackHypothesis* best = nullptr;
    for (const DChargedTrackHypothesis* h : hypotheses) {
      if (h->PID() != type_) continue;
      if (!best || h->momentum().Angle(thrown) < best->momentum().Angle(thrown)) best = h;
    }
    Outcome out;
    if (best) {
      out.track = true;
      out.aligned = best->momentum().Angle(thrown) < kAligned;
      out.bcal = best->Get_BCALShowerMatchParams() != nullptr;
      out.tof = best->Get_TOFHitMatchParams() != nullptr;
      out.sc = best->Get_SCHitMatchParams() != nullptr;
      if (const DTOFHitMatchParams* m = best->Get_TOFHitMatchParams()) {
        const TruthPoint& own = truth.wall_point;
        const DTOFPoint* point = m->dTOFPoint;
        out.tof_wrong = own.track == 0 || !point ||
                        std::hypot(point->Is_XPositionWellDefined() ? point->pos.x() - own.x : 0.0,
                                   point->Is_YPositionWellDefined() ? point->pos.y() - own.y
                                                                    : 0.0) > kOwnWallPoint;
      }
      if (const DSCHitMatchParams* m = best->Get_SCHitMatchParams()) {
        out.sc_wrong = truth.paddle_point.track == 0 || !m->dSCHit ||
                       m->dSCHit->sector != truth.paddle_point.where;
      }
      out.t1 = best->t1_detector();
      out.beta = std::isfinite(best->measuredBeta());
      const double variance = best->errorMatrix()(6, 6);
      const double true_time = sample::TimeAt(truth, best->position(), best->mass());
      if (out.t1 != SYS_NULL && variance > 0)
        out.pull = (true_time - best->time()) / std::sqrt(variance);
      if (const DSCHitMatchParams* m = best->Get_SCHitMatchParams()) {
        out.pull_sc = (true_time - (m->dHitTime - m->dFlightTime)) /
                      std::sqrt(kSCTimeVariance + m->dHitTimeVariance + m->dFlightTimeVariance);
      }
      const double p_true = thrown.Mag();
      const DVector3 p_fit = best->momentum();
      out.p_offset = p_fit.Mag() / p_true - 1.0;
      const double var_p = MomentumVariance(*best);
      if (var_p > 0) out.p_pull = (p_fit.Mag() - p_true) / std::sqrt(var_p);
      out.z_pull = VertexZPull(*best, truth);
      std::vector<const DTrackTimeBased*> tracks;
      best->Get(tracks);
      if (!tracks.empty()) {
        out.t0_far = !(std::fabs(tracks.front()->t0() - true_time) <= kOutOfTime);
        out.borrowed = FittedForAnotherMass(*tracks.front());
        out.start_miss = std::fabs(tracks.front()->t0() - true_time);
      }
      if (!tracks.empty() && tracks.front()->rt) {
        const DReferenceTrajectory& rt = *tracks.front()->rt;
        const TruthPoint& crossed = truth.paddle_point;
        if (crossed.track != 0 && rt.Nswim_steps > 0) {
          const DVector3 at(crossed.x, crossed.y, crossed.z),
              along(crossed.px, crossed.py, crossed.pz);
          out.sc_beyond = (best->position() - at).Dot(along) > 0;
          out.sc_short = (rt.swim_steps[rt.Nswim_steps - 1].origin - at).Dot(along) < 0;
          if (out.sc_beyond) out.sc_beyond_dphi = AzimuthMissBehindStart(rt, crossed);
        }
        double target_z = 0, target_length = 0;
        if (rt.GetDGeometry() && rt.GetDGeometry()->GetTargetZ(target_z) &&
            rt.GetDGeometry()->GetTargetLength(target_length)) {
          const double from_centre = best->position().Z() - target_z;
          out.in_target = std::fabs(from_centre) <= 0.5 * target_length;
          if (!out.in_target) out.target_side = from_centre > 0 ? 1 : -1;
        }
        const TruthPoint& fdc = truth.fdc_point;
        DVector3 crossing, momentum;
        if (fdc.track != 0 &&
            rt.GetIntersectionWithPlane(DVector3(fdc.x, fdc.y, fdc.z), DVector3(0, 0, 1), crossing,
                                        momentum, nullptr, nullptr, SYS_FDC) == NOERROR) {
          out.p_offset_fdc = momentum.Mag() / std::hypot(fdc.px, fdc.py, fdc.pz) - 1.0;
        }
        DReferenceTrajectory scatter(rt.GetBfield());
        scatter.SetMass(best->mass());
        scatter.SetDGeometry(rt.GetDGeometry());
        const DMatrixDSym exact(7);
        scatter.Swim(DVector3(truth.vertex[0], truth.vertex[1], truth.vertex[2]), thrown,
                     best->charge(), &exact);
        const DVector3 start = best->position();
        const double mass = best->mass();
        if (const auto* m = best->Get_BCALShowerMatchParams())
          out.flight_bcal = FlightPull(rt, truth, truth.barrel_point, SYS_NULL, start, mass,
                                       m->dFlightTimeVariance);
        if (const auto* m = best->Get_TOFHitMatchParams())
          out.flight_tof =
              FlightPull(rt, truth, truth.wall_point, SYS_TOF, start, mass, m->dFlightTimeVariance);
        if (const auto* m = best->Get_SCHitMatchParams())
          out.flight_sc = FlightPull(rt, truth, truth.paddle_point, SYS_NULL, start, mass,
                                     m->dFlightTimeVariance);
        if (fdc.track != 0) {
          const DVector3 radial(fdc.x, fdc.y, 0);
          out.fdc = PullsAt(rt, fdc, DVector3(0, 0, 1), radial, SYS_FDC);
          out.fdc_scatter = PullsAt(scatter, fdc, DVector3(0, 0, 1), radial, SYS_FDC);
        }
        if (const TruthPoint* end = PointOnPlane(truth.fdc_points, tracks.front()->measured_end.z))
          out.fdc_end = PullsAt(rt, *end, DVector3(0, 0, 1), DVector3(end->x, end->y, 0), SYS_FDC);
        const TruthPoint& wall = truth.wall_point;
        if (wall.track != 0) {
          out.wall = PullsAt(rt, wall, DVector3(0, 0, 1), DVector3(1, 0, 0), SYS_TOF);
          out.wall_scatter = PullsAt(scatter, wall, DVector3(0, 0, 1), DVector3(1, 0, 0), SYS_TOF);
          double variance = 0;
          if (scatter.GetPlaneCrossingTimeVariance(DVector3(wall.x, wall.y, wall.z),
                                                   DVector3(0, 0, 1), variance, SYS_TOF)) {
            const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
            out.flight_tof_scatter =
                FlightPull(scatter, truth, wall, SYS_TOF, vertex, mass, variance);
          }
          const auto ends_short = [&wall](const DReferenceTrajectory& swim) {
            return swim.Nswim_steps > 0 &&
                   swim.swim_steps[swim.Nswim_steps - 1].origin.Z() < wall.z;
          };
          out.wall_short = ends_short(rt);
          out.wall_short_scatter = ends_short(scatter);
          DReferenceTrajectory fitted_p(rt.GetBfield());
          fitted_p.SetMass(mass);
          fitted_p.SetDGeometry(rt.GetDGeometry());
          fitted_p.Swim(DVector3(truth.vertex[0], truth.vertex[1], truth.vertex[2]),
                        best->momentum().Mag() * thrown.Unit(), best->charge(), &exact);
          out.wall_short_fitted_p = ends_short(fitted_p);
          out.wall_p_fit = MomentumOffsetAtWall(rt, wall);
          out.wall_p_thrown = MomentumOffsetAtWall(scatter, wall);
        }
        const TruthPoint& sc = truth.paddle_point;
        const DVector3 sc_normal(sc.px, sc.py, sc.pz), sc_azimuth(-sc.y, sc.x, 0);
        if (sc.track != 0) {
          out.paddle = PullsAt(rt, sc, sc_normal, sc_azimuth, SYS_NULL);
          out.paddle_scatter = PullsAt(scatter, sc, sc_normal, sc_azimuth, SYS_NULL);
          out.sc_scatter = StartTimePullFromTruth(loop, scatter, truth, out.pull_sc_scatter_time);
        }
      }
      if (!tracks.empty()) {
        out.planeless = truth.fdc_point.track != 0 && CountHits(*tracks.front(), true).planes == 0;
        out.dedx_samples = tracks.front()->dNumHitsUsedFordEdx_CDC >= kMinSamplesUsed ||
                           tracks.front()->dNumHitsUsedFordEdx_FDC >= kMinSamplesUsed;
      }
      const DParticleID* service = nullptr;
      loop->GetSingle(service);
      if (const auto* pid = dynamic_cast<const DParticleID_PID1*>(service);
          pid && !tracks.empty()) {
        double p_cdc = NAN, p_fdc = NAN;
        pid->ChamberMomenta(*best, *tracks.front(), p_cdc, p_fdc);
        out.straws = LossAgainstTruth(*pid, *best, *tracks.front(), truth, true, p_cdc);
        out.planes = LossAgainstTruth(*pid, *best, *tracks.front(), truth, false, p_fdc);
      }
      out.dedx_ndf = best->dNDF_DCdEdx;
      out.dedx_chisq = best->dChiSq_DCdEdx;
      if (!bunches.empty()) {
        out.rf_right = std::fabs(bunches.front()->dTime - truth.bunch_time) < 0.5 * period_;
      }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (trace_) {
      std::string text = TraceEvent(loop, number, truth, best);
      if (best) {
        char line[224];
        std::snprintf(line, sizeof line,
                      "  judged aligned %d paddle %d sc %d sc_wrong %d rf_right %d t1 %d "
                      "tof %d tof_wrong %d wall pulls %.2f %.2f bunch %.2f true %.2f votes %d\n",
                      out.aligned ? 1 : 0, truth.paddle_point.track != 0 ? 1 : 0, out.sc ? 1 : 0,
                      out.sc_wrong ? 1 : 0, out.rf_right ? 1 : 0, static_cast<int>(out.t1),
                      out.tof ? 1 : 0, out.tof_wrong ? 1 : 0, out.wall.first, out.wall.second,
                      bunches.empty() ? NAN : bunches.front()->dTime, truth.bunch_time,
                      bunches.empty() ? -1 : static_cast<int>(bunches.front()->dNumParticleVotes));
        text += line;
      }
      std::fputs(text.c_str(), stderr);
    }
    if (dip_ && best) std::fputs(DipRefits(loop, number, truth, best).c_str(), stderr);
    outcomes_[number - 1] = out;
    return NOERROR;
  }

  std::vector<Outcome> Outcomes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return outcomes_;
  }

 private:
  Particle_t type_;
  const std::vector<Truth>& truth_;
  double period_;
  bool trace_;
  bool dip_;
  mutable std::mutex mutex_;
  std::vector<Outcome> outcomes_;
};

double Fraction(int pass, int all) {
  return all > 0 ? static_cast<double>(pass) / all : NAN;
}

/// Half the 16-84% interval: the Gaussian width, robust against the tails.
double Width(std::vector<double> values) {
  if (values.size() < 10) return NAN;
  std::sort(values.begin(), values.end());
  const auto at = [&values](double f) {
    return values[static_cast<size_t>(f * static_cast<double>(values.size() - 1))];
  };
  return 0.5 * (at(0.8413) - at(0.1587));
}

/// The pulls and misses of one kind of crossing over a case.
struct CrossingFigures {
  std::vector<double> first, second, miss;
  void Keep(const Outcome::CrossingPulls& pulls) {
    if (std::isfinite(pulls.first)) first.push_back(pulls.first);
    if (std::isfinite(pulls.second)) second.push_back(pulls.second);
    if (std::isfinite(pulls.miss)) miss.push_back(pulls.miss);
  }
  /// Both directions' pulls together.
  std::vector<double> Pooled() const {
    std::vector<double> all = first;
    all.insert(all.end(), second.begin(), second.end());
    return all;
  }
};

double Median(std::vector<double> values) {
  if (values.size() < 10) return NAN;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

/// sqrt(chi^2) of one degree of freedom folds the pull; its width is the 68% point.
double FoldedPullWidth(std::vector<double> folded) {
  if (folded.size() < 10) return NAN;
  std::sort(folded.begin(), folded.end());
  return folded[static_cast<size_t>(0.6827 * static_cast<double>(folded.size() - 1))];
}

/// Largest relative departure of the probability's counts in kProbabilityBins bins above the
/// floor from their mean.
double Flatness(const std::vector<double>& probabilities) {
  std::array<int, kProbabilityBins> counts{};
  int total = 0;
  for (double prob : probabilities) {
    if (!(prob >= kProbabilityFloor) || prob > 1.0) continue;
    const int bin = std::min(kProbabilityBins - 1,
                             static_cast<int>((prob - kProbabilityFloor) /
                                              (1.0 - kProbabilityFloor) * kProbabilityBins));
    ++counts[bin];
    ++total;
  }
  if (total < 10 * kProbabilityBins) return NAN;
  const double mean = static_cast<double>(total) / kProbabilityBins;
  double worst = 0;
  for (int c : counts)
    worst = std::max(worst, std::fabs(c / mean - 1.0));
  return worst;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(10, std::atoi(argv[1])) : kDefaultEvents;
  const std::string only_particle = argc > 2 ? argv[2] : "";
  const double only_p = argc > 3 ? std::atof(argv[3]) : 0.0;
  const double only_theta = argc > 4 ? std::atof(argv[4]) : 0.0;
  bool pairs = false, trace = false, thrown_seeds = false, dip = false, unscattered = false;
  for (int i = 5; i < argc; ++i) {
    const std::string word = argv[i];
    pairs = pairs || word == "pair";
    trace = trace || word == "trace";
    thrown_seeds = thrown_seeds || word == "thrown";
    unscattered = unscattered || word == "unscattered";
    dip = dip || word == "dip";
  }
  const bench_support::ScratchFolder scratch("pid_truth");
  if (!scratch) return 1;
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  const std::string path = scratch.File("case.zohm");
  std::vector<std::string> figures;
  // Each case keeps the seed of its place in the whole grid, so that a case run alone sees the
  // events it sees in the full run.
  unsigned long long seed = kFirstSeed;
  for (const Particle& particle : kParticles) {
    std::vector<double> probabilities, dedx_pulls;
    for (double p : kMomenta) {
      for (double theta : kAngles) {
        const unsigned long long case_seed = seed++;
        if (!only_particle.empty() && only_particle != particle.name) continue;
        if ((only_p > 0 && p != only_p) || (only_theta > 0 && theta != only_theta)) continue;
        std::string program = "pid_truth_benchmarks", threads = "--nthreads=3", source = path;
        std::string thrown_tag = "-PDEFTAG:DTrackCandidate=THROWN";
        std::vector<char*> app_argv = {program.data(), threads.data()};
        if (thrown_seeds) app_argv.push_back(thrown_tag.data());
        app_argv.push_back(source.data());
        app_argv.push_back(nullptr);
        DApplication app(static_cast<int>(app_argv.size()) - 1, app_argv.data());
        const std::vector<Truth> truth = sample::WriteSingleParticles(
            app, kRun, path, particle.type, p, theta, events, case_seed,
            !pairs                              ? Unknown
            : ParticleCharge(particle.type) > 0 ? PiMinus
                                                : PiPlus,
            true, !unscattered);
        const sample::DetectorOptions nominal;
        auto* judge = new Judge(particle.type, truth, nominal.rf_period, trace, dip);
        app.AddProcessor(judge);
        if (app.Run() != 0) {
          std::fprintf(stderr, "the reconstruction failed on %s\n", path.c_str());
          return 1;
        }
        const std::vector<Outcome> outcomes = judge->Outcomes();
        int barrel = 0, bcal = 0, wall = 0, tof = 0, timed = 0, beta = 0, paddle = 0, sc = 0;
        int tracks = 0, aligned = 0, timing_aligned = 0, rf = 0, samples = 0, formed = 0;
        int dedx_terms = 0, dedx_low = 0;
        std::vector<double> case_dedx_pulls;
        int tof_all = 0, tof_wrong = 0, sc_all = 0, sc_wrong = 0, t0_far = 0;
        int sc_beyond = 0, sc_short = 0;
        int crossed = 0, sc_scatter = 0;
        std::vector<double> pull_sc_aligned, z_pulls, pull_sc_scatter_time;
        std::vector<double> sc_beyond_dphi, sc_beyond_pull_z;
        std::vector<double> pull_bcal, pull_tof, pull_sc, flight_bcal, flight_tof, flight_sc;
        std::vector<double> flight_tof_scatter;
        int wall_short = 0, wall_borrowed = 0, tof_borrowed = 0, wall_planeless = 0;
        int tof_planeless = 0, wall_short_scatter = 0, wall_short_fitted_p = 0;
        std::vector<double> wall_p_fit, wall_p_thrown;
        std::vector<double> start_miss, start_miss_borrowed;
        std::vector<double> p_offsets, p_pulls, p_offsets_fdc, p_pulls_target;
        std::vector<double> p_pulls_upstream, p_pulls_downstream;
        std::vector<double> loss_true_p, loss_generated, curve_pulls;
        CrossingFigures at_wall, at_paddle, scatter_wall, scatter_paddle, at_fdc, scatter_fdc,
            at_fdc_end;
        for (size_t i = 0; i < outcomes.size(); ++i) {
          const Truth& t = truth[i];
          const Outcome& o = outcomes[i];
          if (!o.track) continue;
          aligned += o.aligned;
          barrel += t.barrel;
          bcal += t.barrel && o.bcal;
          const bool forward_wall = t.wall && !t.barrel;
          wall += forward_wall;
          tof += forward_wall && o.tof;
          wall_short += forward_wall && o.wall_short;
          wall_short_scatter += forward_wall && o.wall_short_scatter;
          wall_short_fitted_p += forward_wall && o.wall_short_fitted_p;
          wall_planeless += forward_wall && o.planeless;
          tof_planeless += forward_wall && o.planeless && o.tof;
          if (forward_wall && std::isfinite(o.wall_p_thrown))
            wall_p_thrown.push_back(o.wall_p_thrown);
          if (forward_wall && o.aligned && std::isfinite(o.wall_p_fit))
            wall_p_fit.push_back(o.wall_p_fit);
          wall_borrowed += forward_wall && o.borrowed;
          if (std::isfinite(o.start_miss)) {
            start_miss.push_back(o.start_miss);
            if (o.borrowed) start_miss_borrowed.push_back(o.start_miss);
          }
          tof_borrowed += forward_wall && o.borrowed && o.tof;
          paddle += t.paddle && o.aligned;
          crossed += t.paddle;
          sc += t.paddle && o.aligned && o.sc;
          t0_far += t.paddle && o.aligned && o.t0_far;
          sc_beyond += t.paddle && o.aligned && o.sc_beyond;
          if (t.paddle && o.aligned && o.sc_beyond) {
            if (std::isfinite(o.sc_beyond_dphi)) sc_beyond_dphi.push_back(o.sc_beyond_dphi);
            if (std::isfinite(o.z_pull)) sc_beyond_pull_z.push_back(std::fabs(o.z_pull));
          }
          sc_short += t.paddle && o.aligned && o.sc_short;
          sc_scatter += t.paddle && o.sc_scatter;
          if (o.aligned && std::isfinite(o.pull_sc)) pull_sc_aligned.push_back(o.pull_sc);
          if (std::isfinite(o.pull_sc_scatter_time))
            pull_sc_scatter_time.push_back(o.pull_sc_scatter_time);
          const bool reached_timing = t.barrel || t.wall || t.forward;
          timed += reached_timing;
          beta += reached_timing && o.beta;
          if (o.t1 == SYS_BCAL && std::isfinite(o.pull)) pull_bcal.push_back(o.pull);
          if (o.t1 == SYS_TOF && std::isfinite(o.pull)) pull_tof.push_back(o.pull);
          const std::pair<double, std::vector<double>*> kept[] = {
              {o.pull_sc, &pull_sc},
              {o.flight_bcal, &flight_bcal},
              {o.flight_tof, &flight_tof},
              {o.flight_tof_scatter, &flight_tof_scatter},
              {o.flight_sc, &flight_sc}};
          for (const auto& [value, into] : kept) {
            if (std::isfinite(value)) into->push_back(value);
          }
          if (o.aligned) {
            if (std::isfinite(o.p_offset)) p_offsets.push_back(o.p_offset);
            if (std::isfinite(o.p_pull)) p_pulls.push_back(o.p_pull);
            if (std::isfinite(o.z_pull)) z_pulls.push_back(o.z_pull);
            if (std::isfinite(o.p_offset_fdc)) p_offsets_fdc.push_back(o.p_offset_fdc);
            if (o.in_target && std::isfinite(o.p_pull)) p_pulls_target.push_back(o.p_pull);
            if (o.target_side < 0 && std::isfinite(o.p_pull)) p_pulls_upstream.push_back(o.p_pull);
            if (o.target_side > 0 && std::isfinite(o.p_pull))
              p_pulls_downstream.push_back(o.p_pull);
            at_wall.Keep(o.wall);
            at_paddle.Keep(o.paddle);
            scatter_wall.Keep(o.wall_scatter);
            at_fdc.Keep(o.fdc);
            at_fdc_end.Keep(o.fdc_end);
            scatter_fdc.Keep(o.fdc_scatter);
            scatter_paddle.Keep(o.paddle_scatter);
          }
          for (const Outcome::Loss& l : {o.straws, o.planes}) {
            if (!(l.width > 0)) continue;
            loss_true_p.push_back((l.measured - l.curve_true) / l.width);
            if (std::isfinite(l.generated))
              loss_generated.push_back((l.generated - l.curve_true) / l.width);
            if (l.curve_error > 0 && std::isfinite(l.curve_fit))
              curve_pulls.push_back((l.curve_fit - l.curve_true) / l.curve_error);
          }
          tof_all += o.tof;
          tof_wrong += o.tof && o.tof_wrong;
          sc_all += o.aligned && o.sc;
          sc_wrong += o.aligned && o.sc && o.sc_wrong;
          ++tracks;
          const bool voter = t.paddle || t.barrel || t.wall || t.forward;
          timing_aligned += o.aligned && voter;
          rf += o.aligned && voter && o.rf_right;
          samples += o.dedx_samples;
          formed += o.dedx_samples && o.dedx_ndf > 0;
          if (o.dedx_ndf > 0) {
            const double prob = TMath::Prob(o.dedx_chisq, static_cast<int>(o.dedx_ndf));
            probabilities.push_back(prob);
            ++dedx_terms;
            dedx_low += prob < kProbabilityFloor;
            if (o.dedx_ndf == 1) case_dedx_pulls.push_back(std::sqrt(o.dedx_chisq));
          }
        }
        const std::string name = std::string(pairs ? "pair_" : "") +
                                 (thrown_seeds ? "thrown_" : "") +
                                 (unscattered ? "unscattered_" : "") + particle.name + "_" +
                                 Number(p) + "gev_" + Number(theta) + "deg";
        const auto figure = [&](const char* what, double value) {
          if (std::isfinite(value))
            figures.push_back("pid." + std::string(what) + "." + name + "\t" + Number(value));
        };
        figure("track", Fraction(tracks, events));
        figure("track_aligned", Fraction(aligned, tracks));
        figure("bcal_match", Fraction(bcal, barrel));
        figure("tof_match", Fraction(tof, wall));
        figure("beta", Fraction(beta, timed));
        figure("pull_bcal", Width(pull_bcal));
        figure("pull_tof", Width(pull_tof));
        figure("pull_sc", Width(pull_sc));
        figure("pull_sc_aligned", Width(pull_sc_aligned));
        figure("pull_sc_scatter_time", Width(pull_sc_scatter_time));
        figure("flight_pull_bcal", Width(flight_bcal));
        figure("flight_pull_tof", Width(flight_tof));
        figure("flight_pull_tof_scatter", Width(flight_tof_scatter));
        figure("wall_short", Fraction(wall_short, wall));
        figure("wall_short_scatter", Fraction(wall_short_scatter, wall));
        figure("wall_short_fitted_p", Fraction(wall_short_fitted_p, wall));
        figure("wall_planeless", Fraction(wall_planeless, wall));
        figure("tof_match_planeless", Fraction(tof_planeless, wall_planeless));
        figure("wall_p_fit", Median(wall_p_fit));
        figure("wall_p_thrown", Median(wall_p_thrown));
        figure("wall_borrowed", Fraction(wall_borrowed, wall));
        figure("tof_match_borrowed", Fraction(tof_borrowed, wall_borrowed));
        figure("start_miss", Median(start_miss));
        figure("start_miss_borrowed", Median(start_miss_borrowed));
        figure("flight_pull_sc", Width(flight_sc));
        figure("sc_match", Fraction(sc, paddle));
        figure("t0_far", Fraction(t0_far, paddle));
        figure("sc_beyond", Fraction(sc_beyond, paddle));
        figure("sc_beyond_dphi", Median(sc_beyond_dphi));
        figure("sc_beyond_pull_z", Median(sc_beyond_pull_z));
        figure("sc_short", Fraction(sc_short, paddle));
        figure("sc_match_scatter", Fraction(sc_scatter, crossed));
        figure("tof_wrong", Fraction(tof_wrong, tof_all));
        figure("sc_wrong", Fraction(sc_wrong, sc_all));
        figure("rf_right", Fraction(rf, timing_aligned));
        figure("rf_timeless", Fraction(aligned - timing_aligned, aligned));
        figure("pull_wall_x", Width(at_wall.first));
        figure("pull_wall_y", Width(at_wall.second));
        figure("miss_wall", Median(at_wall.miss));
        figure("pull_sc_phi", Width(at_paddle.first));
        figure("pull_sc_z", Width(at_paddle.second));
        figure("miss_sc", Median(at_paddle.miss));
        figure("pull_wall_scatter", Width(scatter_wall.Pooled()));
        figure("miss_wall_scatter", Median(scatter_wall.miss));
        figure("pull_fdc", Width(at_fdc.Pooled()));
        figure("miss_fdc", Median(at_fdc.miss));
        figure("pull_fdc_scatter", Width(scatter_fdc.Pooled()));
        figure("miss_fdc_scatter", Median(scatter_fdc.miss));
        figure("pull_fdc_end", Width(at_fdc_end.Pooled()));
        figure("miss_fdc_end", Median(at_fdc_end.miss));
        figure("pull_sc_scatter", Width(scatter_paddle.Pooled()));
        figure("miss_sc_scatter", Median(scatter_paddle.miss));
        figure("dedx_formed", Fraction(formed, samples));
        figure("dedx_pull_width", FoldedPullWidth(case_dedx_pulls));
        figure("dedx_low", Fraction(dedx_low, dedx_terms));
        figure("dedx_pull_true_p", Width(loss_true_p));
        figure("dedx_gen_offset", Median(loss_generated));
        figure("dedx_curve_pull", Width(curve_pulls));
        dedx_pulls.insert(dedx_pulls.end(), case_dedx_pulls.begin(), case_dedx_pulls.end());
        figure("p_bias", Median(p_offsets));
        figure("p_pull", Width(p_pulls));
        figure("pull_z", Width(z_pulls));
        figure("p_bias_fdc", Median(p_offsets_fdc));
        figure("p_pull_target", Width(p_pulls_target));
        figure("p_pull_upstream", Median(p_pulls_upstream));
        figure("p_pull_downstream", Median(p_pulls_downstream));
        std::fprintf(stderr, "%s: %d events, %d tracks, barrel %d wall %d paddle %d\n",
                     name.c_str(), events, tracks, barrel, wall, paddle);
      }
    }
    const double pull_width = FoldedPullWidth(dedx_pulls);
    const double flatness = Flatness(probabilities);
    if (std::isfinite(flatness))
      figures.push_back("pid.dedx_flatness." + std::string(particle.name) + "\t" +
                        Number(flatness));
    if (std::isfinite(pull_width))
      figures.push_back("pid.dedx_pull_width." + std::string(particle.name) + "\t" +
                        Number(pull_width));
  }
  std::fflush(stdout);
  for (const std::string& line : figures)
    std::printf("%s\n", line.c_str());
  return 0;
}
