// Tracks found and fitted, judged by the generator's truth.
//
// Grid: single pi+, pi-, K+, K- and protons from the target, 0.15-8 GeV/c, 8-120 degrees,
// transported by the sample generator (with and without energy loss and multiple scattering)
// through uniform fields of +2 T and -1.5 T, read back through the event source into the
// chamber, finding and fitting factories, so that every fit starts from the seed the finder
// gives it. Per case (on standard error) and summed over the grid (as figures):
//   tracks.efficiency          events with a candidate, of those whose track left 10 or more
//                              straw or forward-wire hits (p >= 0.3 GeV/c);
//   tracks.efficiency_loopers  the same below 0.3 GeV/c;
//   tracks.one_candidate       found events with exactly one candidate;
//   tracks.returning_arms      found events whose thrown track leaves the central chamber
//                              outward and comes back into it (per case "returning" on standard
//                              error), which reads as two tracks from the target;
//   tracks.one_candidate_not_returning  tracks.one_candidate over the other found events;
//   tracks.right_charge        found events whose first candidate has the thrown charge;
//   tracks.right_charge_fit    found events with time-based tracks, all of the thrown charge: the
//                              charge the physicist is given, of every hypothesis published;
//   tracks.no_timebased        found events (p >= 0.3 GeV/c) without any time-based track;
//   tracks.bad_success         time-based fits of the thrown mass reported successful that are
//                              more than 20% off in momentum, per fit;
//   tracks.bad_success_low_fom  of those, the share whose figure of merit (the fit's probability)
//                              is below 0.001, which a physicist's cut on it would drop;
//   tracks.good_low_fom        the same share among the fits within 20% of the thrown momentum;
//   tracks.tail_5sigma         fits beyond 5 core widths of their case's core (p >= 0.3);
//   tracks.pull_width_<name>   core width of the pull of each of the five fitted parameters
//   tracks.pull_mean_<name>    against the thrown vertex and momentum, and its core mean;
//   tracks.prob_lowest, tracks.prob_highest, tracks.prob_flatness  fractions of fits in the
//                              lowest and highest tenth of the fit probability, and the largest
//                              relative departure of any tenth from a tenth;
//   tracks.t0_bias_cdc_ns      median of the chamber-alone start time (the wire-based track's)
//                              less the true vertex time;
//   tracks.t0_bias_ns          median of the time-based track's start time less the true one;
//   tracks.t0_bias_cdc_timebased_ns  the same of the time-based tracks whose start time the
//                              central chamber measured alone;
//   tracks.t0_bias_fdc_timebased_ns  the same of those whose start time the forward chambers
//                              measured;
//   tracks.t0_after_earliest_hit  time-based fits of the thrown mass whose start time comes after
//                              the earliest of the hits they describe, which leaves that hit a
//                              negative drift time.
// The case of the Kalman table: 2,000 pi+ of 1 GeV/c at 60 degrees in 2 T without material,
// hits of analytic helices, seeds 10% and 20 mrad off, fitted as the time-based pass does:
//   tracks.kalman_bad5, tracks.kalman_bad20  fits reported successful more than 5% and 20% off;
//   tracks.kalman_core, tracks.kalman_rms    core width and rms of dp/p, percent;
//   tracks.kalman_reference_core             core width of the same fits started from the
//                                            true state, percent;
//   tracks.kalman_qpt_pull                   core width of the q/pt pull;
//   tracks.kalman_lsq_core, tracks.kalman_lsq_qpt_pull  the same of a least-squares helix fit
//                                            of the same hits told the thrown side of each
//                                            wire, from the thrown state;
//   tracks.bias_perfect                      core mean of dp/p of fits of perfect hits,
//                                            central and forward, percent.
// The forward grid: pi+, pi- and protons of 0.5-8 GeV/c at 3-20 degrees in +2 T and -1.5 T
// without material, with the forward chambers' hits alone, and per angle, of the first
// time-based fit of the thrown mass in each event:
//   tracks.forward_core_<angle>   mean over the angle's cases of the core width of dp/p, percent;
//   tracks.forward_rms_<angle>    rms of dp/p, percent;
//   tracks.forward_tail_<angle>   fraction beyond 5 core widths of its case's core;
//   tracks.forward_wrong_charge_<angle>  fraction of fits of the other charge;
//   tracks.forward_candidates_<angle>    candidates an event;
//   tracks.forward_sharing_<angle>       events in which two candidates share forward points
//                                        ("bench_tracks N forward shared" tells each apart);
// and the same as tracks.forward_all_* with the hits of both chambers, as the tracks leave them.
// Tracks that cross both chambers: pi+ and pi- of 1 GeV/c at 20 degrees with all their hits,
//   tracks.crossing_one_candidate  events with exactly one candidate, that of the thrown charge
//                                  with hits of both chambers;
//   tracks.crossing_bad            events whose fits of the thrown mass include one more than
//                                  20% off in momentum.
// Forward pions beside a slow proton: pi+ and pi- of 1.2 GeV/c at 5-12 degrees, each with a
// proton of 0.3 GeV/c at 72 degrees from the same vertex, 20-90 degrees away in azimuth, through
// the material, all their hits:
//   tracks.forward_beside_proton_twice  events in which time-based tracks of two candidates
//                                       share forward points.
// Forward pions near the target: pi+ and pi- of 1 and 3 GeV/c at 3 and 6 degrees in +2 T, -2 T and
// the solenoid's map, without material, with energy loss alone and with scattering as well; per
// case the bias of the fitted closest approach z (and of D, p and the transverse offset along the
// track) against the thrown one, and over the cases
//   tracks.forward_vertex_pull_mean_z, tracks.forward_vertex_pull_width_z  core mean and width
//                              of the z pull, without material and with all of it;
//   tracks.forward_vertex_pull_width_z_material_<angle>  core width of the z pull with all the
//                              material, per angle;
//   tracks.forward_vertex_bias_z_eloss_cm  mean of the cases' core mean of z less the thrown z
//                              with energy loss alone, where the track is a smooth curve.
// tracks.z_pull_beyond_10 is the fraction of centrally parametrised fits whose z lies more than
// ten of its errors from the thrown one. "bench_tracks loopers [N]" runs N events (300 by
// default) of pi+ and pi- of 0.15 and 0.3 GeV/c at 8 and 30 degrees, with all their hits, and
// tells each fit of |z pull| > 10 apart on standard error: its candidate's dip, z and straws
// (those of the arm coming back too), the fit's chi-square and straws, and fits of the same
// straws, and of the candidate's outgoing arm alone, started from the thrown state.
// "bench_tracks curls [N]" runs N events (20 by default) of the grid's cases of 0.15 GeV/c at
// 30-120 degrees and tells each event apart that did not give one candidate of the thrown charge
// and a fit within 20%: its candidates, and its wire-based and time-based tracks of every mass,
// with their hits on each arm of the thrown helix; and of each wire-based track that gave no
// time-based one, the hit search and time-based fit of it again, with the straws and points it
// kept of those it was given, of the wire-based track's and of its candidate's. Of a track at 90
// degrees that turns once back to its vertex at its own pt (no energy loss), whose circle does not
// tell which way it went round, it fits each half turn read as a track leaving the beam line:
// the outgoing half from the thrown state, the returning half from the thrown vertex the other
// way round with the other charge, both with the thrown start time as the start counter's; the
// case's line counts the events whose outgoing reading fits the better ("outgoing better").
// "bench_tracks slow [N]" runs N events (20 by default) of pi+-, K+- and protons of 0.15 and 0.3
// GeV/c at 8 and 30 degrees, which cross the forward chambers, with and without material, and
// tells each event apart that has other than one candidate of the thrown charge, no fit of the
// thrown mass or one more than 20% off: per forward package the thrown track's points, pt and z;
// the forward segments (charge, pt of their circle, the largest distance of a point from the
// thrown track and from the circle); the candidates and fits with their hits; and fits of the
// first candidate's hits, and of its forward points alone, started from the thrown state, and of
// its forward points alone started from the generator's state at the first forward plane; and
// the wire-based fits of the first candidate's hits from its own state with the thrown mass and
// with the pion's. "bench_tracks slow N eloss" runs the same with energy loss alone, without
// scattering. Every case line counts as "copied" the fits of the thrown mass that the time-based
// factory made from another hypothesis' fit instead of fitting them, and as "bad copied" those of
// them more than 20% off. "bench_tracks eloss" compares the fitter's mean energy loss per cm with
// the generator's along lines from the target (see ElossCase).
// "bench_tracks protons [N]" runs N events (20 by default) of protons of 0.3 and 0.5 GeV/c at
// every angle of the grid and tells each fit of the proton's mass apart (see TellProtonFit);
// "bench_tracks protons N eloss" runs them with energy loss alone, without scattering, and
// "bench_tracks protons N thrown" fits the truth-seeded candidates in place of the finder's.
// "bench_tracks charge [N]" runs N events (20 by default) of each case of the grid of 4 and 8 GeV/c
// at 30-120 degrees, whose charge the finder does not measure, and tells each event apart on a
// line of its own: the candidates, wire-based and time-based tracks (mass, charge, momentum,
// chi-square), a fit of the published hits of the thrown mass from the thrown state; of a
// wire-based track that gave no time-based track, the factory's fit of it again, its start time
// and its earliest straw against the thrown start time, and a fit of its straws but that one
// from the thrown start time; and the chain of fits of the first candidate's own hits from its
// state with its own charge and with the other one.
// "bench_tracks bad [N]" runs N events a case of the grid (30 by default) and tells each published
// fit of the thrown mass more than 20% off apart on a line of its own (see TellBadFit), with its
// own momentum error, followed by how its central candidate placed the stereo straws
// (TellStereoPlacement);
// "bench_tracks bad N tails" tells each fit beyond 5 core widths apart as well, as "tails" does,
// over the whole grid, and follows the line of each fit more than 20% off with that account of it
// ("badnote").
// "bench_tracks case PARTICLE P THETA BZ [N] [MATTER] [material [points] | tails | clones | bad |
// stiff | halves | curls]"
// runs N events (300 by default) of one case, PARTICLE one of pi+ pi- K+ K- p, with all the
// material ("all"), none, energy loss alone ("eloss") or scattering alone ("scatter"), the fit
// taking what the generator has; with "material" it fits each track again from the thrown state and
// tells, per region of r and z, the path of its reference trajectory and the fit's rho Z/A, mean
// loss and scattering along it against the material maps' over the same steps, with the generator's
// Bethe loss and its share of Highland's width of the path from the vertex, each forward fit's loss
// to the first forward plane against the thrown track's (with how far its reference trajectory
// passes there from the thrown track, and the fit's probability, and over the fits the shares of
// low probability by that distance), and of those fits from the thrown state the tenths of the
// probability, the rms pulls of the straws and of the forward strips by third of the path, the
// straws' fitted and measured drift distances against the thrown track's, the pulls of the five
// parameters, and each fit of probability below 0.01 on a line of its own.
// With "points" the fits from the thrown state take the forward points alone, where there are.
// With "tails" it tells each fit beyond 5 core widths apart, as "bench_tracks tails" does, and
// each event of a found track without any time-based track as "bench_tracks curls" does, and each
// wire-based track of the thrown mass whose chambers' start time lies more than 5 ns from the
// thrown one ("t0off"), with its three earliest hits: their times, whether the thrown track made
// them (or noise) and, of a straw, the thrown track's distance from its wire. Every case line
// ends with the median of the chambers' wire-based start times and of the time-based ones less
// the thrown start time, and how many lie more than 2, 5 and 10 ns from it.
// With "clones" it tells each event of more than one candidate as "bench_tracks clones" does.
// With "bad" it tells each fit more than 20% off apart as "bench_tracks bad" does.
// With "stiff" it fits each track's own hits again from the thrown state and start time (the
// reference) and prints per case the core widths of dp/p of the fits and of the references,
// Gluckstern's closed form of the straws' resolution (at 150 um and at the generator's resolution
// of each straw, over the radial span of the fit's straws), the fits and references more than 20%
// off against the count that the fits' own errors (times the q/pt pull's width) and the core
// predict of a Gaussian, and what each fit more than 20% off is, on a line of its own: as far off
// as its reference ("resolution") or a fault ("seed charge", "dropped", "sides", "start time",
// "other"); the first candidates of the other charge against the count that the core of their
// curvature about the thrown one predicts; and the fits of the candidates of either charge
// (straws, chi-square, core, fits more than 20% off), with each wrong-charge candidate's chain of
// fits from its own charge and from the other, timed.
// With "halves" it fits each half of the first turn of a looper as a track leaving the beam line
// (see TellHalvesOfTheTurn), and the case's line counts the turns whose outgoing half starts first
// by the start times their straws measure, with the median and quartiles of the lead, and those
// whose outgoing half fits the better by chi-square per degree of freedom ("halves").
// With "curls" it tells each event apart as "bench_tracks curls" does, with the thrown track's
// transverse momentum over each arm, the turns of which each candidate holds axial straws, and
// fits of the first candidate's straws from the thrown state and from the candidate's own, both
// wire-based and time-based with the thrown start time, and a time-based fit from the thrown state
// of those of its straws that the thrown track crossed on its first way out, before its circle
// turned back (the straws that a fit read outward from the beam line can describe); the case's
// line counts the time-based fits of the candidate's straws from the thrown state, and of those of
// the first way out where there are six or more, of the thrown charge within 20% ("reference
// right"). Under each of its candidates it tells the candidate's stereo straws ("stereo", see
// StereoOnCandidate): each one's arm of the thrown helix and ring, the path along the
// candidate's circle against the thrown track's, and the z where its wire crosses that circle
// less the thrown z; and how far the circle's own miss of the thrown track moves those z
// ("placed", see TellStereoPlacement). Every case line counts as "dip off" the found events whose
// first candidate's tan(lambda) lies more than 50% off the thrown one.
// "bench_tracks kalman" prints the figures of this case alone; "bench_tracks N" runs N events a
// case of the grid, and ends its standard error with a line per momentum, without material and
// with it ("by momentum"): the fractions of fits in the lowest and highest tenth of the
// probability and the core widths and means of the five pulls; "bench_tracks N forward" runs
// those of the forward grid and the crossing tracks alone, "bench_tracks N vertex" the forward
// pions near the target alone. "bench_tracks central [N]" runs N events (300 by default) of each of
// the central chamber's hard cases, its hits alone, perfect, smeared by 150 um and by the chamber's
// calibrated resolution ("calib"): tracks of 0.3 GeV/c that turn and leave through the end plate,
// loopers of 0.15 GeV/c, straight tracks of 4 GeV/c and protons of 0.3 GeV/c at 60 and 90 degrees.
// Per case it prints besides the grid's figures the candidates (cand5) and the fits (fit5) more
// than 5% off in momentum, the core widths of the five pulls, the fractions of fits in the lowest
// and highest tenth of the probability, and the events without a candidate. "bench_tracks scatter"
// compares the scattering the fitter adds along its tracks with the generator's and with Highland's
// width, and along slow protons that stop in the chamber (see ScatterCase). "bench_tracks tails
// [N]" runs N events (20 by default) of each case of the grid of 0.5 GeV/c and more and tells each
// fit beyond 5 core widths apart on standard error: the momenta of its candidate and wire-based
// track (with the latter's straws and points), its straws (noise among them, and those the thrown
// track passed within 0.5 mm of the wire) and forward points, the start time it was given against
// the thrown one, and fits of its own hits and of all the thrown track's hits started from the
// thrown state, and of its own hits from the thrown state with the start time it was given (a start
// time far off spoils the fit from any state); the hit search of the time-based fit again from the
// wire-based track, and per straw of its candidate whether the fit kept it on the thrown track's
// side of the wire (SidesOfStraws). The Kalman table's case prints the same of each fit
// more than 5% off, with the least-squares fit told the sides. "bench_tracks returns [N]" runs N
// events (100 by default) of each case of tracks that come back through the chamber and of real
// pairs on one circle, and prints how far apart the chamber's start times of their two candidates
// lie (see ReturningArms). "bench_tracks clones [N]" runs N events (20 by default) of pi+-, K+- of
// 0.15 GeV/c at 30-90 degrees and of 0.3 GeV/c at 8 and 30 degrees, with and without material, and
// tells each event of more than one candidate apart: the thrown track's points per forward package,
// each candidate (straws per arm, each straw of a candidate of eight or fewer, forward points and
// those of the thrown track), the central and forward finders' candidates with their segments,
// and what each extra candidate is (KindOfExtra); each case line counts the extra candidates by
// kind. "bench_tracks N clones" tells them so over the grid.
#include "CoreStatistics.h"
#include "KalmanTestKit.h"
#include "SampleTracks.h"
#include "ScratchFolder.h"

#include <BCAL/BCAL_init.h>
#include <CDC/DCDCTrackHit.h>
#include <FCAL/FCAL_init.h>
#include <FDC/DFDCPseudo.h>
#include <FDC/DFDCSegment.h>
#include <PID/PID_init.h>
#include <RF/RF_init.h>
#include <TOF/TOF_init.h>
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/fitting/TrackHits.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <DRiemannCircleSolver.h>
#include <TMath.h>
#include <units.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using finding_bench::kDegree;

using core_statistics::CoreMean;
using core_statistics::CoreWidth;
using core_statistics::Quantile;

struct Particle {
  Particle_t type;
  double q;
};
constexpr Particle kParticles[] = {
    {PiPlus, 1}, {PiMinus, -1}, {KPlus, 1}, {KMinus, -1}, {Proton, 1}};
constexpr double kMomenta[] = {0.15, 0.3, 0.5, 1.0, 2.0, 4.0, 8.0};
constexpr double kAngles[] = {8.0, 30.0, 60.0, 90.0, 120.0};
constexpr double kFields[] = {2.0, -1.5};
/// Straws of a looper's first way out that a fit of them alone needs: the fitter fits no fewer.
constexpr size_t kFewestWayOutStraws = 6;
int events_per_case = 30;   ///< a first argument says how many
bool diagnose = false;      ///< "bench_tracks loopers": each fit of |z pull| > 10 told apart
bool tell_curls = false;    ///< "bench_tracks curls": each event of one that went wrong told apart
bool tell_events = false;   ///< "bench_tracks slow": each event of other than one good track told
bool tell_tails = false;    ///< "bench_tracks tails": each fit beyond 5 core widths told apart
bool tell_charge = false;   ///< "bench_tracks charge": each event of a stiff track told apart
bool tell_bad = false;      ///< "bench_tracks bad": each published fit more than 20% off told apart
bool tell_protons = false;  ///< "bench_tracks protons": each fit of a slow proton told apart
bool tell_shared = false;   ///< "bench_tracks N forward shared": candidates sharing points told
bool thrown_candidates = false;  ///< the truth-seeded candidates in place of the finder's
bool tell_clones = false;  ///< "bench_tracks clones": each event of more than one candidate told
/// "bench_tracks case": the fit takes the energy loss and scattering the generator has, of each
/// alone as of both.
bool fit_loss = true, fit_scattering = true;
bool tell_material = false;  ///< "bench_tracks case ... material": the fit's matter by region
bool tell_stiff = false;     ///< "bench_tracks case ... stiff": fits against their references
bool tell_halves = false;    ///< "bench_tracks case ... halves": both halves of a turn read outward
constexpr int kRun = finding_bench::kRun;
/// A fit probability below which a physicist would not take a track as described by its hits.
constexpr double kLowFom = 1e-3;

/// What the grid gathers.
struct Tally {
  int tracks = 0, found = 0, loopers = 0, loopers_found = 0, single = 0, right_charge = 0;
  int right_charge_fit = 0;
  /// Found events whose first candidate's dip tan(lambda) lies more than 50% off the thrown one.
  int dip_off = 0;
  int fits = 0, bad_success = 0, core_fits = 0, tails = 0, candidates = 0;
  int candidate_bad5 = 0, fit_bad5 = 0, z_pull_10 = 0;
  int no_timebased = 0;      ///< found events (not loopers) without any time-based track
  int copied = 0;            ///< fits of the thrown mass made from another mass's fit, not fitted
  int bad_copied = 0;        ///< of them, those more than 20% off
  int bad_low_fom = 0;       ///< fits more than 20% off whose probability is below kLowFom
  int good_low_fom = 0;      ///< fits within 20% whose probability is below kLowFom
  int returning = 0;         ///< found events whose track left the central chamber and came back
  int returning_single = 0;  ///< of them, those with exactly one candidate
  int t0_after_hit = 0;      ///< fits whose start time comes after their earliest hit
  int turns_read = 0;        ///< with tell_curls, full turns whose halves were both fitted
  int outgoing_better = 0;   ///< of them, those whose outgoing half fits the better
  /// Of the events told apart as "bench_tracks curls" does, the time-based fits of the first
  /// candidate's straws from the thrown state (the reference) and those of them of the thrown
  /// charge within 20%; and of the events whose candidate holds kFewestWayOutStraws straws or
  /// more of the thrown track's first way out, the same fits of those straws alone.
  int reference_told = 0, reference_right = 0, way_out_told = 0, way_out_right = 0;
  /// With tell_halves, per turn whose halves were both fitted from the beam line outward, the
  /// returning half's start time less the outgoing half's (ns), and of those turns the ones whose
  /// outgoing half fits the better by chi-square per degree of freedom.
  std::vector<double> returning_half_lead;
  int halves_outgoing_fits_better = 0;
  std::vector<int> lost;  ///< events without a candidate
  std::vector<double> pulls[5], prob, t0_cdc, t0, t0_cdc_timebased, t0_fdc_timebased;
  /// Start times less the thrown one (ns) of the wire-based tracks of the thrown mass that the
  /// chambers measured alone.
  std::vector<double> t0_wire_chambers;
  std::vector<std::string> notes;          ///< with tell_tails, what each fit of a case shows
  std::map<std::string, int> clone_kinds;  ///< with tell_clones, the extra candidates by kind
};

/// Whether a time-based track was made from the fit of another mass hypothesis of its candidate
/// rather than fitted: the wire-based track it carries is of another mass.
bool CopiedHypothesis(const DTrackTimeBased& track) {
  std::vector<const DTrackWireBased*> wirebased;
  track.GetT(wirebased);
  return !wirebased.empty() && std::fabs(wirebased.front()->mass() - track.mass()) > 0.01;
}

/// The thrown particle's state in the fit's parameters at its closest approach to the beam
/// line: q/pt, phi, tanl, D, z. The vertex lies a beam spot's width off the line; its closest
/// approach lies s = -(x cos phi + y sin phi) along the track in the transverse plane, at
/// z = z_vertex + s tanl. Over that distance the offsets hardly feel the bend, but the direction
/// turns by dphi/ds = -k (q/pt) Bz in a uniform field Bz (tesla), as much as the fit's error of
/// phi at 0.3 GeV/c.
void TruthState(const DVector3& p, double q, const double vertex[3], double truth[5],
                double Bz = 0.0) {
  const double cosphi = std::cos(p.Phi()), sinphi = std::sin(p.Phi());
  const double s = -(vertex[0] * cosphi + vertex[1] * sinphi);
  truth[0] = q / p.Perp();
  truth[1] = p.Phi() - k_pt_per_tesla_cm * truth[0] * Bz * s;
  truth[2] = std::tan(M_PI_2 - p.Theta());
  // D: the signed distance of the vertex from the beam line, along the normal to the momentum.
  truth[3] = vertex[1] * cosphi - vertex[0] * sinphi;
  truth[4] = vertex[2] + s * truth[2];
}

/// Of one case with tell_stiff: each fit against the fit of its own hits from the thrown state
/// and start time (the reference), and against Gluckstern's closed form of the resolution; the
/// candidates' charge against the spread of their curvature about the thrown one; and what a
/// candidate of the wrong charge costs its fits. Index [wrong] is 1 for a candidate of the other
/// charge than the thrown one.
struct StiffTally {
  std::vector<double> dp, reference;   ///< dp/p of the fits and of their references, paired
  std::vector<double> own_error;       ///< each fit's own relative error of p
  std::vector<double> best_150um;      ///< Gluckstern's sigma(pt)/pt of each fit's straws, 150 um
  std::vector<double> best_generator;  ///< the same at the generator's resolution of the straws
  int bad_reference = 0;               ///< references more than 20% off
  int bad_like_reference = 0;          ///< bad fits whose reference gives the same curvature
  int bad_seed_charge = 0, bad_dropped = 0, bad_sides = 0, bad_start = 0, bad_other = 0;
  int candidates = 0, wrong_charge = 0;
  std::vector<double> candidate_curvature;  ///< candidate's q/pt over the thrown one
  int fits_by[2] = {0, 0}, bad_by[2] = {0, 0};
  double straws_by[2] = {0, 0}, thrown_straws_by[2] = {0, 0}, chi2ndf_by[2] = {0, 0};
  std::vector<double> dp_by[2];
  int chains = 0, chains_same = 0;   ///< wrong-charge candidates' chains refitted either way
  std::vector<double> chains_apart;  ///< |p_own / p_flipped - 1| of those chains
  double seconds_own = 0, seconds_flipped = 0, straws_own = 0, straws_flipped = 0;
  double chi2_own = 0, chi2_flipped = 0;
};

/// One case of the grid and what its fits show.
struct Case {
  Particle particle;
  double p, theta_deg;
  Tally tally;
  std::vector<double> dp;
  /// A second particle, of the opposite charge, thrown with it from the vertex in the opposite
  /// transverse direction (a pi- beside a pi+): a real pair that lies on the thrown track's circle.
  bool back_to_back_pair = false;
  /// A second particle thrown with it from the vertex at its own momentum (GeV/c), polar angle
  /// and azimuth from the first's (degrees), when its momentum is positive.
  Particle companion{PiPlus, 1};
  double companion_p = 0.0, companion_theta_deg = 0.0, companion_dphi_deg = 0.0;
  StiffTally stiff = {};  ///< with tell_stiff
};

/// How the events of a set of cases are simulated: the straws' resolution (cm), whether the
/// forward chambers' hits are kept, and whether the material scatters the tracks as well as
/// slowing them down.
struct Simulation {
  bool material;
  double straw_resolution = -1;  // the chamber's calibrated resolution
  bool forward_hits = true;
  bool scattering = true;
  bool energy_loss = true;  ///< with material: whether the tracks slow down
};

/// The generator's truth of one event.
struct Truth {
  size_t case_index;
  DVector3 p;
  double vertex[3], t0;
  int hits;
  /// Straws (ring, straw) of the thrown track that it crossed on its way back in.
  std::set<std::pair<int, int>> returning;
  /// Whether the thrown track left the central chamber outward and came back into it.
  bool leaves_and_returns = false;
  /// The arm of the thrown track's helix on which it crossed each straw (ring, straw): 0 on its
  /// way out from the target, 1 on its way back in, 2 out again, and so on.
  std::map<std::pair<int, int>, int> arm;
  /// Transverse momentum (GeV/c) of the thrown track at its first and last straw.
  double pt_first = 0, pt_last = 0;
  /// Per forward package: the thrown track's truth points in it and its transverse momentum and
  /// z at the first of them (GeV/c, cm).
  struct Package {
    int points = 0;
    double pt = 0.0, z = 0.0;
    double x = 0.0, y = 0.0, px = 0.0, py = 0.0;  ///< at the first point, cm and GeV/c
  };
  std::array<Package, 4> packages;
  /// The thrown track's first truth point (x, y) in each forward layer 1-24, where it has one.
  std::map<int, std::pair<double, double>> layers;
  /// The thrown track's position, momentum and time at its first truth point in the first
  /// forward layer (z 0 where it has none).
  DVector3 first_plane_x, first_plane_p;
  double first_plane_t = 0.0;
  /// The thrown track's distance of closest approach to each straw it crossed, cm.
  std::map<std::pair<int, int>, double> straw_doca;
  /// The thrown track's truth point in each straw it crossed, cm.
  std::map<std::pair<int, int>, DVector3> straw_point;
  /// Each straw's earliest pulse: its time (ns) and the track that made it (0: noise).
  std::map<std::pair<int, int>, std::pair<double, int>> straw_first_pulse;
  /// The thrown track's momentum at its truth point in each straw it crossed, GeV/c.
  std::map<std::pair<int, int>, DVector3> straw_momentum;
};

/// Hits of the thrown track (id 1) in a map of channels: those with a truth hit of it.
template <class Channels>
int HitsOfTrack(const Channels& channels) {
  int hits = 0;
  for (const auto& entry : channels) {
    const auto& truth = entry.second.truth;
    hits +=
        std::any_of(truth.begin(), truth.end(), [](const sample::Hit& h) { return h.track == 1; });
  }
  return hits;
}

/// Radius (cm) beyond which a track has left the central chamber: that of its end plate.
double ChamberOuterRadius(const DGeometry& geometry) {
  double z = 0, dz = 0, rmin = 0, rmax = 0;
  if (!geometry.GetCDCEndplate(z, dz, rmin, rmax) || !(rmax > 0.0))
    throw std::runtime_error("the geometry gives no central-chamber end plate");
  return rmax;
}

/// Whether a track of charge q, seen at its straw crossings in time order, left the chamber
/// outward and came back: somewhere it turns from outward to inward with the farthest point of
/// its circle beyond `outer_radius` (cm). At a point of transverse momentum pt (GeV/c) in a field
/// Bz (T) the track turns on a circle of radius R = pt / (k |Bz|) whose centre lies R off the
/// point, at the momentum turned clockwise when q Bz > 0; the circle's farthest point from the
/// beam line lies |centre| + R out.
bool LeavesAndReturns(const std::vector<const sample::TruthPoint*>& by_time, double q,
                      const DMagneticFieldMap& field, double outer_radius) {
  for (size_t i = 0; i + 1 < by_time.size(); i++) {
    const sample::TruthPoint& at = *by_time[i];
    const sample::TruthPoint& next = *by_time[i + 1];
    const bool outward = at.x * at.px + at.y * at.py > 0.0;
    const bool inward = next.x * next.px + next.y * next.py < 0.0;
    if (!outward || !inward) continue;
    const double Bz = field.GetBz(at.x, at.y, at.z);
    const double pt = std::hypot(at.px, at.py);
    if (Bz == 0.0 || pt == 0.0) continue;
    const double R = pt / (k_pt_per_tesla_cm * std::fabs(Bz));
    const double side = q * Bz > 0.0 ? 1.0 : -1.0;  // +1: centre to the right of the momentum
    const double cx = at.x + side * R * at.py / pt, cy = at.y - side * R * at.px / pt;
    if (std::hypot(cx, cy) + R > outer_radius) return true;
  }
  return false;
}

/// Simulates the events of every case into one file, with and without material as asked.
/// With `forward_only` the events keep the forward chambers' hits alone.
std::vector<Truth> WriteCases(DApplication& app, const std::string& path,
                              const Simulation& simulation, const std::vector<Case>& cases,
                              sample::Random& random, bool forward_only = false) {
  sample::DetectorOptions options;
  options.energy_loss = simulation.material && simulation.energy_loss;
  options.scattering = simulation.material && simulation.scattering;
  options.straw_resolution = simulation.straw_resolution;
  const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
  const double outer_radius = ChamberOuterRadius(*app.GetDGeometry(kRun));
  std::vector<Truth> truths;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  int number = 0;
  for (size_t c = 0; c < cases.size(); c++) {
    const Case& one = cases[c];
    const double mass = ParticleMass(one.particle.type);
    const double theta = one.theta_deg * kDegree;
    for (int n = 0; n < events_per_case; ++n) {
      sample::SampleEvent event;
      event.event_number = ++number;
      event.run_number = kRun;
      event.beam_energy = 9.0;
      const double phi = std::uniform_real_distribution<double>(-M_PI, M_PI)(random);
      sample::Thrown thrown;
      thrown.type = one.particle.type;
      thrown.p.E = std::sqrt(one.p * one.p + mass * mass);
      thrown.p.px = one.p * std::sin(theta) * std::cos(phi);
      thrown.p.py = one.p * std::sin(theta) * std::sin(phi);
      thrown.p.pz = one.p * std::cos(theta);
      thrown.id = 1;
      event.thrown.push_back(thrown);
      if (one.back_to_back_pair) {
        sample::Thrown partner = thrown;
        partner.type = one.particle.type == PiPlus ? PiMinus : PiPlus;
        partner.p.px = -thrown.p.px;
        partner.p.py = -thrown.p.py;
        partner.id = 2;
        event.thrown.push_back(partner);
      }
      if (one.companion_p > 0.0) {
        const double companion_mass = ParticleMass(one.companion.type);
        const double companion_theta = one.companion_theta_deg * kDegree;
        const double companion_phi = phi + one.companion_dphi_deg * kDegree;
        sample::Thrown companion;
        companion.type = one.companion.type;
        companion.p.E = std::hypot(one.companion_p, companion_mass);
        companion.p.px = one.companion_p * std::sin(companion_theta) * std::cos(companion_phi);
        companion.p.py = one.companion_p * std::sin(companion_theta) * std::sin(companion_phi);
        companion.p.pz = one.companion_p * std::cos(companion_theta);
        companion.id = 2;
        event.thrown.push_back(companion);
      }
      detector.Simulate(random, event);
      if (!simulation.forward_hits) {
        event.fdc.clear();
        event.fdc_points.clear();
      }
      if (forward_only) event.cdc.clear();
      // The thrown track's straws and its truth points come in the same order, that of the
      // straws' numbers.
      std::set<std::pair<int, int>> returning;
      std::vector<const sample::TruthPoint*> points;
      for (const sample::TruthPoint& at : event.cdc_points) {
        if (at.track == 1) points.push_back(&at);
      }
      std::vector<sample::Key> straws;
      for (const auto& entry : event.cdc) {
        const auto& hits = entry.second.truth;
        if (std::any_of(hits.begin(), hits.end(),
                        [](const sample::Hit& h) { return h.track == 1; }))
          straws.push_back(entry.first);
      }
      std::map<std::pair<int, int>, int> arm;
      std::map<std::pair<int, int>, DVector3> straw_point, straw_momentum;
      double pt_first = 0, pt_last = 0;
      std::vector<const sample::TruthPoint*> points_by_time = points;
      std::sort(
          points_by_time.begin(), points_by_time.end(),
          [](const sample::TruthPoint* a, const sample::TruthPoint* b) { return a->t < b->t; });
      const bool leaves_and_returns =
          LeavesAndReturns(points_by_time, one.particle.q, *app.GetBfield(kRun), outer_radius);
      if (!points.empty()) {
        const auto [first, last] = std::minmax_element(
            points.begin(), points.end(),
            [](const sample::TruthPoint* a, const sample::TruthPoint* b) { return a->t < b->t; });
        pt_first = std::hypot((*first)->px, (*first)->py);
        pt_last = std::hypot((*last)->px, (*last)->py);
      }
      if (straws.size() == points.size()) {
        std::vector<size_t> by_time(points.size());
        for (size_t i = 0; i < by_time.size(); i++)
          by_time[i] = i;
        std::sort(by_time.begin(), by_time.end(),
                  [&points](size_t a, size_t b) { return points[a]->t < points[b]->t; });
        // The arm changes wherever the radial velocity x px + y py changes its sign.
        int turn = 0;
        bool inward = false;
        for (size_t i : by_time) {
          const bool in = points[i]->x * points[i]->px + points[i]->y * points[i]->py < 0.0;
          if (in != inward) turn++;
          inward = in;
          const std::pair<int, int> straw{std::get<0>(straws[i]), std::get<1>(straws[i])};
          if (in) returning.insert(straw);
          arm[straw] = turn;
          straw_point[straw] = DVector3(points[i]->x, points[i]->y, points[i]->z);
          straw_momentum[straw] = DVector3(points[i]->px, points[i]->py, points[i]->pz);
        }
      }
      std::array<Truth::Package, 4> packages;
      std::map<int, std::pair<double, double>> layers;
      DVector3 first_plane_x, first_plane_p;
      double first_plane_t = 0.0;
      for (const sample::TruthPoint& at : event.fdc_points) {
        if (at.track != 1 || at.where < 1 || at.where > 24) continue;
        if (at.where == 1 && first_plane_x.Z() == 0.0) {
          first_plane_x.SetXYZ(at.x, at.y, at.z);
          first_plane_p.SetXYZ(at.px, at.py, at.pz);
          first_plane_t = at.t;
        }
        layers.insert({at.where, {at.x, at.y}});
        Truth::Package& package = packages[static_cast<size_t>((at.where - 1) / 6)];
        if (package.points++ == 0) {
          package.pt = std::hypot(at.px, at.py);
          package.z = at.z;
          package.x = at.x;
          package.y = at.y;
          package.px = at.px;
          package.py = at.py;
        }
      }
      std::map<std::pair<int, int>, double> straw_doca;
      for (const auto& entry : event.cdc) {
        for (const sample::Hit& h : entry.second.truth) {
          if (h.track == 1) straw_doca[{std::get<0>(entry.first), std::get<1>(entry.first)}] = h.d;
        }
      }
      std::map<std::pair<int, int>, std::pair<double, int>> straw_first_pulse;
      for (const auto& entry : event.cdc) {
        for (const sample::Hit& h : entry.second.hits) {
          const std::pair<int, int> straw{std::get<0>(entry.first), std::get<1>(entry.first)};
          const auto it = straw_first_pulse.find(straw);
          if (it == straw_first_pulse.end() || h.t < it->second.first)
            straw_first_pulse[straw] = {h.t, h.track};
        }
      }
      truths.push_back({c,
                        DVector3(thrown.p.px, thrown.p.py, thrown.p.pz),
                        {event.vertex[0], event.vertex[1], event.vertex[2]},
                        event.vertex_time,
                        HitsOfTrack(event.cdc) + HitsOfTrack(event.fdc),
                        returning,
                        leaves_and_returns,
                        arm,
                        pt_first,
                        pt_last,
                        packages,
                        layers,
                        first_plane_x,
                        first_plane_p,
                        first_plane_t,
                        straw_doca,
                        straw_point,
                        straw_first_pulse,
                        straw_momentum});
      zohm_s::ZOHM record;
      sample::FillRecord(event, record);
      stream << record;
    }
  }
  stream.close();
  return truths;
}

/// A fit of the thrown mass with |z pull| > 10, told apart with the generator's truth: its
/// candidate's hits (of the returning arm too), dip and z; the fit's chi-square and hits; and a
/// fit of the same hits started from the thrown state.
void Diagnose(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
              const double state[5], const Case& one, double z_pull) {
  auto back = [&truth](const std::vector<const DCDCTrackHit*>& hits) {
    int n = 0;
    for (const DCDCTrackHit* hit : hits)
      n += truth.returning.count({hit->wire->ring, hit->wire->straw}) > 0;
    return n;
  };
  std::vector<const DTrackCandidate*> candidates, own;
  loop.Get(candidates);
  track.Get(own);  // through the wire-based track it was fitted from
  const DTrackCandidate* candidate = own.empty() ? candidates.front() : own.front();
  std::vector<const DCDCTrackHit*> candidate_hits;
  candidate->GetT(candidate_hits);
  std::vector<const DCDCTrackHit*> used;
  track.GetT(used);
  const auto& fitted = track.TrackingStateVector();
  const double cov_z = std::sqrt(track.TrackingErrorMatrix()(4, 4));
  std::fprintf(stderr,
               "  z10 %s p %.2f th %.0f: ncand %zu cand_z %+.1f cand_tanl %.3f (truth z %.1f "
               "tanl %.3f) cand hits %zu back %d | fit z %+.1f +- %.2f tanl %.3f p %.3f "
               "chi2/ndf %.1f/%d used %zu back %d pull %+.0f",
               ParticleType(one.particle.type), one.p, one.theta_deg, candidates.size(),
               candidate->position().Z(), candidate->momentum().Z() / candidate->momentum().Perp(),
               state[4], state[2], candidate_hits.size(), back(candidate_hits), fitted[4], cov_z,
               fitted[2], track.momentum().Mag(), track.chisq, track.Ndof, used.size(), back(used),
               z_pull);
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
  auto refit = [&](const std::vector<const DCDCTrackHit*>& hits, const char* name) {
    fitter->Reset();
    fitter->SetFitType(DTrackFitter::kTimeBased);
    fitter->AddHits(hits);
    const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
    if (fitter->FitTrack(vertex, truth.p, one.particle.q, track.mass(), truth.t0, SYS_CDC) !=
        DTrackFitter::kFitSuccess) {
      std::fprintf(stderr, " | %s failed", name);
      return;
    }
    const DKinematicData& ref = fitter->GetFitParameters();
    std::fprintf(
        stderr, " | %s z %+.1f p %.3f chi2/ndf %.1f/%d used %zu pull %+.1f", name,
        ref.TrackingStateVector()[4], ref.momentum().Mag(), fitter->GetChisq(), fitter->GetNdof(),
        fitter->GetCDCFitHits().size(),
        (ref.TrackingStateVector()[4] - state[4]) / std::sqrt(ref.TrackingErrorMatrix()(4, 4)));
  };
  refit(used, "truth-start");
  std::vector<const DCDCTrackHit*> outgoing;
  for (const DCDCTrackHit* hit : candidate_hits) {
    if (!truth.returning.count({hit->wire->ring, hit->wire->straw})) outgoing.push_back(hit);
  }
  refit(outgoing, "outgoing-only");
  std::fprintf(stderr, "\n");
}

/// Chamber hits on each arm of the thrown helix ("0:12 1:9" for twelve on the way out and nine
/// on the way back), and "?" for those of other tracks or an arm the truth cannot tell.
std::string HitsPerArm(const std::vector<const DCDCTrackHit*>& hits, const Truth& truth) {
  std::map<int, int> count;
  int unknown = 0;
  for (const DCDCTrackHit* hit : hits) {
    const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
    if (found == truth.arm.end())
      unknown++;
    else
      count[found->second]++;
  }
  std::string text;
  for (const auto& [arm, n] : count)
    text += std::to_string(arm) + ":" + std::to_string(n) + " ";
  if (unknown) text += "?:" + std::to_string(unknown);
  return text;
}

/// The thrown track's transverse momentum over each arm's straws, GeV/c ("0:0.118-0.127" for
/// the way out), which tells how far its energy loss shrinks its circle along the turns.
std::string PtPerArm(const Truth& truth) {
  std::map<int, std::pair<double, double>> range;
  for (const auto& [straw, arm] : truth.arm) {
    const auto momentum = truth.straw_momentum.find(straw);
    if (momentum == truth.straw_momentum.end()) continue;
    const double pt = momentum->second.Perp();
    auto [at, fresh] = range.try_emplace(arm, pt, pt);
    if (fresh) continue;
    at->second.first = std::min(at->second.first, pt);
    at->second.second = std::max(at->second.second, pt);
  }
  std::string text;
  char entry[48];
  for (const auto& [arm, pts] : range) {
    std::snprintf(entry, sizeof entry, "%d:%.3f-%.3f ", arm, pts.first, pts.second);
    text += entry;
  }
  return text;
}

/// Turns of the thrown track (two arms each) of which `hits` hold at least two axial straws: a
/// candidate's circle through more than one turn of a track whose circle shrinks.
int AxialTurns(const std::vector<const DCDCTrackHit*>& hits, const Truth& truth) {
  std::map<int, int> axial;
  for (const DCDCTrackHit* hit : hits) {
    if (hit->wire->stereo != 0.0f) continue;
    const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
    if (found != truth.arm.end()) axial[found->second / 2]++;
  }
  return static_cast<int>(
      std::count_if(axial.begin(), axial.end(), [](const auto& turn) { return turn.second >= 2; }));
}

/// Whether the fitter's last fit succeeded with the thrown charge within 20% of the thrown
/// momentum.
bool FitIsRight(DTrackFitter::fit_status_t status, const DTrackFitter& fitter, const Case& one) {
  if (status != DTrackFitter::kFitSuccess && status != DTrackFitter::kFitNoImprovement)
    return false;
  const DKinematicData& fitted = fitter.GetFitParameters();
  return fitted.charge() == one.particle.q &&
         std::fabs(fitted.momentum().Mag() / one.p - 1.0) < 0.2;
}

/// The time-based fit, from the thrown state and start time, of those of `straws` that the thrown
/// track crossed on its way out from the target before its circle first turned back: the part of
/// a looper's straws that a fit read outward from the beam line along one direction can
/// describe. Straws of the way back in lie on the other side of the circle, and those of a later
/// turn on a circle that the energy loss has shrunk (5-9% of pt a half turn of a pion of
/// 0.15 GeV/c); the fitter's reference trajectory ends where the circle first turns back.
void TellFitOfTheFirstWayOut(DTrackFitter& fitter, const std::vector<const DCDCTrackHit*>& straws,
                             const Truth& truth, Case& one) {
  std::vector<const DCDCTrackHit*> way_out;
  for (const DCDCTrackHit* hit : straws) {
    const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
    if (found != truth.arm.end() && found->second == 0) way_out.push_back(hit);
  }
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kTimeBased);
  fitter.AddHits(way_out);
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  const auto status = fitter.FitTrack(vertex, truth.p, one.particle.q,
                                      ParticleMass(one.particle.type), truth.t0, SYS_CDC);
  std::fprintf(stderr, "    time-based fit of the %zu straws of the first way out: status %d",
               way_out.size(), static_cast<int>(status));
  if (status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement) {
    const DKinematicData& fitted = fitter.GetFitParameters();
    std::fprintf(stderr, " q %+.0f p %.3f tanl %.3f chi2/ndf %.1f/%d kept %zu", fitted.charge(),
                 fitted.momentum().Mag(), fitted.momentum().Z() / fitted.momentum().Perp(),
                 fitter.GetChisq(), fitter.GetNdof(), fitter.GetCDCFitHits().size());
  }
  std::fprintf(stderr, "\n");
  if (way_out.size() < kFewestWayOutStraws) return;
  one.tally.way_out_told++;
  one.tally.way_out_right += FitIsRight(status, fitter, one);
}

/// Fits of the first candidate's straws from the thrown state with the thrown charge and start
/// time, wire-based and time-based (from the thrown state the time-based fit starts on the thrown
/// track's side of each wire), and from the candidate's own state the same way: whether the
/// straws the finder gave make a track of the thrown momentum when the fit starts right.
void TellFitsOfTheCandidateStraws(DTrackFitter& fitter, const DTrackCandidate& candidate,
                                  const Truth& truth, Case& one) {
  std::vector<const DCDCTrackHit*> straws;
  candidate.GetT(straws);
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  for (const bool thrown_start : {true, false}) {
    for (const auto type : {DTrackFitter::kWireBased, DTrackFitter::kTimeBased}) {
      fitter.Reset();
      fitter.SetFitType(type);
      fitter.AddHits(straws);
      const auto status =
          thrown_start
              ? fitter.FitTrack(vertex, truth.p, one.particle.q, ParticleMass(one.particle.type),
                                truth.t0, SYS_CDC)
              : fitter.FitTrack(candidate.position(), candidate.momentum(), candidate.charge(),
                                ParticleMass(one.particle.type), truth.t0, SYS_CDC);
      if (thrown_start && type == DTrackFitter::kTimeBased) {
        one.tally.reference_told++;
        one.tally.reference_right += FitIsRight(status, fitter, one);
      }
      std::fprintf(stderr, "    %s fit from the %s: status %d",
                   type == DTrackFitter::kWireBased ? "wire-based" : "time-based",
                   thrown_start ? "thrown state" : "candidate", static_cast<int>(status));
      if (status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement) {
        const DKinematicData& fitted = fitter.GetFitParameters();
        std::fprintf(stderr, " q %+.0f p %.3f tanl %.3f chi2/ndf %.1f/%d kept %zu of %zu hits %s",
                     fitted.charge(), fitted.momentum().Mag(),
                     fitted.momentum().Z() / fitted.momentum().Perp(), fitter.GetChisq(),
                     fitter.GetNdof(), fitter.GetCDCFitHits().size(), straws.size(),
                     HitsPerArm(fitter.GetCDCFitHits(), truth).c_str());
      }
      std::fprintf(stderr, "\n");
    }
  }
  TellFitOfTheFirstWayOut(fitter, straws, truth, one);
}

std::string StereoOnCandidate(const DTrackCandidate& candidate, const Truth& truth, double Bz);
std::string TellStereoPlacement(const DTrackCandidate& candidate, const Truth& truth, double Bz);

/// An event of a slow track that did not give one candidate of the thrown charge and a fit
/// within 20%: every candidate (charge, momentum, dip, z, hits per arm) and every time-based
/// fit of the thrown mass (charge, momentum, chi-square, hits per arm).
void TellSlowEvent(mota::JEventLoop& loop, const Truth& truth, int event, double Bz, Case& one) {
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  std::vector<const DTrackTimeBased*> timebased;
  loop.Get(timebased);
  const double mass = ParticleMass(one.particle.type);
  bool good_fit = false;
  for (const DTrackTimeBased* track : timebased) {
    good_fit |= std::fabs(track->mass() - mass) < 0.01 && track->charge() == one.particle.q &&
                std::fabs(track->momentum().Mag() / one.p - 1.0) < 0.2;
  }
  if (candidates.size() == 1 && candidates.front()->charge() == one.particle.q && good_fit) return;
  std::fprintf(stderr,
               "  curls %s th %.0f event %d truth tanl %.3f z %.1f pt in the chamber %.3f-%.3f "
               "(per arm %s) arms %s\n",
               ParticleType(one.particle.type), one.theta_deg, event, truth.p.Z() / truth.p.Perp(),
               truth.vertex[2], truth.pt_first, truth.pt_last, PtPerArm(truth).c_str(),
               [&truth] {
                 std::map<int, int> count;
                 for (const auto& entry : truth.arm)
                   count[entry.second]++;
                 std::string text;
                 for (const auto& [arm, n] : count)
                   text += std::to_string(arm) + ":" + std::to_string(n) + " ";
                 return text;
               }()
                   .c_str());
  for (const DTrackCandidate* candidate : candidates) {
    std::vector<const DCDCTrackHit*> hits;
    candidate->GetT(hits);
    std::vector<const DFDCPseudo*> forward_hits;
    candidate->GetT(forward_hits);
    std::fprintf(
        stderr, "    cand q %+.0f p %.3f tanl %.3f z %+.1f hits %s axial turns %d forward %zu\n",
        candidate->charge(), candidate->momentum().Mag(),
        candidate->momentum().Z() / candidate->momentum().Perp(), candidate->position().Z(),
        HitsPerArm(hits, truth).c_str(), AxialTurns(hits, truth), forward_hits.size());
    std::fprintf(stderr, "     stereo%s\n", StereoOnCandidate(*candidate, truth, Bz).c_str());
    std::fprintf(stderr, "     placed%s\n", TellStereoPlacement(*candidate, truth, Bz).c_str());
  }
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  for (const DTrackWireBased* track : wirebased) {
    std::vector<const DCDCTrackHit*> used;
    track->GetT(used);
    std::fprintf(stderr,
                 "    wire-based m %.3f cand %u q %+.0f p %.3f tanl %.3f z %+.1f chi2/ndf %.1f/%d "
                 "hits %s\n",
                 track->mass(), static_cast<unsigned>(track->candidateid), track->charge(),
                 track->momentum().Mag(), track->momentum().Z() / track->momentum().Perp(),
                 track->position().Z(), track->chisq, track->Ndof, HitsPerArm(used, truth).c_str());
  }
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
  TellFitsOfTheCandidateStraws(*fitter, *candidates.front(), truth, one);
  // The factory's hit search and time-based fit of a wire-based track that gave no time-based
  // one, again: what it kept of the straws and points it was given, of the wire-based track's
  // and of its candidate's.
  for (const DTrackWireBased* lost : wirebased) {
    if (std::any_of(timebased.begin(), timebased.end(),
                    [lost](const DTrackTimeBased* track) { return track->trackid == lost->id; }))
      continue;
    std::vector<const DCDCTrackHit*> straws, candidate_straws;
    std::vector<const DFDCPseudo*> points, candidate_points;
    lost->GetT(straws);
    lost->GetT(points);
    std::vector<const DTrackCandidate*> own;
    lost->GetT(own);
    if (!own.empty()) {
      own.front()->GetT(candidate_straws);
      own.front()->GetT(candidate_points);
    }
    fitter->SetFitType(DTrackFitter::kTimeBased);
    const auto status = fitter->FindHitsAndFitTrack(
        *lost, lost->rt, &loop, lost->mass(), lost->Ndof + 5, lost->t0(), lost->t0_detector());
    std::fprintf(stderr, "    lost wb m %.3f: status %d", lost->mass(), static_cast<int>(status));
    if (status == DTrackFitter::kFitSuccess) {
      std::fprintf(stderr,
                   " q %+.0f p %.3f chi2/ndf %.1f/%d kept %zu+%zu of selected %zu+%zu (wb %zu+%zu "
                   "cand %zu+%zu) hits %s",
                   fitter->GetFitParameters().charge(), fitter->GetFitParameters().momentum().Mag(),
                   fitter->GetChisq(), fitter->GetNdof(), fitter->GetCDCFitHits().size(),
                   fitter->GetFDCFitHits().size(), fitter->GetCDCInputHits().size(),
                   fitter->GetFDCInputHits().size(), straws.size(), points.size(),
                   candidate_straws.size(), candidate_points.size(),
                   HitsPerArm(fitter->GetCDCFitHits(), truth).c_str());
    }
    std::fprintf(stderr, "\n");
  }
  for (const DTrackTimeBased* track : timebased) {
    std::vector<const DCDCTrackHit*> used;
    track->GetT(used);
    std::fprintf(
        stderr,
        "    fit m %.3f cand %u q %+.0f p %.3f tanl %.3f z %+.1f chi2/ndf %.1f/%d hits %s\n",
        track->mass(), static_cast<unsigned>(track->candidateid), track->charge(),
        track->momentum().Mag(), track->momentum().Z() / track->momentum().Perp(),
        track->position().Z(), track->chisq, track->Ndof, HitsPerArm(used, truth).c_str());
  }
}

/// One event whose track was not found as one candidate of the thrown charge with a fit, all its
/// fits within 20%, told apart with the generator's truth (see the file's header comment).
void TellEvent(mota::JEventLoop& loop, const Truth& truth, int event, double Bz, const Case& one) {
  const double mass = ParticleMass(one.particle.type);
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  std::vector<const DTrackTimeBased*> timebased;
  loop.Get(timebased);
  bool good = candidates.size() == 1 && candidates.front()->charge() == one.particle.q;
  bool fitted = false;
  for (const DTrackTimeBased* track : timebased) {
    if (std::fabs(track->mass() - mass) > 0.01) continue;
    fitted = true;
    if (std::fabs(track->momentum().Mag() / one.p - 1.0) > 0.2) good = false;
  }
  good = good && fitted;
  if (good) return;
  std::fprintf(stderr, "  event %d %s p %.2f th %.0f B %+.1f: truth cdc+fdc %d p(plane 1) %.3f",
               event, ParticleType(one.particle.type), one.p, one.theta_deg, Bz, truth.hits,
               truth.first_plane_p.Mag());
  for (size_t k = 0; k < truth.packages.size(); k++) {
    const Truth::Package& package = truth.packages[k];
    if (package.points)
      std::fprintf(stderr, " [pkg%zu %d pt %.3f z %.0f]", k, package.points, package.pt, package.z);
  }
  std::vector<const DFDCSegment*> segments;
  loop.Get(segments);
  std::fprintf(stderr, "\n    segments:");
  for (const DFDCSegment* segment : segments) {
    // The largest distance of a point from the thrown track in its layer, and from the circle.
    double off_truth = 0.0, off_circle = 0.0;
    for (const DFDCPseudo* hit : segment->hits) {
      const auto at = truth.layers.find(hit->wire->layer);
      if (at != truth.layers.end())
        off_truth = std::max(
            off_truth, std::hypot(hit->xy.X() - at->second.first, hit->xy.Y() - at->second.second));
      off_circle = std::max(
          off_circle, std::fabs(std::hypot(hit->xy.X() - segment->xc, hit->xy.Y() - segment->yc) -
                                segment->rc));
    }
    // The thrown track's own circle at the package (from its first truth point there): how far
    // the beam line lies off it, cm; and the segment's points fitted by a circle of their own,
    // free of the beam line: its transverse momentum and charge.
    const Truth::Package& thrown = truth.packages[std::min<size_t>(segment->package, 3)];
    double beam_off = 0.0;
    if (thrown.points) {
      const double radius = thrown.pt / (k_pt_per_tesla_cm * std::fabs(Bz));
      const double side = one.particle.q * Bz > 0 ? 1.0 : -1.0;
      const double xc = thrown.x + side * radius * thrown.py / thrown.pt;
      const double yc = thrown.y - side * radius * thrown.px / thrown.pt;
      beam_off = std::hypot(xc, yc) - radius;
    }
    DRiemannCircleSolver own;
    for (const DFDCPseudo* hit : segment->hits)
      own.Add(hit->xy.X(), hit->xy.Y(), 12.0);
    const DRiemannCircleSolver::Result circle = own.Solve();
    double free_pt = 0.0, free_q = 0.0;
    if (circle.status == DRiemannCircleSolver::kSolved && segment->hits.size() >= 3) {
      free_pt = k_pt_per_tesla_cm * std::fabs(Bz) * circle.rc;
      const DVector2 a = segment->hits.front()->xy, b = segment->hits.back()->xy;
      const double turn =
          (a.X() - circle.xc) * (b.Y() - circle.yc) - (a.Y() - circle.yc) * (b.X() - circle.xc);
      free_q = (turn < 0 ? -1.0 : 1.0) * (Bz > 0 ? 1.0 : -1.0);
    }
    std::fprintf(stderr,
                 " [pkg%u q%+.0f pt %.3f n %zu tanl %.2f off %.2f/%.2f beam %.1f free q%+.0f pt "
                 "%.3f]",
                 segment->package, segment->q, k_pt_per_tesla_cm * std::fabs(Bz) * segment->rc,
                 segment->hits.size(), segment->tanl, off_truth, off_circle, beam_off, free_q,
                 free_pt);
  }
  for (const DTrackCandidate* candidate : candidates) {
    std::vector<const DCDCTrackHit*> straws;
    candidate->GetT(straws);
    std::vector<const DFDCPseudo*> points;
    candidate->GetT(points);
    std::fprintf(stderr,
                 "\n    candidate q%+.0f p %.3f tanl %.3f (truth %.3f) z %+.1f straws %zu fdc %zu "
                 "ndf %d",
                 candidate->charge(), candidate->momentum().Mag(),
                 candidate->momentum().Z() / candidate->momentum().Perp(),
                 truth.p.Z() / truth.p.Perp(), candidate->position().Z(), straws.size(),
                 points.size(), candidate->Ndof);
  }
  for (const DTrackTimeBased* track : timebased) {
    if (std::fabs(track->mass() - mass) > 0.01) continue;
    std::vector<const DCDCTrackHit*> straws;
    track->GetT(straws);
    std::vector<const DFDCPseudo*> points;
    track->GetT(points);
    std::fprintf(
        stderr, "\n    fit q%+.0f p %.3f tanl %.3f z %+.1f chi2/ndf %.1f/%d straws %zu fdc %zu%s%s",
        track->charge(), track->momentum().Mag(), track->momentum().Z() / track->momentum().Perp(),
        track->position().Z(), track->chisq, track->Ndof, straws.size(), points.size(),
        track->forwardParmFlag() ? " fwd" : "", CopiedHypothesis(*track) ? " copied" : "");
  }
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  for (const DTrackWireBased* track : wirebased) {
    if (std::fabs(track->mass() - mass) > 0.01) continue;
    std::fprintf(stderr, "\n    wire-based q%+.0f p %.3f chi2/ndf %.1f/%d", track->charge(),
                 track->momentum().Mag(), track->chisq, track->Ndof);
  }
  // The first candidate's hits fitted from the thrown state: all of them, and the forward
  // points alone; and the forward points alone from the generator's state just upstream of the
  // first forward plane, which tells the transport from the target through the chamber's end
  // plate apart from the forward filter.
  if (!candidates.empty()) {
    std::vector<const DCDCTrackHit*> straws;
    candidates.front()->GetT(straws);
    std::vector<const DFDCPseudo*> points;
    candidates.front()->GetT(points);
    std::vector<const DTrackFitter*> fitters;
    loop.Get(fitters);
    DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
    // The wire-based fits of the candidate's own hits from its own state, with the thrown
    // mass and the pion's: whether the thrown mass's fit fails where the pion's does not.
    for (const double seed_mass : {mass, ParticleMass(PiPlus)}) {
      fitter->Reset();
      fitter->SetFitType(DTrackFitter::kWireBased);
      fitter->AddHits(points);
      fitter->AddHits(straws);
      const auto status =
          fitter->FitTrack(candidates.front()->position(), candidates.front()->momentum(),
                           candidates.front()->charge(), seed_mass, 0.0, SYS_NULL);
      std::fprintf(stderr,
                   "\n    candidate-start wire-based m %.3f status %d p %.3f chi2/ndf %.1f/%d",
                   seed_mass, static_cast<int>(status), fitter->GetFitParameters().momentum().Mag(),
                   fitter->GetChisq(), fitter->GetNdof());
    }
    for (const int start : {0, 1, 2}) {
      const bool forward_alone = start > 0;
      if (forward_alone && points.empty()) continue;
      if (start == 2 && truth.first_plane_x.Z() == 0.0) continue;
      fitter->Reset();
      fitter->SetFitType(DTrackFitter::kTimeBased);
      if (!forward_alone) fitter->AddHits(straws);
      fitter->AddHits(points);
      DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
      DVector3 momentum = truth.p;
      double t0 = truth.t0;
      if (start == 2) {
        // Half a centimetre upstream of the plane along the track, at the time it passes there.
        const DVector3 back = (0.5 / truth.first_plane_p.Z()) * truth.first_plane_p;
        vertex = truth.first_plane_x - back;
        momentum = truth.first_plane_p;
        const double p = momentum.Mag();
        t0 = truth.first_plane_t - back.Mag() * std::sqrt(p * p + mass * mass) / (p * 29.9792458);
      }
      const auto status = fitter->FitTrack(vertex, momentum, one.particle.q, mass, t0,
                                           points.empty() ? SYS_CDC : SYS_NULL);
      const char* name = start == 0   ? "truth-start"
                         : start == 1 ? "forward-alone"
                                      : "forward-at-plane";
      if (status == DTrackFitter::kFitSuccess)
        std::fprintf(stderr, "\n    %s p %.3f chi2/ndf %.1f/%d used %zu+%zu", name,
                     fitter->GetFitParameters().momentum().Mag(), fitter->GetChisq(),
                     fitter->GetNdof(), fitter->GetCDCFitHits().size(),
                     fitter->GetFDCFitHits().size());
      else
        std::fprintf(stderr, "\n    %s failed (%d)", name, static_cast<int>(status));
    }
  }
  std::fprintf(stderr, "\n");
}

/// A time-based fit of the given hits started from the thrown state: its dp/p, chi-square,
/// degrees of freedom and hits used.
struct Refit {
  bool ok = false;
  double r = 0.0, chisq = 0.0;
  int ndf = 0;
  size_t used = 0;
  double t0 = 0.0;  ///< ns, the fit's start time
};
Refit RefitFromTruth(mota::JEventLoop& loop, const std::vector<const DCDCTrackHit*>& straws,
                     const std::vector<const DFDCPseudo*>& points, const Truth& truth, double q,
                     double mass, double p, double t0, DetectorSystem_t t0_detector) {
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
  fitter->Reset();
  fitter->SetFitType(DTrackFitter::kTimeBased);
  fitter->AddHits(straws);
  fitter->AddHits(points);
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  Refit refit;
  if (fitter->FitTrack(vertex, truth.p, q, mass, t0, t0_detector) != DTrackFitter::kFitSuccess)
    return refit;
  refit.ok = true;
  refit.r = fitter->GetFitParameters().momentum().Mag() / p - 1.0;
  refit.chisq = fitter->GetChisq();
  refit.ndf = fitter->GetNdof();
  refit.used = fitter->GetCDCFitHits().size() + fitter->GetFDCFitHits().size();
  return refit;
}

/// Whether a fitted trajectory passes a straw on the side of its wire that the thrown track did:
/// +1 on it, -1 on the other, 0 where the thrown track passed within 0.3 mm of the wire or its
/// truth point there is missing. The thrown side is that of the straight line through the truth
/// point along the truth momentum at its closest approach to the wire.
int SideOfThrownTrack(const DCDCTrackHit& hit, const Truth& truth, const DReferenceTrajectory& rt) {
  const std::pair<int, int> key{hit.wire->ring, hit.wire->straw};
  const auto point = truth.straw_point.find(key);
  const auto momentum = truth.straw_momentum.find(key);
  const auto doca = truth.straw_doca.find(key);
  if (point == truth.straw_point.end() || momentum == truth.straw_momentum.end() ||
      doca == truth.straw_doca.end() || doca->second < 0.03)
    return 0;
  const DVector3 origin = hit.wire->origin, u = hit.wire->udir.Unit();
  const auto across = [&origin, &u](const DVector3& x) {
    const DVector3 w = x - origin;
    return w - w.Dot(u) * u;
  };
  const DVector3 d = momentum->second.Unit(), w0 = point->second - origin;
  const double b = d.Dot(u), denominator = 1.0 - b * b;
  if (!(denominator > 1e-9)) return 0;
  const double t = (b * w0.Dot(u) - w0.Dot(d)) / denominator;
  const DVector3 thrown = across(point->second + t * d);
  rt.DistToRT(hit.wire);
  return thrown.Dot(across(rt.GetLastDOCAPoint())) < 0.0 ? -1 : 1;
}

/// The straws of a time-based fit against the thrown track: how many the fitted trajectory
/// passes on the other side of the wire than the thrown track did (of those the thrown track
/// passed more than 0.3 mm from the wire), how many carry the time of a pulse of no track's or
/// of another track's rather than the thrown track's, and how many the thrown track never
/// crossed; and, in the order of the thrown track's pulses, what the fit made of each straw of
/// its candidate and of its own: kept on the thrown side (k), on the other (w), too near the wire
/// to tell (c), offered by the hit search `selected` but left out (s), not offered (-), or a
/// straw the thrown track did not cross, kept (n) or not (x).
std::string SidesOfStraws(const DTrackTimeBased& track, const Truth& truth,
                          const std::vector<const DCDCTrackHit*>* selected = nullptr) {
  std::vector<const DCDCTrackHit*> straws;
  track.GetT(straws);
  std::vector<const DTrackCandidate*> own;
  track.Get(own);
  std::vector<const DCDCTrackHit*> offered;
  if (!own.empty()) own.front()->GetT(offered);
  for (const DCDCTrackHit* hit : straws) {
    if (std::find(offered.begin(), offered.end(), hit) == offered.end()) offered.push_back(hit);
  }
  const auto first_pulse = [&truth](const DCDCTrackHit* hit) {
    const auto it = truth.straw_first_pulse.find({hit->wire->ring, hit->wire->straw});
    return it == truth.straw_first_pulse.end() ? 1e9 : it->second.first;
  };
  std::stable_sort(offered.begin(), offered.end(),
                   [&first_pulse](const DCDCTrackHit* a, const DCDCTrackHit* b) {
                     return first_pulse(a) < first_pulse(b);
                   });
  int wrong = 0, judged = 0, other_pulse = 0, foreign = 0;
  std::string codes;
  for (const DCDCTrackHit* hit : offered) {
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    const bool kept = std::find(straws.begin(), straws.end(), hit) != straws.end();
    const bool crossed = truth.straw_doca.count(key) > 0;
    char code = selected && std::find(selected->begin(), selected->end(), hit) != selected->end()
                    ? 's'
                    : '-';
    if (!crossed) {
      code = kept ? 'n' : 'x';
      foreign += kept;
    } else if (kept) {
      const auto pulse = truth.straw_first_pulse.find(key);
      other_pulse += pulse != truth.straw_first_pulse.end() && pulse->second.second != 1;
      const int side = track.rt ? SideOfThrownTrack(*hit, truth, *track.rt) : 0;
      judged += side != 0;
      wrong += side < 0;
      code = side == 0 ? 'c' : side < 0 ? 'w' : 'k';
    }
    codes += " " + std::to_string(hit->wire->ring) + code;
  }
  char text[160];
  std::snprintf(text, sizeof text, " | sides wrong %d of %d, other pulse %d, not crossed %d |",
                wrong, judged, other_pulse, foreign);
  return text + codes;
}

/// What a time-based fit shows against the generator's truth: its seeds' momenta (candidate
/// and wire-based), its hits (noise among them, and straws the track passed within 0.5 mm of
/// the wire), and fits of its own hits and of all the thrown track's hits from the thrown state.
std::string TellFit(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
                    const Case& one) {
  const double mass = ParticleMass(one.particle.type);
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  double r_wire = 0.0;
  size_t wire_straws = 0, wire_points = 0;
  for (const DTrackWireBased* wire : wirebased) {
    if (wire->id != track.trackid) continue;
    r_wire = wire->momentum().Mag() / one.p - 1.0;
    std::vector<const DCDCTrackHit*> straws;
    std::vector<const DFDCPseudo*> points;
    wire->GetT(straws);
    wire->GetT(points);
    wire_straws = straws.size();
    wire_points = points.size();
  }
  std::vector<const DTrackCandidate*> own;
  track.Get(own);
  std::vector<const DCDCTrackHit*> candidate_straws, used_straws, thrown_straws;
  std::vector<const DFDCPseudo*> candidate_points, used_points;
  double r_candidate = 0.0;
  if (!own.empty()) {
    own.front()->GetT(candidate_straws);
    own.front()->GetT(candidate_points);
    r_candidate = own.front()->momentum().Mag() / one.p - 1.0;
  }
  track.GetT(used_straws);
  track.GetT(used_points);
  int noise = 0, near_wire = 0;
  for (const DCDCTrackHit* hit : used_straws) {
    const auto it = truth.straw_doca.find({hit->wire->ring, hit->wire->straw});
    noise += it == truth.straw_doca.end();
    near_wire += it != truth.straw_doca.end() && it->second < 0.05;
  }
  for (const DCDCTrackHit* hit : candidate_straws) {
    if (truth.straw_doca.count({hit->wire->ring, hit->wire->straw})) thrown_straws.push_back(hit);
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "cand %+.3f wire %+.3f (straws %zu points %zu) | fit chi2/ndf %.1f/%d straws "
                "%zu/%zu (noise %d, near wire %d) points %zu/%zu",
                r_candidate, r_wire, wire_straws, wire_points, track.chisq, track.Ndof,
                used_straws.size(), candidate_straws.size(), noise, near_wire, used_points.size(),
                candidate_points.size());
  // The hit search of the time-based fit again, from the wire-based track: the straws it
  // offers the fit (a straw left out but offered shows as 's').
  std::vector<const DCDCTrackHit*> selected;
  for (const DTrackWireBased* wire : wirebased) {
    if (wire->id != track.trackid) continue;
    std::vector<const DTrackFitter*> fitters;
    loop.Get(fitters);
    DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
    fitter->SetFitType(DTrackFitter::kTimeBased);
    fitter->FindHitsAndFitTrack(*wire, wire->rt, &loop, mass, wire->Ndof + 5, wire->t0(),
                                wire->t0_detector());
    selected = fitter->GetCDCInputHits();
    char more[160];
    std::snprintf(more, sizeof more, " | again: selected %zu kept %zu p %+.4f chi2/ndf %.1f/%d",
                  selected.size(), fitter->GetCDCFitHits().size(),
                  fitter->GetFitParameters().momentum().Mag() / one.p - 1.0, fitter->GetChisq(),
                  fitter->GetNdof());
    std::strncat(text, more, sizeof text - std::strlen(text) - 1);
  }
  std::string note = text + SidesOfStraws(track, truth, &selected);
  const Refit same = RefitFromTruth(loop, used_straws, used_points, truth, one.particle.q, mass,
                                    one.p, truth.t0, SYS_CDC);
  const Refit all = RefitFromTruth(loop, thrown_straws, candidate_points, truth, one.particle.q,
                                   mass, one.p, truth.t0, SYS_CDC);
  // The fit's own start time in place of the thrown one: a start time far off spoils every
  // drift distance, which no start of the fit mends.
  Refit own_start;
  if (!track.start_times.empty()) {
    std::snprintf(text, sizeof text, " | start time %+.2f ns (fit %+.2f +- %.2f ns)",
                  track.start_times.front().t0 - truth.t0, track.t0() - truth.t0, track.t0_err());
    note += text;
    own_start = RefitFromTruth(loop, used_straws, used_points, truth, one.particle.q, mass, one.p,
                               track.start_times.front().t0, track.start_times.front().system);
  }
  for (const auto& [name, refit] :
       {std::pair<const char*, Refit>{"same hits", same},
        std::pair<const char*, Refit>{"thrown hits", all},
        std::pair<const char*, Refit>{"same hits and start time", own_start}}) {
    if (!refit.ok) {
      note += std::string(" | ") + name + " from truth failed";
      continue;
    }
    std::snprintf(text, sizeof text, " | %s from truth %+.4f chi2/ndf %.1f/%d used %zu", name,
                  refit.r, refit.chisq, refit.ndf, refit.used);
    note += text;
  }
  return note;
}

/// One fit of the thrown mass more than 20% off that was published, on a line of its own: its
/// candidate's charge, momentum, dip and hits per chamber; what the fit kept; its chi-square,
/// probability, closest approach (D, z) against the thrown vertex and the innermost radius of its
/// hits; the start time it was given and the one it published against the thrown one, and how
/// long after the published one its earliest hit came; and fits from the thrown state of all its
/// candidate's hits with the thrown start time, and of its own hits with the thrown start time
/// and with its own.
/// A circle in the x-y plane, cm, and its sense: +1 when the track goes round it clockwise seen
/// from +z (q Bz > 0).
struct Circle {
  double x = 0.0, y = 0.0, r = 0.0, sense = 1.0;
};

/// The circle of a track of charge q through x with momentum p in a uniform field Bz:
///   r = p_t / (k |Bz|), centre x + r sense (p_y, -p_x) / p_t.
Circle CircleOf(const DVector3& x, const DVector3& p, double q, double Bz) {
  Circle circle;
  const double pt = p.Perp();
  circle.sense = q * Bz > 0.0 ? 1.0 : -1.0;
  circle.r = pt / (k_pt_per_tesla_cm * std::fabs(Bz));
  circle.x = x.X() + circle.r * circle.sense * p.Y() / pt;
  circle.y = x.Y() - circle.r * circle.sense * p.X() / pt;
  return circle;
}

/// Where a stereo wire crosses a circle, as the central finder places its hits: of the two
/// crossings of the wire's projection, the one nearer the wire's centre. False when it misses.
bool WireOnCircle(const DCDCWire& wire, const Circle& circle, DVector3& at) {
  const DVector3 D = wire.udir * (1.0 / wire.udir.Z());
  const double dx = wire.origin.X() - circle.x, dy = wire.origin.Y() - circle.y;
  const double a = D.X() * D.X() + D.Y() * D.Y();
  const double h = dy * D.X() - dx * D.Y();
  const double A = circle.r * circle.r * a - h * h;
  if (A < 0.0) return false;
  const double b = -(D.X() * dx + D.Y() * dy);
  const double dz1 = (b - std::sqrt(A)) / a, dz2 = (b + std::sqrt(A)) / a;
  at = wire.origin + (std::fabs(dz2) < std::fabs(dz1) ? dz2 : dz1) * D;
  return true;
}

/// Arc length along the circle from `from` to `to` in the track's sense of motion, in [0, 2 pi r).
double ArcAlong(const Circle& circle, const DVector3& from, const DVector3& to) {
  const double a = std::atan2(from.Y() - circle.y, from.X() - circle.x);
  const double b = std::atan2(to.Y() - circle.y, to.X() - circle.x);
  double turn = circle.sense * (a - b);
  turn -= 2.0 * M_PI * std::floor(turn / (2.0 * M_PI));
  return turn * circle.r;
}

/// Of a candidate, per stereo straw (by ring): its arm of the thrown helix, the transverse path
/// from the candidate's position along its circle to where the wire crosses that circle against
/// the thrown track's (z - z_vertex) / tan(lambda), and that crossing's z less the thrown z, cm.
std::string StereoOnCandidate(const DTrackCandidate& candidate, const Truth& truth, double Bz) {
  const Circle circle =
      CircleOf(candidate.position(), candidate.momentum(), candidate.charge(), Bz);
  const double tanl = truth.p.Z() / truth.p.Perp();
  std::vector<const DCDCTrackHit*> hits;
  candidate.GetT(hits);
  std::sort(hits.begin(), hits.end(), [](const DCDCTrackHit* a, const DCDCTrackHit* b) {
    return a->wire->ring < b->wire->ring;
  });
  std::string text;
  for (const DCDCTrackHit* hit : hits) {
    if (hit->wire->stereo == 0.0) continue;
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    const auto arm = truth.arm.find(key);
    const auto point = truth.straw_point.find(key);
    DVector3 at;
    char item[80];
    if (arm == truth.arm.end() || point == truth.straw_point.end() ||
        !WireOnCircle(*hit->wire, circle, at)) {
      std::snprintf(item, sizeof item, " ?%d", hit->wire->ring);
    } else {
      std::snprintf(item, sizeof item, " %d.%d:%.0f/%.0f:%+.1f", arm->second, hit->wire->ring,
                    ArcAlong(circle, candidate.position(), at),
                    (point->second.Z() - truth.vertex[2]) / tanl, at.Z() - point->second.Z());
    }
    text += item;
  }
  return text;
}

/// Of a fit's central candidate, per stereo straw: its arm of the thrown helix, and the z of the
/// wire's crossing with the candidate's circle, with the thrown track's own circle at that straw
/// and of the candidate's helix there, each less the thrown z, cm. Which of the finder's
/// placement of the stereo hits, and its line through them, puts the dip wrong.
void TellStereoPlacement(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
                         double q, double Bz) {
  std::vector<const DCDCTrackHit*> used;
  track.GetT(used);
  std::vector<const DTrackCandidate*> central;
  loop.Get(central, "CDC");
  const DTrackCandidate* best = nullptr;
  long most = 0;
  for (const DTrackCandidate* candidate : central) {
    std::vector<const DCDCTrackHit*> straws;
    candidate->GetT(straws);
    const long shared = std::count_if(straws.begin(), straws.end(), [&](const DCDCTrackHit* hit) {
      return std::find(used.begin(), used.end(), hit) != used.end();
    });
    if (shared > most) most = shared, best = candidate;
  }
  if (!best) {
    std::fprintf(stderr, "  stereo: no central candidate shares the fit's straws\n");
    return;
  }
  const Circle circle = CircleOf(best->position(), best->momentum(), best->charge(), Bz);
  const double tanl = best->momentum().Z() / best->momentum().Perp();
  std::vector<const DCDCTrackHit*> straws;
  best->GetT(straws);
  // The radius of a circle fitted, as the finder fits it, to the axial straws' wires and to the
  // thrown track's points in them, with the beam line: which of the wires' positions and the
  // track's own shape puts the candidate's circle off.
  DHelicalFit on_wires, on_points;
  std::vector<const DCDCTrackHit*> axial;
  for (const DCDCTrackHit* hit : straws) {
    if (hit->wire->stereo != 0.0) continue;
    axial.push_back(hit);
    constexpr float kVariance = 0.214401f;
    on_wires.AddHitXYZ(hit->wire->origin.X(), hit->wire->origin.Y(), hit->wire->origin.Z(),
                       kVariance, kVariance, 0.0f, false);
    const auto point = truth.straw_point.find({hit->wire->ring, hit->wire->straw});
    if (point != truth.straw_point.end())
      on_points.AddHitXYZ(point->second.X(), point->second.Y(), point->second.Z(), kVariance,
                          kVariance, 0.0f, false);
  }
  const float target_z = static_cast<float>(truth.vertex[2]);
  const double pt_wires =
      on_wires.GetNhits() > 2 && on_wires.FitCircleRiemann(target_z, 0.5f) == NOERROR
          ? k_pt_per_tesla_cm * std::fabs(Bz) * on_wires.r0
          : 0.0;
  const double pt_points =
      on_points.GetNhits() > 2 && on_points.FitCircleRiemann(target_z, 0.5f) == NOERROR
          ? k_pt_per_tesla_cm * std::fabs(Bz) * on_points.r0
          : 0.0;
  std::fprintf(stderr, "  stereo: axial %s circle pt of the wires %.3f of the thrown points %.3f\n",
               HitsPerArm(axial, truth).c_str(), pt_wires, pt_points);
  std::fprintf(stderr,
               "  stereo: cdc candidate q %+.0f pt %.3f tanl %+.3f z %.1f r %.1f | thrown tanl "
               "%+.3f pt %.3f-%.3f | ring arm cand-thrown circle-helix:",
               best->charge(), best->momentum().Perp(), tanl, best->position().Z(), circle.r,
               truth.p.Z() / truth.p.Perp(), truth.pt_first, truth.pt_last);
  for (const DCDCTrackHit* hit : straws) {
    if (hit->wire->stereo == 0.0) continue;
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    const auto point = truth.straw_point.find(key);
    const auto arm = truth.arm.find(key);
    if (point == truth.straw_point.end() || arm == truth.arm.end()) {
      std::fprintf(stderr, " %d ? ", key.first);
      continue;
    }
    const double z = point->second.Z();
    DVector3 on_candidate, on_thrown;
    const Circle thrown = CircleOf(point->second, truth.straw_momentum.at(key), q, Bz);
    std::fprintf(stderr, " %d %d", key.first, arm->second);
    if (WireOnCircle(*hit->wire, circle, on_candidate)) {
      const double helix_z =
          best->position().Z() + ArcAlong(circle, best->position(), on_candidate) * tanl;
      std::fprintf(stderr, " %+.1f", on_candidate.Z() - z);
      if (WireOnCircle(*hit->wire, thrown, on_thrown))
        std::fprintf(stderr, " %+.1f", on_thrown.Z() - z);
      else
        std::fprintf(stderr, " miss");
      std::fprintf(stderr, " %+.1f", helix_z - z);
    } else {
      std::fprintf(stderr, " miss");
    }
    std::fprintf(stderr, " |");
  }
  std::fprintf(stderr, "\n");
}

/// A time-based track's own relative error of its momentum, from the covariance of px, py, pz.
double OwnMomentumError(const DTrackTimeBased& track) {
  const DMatrixDSym& moments = track.errorMatrix();
  if (moments.GetNrows() < 3) return 0.0;
  const DVector3 u = track.momentum().Unit();
  double variance = 0.0;
  for (int i = 0; i < 3; i++)
    for (int j = 0; j < 3; j++)
      variance += u[i] * moments(i, j) * u[j];
  return std::sqrt(std::max(variance, 0.0)) / track.momentum().Mag();
}

void TellBadFit(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth, int event,
                double Bz, const Case& one) {
  const double mass = ParticleMass(one.particle.type);
  std::vector<const DTrackCandidate*> own;
  track.Get(own);
  std::vector<const DCDCTrackHit*> candidate_straws, used_straws;
  std::vector<const DFDCPseudo*> candidate_points, used_points;
  double q_candidate = 0.0, p_candidate = 0.0;
  if (!own.empty()) {
    own.front()->GetT(candidate_straws);
    own.front()->GetT(candidate_points);
    q_candidate = own.front()->charge();
    p_candidate = own.front()->momentum().Mag();
  }
  track.GetT(used_straws);
  track.GetT(used_points);
  int noise = 0, returning = 0;
  double r_inner = 1e9, z_first = 1e9, z_last = -1e9;
  for (const DCDCTrackHit* hit : used_straws) {
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    noise += !truth.straw_doca.count(key);
    returning += truth.returning.count(key) > 0;
    r_inner = std::min(r_inner, hit->wire->origin.Perp());
  }
  for (const DFDCPseudo* point : used_points) {
    r_inner = std::min(r_inner, point->xy.Mod());
    z_first = std::min(z_first, point->wire->origin.Z());
    z_last = std::max(z_last, point->wire->origin.Z());
  }
  const double t0 = track.start_times.empty() ? track.t0() : track.start_times.front().t0;
  // The fit's own relative error of its curvature, q/pt (central) or q/p (forward).
  const auto& state = track.TrackingStateVector();
  const DMatrixDSym& cov = track.TrackingErrorMatrix();
  const int curvature = track.forwardParmFlag() ? 4 : 0;
  const double curvature_error =
      cov.GetNrows() >= 5 && cov(curvature, curvature) > 0.0
          ? std::sqrt(cov(curvature, curvature)) / std::fabs(state[curvature])
          : 0.0;
  std::fprintf(stderr,
               "bad %-6s p %4.2f theta %3.0f B %+.1f ev %d: cand %+.0f %.3f straws %zu points %zu "
               "| fit %+.0f %.3f (error %.1f%%) %s%s chi2/ndf %.1f/%d prob %.2g straws %zu (noise "
               "%d returning "
               "%d) points %zu | D %.2f z %.1f thrown D %.2f z %.1f innermost hit r %.1f",
               ParticleType(one.particle.type), one.p, one.theta_deg, Bz, event, q_candidate,
               p_candidate, candidate_straws.size(), candidate_points.size(), track.charge(),
               track.momentum().Mag(), 100.0 * curvature_error,
               track.forwardParmFlag() ? "forward" : "central",
               CopiedHypothesis(track) ? " copied" : "", track.chisq, track.Ndof,
               TMath::Prob(track.chisq, track.Ndof), used_straws.size(), noise, returning,
               used_points.size(), track.position().Perp(), track.position().Z(),
               std::hypot(truth.vertex[0], truth.vertex[1]), truth.vertex[2], r_inner);
  if (!used_points.empty()) std::fprintf(stderr, " points z %.0f-%.0f", z_first, z_last);
  if (track.errorMatrix().GetNrows() >= 3)
    std::fprintf(stderr, " p error %.1f%%", 100.0 * OwnMomentumError(track));
  std::fprintf(stderr, " | t0 %+.2f ns (%d)", t0 - truth.t0, static_cast<int>(track.t0_detector()));
  // The start time against the earliest of the hits it describes: a start after that hit
  // leaves it no drift time at all.
  std::fprintf(stderr, " published %+.2f +- %.2f ns, earliest fitted hit %+.1f ns after it",
               track.t0() - truth.t0, track.t0_err(),
               track_hits::EarliestTime(used_straws, used_points) - track.t0());
  if (!own.empty()) {
    std::fprintf(stderr, " | candidate dip %+.3f thrown %+.3f",
                 own.front()->momentum().Z() / own.front()->momentum().Perp(),
                 truth.p.Z() / truth.p.Perp());
  }
  // The wire-based track's start time and its earliest straw, which a chamber's start time
  // comes from.
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  for (const DTrackWireBased* wire : wirebased) {
    if (wire->id != track.trackid) continue;
    std::vector<const DCDCTrackHit*> straws;
    wire->GetT(straws);
    std::fprintf(stderr, " wire-based p %.3f z %.1f t0 %+.2f ns (%d) straws %zu",
                 wire->momentum().Mag(), wire->position().Z(), wire->t0() - truth.t0,
                 static_cast<int>(wire->t0_detector()), straws.size());
    if (straws.empty()) continue;
    const auto earliest = std::min_element(
        straws.begin(), straws.end(),
        [](const DCDCTrackHit* a, const DCDCTrackHit* b) { return a->tdrift < b->tdrift; });
    const bool in_fit =
        std::find(used_straws.begin(), used_straws.end(), *earliest) != used_straws.end();
    std::fprintf(stderr, " earliest straw %+.1f ns (%s%s)", (*earliest)->tdrift - truth.t0,
                 truth.straw_doca.count({(*earliest)->wire->ring, (*earliest)->wire->straw})
                     ? "thrown"
                     : "noise",
                 in_fit ? ", fitted" : "");
  }
  const Refit thrown_t0 = RefitFromTruth(loop, used_straws, used_points, truth, one.particle.q,
                                         mass, one.p, truth.t0, SYS_CDC);
  // All of the candidate's hits from the thrown state and start time: whether the hits the fit
  // was offered describe the thrown track.
  const Refit all_hits = RefitFromTruth(loop, candidate_straws, candidate_points, truth,
                                        one.particle.q, mass, one.p, truth.t0, SYS_CDC);
  if (all_hits.ok)
    std::fprintf(stderr, " | candidate's hits from truth: %+.4f chi2/ndf %.1f/%d used %zu",
                 all_hits.r, all_hits.chisq, all_hits.ndf, all_hits.used);
  else
    std::fprintf(stderr, " | candidate's hits from truth: failed");
  const Refit own_t0 = RefitFromTruth(loop, used_straws, used_points, truth, one.particle.q, mass,
                                      one.p, t0, track.t0_detector());
  for (const auto& [name, refit] : {std::pair<const char*, Refit>{"thrown t0", thrown_t0},
                                    std::pair<const char*, Refit>{"own t0", own_t0}}) {
    if (refit.ok)
      std::fprintf(stderr, " | truth start, %s: %+.4f chi2/ndf %.1f/%d used %zu", name, refit.r,
                   refit.chisq, refit.ndf, refit.used);
    else
      std::fprintf(stderr, " | truth start, %s: failed", name);
  }
  // The same hits from the candidate's state with the fit's start time: whether a second start
  // the reconstruction has would have found the track.
  if (!own.empty()) {
    Truth from_candidate = truth;
    const DVector3 x = own.front()->position();
    from_candidate.vertex[0] = x.X();
    from_candidate.vertex[1] = x.Y();
    from_candidate.vertex[2] = x.Z();
    from_candidate.p = own.front()->momentum();
    const Refit refit = RefitFromTruth(loop, used_straws, used_points, from_candidate, q_candidate,
                                       mass, one.p, t0, track.t0_detector());
    if (refit.ok)
      std::fprintf(stderr, " | candidate start: %+.4f chi2/ndf %.1f/%d used %zu", refit.r,
                   refit.chisq, refit.ndf, refit.used);
    else
      std::fprintf(stderr, " | candidate start: failed");
  }
  std::fprintf(stderr, "%s\n", SidesOfStraws(track, truth).c_str());
  TellStereoPlacement(loop, track, truth, one.particle.q, Bz);
}

/// A fit's charge, momentum (GeV/c), chi-square and degrees of freedom, or its failure.
struct Outcome {
  bool ok = false;
  double q = 0.0, p = 0.0, chisq = 0.0;
  int ndf = 0;
  size_t straws = 0;
};
Outcome OutcomeOf(const DTrackFitter& fitter, DTrackFitter::fit_status_t status) {
  Outcome outcome;
  outcome.ok = status == DTrackFitter::kFitSuccess || status == DTrackFitter::kFitNoImprovement;
  if (!outcome.ok) return outcome;
  outcome.q = fitter.GetFitParameters().charge();
  outcome.p = fitter.GetFitParameters().momentum().Mag();
  outcome.chisq = fitter.GetChisq();
  outcome.ndf = fitter.GetNdof();
  outcome.straws = fitter.GetCDCFitHits().size();
  return outcome;
}
void PrintOutcome(const char* name, const Outcome& outcome) {
  if (!outcome.ok) {
    std::fprintf(stderr, " | %s failed", name);
    return;
  }
  std::fprintf(stderr, " | %s %+.0f %.2f %.0f/%d straws %zu", name, outcome.q, outcome.p,
               outcome.chisq, outcome.ndf, outcome.straws);
}

/// A time-based fit of the given hits from a state of charge q, with a start time.
Outcome FitHits(DTrackFitter& fitter, const std::vector<const DCDCTrackHit*>& straws,
                const std::vector<const DFDCPseudo*>& points, const DVector3& x, const DVector3& p,
                double q, double mass, double t0, DetectorSystem_t t0_detector) {
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kTimeBased);
  fitter.AddHits(straws);
  fitter.AddHits(points);
  return OutcomeOf(fitter, fitter.FitTrack(x, p, q, mass, t0, t0_detector));
}

/// A wire-based fit of a candidate's own hits from its state with charge q, and the time-based
/// fit, from the thrown start time, of the hits it kept from its result.
Outcome FitChain(DTrackFitter& fitter, const DTrackCandidate& candidate, double q, double mass,
                 double t0, double& q_wire) {
  std::vector<const DCDCTrackHit*> straws;
  std::vector<const DFDCPseudo*> points;
  candidate.GetT(straws);
  candidate.GetT(points);
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kWireBased);
  fitter.AddHits(straws);
  fitter.AddHits(points);
  q_wire = 0.0;
  if (!OutcomeOf(fitter, fitter.FitTrack(candidate.position(), candidate.momentum(), q, mass, 0.0,
                                         SYS_NULL))
           .ok)
    return {};
  const DKinematicData wire = fitter.GetFitParameters();
  q_wire = wire.charge();
  const auto cdc = fitter.GetCDCFitHits();
  const auto fdc = fitter.GetFDCFitHits();
  return FitHits(fitter, cdc, fdc, wire.position(), wire.momentum(), wire.charge(), mass, t0,
                 SYS_START);
}

/// One event of a stiff track told apart (see the file's header comment).
void TellCharge(mota::JEventLoop& loop, const Truth& truth, int event, double Bz, const Case& one) {
  const double mass = ParticleMass(one.particle.type);
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  std::vector<const DTrackTimeBased*> timebased;
  loop.Get(timebased);
  std::fprintf(stderr, "charge %s p %.1f th %.0f B %+.1f ev %d q %+.0f hits %d |",
               ParticleType(one.particle.type), one.p, one.theta_deg, Bz, event, one.particle.q,
               truth.hits);
  // Straws of the wire-based tracks whose earliest pulse is noise from before the track's start.
  std::set<std::pair<int, int>> early_noise;
  for (const DTrackWireBased* t : wirebased) {
    std::vector<const DCDCTrackHit*> straws;
    t->GetT(straws);
    for (const DCDCTrackHit* hit : straws) {
      const auto first = truth.straw_first_pulse.find({hit->wire->ring, hit->wire->straw});
      if (first != truth.straw_first_pulse.end() && first->second.second == 0 &&
          first->second.first < truth.t0) {
        early_noise.insert(first->first);
      }
    }
  }
  std::fprintf(stderr, " early noise %zu |", early_noise.size());
  for (const DTrackCandidate* c : candidates)
    std::fprintf(stderr, " cand %+.0f %.2f", c->charge(), c->momentum().Mag());
  std::fprintf(stderr, " |");
  for (const DTrackWireBased* t : wirebased)
    std::fprintf(stderr, " wb%u %.3f %+.0f %.2f %.0f/%d", static_cast<unsigned>(t->candidateid),
                 t->mass(), t->charge(), t->momentum().Mag(), t->chisq, t->Ndof);
  std::fprintf(stderr, " |");
  const DTrackTimeBased* published = nullptr;
  for (const DTrackTimeBased* t : timebased) {
    std::fprintf(stderr, " tb%u %.3f %+.0f %.2f %.0f/%d", static_cast<unsigned>(t->candidateid),
                 t->mass(), t->charge(), t->momentum().Mag(), t->chisq, t->Ndof);
    if (!published && std::fabs(t->mass() - mass) < 0.01) published = t;
  }
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  if (published) {
    std::vector<const DCDCTrackHit*> straws;
    std::vector<const DFDCPseudo*> points;
    published->GetT(straws);
    published->GetT(points);
    PrintOutcome("truth", FitHits(*fitter, straws, points, vertex, truth.p, one.particle.q, mass,
                                  truth.t0, SYS_START));
  }
  // A wire-based track of the thrown mass that gave no time-based track: the factory's fit of
  // it again, its earliest straw, and its straws but that one fitted from the thrown start time.
  for (const DTrackWireBased* t : wirebased) {
    if (std::fabs(t->mass() - mass) > 0.01) continue;
    if (std::any_of(timebased.begin(), timebased.end(),
                    [t](const DTrackTimeBased* tb) { return tb->trackid == t->id; }))
      continue;
    std::vector<const DCDCTrackHit*> straws;
    t->GetT(straws);
    if (straws.empty()) continue;
    fitter->SetFitType(DTrackFitter::kTimeBased);
    PrintOutcome("lost",
                 OutcomeOf(*fitter, fitter->FindHitsAndFitTrack(*t, t->rt, &loop, mass, t->Ndof + 5,
                                                                t->t0(), t->t0_detector())));
    const auto earliest = std::min_element(
        straws.begin(), straws.end(),
        [](const DCDCTrackHit* a, const DCDCTrackHit* b) { return a->tdrift < b->tdrift; });
    std::fprintf(stderr, " t0 %+.1f ns earliest straw %+.1f ns (%s)", t->t0() - truth.t0,
                 (*earliest)->tdrift - truth.t0,
                 truth.straw_doca.count({(*earliest)->wire->ring, (*earliest)->wire->straw})
                     ? "thrown"
                     : "noise");
    const auto first =
        truth.straw_first_pulse.find({(*earliest)->wire->ring, (*earliest)->wire->straw});
    if (first != truth.straw_first_pulse.end()) {
      std::fprintf(stderr, " first pulse %+.1f ns of track %d", first->second.first - truth.t0,
                   first->second.second);
    }
    straws.erase(earliest);
    PrintOutcome("but earliest", FitHits(*fitter, straws, {}, t->position(), t->momentum(),
                                         t->charge(), mass, truth.t0, SYS_START));
  }
  if (!candidates.empty()) {
    const DTrackCandidate& c = *candidates.front();
    for (double q : {c.charge(), -c.charge()}) {
      double q_wire = 0.0;
      const Outcome chain = FitChain(*fitter, c, q, mass, truth.t0, q_wire);
      std::fprintf(stderr, " | from %+.0f: wb %+.0f", q, q_wire);
      PrintOutcome("tb", chain);
    }
  }
  std::fprintf(stderr, "\n");
}

/// Chance that a Gaussian error of relative width sigma in the curvature puts the momentum more
/// than 20% off: p_fit / p = 1 / (1 + e), 20% high for e < -1/6 and 20% low for e > 1/4.
double ChanceBeyond20Percent(double sigma) {
  if (!(sigma > 0.0)) return 0.0;
  const auto beyond = [sigma](double e) { return 0.5 * std::erfc(e / (sigma * M_SQRT2)); };
  return beyond(1.0 / 6.0) + beyond(0.25);
}

/// Gluckstern's least relative error of pt from N points, each measured to sigma_x, over a lever
/// arm L in a field Bz:  sigma(pt)/pt = sigma_x pt / (0.3 |Bz| L^2) sqrt(720 / (N + 4)), with
/// sigma_x and L in m, pt in GeV/c, Bz in tesla (arguments in cm).
double GlucksternError(double sigma_x_cm, double pt, double Bz, double lever_cm, size_t n) {
  const double sigma_x = sigma_x_cm / 100.0, lever = lever_cm / 100.0;
  return sigma_x * pt / (0.3 * std::fabs(Bz) * lever * lever) *
         std::sqrt(720.0 / (static_cast<double>(n) + 4.0));
}

/// The first candidate of an event against the thrown charge and curvature; of a candidate of the
/// wrong charge, its chain of fits from its own charge and from the other, each timed.
void JudgeStiffCandidate(mota::JEventLoop& loop, const Truth& truth, Case& one) {
  StiffTally& stiff = one.stiff;
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  const DTrackCandidate& candidate = *candidates.front();
  const double q = one.particle.q;
  const bool wrong = candidate.charge() != q;
  stiff.candidates++;
  stiff.wrong_charge += wrong;
  stiff.candidate_curvature.push_back(candidate.charge() / candidate.momentum().Perp() /
                                      (q / truth.p.Perp()));
  if (!wrong) return;
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
  const double mass = ParticleMass(one.particle.type);
  double q_wire = 0.0;
  const auto start = std::chrono::steady_clock::now();
  const Outcome own = FitChain(*fitter, candidate, candidate.charge(), mass, truth.t0, q_wire);
  const auto middle = std::chrono::steady_clock::now();
  const Outcome flipped = FitChain(*fitter, candidate, -candidate.charge(), mass, truth.t0, q_wire);
  const auto end = std::chrono::steady_clock::now();
  if (!own.ok || !flipped.ok) return;
  stiff.chains++;
  stiff.chains_same += own.q == flipped.q && std::fabs(own.p / flipped.p - 1.0) < 0.01 &&
                       own.straws == flipped.straws;
  stiff.chains_apart.push_back(std::fabs(own.p / flipped.p - 1.0));
  stiff.seconds_own += std::chrono::duration<double>(middle - start).count();
  stiff.seconds_flipped += std::chrono::duration<double>(end - middle).count();
  stiff.straws_own += own.straws;
  stiff.straws_flipped += flipped.straws;
  stiff.chi2_own += own.ndf > 0 ? own.chisq / own.ndf : 0.0;
  stiff.chi2_flipped += flipped.ndf > 0 ? flipped.chisq / flipped.ndf : 0.0;
}

/// A time-based fit of the thrown mass and charge, dp/p r, against its reference (its own hits
/// from the thrown state and start time) and Gluckstern's closed form; a fit more than 20% off is
/// told apart on standard error with what it is: as far off as its reference (the resolution), or
/// a fault (a candidate of the wrong charge, thrown straws dropped, straws passed on the wrong side
/// of their wires, a start time more than kStiffStartOff off).
void JudgeStiffFit(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
                   double Bz, Case& one, double r, int event) {
  constexpr double kStiffStartOff = 2.0;  // ns
  StiffTally& stiff = one.stiff;
  const double mass = ParticleMass(one.particle.type);
  std::vector<const DCDCTrackHit*> straws, offered;
  std::vector<const DFDCPseudo*> points;
  track.GetT(straws);
  track.GetT(points);
  const Refit reference =
      RefitFromTruth(loop, straws, points, truth, one.particle.q, mass, one.p, truth.t0, SYS_CDC);
  const double error = OwnMomentumError(track);
  stiff.own_error.push_back(error);
  if (reference.ok) {
    stiff.dp.push_back(r);
    stiff.reference.push_back(reference.r);
    stiff.bad_reference += std::fabs(reference.r) > 0.2;
  }
  const auto crossed = [&truth](const DCDCTrackHit* hit) {
    return truth.straw_doca.count({hit->wire->ring, hit->wire->straw}) > 0;
  };
  if (points.empty() && straws.size() >= 3) {
    double inner = 1e9, outer = 0.0, weight = 0.0;
    for (const DCDCTrackHit* hit : straws) {
      inner = std::min(inner, hit->wire->origin.Perp());
      outer = std::max(outer, hit->wire->origin.Perp());
      const auto doca = truth.straw_doca.find({hit->wire->ring, hit->wire->straw});
      const double d = doca == truth.straw_doca.end() ? 0.5 : doca->second;
      weight += std::pow(sample::StrawResolution(sample::StrawDriftTime(d)), -2);
    }
    const double pt = truth.p.Perp();
    const double generator = 1.0 / std::sqrt(weight / static_cast<double>(straws.size()));
    stiff.best_150um.push_back(GlucksternError(0.015, pt, Bz, outer - inner, straws.size()));
    stiff.best_generator.push_back(
        GlucksternError(generator, pt, Bz, outer - inner, straws.size()));
  }
  std::vector<const DTrackCandidate*> own;
  track.Get(own);
  if (!own.empty()) own.front()->GetT(offered);
  const int wrong = !own.empty() && own.front()->charge() != one.particle.q;
  const auto thrown_offered = std::count_if(offered.begin(), offered.end(), crossed);
  const auto thrown_kept = std::count_if(straws.begin(), straws.end(), crossed);
  stiff.fits_by[wrong]++;
  stiff.bad_by[wrong] += std::fabs(r) > 0.2;
  stiff.straws_by[wrong] += static_cast<double>(straws.size());
  stiff.thrown_straws_by[wrong] += static_cast<double>(thrown_offered);
  stiff.chi2ndf_by[wrong] += track.Ndof > 0 ? track.chisq / track.Ndof : 0.0;
  stiff.dp_by[wrong].push_back(r);
  if (!(std::fabs(r) > 0.2)) return;
  int wrong_sides = 0;
  for (const DCDCTrackHit* hit : straws)
    wrong_sides += track.rt && SideOfThrownTrack(*hit, truth, *track.rt) < 0;
  // Curvatures of the fit and its reference, relative: kappa_fit / kappa_ref - 1.
  const double apart = reference.ok ? std::fabs((1.0 + reference.r) / (1.0 + r) - 1.0) : HUGE_VAL;
  const double start_off = track.t0() - truth.t0;
  const char* kind = "other";
  if (apart < 0.5 * error) {
    kind = "resolution";
    stiff.bad_like_reference++;
  } else if (wrong) {
    kind = "seed charge";
    stiff.bad_seed_charge++;
  } else if (thrown_offered - thrown_kept >= 3) {
    kind = "dropped";
    stiff.bad_dropped++;
  } else if (wrong_sides >= 2) {
    kind = "sides";
    stiff.bad_sides++;
  } else if (std::fabs(start_off) > kStiffStartOff) {
    kind = "start time";
    stiff.bad_start++;
  } else {
    stiff.bad_other++;
  }
  std::fprintf(stderr,
               "stiff bad %-6s p %.1f theta %3.0f B %+.1f ev %d: %s | dp/p %+.3f error %.3f "
               "chi2/ndf %.1f/%d | reference %+.3f chi2/ndf %.1f/%d | candidate %+.0f %.2f | "
               "straws %zu of thrown %ld offered, kept %ld, wrong sides %d | t0 %+.2f ns\n",
               ParticleType(one.particle.type), one.p, one.theta_deg, Bz, event, kind, r, error,
               track.chisq, track.Ndof, reference.r, reference.chisq, reference.ndf,
               own.empty() ? 0.0 : own.front()->charge(),
               own.empty() ? 0.0 : own.front()->momentum().Mag(), straws.size(),
               static_cast<long>(thrown_offered), static_cast<long>(thrown_kept), wrong_sides,
               start_off);
}

/// A case's line of tell_stiff on standard error (see StiffTally).
void PrintStiff(const Case& one, double Bz, bool material, double qpt_pull_width) {
  const StiffTally& stiff = one.stiff;
  double from_core = 0.0, from_errors = 0.0;
  const double core = CoreWidth(one.dp);
  for (size_t i = 0; i < stiff.own_error.size(); i++) {
    from_core += ChanceBeyond20Percent(core);
    from_errors += ChanceBeyond20Percent(stiff.own_error[i] * qpt_pull_width);
  }
  const auto mean = [](double sum, int n) { return n ? sum / n : 0.0; };
  // A Gaussian spread of the candidates' curvature about the thrown one puts a share
  // Phi(-mean / width) of them on the other side of zero, of the other charge.
  const double curvature_width = CoreWidth(stiff.candidate_curvature);
  const double expected_wrong_charge =
      curvature_width > 0.0
          ? stiff.candidates * 0.5 *
                std::erfc(CoreMean(stiff.candidate_curvature) / (curvature_width * M_SQRT2))
          : 0.0;
  std::fprintf(stderr,
               "stiff %-6s p %.1f theta %3.0f %s B %+.1f: fits %zu core %.2f%% reference %.2f%% "
               "(of %zu, fits %.2f%%) Gluckstern 150um %.2f%% generator %.2f%% (of %zu) own "
               "error %.2f%% | >20%%: fits %d reference %d expected from core %.1f from errors "
               "%.1f | like reference %d seed charge %d dropped %d sides %d start %d other %d | "
               "candidates %d wrong charge %d expected %.1f from the curvature's core %.2f "
               "(mean %.2f)",
               ParticleType(one.particle.type), one.p, one.theta_deg, material ? "mat  " : "nomat",
               Bz, stiff.own_error.size(), 100 * core, 100 * CoreWidth(stiff.reference),
               stiff.reference.size(), 100 * CoreWidth(stiff.dp),
               100 * Quantile(stiff.best_150um, 0.5), 100 * Quantile(stiff.best_generator, 0.5),
               stiff.best_150um.size(), 100 * Quantile(stiff.own_error, 0.5), one.tally.bad_success,
               stiff.bad_reference, from_core, from_errors, stiff.bad_like_reference,
               stiff.bad_seed_charge, stiff.bad_dropped, stiff.bad_sides, stiff.bad_start,
               stiff.bad_other, stiff.candidates, stiff.wrong_charge, expected_wrong_charge,
               curvature_width, CoreMean(stiff.candidate_curvature));
  for (int wrong : {0, 1}) {
    const int n = stiff.fits_by[wrong];
    std::fprintf(stderr,
                 " | %s candidate: fits %d straws %.1f of thrown %.1f chi2/ndf %.2f core %.2f%% "
                 "bad %d",
                 wrong ? "wrong" : "right", n, mean(stiff.straws_by[wrong], n),
                 mean(stiff.thrown_straws_by[wrong], n), mean(stiff.chi2ndf_by[wrong], n),
                 100 * CoreWidth(stiff.dp_by[wrong]), stiff.bad_by[wrong]);
  }
  std::fprintf(stderr,
               " | chains %d same %d apart by more than 5%% %ld ms %.2f flipped %.2f straws %.1f "
               "flipped %.1f chi2/ndf %.2f flipped %.2f\n",
               stiff.chains, stiff.chains_same,
               static_cast<long>(std::count_if(stiff.chains_apart.begin(), stiff.chains_apart.end(),
                                               [](double apart) { return apart > 0.05; })),
               1e3 * mean(stiff.seconds_own, stiff.chains),
               1e3 * mean(stiff.seconds_flipped, stiff.chains),
               mean(stiff.straws_own, stiff.chains), mean(stiff.straws_flipped, stiff.chains),
               mean(stiff.chi2_own, stiff.chains), mean(stiff.chi2_flipped, stiff.chains));
}

/// Where the candidate's circle places its stereo straws against the thrown track, the share of a
/// dip error that the circle carries. Per stereo straw, by ring: the thrown point's radius (cm),
/// the z of the wire's crossing with the circle less the thrown z there, the part of that from
/// the circle alone (the crossing with the circle less the crossing with the concentric circle
/// through the thrown point), and the circle's radial miss of the thrown point (cm); per axial
/// straw, by ring, the circle's radial miss; and the largest distance of the thrown points from
/// the one circle fitted to them and the vertex, how far the track itself departs from a circle
/// (by slowing down or scattering). The circle is the candidate's: through its position, tangent
/// to its momentum, of radius pt / (k |Bz|).
std::string TellStereoPlacement(const DTrackCandidate& candidate, const Truth& truth, double Bz) {
  const DVector3 p = candidate.momentum();
  const double pt = p.Perp();
  const double r0 = pt / (k_pt_per_tesla_cm * std::fabs(Bz));
  const double side = candidate.charge() * Bz > 0 ? 1.0 : -1.0;
  const double x0 = candidate.position().X() + side * r0 * p.Y() / pt;
  const double y0 = candidate.position().Y() - side * r0 * p.X() / pt;
  std::vector<const DCDCTrackHit*> hits;
  candidate.GetT(hits);
  std::sort(hits.begin(), hits.end(), [](const DCDCTrackHit* a, const DCDCTrackHit* b) {
    return a->wire->ring < b->wire->ring;
  });
  std::string stereo = " stereo", axial = " axial";
  for (const DCDCTrackHit* hit : hits) {
    const auto at = truth.straw_point.find({hit->wire->ring, hit->wire->straw});
    if (at == truth.straw_point.end()) continue;
    const DVector3& t = at->second;
    const double miss = std::hypot(t.X() - x0, t.Y() - y0) - r0;
    char text[64];
    if (hit->wire->stereo == 0.0) {
      std::snprintf(text, sizeof text, " %d:%+.2f", hit->wire->ring, miss);
      axial += text;
      continue;
    }
    // z of the wire's crossing with a circle about (x0, y0) of radius R, nearest the wire's
    // centre; NaN where it misses.
    const auto crossing_z = [&](double R) {
      const DVector3& O = hit->wire->origin;
      const DVector3 D = hit->wire->udir * (1.0 / hit->wire->udir.Z());
      const double dx = O.X() - x0, dy = O.Y() - y0;
      const double a = D.X() * D.X() + D.Y() * D.Y();
      const double h = dy * D.X() - dx * D.Y();
      const double A = R * R * a - h * h;
      if (A < 0.0) return std::nan("");
      const double b = -(D.X() * dx + D.Y() * dy);
      const double dz1 = (b - std::sqrt(A)) / a, dz2 = (b + std::sqrt(A)) / a;
      return O.Z() + (std::fabs(dz2) < std::fabs(dz1) ? dz2 : dz1);
    };
    // The total z error, and its share from the circle's miss alone: the crossing with the
    // candidate's circle less that with the concentric circle through the thrown point.
    const double z_circle = crossing_z(r0);
    const double z_through = crossing_z(r0 + miss);
    std::snprintf(text, sizeof text, " %d:%.2f/%+.1f/%+.1f/%+.2f", hit->wire->ring, t.Perp(),
                  z_circle - t.Z(), z_circle - z_through, miss);
    stereo += text;
  }
  // How far the thrown track departs from one circle over the candidate's straws: the largest
  // radial distance of its points from the circle fitted to them and the vertex.
  DRiemannCircleSolver solver;
  solver.Add(truth.vertex[0], truth.vertex[1], 1.0);
  std::vector<DVector3> thrown;
  for (const DCDCTrackHit* hit : hits) {
    const auto at = truth.straw_point.find({hit->wire->ring, hit->wire->straw});
    if (at == truth.straw_point.end()) continue;
    solver.Add(at->second.X(), at->second.Y(), 1.0);
    thrown.push_back(at->second);
  }
  char text[64] = " one circle: none";
  const DRiemannCircleSolver::Result circle = solver.Solve();
  if (circle.status == DRiemannCircleSolver::kSolved) {
    double largest = 0.0;
    for (const DVector3& t : thrown)
      largest = std::max(largest,
                         std::fabs(std::hypot(t.X() - circle.xc, t.Y() - circle.yc) - circle.rc));
    std::snprintf(text, sizeof text, " one circle: %.3f", largest);
  }
  return stereo + axial + text;
}

/// The fitted transverse momentum along the track against the thrown one, of the central fit
/// last made by `fitter`: at the fit's innermost step, pt/pt_thrown - 1 at the vertex, and at the
/// steps nearest the thrown track's truth points in the first and the last straw of `used`, with
/// the distance of that step from the truth point.
std::string AlongTheTrack(const DTrackFitter& fitter, const Truth& truth,
                          const std::vector<const DCDCTrackHit*>& used) {
  const auto* kalman = dynamic_cast<const DTrackFitterKalmanSIMD*>(&fitter);
  if (!kalman || kalman->GetCentralTrajectory().empty()) return " along: none";
  const auto& traj = kalman->GetCentralTrajectory();
  const auto pt_of = [](const DKalmanCentralTrajectory_t& step) {
    return 1.0 / std::fabs(step.S(DTrackFitterKalmanSIMD::state_q_over_pt));
  };
  const auto nearest = [&traj](const DVector3& x) {
    size_t best = 0;
    double best_d2 = 1e30;
    for (size_t k = 0; k < traj.size(); k++) {
      const double dx = traj[k].xy.X() - x.X(), dy = traj[k].xy.Y() - x.Y();
      const double dz = traj[k].S(DTrackFitterKalmanSIMD::state_z) - x.Z();
      const double d2 = dx * dx + dy * dy + dz * dz;
      if (d2 < best_d2) best_d2 = d2, best = k;
    }
    return best;
  };
  std::string text = " along:";
  char one[96];
  std::snprintf(one, sizeof one, " vertex %+.4f", pt_of(traj.back()) / truth.p.Perp() - 1.0);
  text += one;
  const DCDCTrackHit* first = nullptr;
  const DCDCTrackHit* last = nullptr;
  for (const DCDCTrackHit* hit : used) {
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    if (!truth.straw_point.count(key) || !truth.straw_momentum.count(key)) continue;
    if (!first || hit->wire->ring < first->wire->ring) first = hit;
    if (!last || hit->wire->ring > last->wire->ring) last = hit;
  }
  for (const DCDCTrackHit* hit : {first, last}) {
    if (!hit) continue;
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    const DVector3& point = truth.straw_point.at(key);
    const size_t k = nearest(point);
    const DVector3 step(traj[k].xy.X(), traj[k].xy.Y(), traj[k].S(DTrackFitterKalmanSIMD::state_z));
    std::snprintf(one, sizeof one, " ring %d r %.1f %+.4f off %.2f cm", hit->wire->ring,
                  traj[k].xy.Mod(), pt_of(traj[k]) / truth.straw_momentum.at(key).Perp() - 1.0,
                  (step - point).Mag());
    text += one;
  }
  return text;
}

/// What the reconstruction of one event in a uniform field Bz (tesla) shows of its thrown track.
/// One time-based fit of a slow proton against the generator's truth, on a line of its own: its
/// dp/p; the thrown z and pt at the vertex, the first and the last straw, and the candidate's pt;
/// the start times it was given; the beam-line z less the thrown one, the dip tan(lambda) less the
/// thrown one and pt of its candidate, its wire-based track and itself; its pulls; the same
/// straws fitted from the thrown state and start time (dp/p, chi-square, pulls) and that fit's pt
/// along the track against the thrown pt (AlongTheTrack); those straws and
/// all the thrown track's straws of the candidate fitted from the wire-based track's state with
/// the thrown start time, the first fit repeated from each last result (a fit that stays where a
/// seed put it, at a chi-square as good as the thrown state's, has found another minimum of the
/// same hits), and the same straws from that state with the thrown dip and z; what TellFit
/// tells; and where its candidate's circle places its straws (TellStereoPlacement).
void TellProtonFit(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
                   int event, double Bz, const Case& one, double r) {
  const Particle& particle = one.particle;
  const double mass = ParticleMass(particle.type);
  std::vector<const DTrackCandidate*> own;
  track.Get(own);
  const double pt_candidate = own.empty() ? 0.0 : own.front()->momentum().Perp();
  std::string starts;
  for (const auto& start : track.start_times) {
    char text[64];
    std::snprintf(text, sizeof text, " %+.2f(%d)", start.t0 - truth.t0,
                  static_cast<int>(start.system));
    starts += text;
  }
  double thrown_state[5];
  TruthState(truth.p, particle.q, truth.vertex, thrown_state, Bz);
  const auto pulls_of = [&thrown_state](const DKinematicData& fit) {
    std::string text;
    const auto& fitted = fit.TrackingStateVector();
    const DMatrixDSym& cov = fit.TrackingErrorMatrix();
    if (fit.forwardParmFlag() || cov.GetNrows() < 5) return std::string(" forward");
    for (int i = 0; i < 5; i++) {
      double diff = fitted[i] - thrown_state[i];
      if (i == 1) diff = std::remainder(diff, 2 * M_PI);
      char one_pull[32];
      std::snprintf(one_pull, sizeof one_pull, " %+.1f",
                    cov(i, i) > 0 ? diff / std::sqrt(cov(i, i)) : 0.0);
      text += one_pull;
    }
    return text;
  };
  std::string truth_pulls = " failed";
  {
    std::vector<const DCDCTrackHit*> used;
    track.GetT(used);
    std::vector<const DTrackFitter*> fitters;
    loop.Get(fitters);
    DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
    fitter->Reset();
    fitter->SetFitType(DTrackFitter::kTimeBased);
    fitter->AddHits(used);
    const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
    if (fitter->FitTrack(vertex, truth.p, particle.q, mass, truth.t0, SYS_CDC) ==
        DTrackFitter::kFitSuccess) {
      char text[96];
      std::snprintf(text, sizeof text, " dp/p %+.4f chi2/ndf %.1f/%d pulls",
                    fitter->GetFitParameters().momentum().Mag() / one.p - 1.0, fitter->GetChisq(),
                    fitter->GetNdof());
      truth_pulls = text + pulls_of(fitter->GetFitParameters());
      truth_pulls += AlongTheTrack(*fitter, truth, used);
    }
  }
  std::vector<const DTrackWireBased*> wires;
  track.GetT(wires);
  // Dip and z at the beam line of the candidate, the wire-based and the time-based track,
  // less the thrown ones.
  std::string dips;
  for (const DKinematicData* stage :
       {own.empty() ? nullptr : static_cast<const DKinematicData*>(own.front()),
        wires.empty() ? nullptr : static_cast<const DKinematicData*>(wires.front()),
        static_cast<const DKinematicData*>(&track)}) {
    if (!stage) continue;
    char text[96];
    const double tanl = stage->momentum().Z() / stage->momentum().Perp();
    std::snprintf(text, sizeof text, " [r %.1f z %+.2f dtanl %+.3f pt %.3f]",
                  stage->position().Perp(), stage->position().Z() - thrown_state[4],
                  tanl - thrown_state[2], stage->momentum().Perp());
    dips += text;
  }
  // The same hits, and all the thrown track's straws of the candidate, fitted from the
  // wire-based track's state with the thrown start time: whether that seed alone leads the
  // fit astray.
  std::string from_wire;
  if (!wires.empty() && !own.empty()) {
    Truth seed = truth;
    seed.vertex[0] = wires.front()->position().X();
    seed.vertex[1] = wires.front()->position().Y();
    seed.vertex[2] = wires.front()->position().Z();
    seed.p = wires.front()->momentum();
    std::vector<const DCDCTrackHit*> used, candidate_straws, thrown_straws;
    track.GetT(used);
    own.front()->GetT(candidate_straws);
    for (const DCDCTrackHit* hit : candidate_straws) {
      if (truth.straw_doca.count({hit->wire->ring, hit->wire->straw})) thrown_straws.push_back(hit);
    }
    // The same hits fitted again and again, each fit from the last one's state.
    {
      Truth chain = seed;
      std::vector<const DTrackFitter*> fitters;
      loop.Get(fitters);
      DTrackFitter* fitter = const_cast<DTrackFitter*>(fitters.front());
      from_wire += " chain";
      for (int k = 0; k < 4; k++) {
        fitter->Reset();
        fitter->SetFitType(DTrackFitter::kTimeBased);
        fitter->AddHits(used);
        const DVector3 start(chain.vertex[0], chain.vertex[1], chain.vertex[2]);
        if (fitter->FitTrack(start, chain.p, particle.q, mass, truth.t0, SYS_CDC) !=
            DTrackFitter::kFitSuccess)
          break;
        const DKinematicData& fitted = fitter->GetFitParameters();
        chain.vertex[0] = fitted.position().X();
        chain.vertex[1] = fitted.position().Y();
        chain.vertex[2] = fitted.position().Z();
        chain.p = fitted.momentum();
        char text[96];
        std::snprintf(text, sizeof text, " %+.4f(dtanl %+.3f %.1f/%d)", chain.p.Mag() / one.p - 1.0,
                      chain.p.Z() / chain.p.Perp() - thrown_state[2], fitter->GetChisq(),
                      fitter->GetNdof());
        from_wire += text;
      }
    }
    // The wire-based state with the thrown dip and beam-line z in place of its own: whether the
    // dip alone leads the fit astray.
    Truth thrown_dip = seed;
    thrown_dip.p.SetZ(seed.p.Perp() * thrown_state[2]);
    thrown_dip.vertex[2] = thrown_state[4];
    for (const auto& [name, straws, start] :
         {std::tuple<const char*, std::vector<const DCDCTrackHit*>, const Truth*>{"same", used,
                                                                                  &seed},
          std::tuple<const char*, std::vector<const DCDCTrackHit*>, const Truth*>{
              "thrown", thrown_straws, &seed},
          std::tuple<const char*, std::vector<const DCDCTrackHit*>, const Truth*>{
              "same with thrown dip", used, &thrown_dip}}) {
      const Refit refit =
          RefitFromTruth(loop, straws, {}, *start, particle.q, mass, one.p, truth.t0, SYS_CDC);
      char text[96];
      if (refit.ok)
        std::snprintf(text, sizeof text, " %s %+.4f %.1f/%d", name, refit.r, refit.chisq,
                      refit.ndf);
      else
        std::snprintf(text, sizeof text, " %s failed", name);
      from_wire += text;
    }
  }
  const double wire_t0 = wires.empty() ? 0.0 : wires.front()->t0() - truth.t0;
  const double wire_mass = wires.empty() ? 0.0 : wires.front()->mass();
  std::fprintf(stderr,
               "proton p %4.2f theta %3.0f B %+.1f ev %d: dp/p %+.4f | thrown z %.2f pt %.4f at "
               "first straw %.4f last %.4f candidate pt %.4f | t0 %+.2f (%d) starts%s wire "
               "t0 %+.2f mass %.3f | cand, wire, fit:%s | pulls%s | truth start, thrown "
               "t0:%s | wire start, thrown t0:%s | %s | circle:%s\n",
               one.p, one.theta_deg, Bz, event, r, truth.vertex[2], truth.p.Perp(), truth.pt_first,
               truth.pt_last, pt_candidate, track.t0() - truth.t0,
               static_cast<int>(track.t0_detector()), starts.c_str(), wire_t0, wire_mass,
               dips.c_str(), pulls_of(track).c_str(), truth_pulls.c_str(), from_wire.c_str(),
               TellFit(loop, track, truth, one).c_str(),
               own.empty() ? "" : TellStereoPlacement(*own.front(), truth, Bz).c_str());
}

/// Forward points of the thrown track: those within 1 cm of its truth point in their layer.
int ThrownForwardPoints(const std::vector<const DFDCPseudo*>& points, const Truth& truth) {
  int n = 0;
  for (const DFDCPseudo* point : points) {
    const auto at = truth.layers.find(point->wire->layer);
    n += at != truth.layers.end() &&
         std::hypot(point->xy.X() - at->second.first, point->xy.Y() - at->second.second) < 1.0;
  }
  return n;
}

/// What an extra candidate of an event is, told by the generator's truth from the event's
/// other candidates: hits most of which are not the thrown track's ("stray"); a central circle
/// and forward points of one track left apart ("apart"); one arm of a track that turns back
/// beside a candidate of another arm ("arm"), or of the same arm ("twin"), by the arm most of
/// each one's straws lie on; two forward-only pieces of the track ("pieces"); else "other".
const char* KindOfExtra(const std::vector<const DTrackCandidate*>& candidates, size_t k,
                        const Truth& truth) {
  struct Seen {
    int straws = 0, thrown_straws = 0, points = 0, thrown_points = 0, arm = -1;
  };
  auto see = [&truth](const DTrackCandidate& candidate) {
    Seen seen;
    std::vector<const DCDCTrackHit*> straws;
    candidate.GetT(straws);
    std::vector<const DFDCPseudo*> points;
    candidate.GetT(points);
    std::map<int, int> arms;
    for (const DCDCTrackHit* hit : straws) {
      const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
      if (found == truth.arm.end()) continue;
      seen.thrown_straws++;
      arms[found->second]++;
    }
    seen.straws = static_cast<int>(straws.size());
    seen.points = static_cast<int>(points.size());
    seen.thrown_points = ThrownForwardPoints(points, truth);
    int most = 0;
    for (const auto& [arm, n] : arms) {
      if (n > most) {
        most = n;
        seen.arm = arm;
      }
    }
    return seen;
  };
  const Seen extra = see(*candidates[k]);
  if (2 * (extra.thrown_straws + extra.thrown_points) < extra.straws + extra.points) return "stray";
  for (size_t i = 0; i < candidates.size(); i++) {
    if (i == k) continue;
    const Seen other = see(*candidates[i]);
    const bool extra_central = extra.straws > 0, other_central = other.straws > 0;
    if ((extra.points > 0 && extra.straws == 0 && other_central && other.points == 0) ||
        (extra_central && extra.points == 0 && other.points > 0 && other.straws == 0))
      return "apart";
    if (extra_central && other_central && extra.arm >= 0 && other.arm >= 0)
      return extra.arm == other.arm ? "twin" : "arm";
    if (!extra_central && !other_central && extra.points > 0 && other.points > 0) return "pieces";
  }
  return "other";
}

/// A straw lies on a trajectory when the trajectory passes within a straw's radius of its wire, cm.
constexpr double kOnTrajectory = 0.8;

/// Each time-based fit of the pion's mass in an event: its candidate, charge, momentum against the
/// thrown one, chi-square and straws, and how many of its straws lie on each other candidate's
/// fitted trajectory (as a later turn of a spiral would), with the nearest of them.
void TellFitsOnOthersTrajectories(mota::JEventLoop& loop, const Truth& truth, const Case& one) {
  std::vector<const DTrackTimeBased*> fits;
  loop.Get(fits);
  fits.erase(std::remove_if(fits.begin(), fits.end(),
                            [](const DTrackTimeBased* fit) {
                              return std::fabs(fit->mass() - ParticleMass(PiPlus)) > 0.01 ||
                                     !fit->rt;
                            }),
             fits.end());
  for (const DTrackTimeBased* fit : fits) {
    std::vector<const DCDCTrackHit*> straws;
    fit->GetT(straws);
    std::fprintf(stderr,
                 "    fit of candidate %d q %+.0f p/p(thrown) %.2f chi2/ndf %.1f/%d straws %zu "
                 "start time %+.1f ns;",
                 static_cast<int>(fit->candidateid), fit->charge(), fit->momentum().Mag() / one.p,
                 fit->chisq, fit->Ndof, straws.size(), fit->t0() - truth.t0);
    for (const DTrackTimeBased* other : fits) {
      if (other->candidateid == fit->candidateid) continue;
      // A wire that no step of the trajectory passes gives no distance (not a number).
      int on = 0;
      double nearest = std::numeric_limits<double>::infinity();
      for (const DCDCTrackHit* hit : straws) {
        const double distance = other->rt->DistToRT(hit->wire);
        if (!std::isfinite(distance)) continue;
        on += distance < kOnTrajectory;
        nearest = std::min(nearest, distance);
      }
      std::fprintf(stderr, " on candidate %d's: %d (nearest %.1f cm)",
                   static_cast<int>(other->candidateid), on, nearest);
    }
    std::fprintf(stderr, "\n");
  }
}

/// An event of more than one candidate: each candidate (charge, momentum, dip, z, straws per arm
/// of the thrown helix, forward points and those of the thrown track), what each extra one is
/// (KindOfExtra), the central and forward finders' candidates it was made from, and the fits of
/// the pion's mass (TellFitsOnOthersTrajectories).
void TellClones(mota::JEventLoop& loop, const Truth& truth, int event, double Bz, Case& one) {
  // A candidate of this few straws has each told apart: ring, straw, stereo or axial, and the arm
  // of the thrown helix it lies on ('?' for none: noise or another particle's).
  constexpr size_t kFewStraws = 8;
  std::vector<const DTrackCandidate*> candidates, central, forward;
  loop.Get(candidates);
  if (candidates.size() < 2) return;
  loop.Get(central, "CDC");
  loop.Get(forward, "FDCCathodes");
  std::fprintf(stderr,
               "  clones %s p %.2f th %.0f B %+.1f event %d: truth tanl %.3f pt %.3f-%.3f "
               "central %zu forward %zu\n",
               ParticleType(one.particle.type), one.p, one.theta_deg, Bz, event,
               truth.p.Z() / truth.p.Perp(), truth.pt_first, truth.pt_last, central.size(),
               forward.size());
  for (size_t k = 0; k < truth.packages.size(); k++) {
    const Truth::Package& package = truth.packages[k];
    if (package.points)
      std::fprintf(stderr, "    package %zu: %d points pt %.3f z %.0f r %.1f\n", k, package.points,
                   package.pt, package.z, std::hypot(package.x, package.y));
  }
  std::vector<const DCDCTrackHit*> first_straws;
  candidates.front()->GetT(first_straws);
  auto tell = [&](const char* what, const DTrackCandidate& candidate, const char* kind) {
    std::vector<const DCDCTrackHit*> straws;
    candidate.GetT(straws);
    std::vector<const DFDCPseudo*> points;
    candidate.GetT(points);
    const auto shared = std::count_if(straws.begin(), straws.end(), [&](const DCDCTrackHit* hit) {
      return std::find(first_straws.begin(), first_straws.end(), hit) != first_straws.end();
    });
    std::fprintf(stderr,
                 "    %s q %+.0f p %.3f pt %.3f tanl %.3f z %+.1f straws %s (%ld the first "
                 "candidate's) points %zu (thrown %d) %s\n",
                 what, candidate.charge(), candidate.momentum().Mag(), candidate.momentum().Perp(),
                 candidate.momentum().Z() / candidate.momentum().Perp(), candidate.position().Z(),
                 HitsPerArm(straws, truth).c_str(), static_cast<long>(shared), points.size(),
                 ThrownForwardPoints(points, truth), kind);
    std::vector<const DFDCSegment*> segments;
    candidate.GetT(segments);
    for (const DFDCSegment* segment : segments)
      std::fprintf(stderr, "      segment package %d points %zu\n", segment->package,
                   segment->hits.size());
    if (!straws.empty() && straws.size() <= kFewStraws) {
      std::string rings;
      for (const DCDCTrackHit* hit : straws) {
        const auto arm = truth.arm.find({hit->wire->ring, hit->wire->straw});
        rings += " " + std::to_string(hit->wire->ring) + "/" + std::to_string(hit->wire->straw) +
                 (hit->is_stereo ? "s" : "a") +
                 (arm == truth.arm.end() ? std::string("?") : std::to_string(arm->second));
      }
      std::fprintf(stderr, "      straws (ring/straw, stereo or axial, arm):%s\n", rings.c_str());
    }
  };
  for (size_t k = 0; k < candidates.size(); k++) {
    const char* kind = k == 0 ? "" : KindOfExtra(candidates, k, truth);
    if (k > 0) one.tally.clone_kinds[kind]++;
    tell("cand", *candidates[k], kind);
  }
  TellFitsOnOthersTrajectories(loop, truth, one);
  for (const DTrackCandidate* candidate : central)
    tell("  cdc", *candidate, "");
  for (const DTrackCandidate* candidate : forward)
    tell("  fdc", *candidate, "");
}

void MaterialAlong(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
                   const Case& one);

/// Fraction by which the thrown pt may change along the chamber for a track that keeps its pt,
/// and the largest |pz| / pt of a track at 90 degrees.
constexpr double kSamePt = 0.01;
/// Straws a half turn needs to be fitted: as many as a track of the grid.
constexpr size_t kMinHalfTurnStraws = 10;

/// Of a track at 90 degrees that turned once back to its vertex at its own pt, each half turn
/// fitted as a track leaving the beam line: its outgoing half from the thrown state and its
/// returning half from the thrown vertex with the momentum reversed and the other charge, both with
/// the thrown start time as the start counter's. Whether the outgoing reading fits the better, by
/// chi-square per degree of freedom, goes into the case's tally.
void TellDirection(mota::JEventLoop& loop, const Truth& truth, int event, Case& one) {
  // Only a track that runs across the chamber at one z comes back to its own vertex.
  if (!(std::fabs(truth.pt_last / truth.pt_first - 1.0) < kSamePt) ||
      !(std::fabs(truth.p.Z()) < kSamePt * truth.p.Perp()))
    return;
  std::vector<const DCDCTrackHit*> straws;
  loop.Get(straws);
  std::vector<const DCDCTrackHit*> halves[2];
  for (const DCDCTrackHit* hit : straws) {
    const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
    if (found == truth.arm.end()) continue;
    if (found->second > 1) return;
    halves[found->second].push_back(hit);
  }
  if (halves[0].size() < kMinHalfTurnStraws || halves[1].size() < kMinHalfTurnStraws) return;
  Truth reversed = truth;
  reversed.p = -truth.p;
  const double q = one.particle.q, mass = ParticleMass(one.particle.type);
  const Refit outgoing =
      RefitFromTruth(loop, halves[0], {}, truth, q, mass, one.p, truth.t0, SYS_START);
  const Refit returning =
      RefitFromTruth(loop, halves[1], {}, reversed, -q, mass, one.p, truth.t0, SYS_START);
  if (!outgoing.ok || !returning.ok || outgoing.ndf < 1 || returning.ndf < 1) return;
  const bool right = outgoing.chisq / outgoing.ndf < returning.chisq / returning.ndf;
  one.tally.turns_read++;
  one.tally.outgoing_better += right;
  std::fprintf(stderr,
               "  direction %s th %.0f event %d: outgoing half %.1f/%d, returning half read the "
               "other way %.1f/%d\n",
               ParticleType(one.particle.type), one.theta_deg, event, outgoing.chisq, outgoing.ndf,
               returning.chisq, returning.ndf);
}

/// A time-based fit of straws from a state, the start time first the chambers' own and then the
/// one that fit measured, as the time-based factory fits a track of the chambers alone.
Refit FitWithOwnStartTime(DTrackFitter& fitter, const std::vector<const DCDCTrackHit*>& straws,
                          const DVector3& x, const DVector3& p, double q, double mass, double t0) {
  Refit refit;
  fitter.Reset();
  fitter.SetFitType(DTrackFitter::kTimeBased);
  fitter.AddHits(straws);
  if (fitter.FitTrack(x, p, q, mass, t0, SYS_CDC) != DTrackFitter::kFitSuccess) return refit;
  DKinematicData from = fitter.GetFitParameters();
  if (std::isfinite(from.t0()) && from.t0_err() > 0.0) {
    from.setPosition(x);
    from.setMomentum(p);
    from.setMass(mass);
    const auto status = fitter.FitTrack(from);
    if (status != DTrackFitter::kFitSuccess && status != DTrackFitter::kFitNoImprovement)
      return refit;
  }
  refit.ok = true;
  refit.chisq = fitter.GetChisq();
  refit.ndf = fitter.GetNdof();
  refit.used = fitter.GetCDCFitHits().size();
  refit.t0 = fitter.GetFitParameters().t0();
  return refit;
}

/// Of a track whose thrown helix left at least kMinHalfTurnStraws straws on each half of its
/// first turn, each half fitted as a track leaving the beam line, from the chambers' start time of
/// the first wire-based track of the thrown mass and then from the one its straws measure: the
/// outgoing half from the thrown state, the returning half from the thrown vertex carried a turn
/// along the helix (z + 2 pi pz / (k_pt_per_tesla_cm |Bz|)) with the momentum reversed and the
/// other charge. Per event the halves the wire-based track's straws lie on, its charge and its
/// candidate's, and both fits' chi-squares and start times less the thrown one.
void TellHalvesOfTheTurn(mota::JEventLoop& loop, const Truth& truth, int event, double Bz,
                         Case& one) {
  const double q = one.particle.q, mass = ParticleMass(one.particle.type);
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  const auto track = std::find_if(wirebased.begin(), wirebased.end(), [mass](const auto* t) {
    return std::fabs(t->mass() - mass) < 0.01;
  });
  if (track == wirebased.end()) return;
  std::vector<const DCDCTrackHit*> event_straws, halves[2];
  loop.Get(event_straws);
  for (const DCDCTrackHit* hit : event_straws) {
    const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
    if (found != truth.arm.end() && found->second <= 1) halves[found->second].push_back(hit);
  }
  if (halves[0].size() < kMinHalfTurnStraws || halves[1].size() < kMinHalfTurnStraws) return;
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter& fitter = *const_cast<DTrackFitter*>(fitters.front());
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  const DVector3 turned =
      vertex + DVector3(0.0, 0.0, 2.0 * M_PI * truth.p.Z() / (k_pt_per_tesla_cm * std::fabs(Bz)));
  const double t0 = (*track)->t0();
  const Refit outgoing = FitWithOwnStartTime(fitter, halves[0], vertex, truth.p, q, mass, t0);
  const Refit returning = FitWithOwnStartTime(fitter, halves[1], turned, -truth.p, -q, mass, t0);
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  int arms[3] = {0, 0, 0};
  for (const DCDCTrackHit* hit : track_hits::Direct<DCDCTrackHit>(*track)) {
    const auto found = truth.arm.find({hit->wire->ring, hit->wire->straw});
    ++arms[found == truth.arm.end() ? 2 : std::min(found->second, 1)];
  }
  std::fprintf(stderr,
               "  halves %s th %.0f event %d: wire-based straws out %d back %d other %d, q %+.0f "
               "(candidate %+.0f); outgoing half %s %.1f/%d t0 %+.2f ns, returning half read "
               "outward %s %.1f/%d t0 %+.2f ns\n",
               ParticleType(one.particle.type), one.theta_deg, event, arms[0], arms[1], arms[2],
               (*track)->charge(), candidates.empty() ? 0.0 : candidates.front()->charge(),
               outgoing.ok ? "ok" : "failed", outgoing.chisq, outgoing.ndf, outgoing.t0 - truth.t0,
               returning.ok ? "ok" : "failed", returning.chisq, returning.ndf,
               returning.t0 - truth.t0);
  if (!outgoing.ok || !returning.ok || outgoing.ndf < 1 || returning.ndf < 1) return;
  one.tally.returning_half_lead.push_back(returning.t0 - outgoing.t0);
  one.tally.halves_outgoing_fits_better +=
      outgoing.chisq / outgoing.ndf < returning.chisq / returning.ndf;
}

/// A chambers' start time this far (ns) from the thrown one is told apart with "tails".
constexpr double kStartTimeOff = 5.0;

/// Relative departure of a candidate's tan(lambda) from the thrown one beyond which its dip is off.
constexpr double kDipOff = 0.5;

/// The earliest hits of a wire-based track whose start time the chambers measured alone, on a
/// line of their own: per hit its time less the thrown start time, whether the thrown track made
/// it (a straw's earliest pulse, a point within 1 cm of the thrown track's in its layer) and, of
/// a straw, the thrown track's distance from its wire.
void TellEarliestHits(const DTrackWireBased& track, const Truth& truth, int event,
                      const Case& one) {
  std::vector<const DCDCTrackHit*> straws;
  std::vector<const DFDCPseudo*> points;
  track.GetT(straws);
  track.GetT(points);
  struct Early {
    double t;
    std::string what;
  };
  std::vector<Early> hits;
  for (const DCDCTrackHit* hit : straws) {
    const std::pair<int, int> key{hit->wire->ring, hit->wire->straw};
    const auto doca = truth.straw_doca.find(key);
    const auto first = truth.straw_first_pulse.find(key);
    const bool thrown_pulse = first != truth.straw_first_pulse.end() && first->second.second == 1;
    char text[96];
    std::snprintf(text, sizeof text, "straw %d/%d %s doca %.3f cm", key.first, key.second,
                  thrown_pulse ? "thrown" : "noise",
                  doca == truth.straw_doca.end() ? std::nan("") : doca->second);
    hits.push_back({hit->tdrift - truth.t0, text});
  }
  for (const DFDCPseudo* point : points) {
    const auto at = truth.layers.find(point->wire->layer);
    const bool thrown =
        at != truth.layers.end() &&
        std::hypot(point->xy.X() - at->second.first, point->xy.Y() - at->second.second) < 1.0;
    hits.push_back({point->time - truth.t0, std::string("point layer ") +
                                                std::to_string(point->wire->layer) +
                                                (thrown ? " thrown" : " other")});
  }
  std::sort(hits.begin(), hits.end(), [](const Early& a, const Early& b) { return a.t < b.t; });
  std::fprintf(
      stderr,
      "t0off %-6s p %4.2f theta %3.0f event %d (thrown t0 %.2f ns): %s t0 %+.1f ns, earliest:",
      ParticleType(one.particle.type), one.p, one.theta_deg, event, truth.t0,
      track.t0_detector() == SYS_CDC ? "cdc" : "fdc", track.t0() - truth.t0);
  for (size_t i = 0; i < hits.size() && i < 3; i++)
    std::fprintf(stderr, " [%+.1f ns %s]", hits[i].t, hits[i].what.c_str());
  std::fprintf(stderr, "\n");
}

/// Median and counts beyond 2, 5 and 10 ns of start-time residuals (ns), as text.
std::string StartTimeTails(const std::vector<double>& residuals) {
  int beyond[3] = {0, 0, 0};
  const double limits[3] = {2.0, 5.0, 10.0};
  for (double r : residuals) {
    for (int i = 0; i < 3; i++)
      beyond[i] += std::fabs(r) > limits[i];
  }
  char text[96];
  std::snprintf(text, sizeof text, "median %+.2f >2 %d >5 %d >10 %d of %zu",
                Quantile(residuals, 0.5), beyond[0], beyond[1], beyond[2], residuals.size());
  return text;
}

void JudgeEvent(mota::JEventLoop& loop, const Truth& truth, int event, double Bz, Case& one) {
  Tally& tally = one.tally;
  const Particle& particle = one.particle;
  if (truth.hits < 10) return;
  if (tell_events) TellEvent(loop, truth, event, Bz, one);
  const bool looper = one.p < 0.3;
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  ++(looper ? tally.loopers : tally.tracks);
  if (candidates.empty()) {
    tally.lost.push_back(event);
    return;
  }
  ++(looper ? tally.loopers_found : tally.found);
  if (tell_curls) {
    TellSlowEvent(loop, truth, event, Bz, one);
    TellDirection(loop, truth, event, one);
  }
  if (tell_charge) TellCharge(loop, truth, event, Bz, one);
  if (tell_stiff) JudgeStiffCandidate(loop, truth, one);
  if (tell_halves) TellHalvesOfTheTurn(loop, truth, event, Bz, one);
  if (tell_clones) TellClones(loop, truth, event, Bz, one);
  tally.single += candidates.size() == 1;
  if (truth.leaves_and_returns) {
    tally.returning++;
    tally.returning_single += candidates.size() == 1;
  }
  tally.candidates += static_cast<int>(candidates.size());
  tally.right_charge += candidates.front()->charge() == particle.q;
  const double thrown_tanl = truth.p.Z() / truth.p.Perp();
  const DVector3 first_momentum = candidates.front()->momentum();
  tally.dip_off +=
      std::fabs(first_momentum.Z() / first_momentum.Perp() / thrown_tanl - 1.0) > kDipOff;
  tally.candidate_bad5 += std::fabs(candidates.front()->momentum().Mag() / one.p - 1.0) > 0.05;
  const double mass = ParticleMass(particle.type);
  std::vector<const DTrackWireBased*> wirebased;
  loop.Get(wirebased);
  for (const DTrackWireBased* track : wirebased) {
    if (std::fabs(track->mass() - mass) > 0.01) continue;
    if (track->t0_detector() == SYS_CDC) tally.t0_cdc.push_back(track->t0() - truth.t0);
    if (track->t0_detector() == SYS_CDC || track->t0_detector() == SYS_FDC) {
      tally.t0_wire_chambers.push_back(track->t0() - truth.t0);
      if (tell_tails && std::fabs(track->t0() - truth.t0) > kStartTimeOff)
        TellEarliestHits(*track, truth, event, one);
    }
  }
  std::vector<const DTrackTimeBased*> timebased;
  loop.Get(timebased);
  tally.no_timebased += !looper && timebased.empty();
  if (tell_tails && !looper && timebased.empty()) TellSlowEvent(loop, truth, event, Bz, one);
  tally.right_charge_fit +=
      !timebased.empty() &&
      std::all_of(timebased.begin(), timebased.end(), [&particle](const DTrackTimeBased* track) {
        return track->charge() == particle.q;
      });
  for (const DTrackTimeBased* track : timebased) {
    if (std::fabs(track->mass() - mass) > 0.01 || track->charge() != particle.q) continue;
    const double r = track->momentum().Mag() / one.p - 1.0;
    tally.fits++;
    if (std::fabs(r) > 0.2) tally.bad_success++;
    if (track->FOM < kLowFom) ++(std::fabs(r) > 0.2 ? tally.bad_low_fom : tally.good_low_fom);
    if (tell_bad && std::fabs(r) > 0.2) TellBadFit(loop, *track, truth, event, Bz, one);
    if (tell_stiff) JudgeStiffFit(loop, *track, truth, Bz, one, r, event);
    if (CopiedHypothesis(*track)) {
      tally.copied++;
      tally.bad_copied += std::fabs(r) > 0.2;
    }
    tally.fit_bad5 += std::fabs(r) > 0.05;
    one.dp.push_back(r);
    if (tell_tails)
      tally.notes.push_back("event " + std::to_string(event) + " " +
                            TellFit(loop, *track, truth, one));
    if (tell_tails && tell_bad && std::fabs(r) > 0.2)
      std::fprintf(stderr, "badnote %s\n", tally.notes.back().c_str());
    if (tell_protons) TellProtonFit(loop, *track, truth, event, Bz, one, r);
    if (tell_material) MaterialAlong(loop, *track, truth, one);
    tally.prob.push_back(TMath::Prob(track->chisq, track->Ndof));
    tally.t0.push_back(track->t0() - truth.t0);
    // A start time after the earliest hit the fit describes leaves that hit no drift time.
    std::vector<const DCDCTrackHit*> straws;
    std::vector<const DFDCPseudo*> points;
    track->GetT(straws);
    track->GetT(points);
    tally.t0_after_hit += track->t0() > track_hits::EarliestTime(straws, points);
    if (track->t0_detector() == SYS_CDC) tally.t0_cdc_timebased.push_back(track->t0() - truth.t0);
    if (track->t0_detector() == SYS_FDC) tally.t0_fdc_timebased.push_back(track->t0() - truth.t0);
    double state[5];
    TruthState(truth.p, particle.q, truth.vertex, state, Bz);
    const auto& fitted = track->TrackingStateVector();
    const DMatrixDSym& cov = track->TrackingErrorMatrix();
    if (track->forwardParmFlag() || cov.GetNrows() < 5) continue;
    for (int i = 0; i < 5; i++) {
      double diff = fitted[i] - state[i];
      if (i == 1) diff = std::remainder(diff, 2 * M_PI);
      if (cov(i, i) > 0) tally.pulls[i].push_back(diff / std::sqrt(cov(i, i)));
    }
    const double z_pull = cov(4, 4) > 0 ? (fitted[4] - state[4]) / std::sqrt(cov(4, 4)) : 0.0;
    tally.z_pull_10 += std::fabs(z_pull) > 10.0;
    if (diagnose && std::fabs(z_pull) > 10.0) Diagnose(loop, *track, truth, state, one, z_pull);
  }
}

/// The fits' pulls and probabilities of the grid's cases by momentum, without material (false)
/// and with it (true).
std::map<std::pair<double, bool>, Tally> by_momentum;

/// Per momentum, without and with material, on standard error: the fractions of fits in the
/// lowest and highest tenth of the probability and the core widths and means of the five pulls.
void PrintByMomentum() {
  const char* names[5] = {"q/pt", "phi", "tanl", "D", "z"};
  for (const auto& [key, tally] : by_momentum) {
    if (tally.prob.empty()) continue;
    const auto share = [&tally](bool highest) {
      const auto n = std::count_if(tally.prob.begin(), tally.prob.end(),
                                   [highest](double p) { return highest ? p >= 0.9 : p < 0.1; });
      return static_cast<double>(n) / tally.prob.size();
    };
    std::fprintf(stderr, "by momentum p %4.2f %s: fits %zu prob<0.1 %.3f prob>0.9 %.3f", key.first,
                 key.second ? "mat  " : "nomat", tally.prob.size(), share(false), share(true));
    for (int i = 0; i < 5; i++) {
      std::fprintf(stderr, " %s %.3f (%+.3f)", names[i], CoreWidth(tally.pulls[i]),
                   CoreMean(tally.pulls[i]));
    }
    std::fprintf(stderr, "\n");
  }
}

/// Prints a case and adds it to the total.
void CloseCase(Case& one, const Simulation& simulation, double Bz, Tally& total) {
  Tally& tally = one.tally;
  Tally& split = by_momentum[{one.p, simulation.material}];
  for (int i = 0; i < 5; i++)
    split.pulls[i].insert(split.pulls[i].end(), tally.pulls[i].begin(), tally.pulls[i].end());
  split.prob.insert(split.prob.end(), tally.prob.begin(), tally.prob.end());
  const double core = CoreWidth(one.dp), centre = CoreMean(one.dp);
  for (size_t i = 0; i < one.dp.size(); i++) {
    if (one.p < 0.3) break;
    const double r = one.dp[i];
    tally.core_fits++;
    if (!(std::fabs(r - centre) > 5.0 * core)) continue;
    tally.tails++;
    if (i < tally.notes.size()) {
      std::fprintf(stderr, "tail %-6s p %4.2f theta %3.0f %s B %+.1f: dp/p %+.4f (core %.4f) %s\n",
                   ParticleType(one.particle.type), one.p, one.theta_deg,
                   simulation.material ? "mat  " : "nomat", Bz, r, core, tally.notes[i].c_str());
    }
  }
  std::fprintf(stderr,
               "%-6s p %4.2f theta %3.0f %s%s B %+.1f: found %d/%d loopers %d/%d single %d charge "
               "%d candidates %d cand5 %d fits %d fit5 %d bad %d tails %d bias %+.3f%% core "
               "%.3f%% t0(cdc) %+.2f ns t0 %+.2f ns t0(tb cdc) %+.2f ns q/pt pull %.2f z10 %d",
               ParticleType(one.particle.type), one.p, one.theta_deg,
               simulation.material ? "mat  " : "nomat",
               simulation.straw_resolution == 0  ? " exact"
               : simulation.straw_resolution < 0 ? " calib"
                                                 : "",
               Bz, tally.found, tally.tracks, tally.loopers_found, tally.loopers, tally.single,
               tally.right_charge, tally.candidates, tally.candidate_bad5, tally.fits,
               tally.fit_bad5, tally.bad_success, tally.tails, 100 * centre, 100 * core,
               Quantile(tally.t0_cdc, 0.5), Quantile(tally.t0, 0.5),
               Quantile(tally.t0_cdc_timebased, 0.5), CoreWidth(tally.pulls[0]), tally.z_pull_10);
  const auto in_tenth = [&tally](bool highest) {
    const auto n = std::count_if(tally.prob.begin(), tally.prob.end(),
                                 [highest](double p) { return highest ? p >= 0.9 : p < 0.1; });
    return tally.prob.empty() ? 0.0 : static_cast<double>(n) / tally.prob.size();
  };
  std::fprintf(stderr,
               " phi %.2f tanl %.2f D %.2f z %.2f prob<0.1 %.2f prob>0.9 %.2f fit charge %d",
               CoreWidth(tally.pulls[1]), CoreWidth(tally.pulls[2]), CoreWidth(tally.pulls[3]),
               CoreWidth(tally.pulls[4]), in_tenth(false), in_tenth(true), tally.right_charge_fit);
  std::fprintf(stderr, " dip off %d", tally.dip_off);
  std::fprintf(stderr, " no tb %d returning %d copied %d bad copied %d", tally.no_timebased,
               tally.returning, tally.copied, tally.bad_copied);
  std::fprintf(stderr, " t0 wire-based chambers %s, time-based %s",
               StartTimeTails(tally.t0_wire_chambers).c_str(), StartTimeTails(tally.t0).c_str());
  for (const auto& [kind, n] : tally.clone_kinds)
    std::fprintf(stderr, " extra %s %d", kind.c_str(), n);
  if (tally.turns_read)
    std::fprintf(stderr, " outgoing better %d of %d", tally.outgoing_better, tally.turns_read);
  if (tally.reference_told) {
    std::fprintf(stderr, " reference right %d of %d, of the first way out %d of %d",
                 tally.reference_right, tally.reference_told, tally.way_out_right,
                 tally.way_out_told);
  }
  if (!tally.returning_half_lead.empty()) {
    std::vector<double> lead = tally.returning_half_lead;
    std::sort(lead.begin(), lead.end());
    const auto later = std::count_if(lead.begin(), lead.end(), [](double dt) { return dt > 0.0; });
    std::fprintf(stderr,
                 " halves: outgoing starts first %ld of %zu (returning half's start less the "
                 "outgoing's: median %+.1f ns, quartiles %+.1f %+.1f), fits better %d",
                 static_cast<long>(later), lead.size(), lead[lead.size() / 2],
                 lead[lead.size() / 4], lead[3 * lead.size() / 4],
                 tally.halves_outgoing_fits_better);
  }
  if (!tally.lost.empty()) {
    std::fprintf(stderr, " lost");
    for (size_t i = 0; i < tally.lost.size() && i < 10; i++)
      std::fprintf(stderr, " %d", tally.lost[i]);
  }
  std::fprintf(stderr, "\n");
  if (tell_stiff) PrintStiff(one, Bz, simulation.material, CoreWidth(tally.pulls[0]));
  total.tracks += tally.tracks;
  total.found += tally.found;
  total.loopers += tally.loopers;
  total.loopers_found += tally.loopers_found;
  total.single += tally.single;
  total.returning += tally.returning;
  total.returning_single += tally.returning_single;
  total.t0_after_hit += tally.t0_after_hit;
  total.candidates += tally.candidates;
  total.right_charge += tally.right_charge;
  total.right_charge_fit += tally.right_charge_fit;
  total.no_timebased += tally.no_timebased;
  total.fits += tally.fits;
  total.bad_success += tally.bad_success;
  total.bad_low_fom += tally.bad_low_fom;
  total.good_low_fom += tally.good_low_fom;
  total.z_pull_10 += tally.z_pull_10;
  total.core_fits += tally.core_fits;
  total.tails += tally.tails;
  for (int i = 0; i < 5; i++)
    total.pulls[i].insert(total.pulls[i].end(), tally.pulls[i].begin(), tally.pulls[i].end());
  total.prob.insert(total.prob.end(), tally.prob.begin(), tally.prob.end());
  total.t0_cdc.insert(total.t0_cdc.end(), tally.t0_cdc.begin(), tally.t0_cdc.end());
  total.t0.insert(total.t0.end(), tally.t0.begin(), tally.t0.end());
  total.t0_fdc_timebased.insert(total.t0_fdc_timebased.end(), tally.t0_fdc_timebased.begin(),
                                tally.t0_fdc_timebased.end());
  total.t0_cdc_timebased.insert(total.t0_cdc_timebased.end(), tally.t0_cdc_timebased.begin(),
                                tally.t0_cdc_timebased.end());
}

/// An application whose field is uniform at Bz (tesla), or the solenoid's map when Bz is not a
/// number, with or without the fit's material.
std::unique_ptr<DApplication> MakeApplication(double Bz, bool material,
                                              std::vector<std::vector<char>>& storage,
                                              std::vector<char*>& argv) {
  std::vector<std::string> args = {"bench_tracks", "-PTRKFIT:USE_TOF_TIME=0",
                                   "-PTRKFIT:USE_BCAL_TIME=0", "-PTRKFIT:USE_FCAL_TIME=0"};
  if (!std::isnan(Bz)) args.push_back("-PBFIELD_MAP=Const:" + std::to_string(Bz));
  if (thrown_candidates) args.push_back("-PDEFTAG:DTrackCandidate=THROWN");
  if (!material) {
    args.push_back("-PTRKFIT:CORRECT_FOR_ELOSS=0");
    args.push_back("-PTRKFIT:USE_MULS_COVARIANCE=0");
  } else {
    if (!fit_loss) args.push_back("-PTRKFIT:CORRECT_FOR_ELOSS=0");
    if (!fit_scattering) args.push_back("-PTRKFIT:USE_MULS_COVARIANCE=0");
  }
  storage.clear();
  argv.clear();
  for (const auto& arg : args)
    storage.emplace_back(arg.begin(), arg.end() + 1);
  for (auto& text : storage)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  auto app = std::make_unique<DApplication>(static_cast<int>(args.size()), argv.data());
  app->Init();
  return app;
}

/// The Kalman table's case and the fits of perfect hits.
void KalmanCase() {
  using namespace kalman_test;
  Detector detector(2.0, {"TRKFIT:CORRECT_FOR_ELOSS=0", "TRKFIT:USE_MULS_COVARIANCE=0"});
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> azimuth(-M_PI, M_PI);
  int bad5 = 0, bad20 = 0;
  std::vector<double> dp, reference, pulls, lsq, lsq_pulls;
  for (int i = 0; i < 2000; i++) {
    Track track = Thrown(1.0, 60.0 * kDegree, azimuth(rng), 1.0);
    MakeHits(detector, track, rng);
    const HelixFit least_squares = LeastSquaresHelix(detector, track);
    if (least_squares.ok) {
      lsq.push_back(least_squares.p / track.p0.Mag() - 1.0);
      lsq_pulls.push_back((least_squares.q_over_pt - 1.0 / track.p0.Perp()) /
                          least_squares.q_over_pt_error);
    }
    double r_reference = 0.0, chisq_reference = 0.0;
    int ndf_reference = 0;
    if (Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) == DTrackFitter::kFitSuccess) {
      r_reference = fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0;
      chisq_reference = fitter.GetChisq();
      ndf_reference = fitter.GetNdof();
      reference.push_back(r_reference);
    }
    if (Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track, i % 2 ? 1.1 : 0.9)) !=
        DTrackFitter::kFitSuccess) {
      continue;
    }
    const DKinematicData& fit = fitter.GetFitParameters();
    const double r = fit.momentum().Mag() / track.p0.Mag() - 1.0;
    if (std::fabs(r) > 0.05) {
      std::fprintf(stderr,
                   "kalman bad fit %d: dp/p %+.4f chi2/ndf %.1f/%d straws %zu/%zu | from truth "
                   "%+.4f chi2/ndf %.1f/%d | least squares %+.4f\n",
                   i, r, fitter.GetChisq(), fitter.GetNdof(), fitter.GetCDCFitHits().size(),
                   track.cdc_hits.size(), r_reference, chisq_reference, ndf_reference,
                   least_squares.ok ? least_squares.p / track.p0.Mag() - 1.0 : 0.0);
    }
    bad5 += std::fabs(r) > 0.05;
    bad20 += std::fabs(r) > 0.2;
    dp.push_back(r);
    pulls.push_back((fit.TrackingStateVector()[0] - 1.0 / track.p0.Perp()) /
                    std::sqrt(fit.TrackingErrorMatrix()(0, 0)));
  }
  double rms = 0.0;
  for (size_t i = 0; i < std::min<size_t>(500, dp.size()); i++)
    rms += dp[i] * dp[i];
  rms = std::sqrt(rms / std::min<size_t>(500, dp.size()));
  std::printf("tracks.kalman_bad5\t%d\n", bad5);
  std::printf("tracks.kalman_bad20\t%d\n", bad20);
  std::printf("tracks.kalman_core\t%.4f\n", 100 * CoreWidth(dp));
  std::printf("tracks.kalman_rms\t%.4f\n", 100 * rms);
  std::printf("tracks.kalman_reference_core\t%.4f\n", 100 * CoreWidth(reference));
  std::printf("tracks.kalman_qpt_pull\t%.4f\n", CoreWidth(pulls));
  std::printf("tracks.kalman_lsq_core\t%.4f\n", 100 * CoreWidth(lsq));
  std::printf("tracks.kalman_lsq_qpt_pull\t%.4f\n", CoreWidth(lsq_pulls));

  std::vector<double> perfect;
  for (double theta : {90.0, 60.0, 8.0}) {
    for (int i = 0; i < 40; i++) {
      Track track = Thrown(1.0, theta * kDegree, azimuth(rng), i % 2 ? 1.0 : -1.0);
      MakeHits(detector, track, rng, false);
      if (Fit(fitter, track, DTrackFitter::kTimeBased, Seed(track, i % 2 ? 1.1 : 0.9)) ==
          DTrackFitter::kFitSuccess)
        perfect.push_back(fitter.GetFitParameters().momentum().Mag() / track.p0.Mag() - 1.0);
    }
  }
  std::printf("tracks.bias_perfect\t%.4f\n", 100 * CoreMean(perfect));
}

/// Simulates and reconstructs `cases` in a field of Bz (tesla) and adds them to `total`.
void RunCases(double Bz, const Simulation& simulation, std::vector<Case>& cases,
              const bench_support::ScratchFolder& scratch, sample::Random& random, Tally& total) {
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  auto app = MakeApplication(Bz, simulation.material, storage, argv);
  const std::string path = scratch.File("cases.zohm");
  const std::vector<Truth> truths = WriteCases(*app, path, simulation, cases, random);
  if (tell_curls)
    std::fprintf(stderr, "events in B %+.1f T %s\n", Bz,
                 simulation.material ? "with material" : "without material");
  finding_bench::ReadEvents(*app, path, [&](mota::JEventLoop& loop, int n) {
    const Truth& truth = truths[static_cast<size_t>(n)];
    JudgeEvent(loop, truth, n, Bz, cases[truth.case_index]);
  });
  for (Case& one : cases)
    CloseCase(one, simulation, Bz, total);
}

/// The grid's cases.
std::vector<Case> GridCases() {
  std::vector<Case> cases;
  for (const Particle& particle : kParticles) {
    for (double p : kMomenta) {
      if (particle.type == Proton && p < 0.3) continue;
      for (double theta : kAngles)
        cases.push_back({particle, p, theta, {}, {}});
    }
  }
  return cases;
}

/// Slow pions that turn inside the chambers, near the beam line and at the chamber's end.
std::vector<Case> LooperCases() {
  std::vector<Case> cases;
  for (double p : {0.15, 0.3}) {
    for (double theta_deg : {8.0, 30.0}) {
      for (const Particle& particle : {kParticles[0], kParticles[1]})
        cases.push_back({particle, p, theta_deg, {}, {}});
    }
  }
  return cases;
}

/// Loopers of the grid: 0.15 GeV/c at every central angle.
std::vector<Case> CurlCases() {
  std::vector<Case> cases;
  for (const Particle& particle : kParticles) {
    if (particle.type == Proton) continue;
    for (double theta_deg : {30.0, 60.0, 90.0, 120.0})
      cases.push_back({particle, 0.15, theta_deg, {}, {}});
  }
  return cases;
}

/// Slow tracks of every particle at small angles, which cross the forward chambers.
std::vector<Case> SlowCases() {
  std::vector<Case> cases;
  for (const Particle& particle : kParticles) {
    for (double p : {0.15, 0.3}) {
      if (particle.type == Proton && p < 0.3) continue;
      for (double theta_deg : {8.0, 30.0})
        cases.push_back({particle, p, theta_deg, {}, {}});
    }
  }
  return cases;
}

/// Slow pions and kaons, which make more than one candidate a track: at 0.15 GeV/c they turn
/// inside the central chamber, at 0.3 GeV/c and 30 degrees they turn and leave through its end
/// plate into the forward chambers, and at 8 degrees they cross the forward chambers alone.
std::vector<Case> CloneCases() {
  std::vector<Case> cases;
  for (const Particle& particle : {kParticles[0], kParticles[1], kParticles[2], kParticles[3]}) {
    for (double theta_deg : {30.0, 60.0, 90.0})
      cases.push_back({particle, 0.15, theta_deg, {}, {}});
    for (double theta_deg : {8.0, 30.0})
      cases.push_back({particle, 0.3, theta_deg, {}, {}});
  }
  return cases;
}

/// The central chamber's hard cases: tracks that turn and leave through the end plate, loopers
/// of one full turn, and straight tracks.
std::vector<Case> CentralCases() {
  struct Kinematics {
    double p, theta_deg;
  };
  constexpr Kinematics kKinematics[] = {{0.3, 30.0},  {0.3, 60.0}, {0.15, 90.0},
                                        {0.15, 60.0}, {4.0, 90.0}, {4.0, 60.0}};
  std::vector<Case> cases;
  for (const Kinematics& k : kKinematics) {
    for (const Particle& particle : {kParticles[0], kParticles[1]})
      cases.push_back({particle, k.p, k.theta_deg, {}, {}});
  }
  // Slow protons, whose energy loss grows as they slow down along the chamber.
  for (double theta_deg : {60.0, 90.0})
    cases.push_back({kParticles[4], 0.3, theta_deg, {}, {}});
  return cases;
}

/// Figures gathered while the factories may still write to standard output, printed after.
using Figures = std::vector<std::pair<std::string, double>>;

void PrintFigures(const Figures& figures) {
  for (const auto& [name, value] : figures)
    std::printf("%s\t%.4f\n", name.c_str(), value);
}

/// The forward grid's angles and momenta.
constexpr double kForwardAngles[] = {3.0, 5.0, 8.0, 11.0, 15.0, 20.0};
constexpr double kForwardMomenta[] = {0.5, 1.0, 2.0, 4.0, 8.0};
constexpr Particle kForwardParticles[] = {{PiPlus, 1}, {PiMinus, -1}, {Proton, 1}};

/// What one forward case shows: dp/p of the first fit of the thrown mass of each event, and how
/// many of those fits have the other charge.
struct ForwardCase {
  Particle particle;
  double p, theta_deg, Bz;
  std::vector<double> dp;
  int wrong_charge = 0, events = 0, found = 0;
  /// Candidates of all the events, and the events in which two candidates share forward points.
  int candidates = 0, sharing = 0;
};

/// Forward packages (bit per package) of a candidate's points.
unsigned PackagesOf(const std::vector<const DFDCPseudo*>& points) {
  unsigned packages = 0;
  for (const DFDCPseudo* point : points)
    packages |= 1u << ((point->wire->layer - 1) / 6);
  return packages;
}

/// Counts the event's candidates, and whether two of them share forward points; with
/// "forward shared" each such event is told apart: every candidate's momentum, charge, straws
/// and points by package, and the forward finder's candidates with their segments' packages.
void CountCandidates(mota::JEventLoop& loop, const Truth& truth, ForwardCase& one) {
  std::vector<const DTrackCandidate*> candidates;
  loop.Get(candidates);
  one.candidates += static_cast<int>(candidates.size());
  std::vector<std::set<const DFDCPseudo*>> points(candidates.size());
  bool sharing = false;
  for (size_t i = 0; i < candidates.size(); ++i) {
    std::vector<const DFDCPseudo*> own;
    candidates[i]->Get(own);
    points[i].insert(own.begin(), own.end());
    for (size_t j = 0; j < i && !sharing; ++j) {
      for (const DFDCPseudo* point : points[i])
        sharing |= points[j].count(point) > 0;
    }
  }
  one.sharing += sharing;
  if (!tell_shared || !sharing) return;
  std::fprintf(stderr, "shared %s p %.2f theta %.0f B %+.1f: thrown p %.4f\n",
               ParticleType(one.particle.type), one.p, one.theta_deg, one.Bz, truth.p.Mag());
  for (const DTrackCandidate* can : candidates) {
    std::vector<const DFDCPseudo*> own;
    std::vector<const DCDCTrackHit*> straws;
    can->Get(own);
    can->Get(straws);
    std::fprintf(stderr,
                 "  candidate q %+.0f p %.4f theta %.2f straws %zu points %zu packages %x\n",
                 can->charge(), can->momentum().Mag(), can->momentum().Theta() / kDegree,
                 straws.size(), own.size(), PackagesOf(own));
  }
  for (const char* tag : {"CDC", "FDCCathodes"}) {
    std::vector<const DTrackCandidate*> found;
    loop.Get(found, tag);
    for (const DTrackCandidate* can : found) {
      std::vector<const DFDCSegment*> segments;
      can->Get(segments);
      std::vector<const DCDCTrackHit*> straws;
      can->Get(straws);
      std::fprintf(stderr, "  %s q %+.0f p %.4f theta %.2f straws %zu segments", tag, can->charge(),
                   can->momentum().Mag(), can->momentum().Theta() / kDegree, straws.size());
      for (const DFDCSegment* segment : segments)
        std::fprintf(stderr, " %u(%zu)", segment->package, segment->hits.size());
      std::fprintf(stderr, "\n");
    }
  }
}

void JudgeForward(mota::JEventLoop& loop, const Truth& truth, ForwardCase& one) {
  if (truth.hits < 10) return;
  one.events++;
  CountCandidates(loop, truth, one);
  std::vector<const DTrackTimeBased*> timebased;
  loop.Get(timebased);
  const double mass = ParticleMass(one.particle.type);
  for (const DTrackTimeBased* track : timebased) {
    if (std::fabs(track->mass() - mass) > 0.01) continue;
    one.found++;
    one.dp.push_back(track->momentum().Mag() / one.p - 1.0);
    one.wrong_charge += track->charge() != one.particle.q;
    break;
  }
}

void ForwardGrid(const bench_support::ScratchFolder& scratch, sample::Random& random,
                 std::vector<std::vector<char>>& storage, std::vector<char*>& argv,
                 bool forward_only, Figures& figures) {
  const std::string prefix = forward_only ? "tracks.forward_" : "tracks.forward_all_";
  std::vector<ForwardCase> all;
  for (double Bz : kFields) {
    auto app = MakeApplication(Bz, false, storage, argv);
    std::vector<Case> cases;
    std::vector<ForwardCase> forward;
    for (const Particle& particle : kForwardParticles) {
      for (double p : kForwardMomenta) {
        for (double theta : kForwardAngles) {
          cases.push_back({particle, p, theta, {}, {}});
          forward.push_back({particle, p, theta, Bz, {}});
        }
      }
    }
    const std::string path = scratch.File("forward.zohm");
    const std::vector<Truth> truths = WriteCases(*app, path, {false}, cases, random, forward_only);
    finding_bench::ReadEvents(*app, path, [&](mota::JEventLoop& loop, int n) {
      const Truth& truth = truths[static_cast<size_t>(n)];
      JudgeForward(loop, truth, forward[truth.case_index]);
    });
    all.insert(all.end(), forward.begin(), forward.end());
  }
  for (double theta : kForwardAngles) {
    double core_sum = 0.0, sum2 = 0.0;
    int cores = 0, fits = 0, tails = 0, wrong = 0, events = 0, candidates = 0, sharing = 0;
    for (const ForwardCase& one : all) {
      if (one.theta_deg != theta) continue;
      const double core = CoreWidth(one.dp), centre = CoreMean(one.dp);
      int case_tails = 0;
      double case_sum2 = 0.0;
      for (double r : one.dp) {
        case_tails += std::fabs(r - centre) > 5.0 * core;
        case_sum2 += r * r;
      }
      std::fprintf(stderr,
                   "%s %-6s p %4.2f theta %2.0f B %+.1f: fits %d/%d wrong charge %d tails %d "
                   "bias %+.3f%% core %.3f%% rms %.3f%% candidates %d sharing %d\n",
                   forward_only ? "forward" : "all    ", ParticleType(one.particle.type), one.p,
                   theta, one.Bz, one.found, one.events, one.wrong_charge, case_tails, 100 * centre,
                   100 * core, one.dp.empty() ? 0.0 : 100 * std::sqrt(case_sum2 / one.dp.size()),
                   one.candidates, one.sharing);
      if (!one.dp.empty()) {
        core_sum += core;
        cores++;
      }
      fits += static_cast<int>(one.dp.size());
      tails += case_tails;
      wrong += one.wrong_charge;
      sum2 += case_sum2;
      events += one.events;
      candidates += one.candidates;
      sharing += one.sharing;
    }
    const auto ratio = [](double a, int b) { return b ? a / b : 0.0; };
    const std::string angle = std::to_string(static_cast<int>(theta));
    figures.emplace_back(prefix + "core_" + angle, 100 * ratio(core_sum, cores));
    figures.emplace_back(prefix + "rms_" + angle, 100 * std::sqrt(ratio(sum2, fits)));
    figures.emplace_back(prefix + "tail_" + angle, ratio(tails, fits));
    figures.emplace_back(prefix + "wrong_charge_" + angle, ratio(wrong, fits));
    figures.emplace_back(prefix + "candidates_" + angle, ratio(candidates, events));
    figures.emplace_back(prefix + "sharing_" + angle, ratio(sharing, events));
  }
}

/// Tracks at 20 degrees with the hits of both chambers: one candidate of both, of the right
/// charge, and no fit far off.
void CrossingTracks(const bench_support::ScratchFolder& scratch, sample::Random& random,
                    std::vector<std::vector<char>>& storage, std::vector<char*>& argv,
                    Figures& figures) {
  int events = 0, one_candidate = 0, bad = 0;
  for (double Bz : kFields) {
    auto app = MakeApplication(Bz, false, storage, argv);
    const std::vector<Case> cases = {{{PiPlus, 1}, 1.0, 20.0, {}, {}},
                                     {{PiMinus, -1}, 1.0, 20.0, {}, {}}};
    const std::string path = scratch.File("crossing.zohm");
    const std::vector<Truth> truths = WriteCases(*app, path, {false}, cases, random);
    finding_bench::ReadEvents(*app, path, [&](mota::JEventLoop& loop, int n) {
      const Truth& truth = truths[static_cast<size_t>(n)];
      const Case& one = cases[truth.case_index];
      events++;
      std::vector<const DTrackCandidate*> candidates;
      loop.Get(candidates);
      if (candidates.size() == 1 && candidates.front()->charge() == one.particle.q) {
        std::vector<const DCDCTrackHit*> straws;
        std::vector<const DFDCPseudo*> points;
        candidates.front()->Get(straws);
        candidates.front()->Get(points);
        one_candidate += !straws.empty() && !points.empty();
      }
      std::vector<const DTrackTimeBased*> timebased;
      loop.Get(timebased);
      const double mass = ParticleMass(one.particle.type);
      bool far_off = false;
      for (const DTrackTimeBased* track : timebased) {
        if (std::fabs(track->mass() - mass) < 0.01)
          far_off |= std::fabs(track->momentum().Mag() / one.p - 1.0) > 0.2;
      }
      bad += far_off;
    });
  }
  figures.emplace_back("tracks.crossing_one_candidate",
                       events ? 1.0 * one_candidate / events : 0.0);
  figures.emplace_back("tracks.crossing_bad", events ? 1.0 * bad / events : 0.0);
}

/// Forward pions beside a slow proton: pi+ and pi- of 1.2 GeV/c at 5-12 degrees, which cross the
/// first rings of the central chamber before its end plate, each with a proton of 0.3 GeV/c at
/// 72 degrees from the same vertex, 20-90 degrees away in azimuth on either side, through the
/// material, with all their hits. Counts the events in which time-based
/// tracks of two candidates share forward points: a forward track found twice.
constexpr double kCompanionAzimuths[] = {-90.0, -66.0, -45.0, -20.0, 20.0, 45.0, 66.0, 90.0};

void ForwardBesideSlowProton(const bench_support::ScratchFolder& scratch, sample::Random& random,
                             std::vector<std::vector<char>>& storage, std::vector<char*>& argv,
                             Figures& figures) {
  int events = 0, twice = 0;
  for (double Bz : kFields) {
    auto app = MakeApplication(Bz, false, storage, argv);
    std::vector<Case> cases;
    for (const Particle& pion : {Particle{PiPlus, 1}, Particle{PiMinus, -1}}) {
      for (double theta : {5.0, 7.0, 9.0, 12.0}) {
        for (double dphi : kCompanionAzimuths) {
          Case one{pion, 1.2, theta, {}, {}};
          one.companion = {Proton, 1};
          one.companion_p = 0.3;
          one.companion_theta_deg = 72.0;
          one.companion_dphi_deg = dphi;
          cases.push_back(one);
        }
      }
    }
    const std::string path = scratch.File("companion.zohm");
    const std::vector<Truth> truths = WriteCases(*app, path, {true}, cases, random);
    std::vector<int> case_events(cases.size(), 0), case_twice(cases.size(), 0);
    finding_bench::ReadEvents(*app, path, [&](mota::JEventLoop& loop, int n) {
      const Truth& truth = truths[static_cast<size_t>(n)];
      events++;
      case_events[truth.case_index]++;
      std::vector<const DTrackTimeBased*> timebased;
      loop.Get(timebased);
      std::map<const DFDCPseudo*, mota::oid_t> owner;  // the candidate of a point's first track
      bool shared = false;
      for (const DTrackTimeBased* track : timebased) {
        std::vector<const DFDCPseudo*> points;
        track->Get(points);
        for (const DFDCPseudo* point : points) {
          const auto [it, fresh] = owner.emplace(point, track->candidateid);
          shared |= !fresh && it->second != track->candidateid;
        }
      }
      twice += shared;
      case_twice[truth.case_index] += shared;
    });
    for (size_t c = 0; c < cases.size(); ++c) {
      std::fprintf(stderr,
                   "beside a proton %-6s p 1.20 theta %2.0f dphi %+4.0f B %+.1f: found twice "
                   "%d/%d\n",
                   ParticleType(cases[c].particle.type), cases[c].theta_deg,
                   cases[c].companion_dphi_deg, Bz, case_twice[c], case_events[c]);
    }
  }
  figures.emplace_back("tracks.forward_beside_proton_twice", events ? 1.0 * twice / events : 0.0);
}

/// What the central chamber's own start time tells of two candidates in one event: that of the
/// candidate made of the thrown track's straws on its way out (for a pair, of the first
/// particle's), that of the other, and the difference, ns less the thrown start time; as the
/// wire-based fit of the pion's mass gives it, as the candidate's own earliest straw less the
/// pion's flight to it along the candidate's circle gives it, as the time-based fit of the
/// pion's mass measures it, and as the least chi-square of time-based fits told start times
/// prefers it.
struct ArmTimes {
  std::vector<double> first, second, later;
  std::vector<double> later_straws, later_timebased, later_scanned;
  int events = 0;
};

/// The start time that the drift times of a wire-based track's straws prefer, ns: that of the
/// least chi-square of time-based fits of them from the wire-based state, each told a start time
/// 1 ns apart from 8 ns before to 48 ns after the wire-based track's own, as well measured as a
/// start counter's (a parabola through the least and its neighbours); NaN when no fit succeeds.
double ScanStartTime(mota::JEventLoop& loop, const DTrackWireBased& track) {
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  DTrackFitter& fitter = *const_cast<DTrackFitter*>(fitters.front());
  std::vector<const DCDCTrackHit*> straws;
  track.GetT(straws);
  constexpr int kBefore = 8, kAfter = 48;
  std::vector<double> chisq;
  for (int k = -kBefore; k <= kAfter; k++) {
    fitter.Reset();
    fitter.SetFitType(DTrackFitter::kTimeBased);
    fitter.AddHits(straws);
    const bool ok =
        fitter.FitTrack(track.position(), track.momentum(), track.charge(), track.mass(),
                        track.t0() + k, SYS_START) == DTrackFitter::kFitSuccess &&
        fitter.GetCDCFitHits().size() == straws.size();
    chisq.push_back(ok ? fitter.GetChisq() : std::numeric_limits<double>::infinity());
  }
  const size_t least =
      static_cast<size_t>(std::min_element(chisq.begin(), chisq.end()) - chisq.begin());
  if (!std::isfinite(chisq[least])) return std::nan("");
  double shift = 0.0;
  if (least > 0 && least + 1 < chisq.size() && std::isfinite(chisq[least - 1]) &&
      std::isfinite(chisq[least + 1])) {
    const double curvature = chisq[least - 1] - 2.0 * chisq[least] + chisq[least + 1];
    if (curvature > 0.0) shift = 0.5 * (chisq[least - 1] - chisq[least + 1]) / curvature;
  }
  return track.t0() + static_cast<double>(least) - kBefore + shift;
}

/// The earliest of a candidate's straws less a pion's flight to it from the beam line along the
/// candidate's helix, ns: the start time that its own hits allow when it comes from the target.
/// Flight path to a wire at radius rho on a circle of radius R through the beam line:
/// s = 2 R asin(rho / 2R) / cos(lambda), at beta c.
double EarliestStrawLessFlight(const DTrackCandidate& candidate, double Bz) {
  const double pt = candidate.momentum().Perp(), p = candidate.momentum().Mag();
  const double radius = pt / (k_pt_per_tesla_cm * std::fabs(Bz));
  const double beta = p / std::hypot(p, ParticleMass(PiPlus));
  std::vector<const DCDCTrackHit*> straws;
  candidate.Get(straws);
  double earliest = std::numeric_limits<double>::infinity();
  for (const DCDCTrackHit* hit : straws) {
    const double rho = hit->wire->origin.Perp();
    const double arc = 2.0 * radius * std::asin(std::min(1.0, rho / (2.0 * radius)));
    earliest = std::min(earliest, hit->tdrift - arc * p / pt / (k_c * beta));
  }
  return earliest;
}

/// Looping tracks that leave the chamber and come back through it on the other half of their
/// circle (0.3 and 0.5 GeV/c at 90 degrees, which the generator lets come back through the
/// barrel without material; in -1.5 T those of 0.5 GeV/c, of radius 111 cm, do not come back),
/// against real pairs on one circle: a pi+ and a pi- thrown back to
/// back with one momentum, with all the material, so that they do not come back. Read as a
/// track from the target, the arm that comes back has the other charge and the same circle, so
/// that only time tells the two apart: its straws fire one turn of flight later. The chamber's
/// start time of a candidate is that of its wire-based track of the pion's mass, the earliest
/// straw less its flight. Per case (on standard error) the start time of each candidate, and in
/// how many events the second is later than the first by 4, 6 and 8 ns or more (for a pair:
/// either than the other); as figures
///   tracks.returns_later_<T>ns  returning arms whose start time is T ns or more later than that
///                               of the outgoing arm, of the events with one candidate of each;
///   tracks.pairs_apart_<T>ns    real pairs whose start times lie T ns or more apart;
/// and the same as tracks.returns_later_straws_<T>ns and tracks.pairs_apart_straws_<T>ns of the
/// start times the candidates' own earliest straws give (EarliestStrawLessFlight), and as
/// tracks.returns_later_timebased_<T>ns and tracks.pairs_apart_timebased_<T>ns of those the
/// time-based fits of the pion's mass measure, and as tracks.returns_later_least_chisq_<T>ns and
/// tracks.pairs_apart_least_chisq_<T>ns of those their drift times prefer (ScanStartTime). Read
/// once more with the whole identification, whose start counter times each arm near the beam
/// line (the rest of the grid reads without it, so that its start times are the chambers' own):
///   tracks.returns_one_candidate_identified  events whose track came back with one candidate,
///                               of the thrown charge;
///   tracks.pairs_two_candidates_identified   pairs with two candidates of opposite charges.
void ReturningArms(const bench_support::ScratchFolder& scratch, sample::Random& random,
                   std::vector<std::vector<char>>& storage, std::vector<char*>& argv,
                   Figures& figures) {
  constexpr double kApart[] = {4.0, 6.0, 8.0, 12.0, 16.0};  // ns
  constexpr int kSteps = sizeof(kApart) / sizeof(kApart[0]);
  int returns = 0, pairs = 0, returns_straws = 0, pairs_straws = 0, returns_timebased = 0,
      pairs_timebased = 0;
  int returns_later[kSteps] = {}, pairs_apart[kSteps] = {};
  int returns_later_straws[kSteps] = {}, pairs_apart_straws[kSteps] = {};
  int returns_later_timebased[kSteps] = {}, pairs_apart_timebased[kSteps] = {};
  int returns_scanned = 0, pairs_scanned = 0;
  int returns_later_scanned[kSteps] = {}, pairs_apart_scanned[kSteps] = {};
  int identified_returns = 0, returns_one = 0, identified_pairs = 0, pairs_two = 0;
  for (double Bz : kFields) {
    for (bool pair : {false, true}) {
      auto app = MakeApplication(Bz, pair, storage, argv);
      std::vector<Case> cases;
      for (double p : {0.3, 0.5}) {
        if (pair) {
          cases.push_back({kParticles[0], p, 90.0, {}, {}, true});
          continue;
        }
        for (const Particle& particle : kParticles)
          cases.push_back({particle, p, 90.0, {}, {}});
      }
      std::vector<ArmTimes> times(cases.size());
      const std::string path = scratch.File("returns.zohm");
      const std::vector<Truth> truths = WriteCases(*app, path, {pair}, cases, random);
      finding_bench::ReadEvents(*app, path, [&](mota::JEventLoop& loop, int n) {
        const Truth& truth = truths[static_cast<size_t>(n)];
        ArmTimes& arms = times[truth.case_index];
        arms.events++;
        std::vector<const DTrackCandidate*> candidates;
        loop.Get(candidates);
        if (candidates.size() != 2) return;
        // The first candidate is the one with most straws of the thrown track on its way out.
        int first = -1, second = -1;
        for (size_t i = 0; i < candidates.size(); i++) {
          std::vector<const DCDCTrackHit*> straws;
          candidates[i]->Get(straws);
          int out = 0, other = 0;
          for (const DCDCTrackHit* hit : straws) {
            const auto arm = truth.arm.find({hit->wire->ring, hit->wire->straw});
            (arm != truth.arm.end() && arm->second == 0 ? out : other)++;
          }
          (out > other ? first : second) = static_cast<int>(i) + 1;
        }
        if (first < 0 || second < 0) return;
        double t0[2] = {std::nan(""), std::nan("")}, scanned[2] = {std::nan(""), std::nan("")};
        std::vector<const DTrackWireBased*> wirebased;
        loop.Get(wirebased);
        for (const DTrackWireBased* track : wirebased) {
          const int id = static_cast<int>(track->candidateid);
          if (std::fabs(track->mass() - ParticleMass(PiPlus)) > 0.01 ||
              track->t0_detector() != SYS_CDC || (id != first && id != second))
            continue;
          t0[id == first ? 0 : 1] = track->t0() - truth.t0;
          scanned[id == first ? 0 : 1] = ScanStartTime(loop, *track) - truth.t0;
        }
        if (std::isfinite(scanned[0]) && std::isfinite(scanned[1]))
          arms.later_scanned.push_back(scanned[1] - scanned[0]);
        double timebased_t0[2] = {std::nan(""), std::nan("")};
        std::vector<const DTrackTimeBased*> timebased;
        loop.Get(timebased);
        for (const DTrackTimeBased* track : timebased) {
          const int id = static_cast<int>(track->candidateid);
          if (std::fabs(track->mass() - ParticleMass(PiPlus)) > 0.01 ||
              track->t0_detector() != SYS_CDC || (id != first && id != second))
            continue;
          timebased_t0[id == first ? 0 : 1] = track->t0();
        }
        if (!std::isnan(timebased_t0[0]) && !std::isnan(timebased_t0[1]))
          arms.later_timebased.push_back(timebased_t0[1] - timebased_t0[0]);
        arms.later_straws.push_back(
            EarliestStrawLessFlight(*candidates[static_cast<size_t>(second - 1)], Bz) -
            EarliestStrawLessFlight(*candidates[static_cast<size_t>(first - 1)], Bz));
        if (std::isnan(t0[0]) || std::isnan(t0[1])) return;
        arms.first.push_back(t0[0]);
        arms.second.push_back(t0[1]);
        arms.later.push_back(t0[1] - t0[0]);
      });
      // The same events read with the whole identification, whose start counter tells a
      // returning arm from a real pair.
      finding_bench::ReadEvents(
          *app, path,
          [&](mota::JEventLoop& loop, int n) {
            const Truth& truth = truths[static_cast<size_t>(n)];
            if (!pair && !truth.leaves_and_returns) return;
            std::vector<const DTrackCandidate*> candidates;
            loop.Get(candidates);
            if (pair) {
              identified_pairs++;
              pairs_two +=
                  candidates.size() == 2 && candidates[0]->charge() * candidates[1]->charge() < 0.0;
            } else {
              identified_returns++;
              returns_one += candidates.size() == 1 &&
                             candidates[0]->charge() == cases[truth.case_index].particle.q;
            }
          },
          [](mota::JEventLoop& loop) {
            for (auto init : {BCAL_init, FCAL_init, TOF_init, RF_init, PID_init})
              init(&loop);
          });
      for (size_t c = 0; c < cases.size(); c++) {
        const ArmTimes& arms = times[c];
        auto count_apart = [&](const std::vector<double>& differences, int* apart) {
          for (double later : differences) {
            for (int k = 0; k < kSteps; k++)
              apart[k] += (pair ? std::fabs(later) : later) >= kApart[k];
          }
        };
        int apart[kSteps] = {}, straws_apart[kSteps] = {}, timebased_apart[kSteps] = {};
        count_apart(arms.later, apart);
        count_apart(arms.later_straws, straws_apart);
        count_apart(arms.later_timebased, timebased_apart);
        int scanned_apart[kSteps] = {};
        count_apart(arms.later_scanned, scanned_apart);
        std::fprintf(stderr,
                     "%s %-6s p %.2f B %+.1f: events %d with a candidate of each %zu, start "
                     "time less the thrown one (median, 90%%): first %+.1f %+.1f ns second %+.1f "
                     "%+.1f ns; %s by 4/6/8/12/16 ns: %d %d %d %d %d\n",
                     pair ? "pair   " : "returns", ParticleType(cases[c].particle.type), cases[c].p,
                     Bz, arms.events, arms.later.size(), Quantile(arms.first, 0.5),
                     Quantile(arms.first, 0.9), Quantile(arms.second, 0.5),
                     Quantile(arms.second, 0.9), pair ? "apart" : "second later", apart[0],
                     apart[1], apart[2], apart[3], apart[4]);
        std::fprintf(stderr,
                     "        own straws: %zu events, median %+.1f ns, %d %d %d %d %d; time-based: "
                     "%zu events, median %+.1f ns, %d %d %d %d %d\n",
                     arms.later_straws.size(), Quantile(arms.later_straws, 0.5), straws_apart[0],
                     straws_apart[1], straws_apart[2], straws_apart[3], straws_apart[4],
                     arms.later_timebased.size(), Quantile(arms.later_timebased, 0.5),
                     timebased_apart[0], timebased_apart[1], timebased_apart[2], timebased_apart[3],
                     timebased_apart[4]);
        std::fprintf(stderr,
                     "        least chi-square: %zu events, median %+.1f ns, %d %d %d %d %d\n",
                     arms.later_scanned.size(), Quantile(arms.later_scanned, 0.5), scanned_apart[0],
                     scanned_apart[1], scanned_apart[2], scanned_apart[3], scanned_apart[4]);
        (pair ? pairs : returns) += static_cast<int>(arms.later.size());
        (pair ? pairs_straws : returns_straws) += static_cast<int>(arms.later_straws.size());
        (pair ? pairs_timebased : returns_timebased) +=
            static_cast<int>(arms.later_timebased.size());
        (pair ? pairs_scanned : returns_scanned) += static_cast<int>(arms.later_scanned.size());
        for (int k = 0; k < kSteps; k++) {
          (pair ? pairs_apart : returns_later)[k] += apart[k];
          (pair ? pairs_apart_straws : returns_later_straws)[k] += straws_apart[k];
          (pair ? pairs_apart_timebased : returns_later_timebased)[k] += timebased_apart[k];
          (pair ? pairs_apart_scanned : returns_later_scanned)[k] += scanned_apart[k];
        }
      }
    }
  }
  figures.emplace_back("tracks.returns_one_candidate_identified",
                       identified_returns ? 1.0 * returns_one / identified_returns : 0.0);
  figures.emplace_back("tracks.pairs_two_candidates_identified",
                       identified_pairs ? 1.0 * pairs_two / identified_pairs : 0.0);
  for (int k = 0; k < kSteps; k++) {
    const std::string ns = std::to_string(static_cast<int>(kApart[k])) + "ns";
    figures.emplace_back("tracks.returns_later_" + ns,
                         returns ? 1.0 * returns_later[k] / returns : 0.0);
    figures.emplace_back("tracks.pairs_apart_" + ns, pairs ? 1.0 * pairs_apart[k] / pairs : 0.0);
    figures.emplace_back("tracks.returns_later_straws_" + ns,
                         returns_straws ? 1.0 * returns_later_straws[k] / returns_straws : 0.0);
    figures.emplace_back("tracks.pairs_apart_straws_" + ns,
                         pairs_straws ? 1.0 * pairs_apart_straws[k] / pairs_straws : 0.0);
    figures.emplace_back(
        "tracks.returns_later_timebased_" + ns,
        returns_timebased ? 1.0 * returns_later_timebased[k] / returns_timebased : 0.0);
    figures.emplace_back("tracks.pairs_apart_timebased_" + ns,
                         pairs_timebased ? 1.0 * pairs_apart_timebased[k] / pairs_timebased : 0.0);
    figures.emplace_back("tracks.returns_later_least_chisq_" + ns,
                         returns_scanned ? 1.0 * returns_later_scanned[k] / returns_scanned : 0.0);
    figures.emplace_back("tracks.pairs_apart_least_chisq_" + ns,
                         pairs_scanned ? 1.0 * pairs_apart_scanned[k] / pairs_scanned : 0.0);
  }
}

/// Forward pions near the target: where the time-based fit puts the closest approach to the
/// beam line against where the thrown track has it, per charge, momentum, field and material
/// (none, energy loss alone, energy loss and scattering). Energy loss without scattering keeps
/// the thrown track a smooth curve, so that a bias of the swim through the material stands out
/// of a resolution of millimetres rather than centimetres.
void VertexCases(const bench_support::ScratchFolder& scratch, sample::Random& random,
                 std::vector<std::vector<char>>& storage, std::vector<char*>& argv,
                 Figures& figures) {
  constexpr double kVertexMomenta[] = {1.0, 3.0};
  constexpr double kVertexAngles[] = {3.0, 6.0};
  struct Matter {
    const char* name;
    bool loss, scattering;
  };
  constexpr Matter kMatter[] = {
      {"nomat", false, false}, {"eloss", true, false}, {"mat  ", true, true}};
  const double fields[] = {2.0, -2.0, std::nan("")};
  std::vector<double> all_z_pulls, eloss_biases;
  std::map<int, std::vector<double>> material_z_pulls;  // by angle, degrees
  for (double Bz : fields) {
    for (const Matter& matter : kMatter) {
      auto app = MakeApplication(Bz, matter.loss, storage, argv);
      std::vector<Case> cases;
      for (double theta : kVertexAngles) {
        for (const Particle& particle : {kParticles[0], kParticles[1]}) {
          for (double p : kVertexMomenta)
            cases.push_back({particle, p, theta, {}, {}});
        }
      }
      std::vector<std::vector<double>> dz(cases.size()), dD(cases.size()), dp(cases.size());
      std::vector<std::vector<double>> along(cases.size());
      std::vector<std::vector<double>> z_pulls(cases.size()), D_pulls(cases.size());
      const std::string path = scratch.File("vertex.zohm");
      Simulation simulation{matter.loss};
      simulation.scattering = matter.scattering;
      const std::vector<Truth> truths = WriteCases(*app, path, simulation, cases, random);
      finding_bench::ReadEvents(*app, path, [&](mota::JEventLoop& loop, int n) {
        const Truth& truth = truths[static_cast<size_t>(n)];
        const Case& one = cases[truth.case_index];
        if (truth.hits < 10) return;
        std::vector<const DTrackTimeBased*> timebased;
        loop.Get(timebased);
        for (const DTrackTimeBased* track : timebased) {
          if (std::fabs(track->mass() - ParticleMass(one.particle.type)) > 0.01 ||
              track->charge() != one.particle.q)
            continue;
          const DMatrixDSym& cov = track->TrackingErrorMatrix();
          if (track->forwardParmFlag() || cov.GetNrows() < 5) break;
          double state[5];
          TruthState(truth.p, one.particle.q, truth.vertex, state);
          const auto& fitted = track->TrackingStateVector();
          const size_t c = truth.case_index;
          dz[c].push_back(fitted[4] - state[4]);
          dD[c].push_back(fitted[3] - state[3]);
          dp[c].push_back(track->momentum().Mag() / one.p - 1.0);
          // The same miss as a transverse offset along the track: dz / tan(lambda).
          along[c].push_back((fitted[4] - state[4]) / fitted[2]);
          z_pulls[c].push_back((fitted[4] - state[4]) / std::sqrt(cov(4, 4)));
          D_pulls[c].push_back((fitted[3] - state[3]) / std::sqrt(cov(3, 3)));
          break;
        }
      });
      for (size_t c = 0; c < cases.size(); c++) {
        const double n = static_cast<double>(std::max<size_t>(1, dz[c].size()));
        std::fprintf(stderr,
                     "vertex %-6s p %.1f theta %.0f B %s %s: fits %zu z-ztrue %+.3f +- %.3f cm "
                     "(core %.3f) D-Dtrue %+.4f cm (core %.4f) pull z %+.2f/%.2f D %+.2f/%.2f "
                     "dp/p %+.3f%% (core %.3f%%) along the track %+.4f +- %.4f cm\n",
                     ParticleType(cases[c].particle.type), cases[c].p, cases[c].theta_deg,
                     std::isnan(Bz) ? "map " : (Bz > 0 ? "+2 T" : "-2 T"), matter.name,
                     dz[c].size(), CoreMean(dz[c]), CoreWidth(dz[c]) / std::sqrt(n),
                     CoreWidth(dz[c]), CoreMean(dD[c]), CoreWidth(dD[c]), CoreMean(z_pulls[c]),
                     CoreWidth(z_pulls[c]), CoreMean(D_pulls[c]), CoreWidth(D_pulls[c]),
                     100 * CoreMean(dp[c]), 100 * CoreWidth(dp[c]), CoreMean(along[c]),
                     CoreWidth(along[c]) / std::sqrt(n));
        if (matter.scattering) {
          std::vector<double>& by_angle = material_z_pulls[static_cast<int>(cases[c].theta_deg)];
          by_angle.insert(by_angle.end(), z_pulls[c].begin(), z_pulls[c].end());
        }
        if (matter.scattering || !matter.loss) {
          all_z_pulls.insert(all_z_pulls.end(), z_pulls[c].begin(), z_pulls[c].end());
        } else if (!dz[c].empty()) {
          eloss_biases.push_back(CoreMean(dz[c]));
        }
      }
    }
  }
  figures.emplace_back("tracks.forward_vertex_pull_mean_z", CoreMean(all_z_pulls));
  figures.emplace_back("tracks.forward_vertex_pull_width_z", CoreWidth(all_z_pulls));
  for (const auto& [angle, pulls] : material_z_pulls) {
    figures.emplace_back("tracks.forward_vertex_pull_width_z_material_" + std::to_string(angle),
                         CoreWidth(pulls));
  }
  double eloss_bias = 0.0;
  for (double bias : eloss_biases)
    eloss_bias += bias / static_cast<double>(eloss_biases.size());
  figures.emplace_back("tracks.forward_vertex_bias_z_eloss_cm", eloss_bias);
}

/// Scattering along fitted tracks (pions and protons of 1 GeV/c at 90 and 30 degrees from the
/// target's centre, 2 T): the variance of the angle in one plane, times (beta p)^2, that the
/// fitter's reference trajectory adds over the material inside the chamber (r < 12 cm) and over
/// the chamber, against what the generator adds over the same band, its share of Highland's width
/// of the path from the vertex, (13.6 MeV)^2 [F(X_in + x/X0) - F(X_in)] with
/// F(X) = X (1 + 0.038 ln(X / beta^2))^2 and X_in the radiation lengths inside the band, and
/// against Highland's width of the band alone, (13.6 MeV)^2 F(x/X0). Prints per case and, as
/// figures, the mean ratios
///   tracks.scatter_fitter_over_generator_inner, tracks.scatter_fitter_over_generator_chamber,
///   tracks.scatter_highland_over_generator_inner,
///   tracks.scatter_highland_over_generator_chamber;
/// and the same along protons of 0.3 GeV/c at 90 and 60 degrees that slow down and stop in the
/// chamber, the angle's variance itself with the generator's at each step's own beta and p:
///   tracks.scatter_proton_fitter_over_generator_inner,
///   tracks.scatter_proton_fitter_over_generator_chamber.
void ScatterCase() {
  using kalman_test::Detector;
  using F = DTrackFitterKalmanSIMD;
  constexpr double kChamberRadius = 12.0;          // cm
  constexpr double kSample = 0.01;                 // cm
  constexpr double kHighlandSq = 0.0136 * 0.0136;  // GeV^2
  double beta = 1.0;                               // of the case's thrown 1 GeV/c
  auto highland_F = [&beta](double X) {
    return sample::HighlandWidthSquared(X, beta) / kHighlandSq;
  };
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  const DGeometry& geom = *detector.app->GetDGeometry(1);
  std::mt19937_64 rng(3);
  double ratio[2][2] = {{0, 0}, {0, 0}};  // [inner, chamber][fitter, Highland] over generator
  int cases = 0;
  for (double mass : {ParticleMass(PiPlus), ParticleMass(Proton)}) {
    beta = 1.0 / std::sqrt(1.0 + mass * mass);
    for (double theta : {90.0, 30.0}) {
      kalman_test::Track track = kalman_test::Thrown(1.0, theta * kDegree, 0.3, 1.0, mass);
      kalman_test::MakeHits(detector, track, rng, false);
      if (kalman_test::Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) !=
          DTrackFitter::kFitSuccess)
        continue;
      const auto& traj = fitter.GetCentralTrajectory();
      double fitted[2] = {0, 0}, lengths[2] = {0, 0};  // x/X0
      for (size_t k = traj.size(); k-- > 1;) {
        const DKalmanCentralTrajectory_t& step = traj[k];
        const int band = step.xy.Mod() < kChamberRadius ? 0 : 1;
        const double tanl = step.S(F::state_tanl), cosl = 1.0 / std::sqrt(1.0 + tanl * tanl);
        const double p = 1.0 / std::fabs(step.S(F::state_q_over_pt) * cosl);
        const double beta_p_sq = p * p * p * p / (p * p + mass * mass);
        fitted[band] += step.Q(F::state_phi, F::state_phi) / (1.0 + tanl * tanl) * beta_p_sq;
        const double phi = step.S(F::state_phi);
        const DVector3 dir(cosl * std::cos(phi), cosl * std::sin(phi), cosl * tanl);
        const DVector3 start(step.xy.X(), step.xy.Y(), step.S(F::state_z));
        for (double h = 0.5 * kSample; h < traj[k - 1].s - step.s; h += kSample) {
          double K, rho_Z_over_A, LnI, X0 = 0;
          if (geom.FindMatALT1(start + h * dir, dir, K, rho_Z_over_A, LnI, X0) == NOERROR && X0 > 0)
            lengths[band] += kSample / X0;
        }
      }
      std::fprintf(stderr, "scatter m %.3f theta %.0f:", mass, theta);
      for (int band = 0; band < 2; band++) {
        const double inside = band ? lengths[0] : 0.0;
        const double generator =
            kHighlandSq * (highland_F(inside + lengths[band]) - highland_F(inside));
        const double highland = kHighlandSq * highland_F(lengths[band]);
        std::fprintf(stderr, " %s x/X0 %.4f fitter %.3g generator %.3g Highland %.3g",
                     band ? "chamber" : "inner", lengths[band], fitted[band], generator, highland);
        ratio[band][0] += fitted[band] / generator;
        ratio[band][1] += highland / generator;
      }
      std::fprintf(stderr, " GeV^2\n");
      cases++;
    }
  }
  // Slow protons, whose speed falls along the track: the generator's width at each step's own
  // beta and p, theta0^2 = 0.0136^2 [F(X + dX, beta) - F(X, beta)] / (beta p)^2, summed.
  double slow_ratio[2] = {0, 0};
  int slow_cases = 0;
  for (double theta : {90.0, 60.0}) {
    kalman_test::Track track =
        kalman_test::Thrown(0.3, theta * kDegree, 0.3, 1.0, ParticleMass(Proton));
    kalman_test::MakeHitsWithEnergyLoss(detector, track, rng);
    if (kalman_test::Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) !=
        DTrackFitter::kFitSuccess)
      continue;
    const auto& traj = fitter.GetCentralTrajectory();
    const double mass = ParticleMass(Proton);
    double fitted[2] = {0, 0}, generator[2] = {0, 0}, X = 0;
    for (size_t k = traj.size(); k-- > 1;) {
      const DKalmanCentralTrajectory_t& step = traj[k];
      const int band = step.xy.Mod() < kChamberRadius ? 0 : 1;
      const double tanl = step.S(F::state_tanl), cosl = 1.0 / std::sqrt(1.0 + tanl * tanl);
      const double p = 1.0 / std::fabs(step.S(F::state_q_over_pt) * cosl);
      beta = p / std::sqrt(p * p + mass * mass);
      fitted[band] += step.Q(F::state_phi, F::state_phi) / (1.0 + tanl * tanl);
      const double phi = step.S(F::state_phi);
      const DVector3 dir(cosl * std::cos(phi), cosl * std::sin(phi), cosl * tanl);
      const DVector3 start(step.xy.X(), step.xy.Y(), step.S(F::state_z));
      double dX = 0;
      for (double h = 0.5 * kSample; h < traj[k - 1].s - step.s; h += kSample) {
        double K, rho_Z_over_A, LnI, X0 = 0;
        if (geom.FindMatALT1(start + h * dir, dir, K, rho_Z_over_A, LnI, X0) == NOERROR && X0 > 0)
          dX += kSample / X0;
      }
      generator[band] += kHighlandSq * (highland_F(X + dX) - highland_F(X)) / (beta * p * beta * p);
      X += dX;
    }
    std::fprintf(stderr,
                 "scatter proton 0.3 theta %.0f: inner fitter %.3g generator %.3g chamber fitter "
                 "%.3g generator %.3g rad^2 (to p %.3f)\n",
                 theta, fitted[0], generator[0], fitted[1], generator[1],
                 1.0 / std::fabs(traj.front().S(F::state_q_over_pt)));
    for (int band = 0; band < 2; band++)
      slow_ratio[band] += fitted[band] / generator[band];
    slow_cases++;
  }
  const char* bands[2] = {"inner", "chamber"};
  for (int band = 0; band < 2; band++) {
    std::printf("tracks.scatter_fitter_over_generator_%s\t%.3f\n", bands[band],
                ratio[band][0] / std::max(cases, 1));
    std::printf("tracks.scatter_highland_over_generator_%s\t%.3f\n", bands[band],
                ratio[band][1] / std::max(cases, 1));
    std::printf("tracks.scatter_proton_fitter_over_generator_%s\t%.3f\n", bands[band],
                slow_ratio[band] / std::max(slow_cases, 1));
  }
}

/// The mean energy loss the fitter applies against the generator's, along straight lines from
/// the target centre, for a kaon of beta 0.5 and a proton of beta 0.3 held at that speed: per
/// stretch of one material (as the generator's maps see it) its length, rho Z/A, both losses per
/// cm and their ratio; and the figures tracks.eloss_fitter_over_generator_<angle> (the kaon) and
/// tracks.eloss_proton_fitter_over_generator_<angle>, the ratio of the two integrals out to the
/// first forward plane or the chamber's outer radius.
void ElossCase(double mass, double beta, const char* figure);

void ElossCase() {
  struct Slow {
    Particle_t type;
    double beta;
    const char* figure;
  };
  for (const Slow& slow : {Slow{KPlus, 0.5, "eloss_fitter_over_generator"},
                           Slow{Proton, 0.3, "eloss_proton_fitter_over_generator"}})
    ElossCase(ParticleMass(slow.type), slow.beta, slow.figure);
}

void ElossCase(double mass, double beta, const char* figure) {
  using kalman_test::Detector;
  constexpr double kSample = 0.01;  // cm
  const double p = mass * beta / std::sqrt(1.0 - beta * beta);
  Detector detector(2.0);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  {
    // A fit of the particle's mass leaves that mass in the fitter.
    std::mt19937_64 rng(5);
    kalman_test::Track track = kalman_test::Thrown(1.0, 60.0 * kDegree, 0.3, 1.0, mass);
    kalman_test::MakeHits(detector, track, rng, false);
    kalman_test::Fit(fitter, track, DTrackFitter::kTimeBased, track.p0);
  }
  const DGeometry& geom = *detector.app->GetDGeometry(1);
  double target_z = 65.0;
  geom.GetTargetZ(target_z);
  for (double theta : {8.0, 30.0, 90.0}) {
    const DVector3 dir(std::sin(theta * kDegree), 0.0, std::cos(theta * kDegree));
    double total[2] = {0, 0};
    double run_length = 0, run_fitter = 0, run_generator = 0, run_rho = -1;
    auto flush = [&](double h) {
      if (run_length > 0 && (run_generator > 0 || run_fitter > 0))
        std::fprintf(stderr,
                     "eloss beta %.1f theta %2.0f to %6.1f cm: %7.2f cm rhoZ/A %.5f generator %.4g "
                     "fitter %.4g GeV/cm ratio %.3f\n",
                     beta, theta, h, run_length, run_rho, run_generator / run_length,
                     run_fitter / run_length, run_fitter / std::max(run_generator, 1e-30));
      run_length = run_fitter = run_generator = 0;
    };
    unsigned int last = 0;
    double h = 0.5 * kSample;
    for (;; h += kSample) {
      const DVector3 at = DVector3(0, 0, target_z) + h * dir;
      if (at.Z() > 176.0 || at.Perp() > 59.0) break;
      double K = 0, rho = 0, LnI = 0, X0 = 0;
      double generator = 0, rho_g = 0;
      if (geom.FindMatALT1(at, dir, K, rho, LnI, X0) == NOERROR) {
        generator = sample::BetheLoss(sample::Matter{rho, std::exp(LnI), X0}, p / mass);
        rho_g = rho;
      }
      double Kk = 0, rhok = 0, LnIk = 0, c = 0, a = 0, corr = 0;
      double loss = 0;
      if (geom.FindMatKalman(at, Kk, rhok, LnIk, c, a, corr, last) == NOERROR)
        loss = -fitter.GetdEdx(1.0 / p, Kk, rhok, LnIk);
      if (rho_g != run_rho) {
        flush(h);
        run_rho = rho_g;
      }
      run_length += kSample;
      run_generator += generator * kSample;
      run_fitter += loss * kSample;
      total[0] += generator * kSample;
      total[1] += loss * kSample;
    }
    flush(h);
    std::fprintf(stderr, "eloss beta %.1f theta %.0f total generator %.4g fitter %.4g GeV\n", beta,
                 theta, total[0], total[1]);
    std::printf("tracks.%s_%.0f\t%.3f\n", figure, theta, total[1] / total[0]);
  }
}

/// The outer radii (cm) of the regions in which MaterialAlong sums the matter of the fit's steps:
/// the target, its cell and the beam pipe, the start counter, the chambers' inner wall and gas.
constexpr double kRegionRadii[] = {1.0, 2.0, 5.0, 7.5, 8.5, 9.5, 10.5, 12.0, 60.0, 1e9};
constexpr int kRegions = sizeof kRegionRadii / sizeof kRegionRadii[0];
/// Over the steps of one region: path (cm), rho Z/A times path (g/cm^2), mean loss (GeV), x/X0
/// and scattering angle variance (rad^2), of the fit and of the material maps.
struct RegionSums {
  double path = 0, rho_fit = 0, rho_map = 0, loss_fit = 0, loss_map = 0, x0_map = 0;
  double sig2_fit = 0, sig2_map = 0;
};
/// The bands of z, cm: before the central chamber's end plate, across it to the first forward
/// plane, and beyond.
constexpr double kBandEnds[] = {165.0, 177.0};
constexpr int kBands = 3;
RegionSums region_sums[kBands][kRegions];  ///< [band of z][radius]
std::vector<double> thrown_start_prob;     ///< of the fits of MaterialAlong from the thrown state
/// Of the forward fits of MaterialAlong whose reference trajectory reaches the first forward plane,
/// by how far that trajectory passes there from the thrown track: the fits, and those of
/// probability below 0.1 and below 0.01.
constexpr double kApartEnds[] = {0.1, 0.3, 1.0, 1e9};  // cm
constexpr int kApartBins = sizeof kApartEnds / sizeof kApartEnds[0];
int apart_fits[kApartBins][3] = {};
/// The same of the fits of MaterialAlong with straws, by how far their reference trajectory passes
/// from the thrown track's point in the straw nearest the reference's outer end, where the filter
/// starts.
int outer_apart_fits[kApartBins][3] = {};

/// Counts a fit of probability prob in the bin of `apart` (cm) of a table of kApartBins.
void CountApart(int (&fits)[kApartBins][3], double apart, double prob) {
  int bin = 0;
  while (bin + 1 < kApartBins && apart > kApartEnds[bin])
    bin++;
  fits[bin][0]++;
  fits[bin][1] += prob < 0.1;
  fits[bin][2] += prob < 0.01;
}

/// Prints a table of CountApart after `title`.
void PrintApart(const char* title, const int (&fits)[kApartBins][3]) {
  std::fprintf(stderr, "%s", title);
  for (int bin = 0; bin < kApartBins; bin++) {
    const int n = fits[bin][0];
    std::fprintf(stderr, " < %g cm: %d (prob < 0.1 %.3f, < 0.01 %.3f)", kApartEnds[bin], n,
                 fits[bin][1] / std::max(1.0, 1.0 * n), fits[bin][2] / std::max(1.0, 1.0 * n));
  }
  std::fprintf(stderr, "\n");
}
bool thrown_start_points_alone = false;  ///< "... material points": refit the forward points alone
double material_case_Bz = 0.0;           ///< T, of "bench_tracks case"
/// Of the fits of MaterialAlong, by third of each fit's hits in the order of their path: the sum
/// of the squared pulls of the straws [0] and of the forward strips [1], and of the straws the
/// squared distance (cm^2) of the fitted and of the measured drift distance from the thrown
/// track's (of one of its crossings, where it crossed a straw twice); and the pulls of the five
/// parameters against the thrown state.
struct ThrownStartPulls {
  double pull_sq[2][3] = {{0}}, fitted_sq[3] = {0}, measured_sq[3] = {0};
  int pulls[2][3] = {{0}}, straws[3] = {0};
  std::vector<double> state[5];
};
ThrownStartPulls thrown_start_pulls;

/// Adds the hits and parameters of the fitter's last fit, from the thrown state, to
/// thrown_start_pulls, and tells a fit of probability below 0.01 apart: its chi-square, the sums
/// of its hits' squared pulls by third and the hits whose pull exceeds 3 (s: straw, f: strip,
/// with their place in the order of path).
void SumThrownStartPulls(const DTrackFitter& fitter, const Truth& truth, const Case& one) {
  ThrownStartPulls& sums = thrown_start_pulls;
  std::vector<DTrackFitter::pull_t> pulls = fitter.GetPulls();
  std::sort(pulls.begin(), pulls.end(), [](const auto& a, const auto& b) { return a.s < b.s; });
  double fit_pull_sq[2][3] = {{0}};
  std::string large;
  for (size_t i = 0; i < pulls.size(); i++) {
    const DTrackFitter::pull_t& pull = pulls[i];
    const int third = static_cast<int>(3 * i / pulls.size());
    const int detector = pull.cdc_hit ? 0 : 1;
    if (pull.err > 0) {
      const double r = pull.resi / pull.err;
      sums.pull_sq[detector][third] += r * r;
      sums.pulls[detector][third]++;
      fit_pull_sq[detector][third] += r * r;
      if (std::fabs(r) > 3) {
        char text[32];
        std::snprintf(text, sizeof text, " %s%zu:%.1f", pull.cdc_hit ? "s" : "f", i, r);
        large += text;
      }
    }
    if (!pull.cdc_hit) continue;
    const auto thrown =
        truth.straw_doca.find({pull.cdc_hit->wire->ring, pull.cdc_hit->wire->straw});
    if (thrown == truth.straw_doca.end()) continue;
    const double fitted = pull.d - thrown->second, measured = pull.resi + pull.d - thrown->second;
    sums.fitted_sq[third] += fitted * fitted;
    sums.measured_sq[third] += measured * measured;
    sums.straws[third]++;
  }
  const double prob = TMath::Prob(fitter.GetChisq(), fitter.GetNdof());
  if (prob < 0.01) {
    std::fprintf(stderr,
                 "from the thrown state, prob %.2g chi2 %.1f ndf %d hits %zu p %.4f: pulls^2 of "
                 "straws %.1f %.1f %.1f strips %.1f %.1f %.1f, |pull| > 3:%s\n",
                 prob, fitter.GetChisq(), fitter.GetNdof(), pulls.size(),
                 fitter.GetFitParameters().momentum().Mag(), fit_pull_sq[0][0], fit_pull_sq[0][1],
                 fit_pull_sq[0][2], fit_pull_sq[1][0], fit_pull_sq[1][1], fit_pull_sq[1][2],
                 large.c_str());
  }
  const DKinematicData& fitted = fitter.GetFitParameters();
  const DMatrixDSym& cov = fitted.TrackingErrorMatrix();
  if (fitted.forwardParmFlag() || cov.GetNrows() < 5) return;
  double state[5];
  TruthState(truth.p, one.particle.q, truth.vertex, state, material_case_Bz);
  for (int i = 0; i < 5; i++) {
    double diff = fitted.TrackingStateVector()[i] - state[i];
    if (i == 1) diff = std::remainder(diff, 2 * M_PI);
    if (cov(i, i) > 0) sums.state[i].push_back(diff / std::sqrt(cov(i, i)));
  }
}

/// Prints the sums of SumThrownStartPulls.
void PrintThrownStartPulls() {
  const ThrownStartPulls& sums = thrown_start_pulls;
  const char* detectors[2] = {"straws", "strips"};
  for (int d = 0; d < 2; d++) {
    std::fprintf(stderr,
                 "from the thrown state, rms pull of the %s by third of the path:", detectors[d]);
    for (int t = 0; t < 3; t++) {
      std::fprintf(stderr, " %.3f (%d)",
                   std::sqrt(sums.pull_sq[d][t] / std::max(1, sums.pulls[d][t])), sums.pulls[d][t]);
    }
    std::fprintf(stderr, "\n");
  }
  std::fprintf(stderr,
               "from the thrown state, straws' rms distance from the thrown doca, um, "
               "by third: fitted");
  for (int t = 0; t < 3; t++)
    std::fprintf(stderr, " %.1f", 1e4 * std::sqrt(sums.fitted_sq[t] / std::max(1, sums.straws[t])));
  std::fprintf(stderr, " measured");
  for (int t = 0; t < 3; t++) {
    std::fprintf(stderr, " %.1f",
                 1e4 * std::sqrt(sums.measured_sq[t] / std::max(1, sums.straws[t])));
  }
  const char* names[5] = {"qpt", "phi", "tanl", "D", "z"};
  std::fprintf(stderr, "\nfrom the thrown state, pulls:");
  for (int i = 0; i < 5; i++) {
    std::fprintf(stderr, " %s %.3f (%+.3f)", names[i], CoreWidth(sums.state[i]),
                 CoreMean(sums.state[i]));
  }
  std::fprintf(stderr, "\n");
}

/// The matter a fit's step keeps: K rho Z/A (GeV/cm), rho Z/A (g/cm^3) and ln(I / GeV).
struct StepMatter {
  double K_rho_Z_over_A = 0, rho_Z_over_A = 0, LnI = 0;
};

/// Bins the last fit from the thrown state by the distance (cm) of its reference trajectory from
/// the thrown track's truth point in the straw nearest the reference's outer end
/// (outer_apart_fits).
template <class Forward, class Central>
void OuterEndApart(const std::vector<const DCDCTrackHit*>& straws, const Truth& truth,
                   const Forward& forward, const Central& central) {
  using F = DTrackFitterKalmanSIMD;
  std::vector<DVector3> reference;
  for (const auto& step : forward)
    reference.emplace_back(step.S(F::state_x), step.S(F::state_y), step.z);
  if (forward.empty()) {
    for (const auto& step : central)
      reference.emplace_back(step.xy.X(), step.xy.Y(), step.S(F::state_z));
  }
  if (reference.size() < 2 || straws.empty()) return;
  const DVector3* outer_point = nullptr;
  for (const DCDCTrackHit* straw : straws) {
    const auto point = truth.straw_point.find({straw->wire->ring, straw->wire->straw});
    if (point == truth.straw_point.end()) continue;
    if (!outer_point ||
        (point->second - reference.front()).Mag() < (*outer_point - reference.front()).Mag())
      outer_point = &point->second;
  }
  if (!outer_point) return;
  double apart = 1e9;
  for (const DVector3& x : reference)
    apart = std::min(apart, (x - *outer_point).Mag());
  CountApart(outer_apart_fits, apart, thrown_start_prob.back());
}

/// Refits the track's hits from the thrown state and sums, over the steps of the fit's reference
/// trajectory, by region of each step's midpoint: the path, the fit's rho Z/A and its mean loss
/// against those of the material maps sampled every 0.01 cm along the step's line (the loss by
/// the generator's formula at the step's momentum).
void MaterialAlong(mota::JEventLoop& loop, const DTrackTimeBased& track, const Truth& truth,
                   const Case& one) {
  using F = DTrackFitterKalmanSIMD;
  std::vector<const DCDCTrackHit*> straws;
  std::vector<const DFDCPseudo*> points;
  track.GetT(straws);
  track.GetT(points);
  const double mass = ParticleMass(one.particle.type);
  if (thrown_start_points_alone && !points.empty()) straws.clear();
  const Refit refit =
      RefitFromTruth(loop, straws, points, truth, one.particle.q, mass, one.p, truth.t0, SYS_CDC);
  if (!refit.ok) return;
  thrown_start_prob.push_back(TMath::Prob(refit.chisq, refit.ndf));
  std::vector<const DTrackFitter*> fitters;
  loop.Get(fitters);
  const auto* fitter = dynamic_cast<const F*>(fitters.front());
  if (!fitter) return;
  SumThrownStartPulls(*fitter, truth, one);
  const DGeometry& geom = *dynamic_cast<DApplication*>(loop.GetJApplication())->GetDGeometry(kRun);
  constexpr double kSample = 0.01;  // cm
  double X = 0;                     // radiation lengths from the vertex along the fit's path
  auto add = [&](const DVector3& start, const DVector3& dir, double length, double p,
                 const StepMatter& m, double sig2_fit) {
    const DVector3 middle = start + 0.5 * length * dir;
    const int band = middle.Z() < kBandEnds[0] ? 0 : middle.Z() < kBandEnds[1] ? 1 : 2;
    int region = 0;
    while (region + 1 < kRegions && middle.Perp() > kRegionRadii[region])
      region++;
    RegionSums& sums = region_sums[band][region];
    sums.path += length;
    sums.rho_fit += m.rho_Z_over_A * length;
    sums.loss_fit += -fitter->GetdEdx(1.0 / p, m.K_rho_Z_over_A, m.rho_Z_over_A, m.LnI) * length;
    sums.sig2_fit += sig2_fit;
    const double beta = p / std::sqrt(p * p + mass * mass);
    for (double h = 0.5 * kSample; h < length; h += kSample) {
      double Km, rhom, LnIm, X0 = 0;
      if (geom.FindMatALT1(start + h * dir, dir, Km, rhom, LnIm, X0) != NOERROR) continue;
      sums.rho_map += rhom * kSample;
      sums.loss_map +=
          sample::BetheLoss(sample::Matter{rhom, std::exp(LnIm), X0}, p / mass) * kSample;
      if (X0 > 0) {
        sums.x0_map += kSample / X0;
        sums.sig2_map += (sample::HighlandWidthSquared(X + kSample / X0, beta) -
                          sample::HighlandWidthSquared(X, beta)) /
                         (beta * p * beta * p);
        X += kSample / X0;
      }
    }
  };
  const auto& forward = fitter->GetForwardTrajectory();
  const auto& central = fitter->GetCentralTrajectory();
  OuterEndApart(straws, truth, forward, central);
  if (!forward.empty() && truth.first_plane_x.Z() > 0) {
    // The momentum lost from the vertex to the first forward plane, thrown and fitted.
    size_t at = 0;
    for (size_t k = 0; k < forward.size(); k++) {
      if (std::fabs(forward[k].z - truth.first_plane_x.Z()) <
          std::fabs(forward[at].z - truth.first_plane_x.Z()))
        at = k;
    }
    const double p_plane = 1.0 / std::fabs(forward[at].S(F::state_q_over_p));
    const double p_start = 1.0 / std::fabs(forward.back().S(F::state_q_over_p));
    const double apart = std::hypot(forward[at].S(F::state_x) - truth.first_plane_x.X(),
                                    forward[at].S(F::state_y) - truth.first_plane_x.Y());
    std::fprintf(stderr,
                 "first plane z %.2f (fit %.2f): thrown p %.4f -> %.4f lost %.5f | fit p %.4f -> "
                 "%.4f lost %.5f | fit r at plane %.2f thrown %.2f, %.3f apart | prob %.3g\n",
                 truth.first_plane_x.Z(), forward[at].z, truth.p.Mag(), truth.first_plane_p.Mag(),
                 truth.p.Mag() - truth.first_plane_p.Mag(), p_start, p_plane, p_start - p_plane,
                 std::hypot(forward[at].S(F::state_x), forward[at].S(F::state_y)),
                 truth.first_plane_x.Perp(), apart, thrown_start_prob.back());
    if (std::fabs(forward[at].z - truth.first_plane_x.Z()) < 1.0) {
      CountApart(apart_fits, apart, thrown_start_prob.back());
    }
  }
  if (!forward.empty()) {
    for (size_t k = forward.size(); k-- > 1;) {
      const auto& step = forward[k];
      const double tx = step.S(F::state_tx), ty = step.S(F::state_ty);
      const DVector3 dir = DVector3(tx, ty, 1.0).Unit();
      const double length = std::fabs(forward[k - 1].z - step.z) / dir.Z();
      StepMatter m;
      m.K_rho_Z_over_A = step.K_rho_Z_over_A;
      m.rho_Z_over_A = step.rho_Z_over_A;
      m.LnI = step.LnI;
      const double t2 = tx * tx + ty * ty;
      add(DVector3(step.S(F::state_x), step.S(F::state_y), step.z), dir, length,
          1.0 / std::fabs(step.S(F::state_q_over_p)), m,
          step.Q(F::state_tx, F::state_tx) / ((1.0 + t2) * (1.0 + tx * tx)));
    }
  } else {
    for (size_t k = central.size(); k-- > 1;) {
      const auto& step = central[k];
      const double tanl = step.S(F::state_tanl), cosl = 1.0 / std::sqrt(1.0 + tanl * tanl);
      const double phi = step.S(F::state_phi);
      const DVector3 dir(cosl * std::cos(phi), cosl * std::sin(phi), cosl * tanl);
      StepMatter m;
      m.K_rho_Z_over_A = step.K_rho_Z_over_A;
      m.rho_Z_over_A = step.rho_Z_over_A;
      m.LnI = step.LnI;
      add(DVector3(step.xy.X(), step.xy.Y(), step.S(F::state_z)), dir, central[k - 1].s - step.s,
          1.0 / std::fabs(step.S(F::state_q_over_pt) * cosl), m,
          step.Q(F::state_phi, F::state_phi) / (1.0 + tanl * tanl));
    }
  }
}

/// Prints the sums of MaterialAlong.
void PrintMaterialAlong() {
  const char* bands[kBands] = {"z < 165", "z < 177", "z > 177"};
  for (int band = 0; band < kBands; band++) {
    for (int region = 0; region < kRegions; region++) {
      const RegionSums& s = region_sums[band][region];
      if (!(s.path > 0)) continue;
      std::fprintf(stderr,
                   "material %s r < %5.1f: path %9.2f cm rhoZ/A fit %.5g map %.5g (%.4f) loss fit "
                   "%.5g map %.5g GeV (%.4f) x/X0 %.4g theta0^2 fit %.4g map %.4g (%.3f)\n",
                   bands[band], kRegionRadii[region], s.path, s.rho_fit, s.rho_map,
                   s.rho_fit / std::max(s.rho_map, 1e-30), s.loss_fit, s.loss_map,
                   s.loss_fit / std::max(s.loss_map, 1e-30), s.x0_map, s.sig2_fit, s.sig2_map,
                   s.sig2_fit / std::max(s.sig2_map, 1e-30));
    }
  }
  PrintApart(
      "from the thrown state, forward fits by their reference's distance from the thrown "
      "track at the first plane:",
      apart_fits);
  PrintApart(
      "from the thrown state, fits with straws by their reference's distance from the "
      "thrown track at the straw where the filter starts:",
      outer_apart_fits);
}

/// The fractions of the fits in each tenth of the probability, on standard error.
void PrintTenths(const std::vector<double>& probabilities) {
  int tenths[10] = {0};
  for (double prob : probabilities)
    tenths[std::min(9, static_cast<int>(prob * 10))]++;
  std::fprintf(stderr, "probability tenths:");
  for (int count : tenths)
    std::fprintf(stderr, " %.4f",
                 probabilities.empty() ? 0.0 : static_cast<double>(count) / probabilities.size());
  std::fprintf(stderr, "\n");
}

/// "bench_tracks case PARTICLE P THETA BZ [N] [MATTER] [material [points] | tails | clones | bad |
/// stiff | halves | curls]" (see the top of this file): P in GeV/c, THETA in degrees, BZ in tesla.
void OneCase(int argc, char** argv) {
  if (argc < 6)
    throw std::runtime_error(
        "bench_tracks case PARTICLE P THETA BZ [N] [MATTER] "
        "[material|tails|clones|bad|stiff|halves|curls]");
  const std::string name = argv[2];
  const char* names[] = {"pi+", "pi-", "K+", "K-", "p"};
  const auto* found = std::find(std::begin(names), std::end(names), name);
  if (found == std::end(names)) throw std::runtime_error("no particle " + name);
  const double p = std::atof(argv[3]), theta = std::atof(argv[4]), Bz = std::atof(argv[5]);
  if (!(p > 0) || !std::isfinite(p) || !std::isfinite(theta) || !std::isfinite(Bz))
    throw std::runtime_error("bench_tracks case: P, THETA and BZ must be numbers, P above 0");
  events_per_case = argc > 6 ? std::max(1, std::atoi(argv[6])) : 300;
  const std::string matter = argc > 7 ? argv[7] : "all";
  Simulation simulation{matter != "none"};
  simulation.scattering = matter == "all" || matter == "scatter";
  simulation.energy_loss = matter == "all" || matter == "eloss";
  fit_loss = simulation.energy_loss;
  fit_scattering = simulation.scattering;
  tell_material = argc > 8 && std::string(argv[8]) == "material";
  tell_tails = argc > 8 && std::string(argv[8]) == "tails";
  tell_clones = argc > 8 && std::string(argv[8]) == "clones";
  tell_bad = argc > 8 && std::string(argv[8]) == "bad";
  tell_stiff = argc > 8 && std::string(argv[8]) == "stiff";
  tell_halves = argc > 8 && std::string(argv[8]) == "halves";
  tell_curls = argc > 8 && std::string(argv[8]) == "curls";
  thrown_start_points_alone = tell_material && argc > 9 && std::string(argv[9]) == "points";
  material_case_Bz = Bz;
  std::vector<Case> cases = {{kParticles[found - std::begin(names)], p, theta, {}, {}}};
  finding_bench::FigureOutput output;
  const bench_support::ScratchFolder scratch("bench_tracks");
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  sample::Random random(4111);
  Tally total;
  RunCases(Bz, simulation, cases, scratch, random, total);
  PrintTenths(total.prob);
  if (tell_material) {
    PrintMaterialAlong();
    std::fprintf(stderr, "from the thrown state: ");
    PrintTenths(thrown_start_prob);
    PrintThrownStartPulls();
  }
}

/// The grid's totals over every case run: finding, charge, success, tails, the pulls' core widths
/// and means, the probability's tenths and the start times' median biases.
void PrintTotals(const Tally& total) {
  auto ratio = [](int a, int b) { return b ? static_cast<double>(a) / b : 0.0; };
  std::printf("tracks.efficiency\t%.4f\n", ratio(total.found, total.tracks));
  std::printf("tracks.efficiency_loopers\t%.4f\n", ratio(total.loopers_found, total.loopers));
  std::printf("tracks.one_candidate\t%.4f\n",
              ratio(total.single, total.found + total.loopers_found));
  std::printf("tracks.returning_arms\t%d\n", total.returning);
  std::printf("tracks.one_candidate_not_returning\t%.4f\n",
              ratio(total.single - total.returning_single,
                    total.found + total.loopers_found - total.returning));
  std::printf("tracks.right_charge\t%.4f\n",
              ratio(total.right_charge, total.found + total.loopers_found));
  std::printf("tracks.right_charge_fit\t%.4f\n",
              ratio(total.right_charge_fit, total.found + total.loopers_found));
  std::printf("tracks.no_timebased\t%d\n", total.no_timebased);
  std::printf("tracks.bad_success\t%.4f\n", ratio(total.bad_success, total.fits));
  std::printf("tracks.bad_success_low_fom\t%.4f\n", ratio(total.bad_low_fom, total.bad_success));
  std::printf("tracks.good_low_fom\t%.4f\n",
              ratio(total.good_low_fom, total.fits - total.bad_success));
  std::printf("tracks.tail_5sigma\t%.4f\n", ratio(total.tails, total.core_fits));
  const char* names[5] = {"qpt", "phi", "tanl", "D", "z"};
  for (int i = 0; i < 5; i++) {
    std::printf("tracks.pull_width_%s\t%.3f\n", names[i], CoreWidth(total.pulls[i]));
    std::printf("tracks.pull_mean_%s\t%.3f\n", names[i], CoreMean(total.pulls[i]));
  }
  std::printf("tracks.z_pull_beyond_10\t%.4f\n", ratio(total.z_pull_10, total.pulls[4].size()));
  int tenths[10] = {0};
  for (double prob : total.prob)
    tenths[std::min(9, static_cast<int>(prob * 10))]++;
  double flatness = 0.0;
  for (int count : tenths)
    flatness = std::max(flatness, std::fabs(10.0 * count / total.prob.size() - 1.0));
  // Every tenth on standard error, for the shape of the probability that the figures below sum up.
  PrintTenths(total.prob);
  std::printf("tracks.prob_lowest\t%.4f\n", ratio(tenths[0], total.prob.size()));
  std::printf("tracks.prob_highest\t%.4f\n", ratio(tenths[9], total.prob.size()));
  std::printf("tracks.prob_flatness\t%.3f\n", flatness);
  std::printf("tracks.t0_bias_cdc_ns\t%.3f\n", Quantile(total.t0_cdc, 0.5));
  std::printf("tracks.t0_bias_ns\t%.3f\n", Quantile(total.t0, 0.5));
  std::printf("tracks.t0_bias_cdc_timebased_ns\t%.3f\n", Quantile(total.t0_cdc_timebased, 0.5));
  std::printf("tracks.t0_bias_fdc_timebased_ns\t%.3f\n", Quantile(total.t0_fdc_timebased, 0.5));
  std::printf("tracks.t0_after_earliest_hit\t%d\n", total.t0_after_hit);
}

}  // namespace

int main(int argc, char** argv_in) {
  const std::string mode = argc > 1 ? argv_in[1] : "";
  if (mode == "scatter") {
    ScatterCase();
    return 0;
  }
  if (mode == "eloss") {
    ElossCase();
    return 0;
  }
  if (mode == "kalman") {
    KalmanCase();
    return 0;
  }
  if (mode == "returns") {
    events_per_case = argc > 2 ? std::max(1, std::atoi(argv_in[2])) : 100;
    finding_bench::FigureOutput output;
    const bench_support::ScratchFolder scratch("bench_tracks");
    setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
    sample::Random random(4111);
    std::vector<std::vector<char>> storage;
    std::vector<char*> argv;
    Figures figures;
    ReturningArms(scratch, random, storage, argv, figures);
    output.Figures();
    PrintFigures(figures);
    return 0;
  }
  if (mode == "case") {
    OneCase(argc, argv_in);
    return 0;
  }
  const bool central = mode == "central";
  const bool loopers = mode == "loopers";
  const bool slow = mode == "slow";
  const bool curls = mode == "curls";
  const bool tails = mode == "tails";
  const bool stiff = mode == "charge";
  const bool bad = mode == "bad";
  const bool protons = mode == "protons";
  const bool clones = mode == "clones";
  tell_clones = clones || (argc > 2 && std::string(argv_in[2]) == "clones");
  tell_protons = protons;
  tell_bad = bad;
  tell_charge = stiff;
  diagnose = loopers;
  tell_curls = curls;
  tell_events = slow;
  tell_tails = tails || (bad && argc > 3 && std::string(argv_in[3]) == "tails");
  if (central || loopers) events_per_case = 300;
  if (curls || slow || tails || stiff || protons || clones) events_per_case = 20;
  const int named =
      central || loopers || slow || curls || tails || stiff || bad || protons || clones;
  if (argc > 1 + named) events_per_case = std::max(1, std::atoi(argv_in[1 + named]));
  finding_bench::FigureOutput output;
  const bench_support::ScratchFolder scratch("bench_tracks");
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  Tally total;
  sample::Random random(4111);
  std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  const bool forward_alone = !central && argc > 2 && std::string(argv_in[2]) == "forward";
  tell_shared = forward_alone && argc > 3 && std::string(argv_in[3]) == "shared";
  const bool slow_eloss_alone = slow && argc > 3 && std::string(argv_in[3]) == "eloss";
  Figures forward;
  if (!central && argc > 2 && std::string(argv_in[2]) == "vertex") {
    VertexCases(scratch, random, storage, argv, forward);
    output.Figures();
    PrintFigures(forward);
    return 0;
  }
  if (forward_alone) {
    for (bool forward_only : {true, false})
      ForwardGrid(scratch, random, storage, argv, forward_only, forward);
    CrossingTracks(scratch, random, storage, argv, forward);
    ForwardBesideSlowProton(scratch, random, storage, argv, forward);
    output.Figures();
    PrintFigures(forward);
    return 0;
  }
  for (double Bz : kFields) {
    for (bool material : {false, true}) {
      if (loopers || slow || curls || clones) {
        std::vector<Case> cases = loopers  ? LooperCases()
                                  : slow   ? SlowCases()
                                  : clones ? CloneCases()
                                           : CurlCases();
        RunCases(Bz, {material, -1.0, true, !slow_eloss_alone}, cases, scratch, random, total);
        continue;
      }
      if (stiff) {
        std::vector<Case> cases = GridCases();
        cases.erase(
            std::remove_if(cases.begin(), cases.end(),
                           [](const Case& one) { return one.p < 4.0 || one.theta_deg < 30.0; }),
            cases.end());
        RunCases(Bz, {material}, cases, scratch, random, total);
        continue;
      }
      if (protons) {
        std::vector<Case> cases;
        for (double p : {0.3, 0.5}) {
          for (double theta_deg : kAngles)
            cases.push_back({kParticles[4], p, theta_deg, {}, {}});
        }
        const std::string option = argc > 3 ? argv_in[3] : "";
        const bool eloss_alone = option == "eloss";
        thrown_candidates = option == "thrown";
        RunCases(Bz, {material, -1.0, true, !eloss_alone}, cases, scratch, random, total);
        continue;
      }
      if (tails) {
        std::vector<Case> cases = GridCases();
        cases.erase(
            std::remove_if(cases.begin(), cases.end(), [](const Case& one) { return one.p < 0.5; }),
            cases.end());
        RunCases(Bz, {material}, cases, scratch, random, total);
        continue;
      }
      if (!central) {
        std::vector<Case> cases = GridCases();
        RunCases(Bz, {material}, cases, scratch, random, total);
        continue;
      }
      for (double resolution : {0.0, 0.015, -1.0}) {
        if (material && resolution == 0.0) continue;
        std::vector<Case> cases = CentralCases();
        RunCases(Bz, {material, resolution, false}, cases, scratch, random, total);
      }
    }
  }
  if (!named) {
    for (bool forward_only : {true, false})
      ForwardGrid(scratch, random, storage, argv, forward_only, forward);
    CrossingTracks(scratch, random, storage, argv, forward);
    ForwardBesideSlowProton(scratch, random, storage, argv, forward);
  }
  output.Figures();
  PrintFigures(forward);
  PrintByMomentum();
  PrintTotals(total);
  if (!central && !loopers && !slow && !curls && !tails && !stiff && !bad && !protons) KalmanCase();
  return 0;
}
