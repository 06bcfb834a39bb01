#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALModuleLayers.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALShower.h>
#include <CDC/DCDCTrackHit.h>
#include <DCDCWire.h>
#include <DFDCWire.h>
#include <FCAL/DFCALGeometry.h>
#include <FCAL/DFCALShower.h>
#include <FDC/DFDCPseudo.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JException.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DEventRFBunch.h>
#include <PID/DParticleID_PID1.h>
#include <PID/DSwimExtent.h>
#include <START_COUNTER/DSCHit.h>
#include <START_COUNTER/DSCHit_factory.h>
#include <TMath.h>
#include <TOF/DTOFBarConstants.h>
#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <TRACKING/fitting/DTrackTimeBased.h>
#include <TRACKING/fitting/DTrackWireBased.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <iostream>
#include <limits>
#include <map>
#include <string>

namespace {

constexpr double kPi = M_PI;
constexpr int kNumSCSectors = 30;
/// Start value of the best-match keys.
constexpr double kNoKey = 9.9e9;
/// Largest distance between a time-of-flight point and the crossing, cm.
constexpr double kTOFDistanceCut = 6.15;
/// Beyond the fixed cuts, a crossing still matches a hit within the miss that the track's
/// scattering makes likely: a chi-square of the residual in the covariance of the crossing (and
/// of the hit) below the 3-sigma quantile for one or two coordinates (99.73%).
constexpr double kScatterChiSq1 = 9.0;
constexpr double kScatterChiSq2 = 11.83;
/// Residual of a coordinate the time-of-flight point does not measure, cm.
constexpr double kTOFUnmeasured = 999.0;
/// Pre-cut on the azimuth between barrel-shower centre and closest approach, rad.
constexpr double kBCALCentrePhiCut = 0.13;
/// Radius of the barrel's wedge prediction and least radius of a closest approach to a barrel
/// shower, cm: round the fibres' inner face (65.04 cm in the detector description), so that a
/// module or sector comes out the same for any description.
constexpr double kBCALMatchRadius = 65.0;
/// Thickness the forward calorimeter's dx is scaled from, cm.
constexpr double kFCALDepth = 45.0;
/// Start-counter and time-of-flight scintillator thicknesses of the dE/dx, cm.
constexpr double kSCThickness = 0.3;
constexpr double kTOFThickness = 2.54;
/// How far, in sigma of the trajectory's carried covariance, a start-counter projection may miss
/// its paddle: across it in azimuth, and along the nose beyond its tip.
constexpr double kSCProjectionSigmas = 3.0;
/// Start-time variances of the list forms, ns^2.
constexpr double kSCStartTimeVariance = 0.09;
constexpr double kTOFStartTimeVariance = 0.01;
constexpr double kCalorimeterStartTimeVariance = 0.25;
/// Straw radius squared, cm^2.
constexpr double kStrawRadiusSq = 0.602176;
/// Gas gap of a forward chamber, cm.
constexpr double kFDCGap = 1.0;
/// Bethe-Bloch constant K/A at Z/A = 1, GeV cm^2/mol.
constexpr double kBetheK = 1.535e-4;
constexpr double kSpeedOfLight = 29.9792458;  ///< cm/ns
/// Kinetic energy below which a swim that ended in the modules without ranging out (curling up
/// in the field) has as good as stopped, GeV.
constexpr double kStoppedKineticEnergy = 0.005;

std::atomic_flag printed_message = ATOMIC_FLAG_INIT;

/// Brings an azimuth difference into [-pi, pi].
double WrapPhi(double dphi) {
  while (dphi > kPi)
    dphi -= 2.0 * kPi;
  while (dphi < -kPi)
    dphi += 2.0 * kPi;
  return dphi;
}

/// Whether a time-of-flight residual (dx, dy; a coordinate the point does not measure is left
/// out) lies within the scatter that the covariance `cov` of the track's projection on the wall
/// (cm^2, x and y) expects, with the bar's width w as the point's uniform spread (w^2/12) in
/// each measured coordinate.
bool WithinTOFScatter(const DMatrixRC<3, 3>& cov, bool measures_x, bool measures_y, double dx,
                      double dy, double bar_width) {
  const double spread = bar_width * bar_width / 12.0;
  const double xx = cov(0, 0) + spread, yy = cov(1, 1) + spread, xy = cov(0, 1);
  if (measures_x && measures_y) {
    const double det = xx * yy - xy * xy;
    if (!(det > 0.0)) return false;
    return (dx * dx * yy - 2.0 * dx * dy * xy + dy * dy * xx) / det <= kScatterChiSq2;
  }
  if (measures_x) return xx > 0.0 && dx * dx / xx <= kScatterChiSq1;
  if (measures_y) return yy > 0.0 && dy * dy / yy <= kScatterChiSq1;
  return false;
}

/// The start-counter delta-phi cut at a crossing of the paddle plane through `origin` with
/// normal `norm`: the fixed cut, or where the trajectory's carried covariance expects a larger
/// miss, half the paddle's width (the hit's azimuth is the paddle's centre) plus 3 sigma of the
/// crossing's azimuth, sigma_phi^2 = (e_phi^T C e_phi) / r^2.
double SCDeltaPhiCut(double cut, double half_width, const DReferenceTrajectory& rt,
                     const DVector3& origin, const DVector3& norm, const DVector3& crossing) {
  DMatrixRC<3, 3> cov;
  const double r = crossing.Perp();
  if (!(r > 0.0) || !rt.GetPlaneCrossingCovariance(origin, norm, cov, SYS_START)) return cut;
  const double e[3] = {-crossing.Y() / r, crossing.X() / r, 0.0};
  double variance = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      variance += e[i] * cov(i, j) * e[j];
  }
  if (!(variance > 0.0)) return cut;
  return std::max(cut, half_width + kSCProjectionSigmas * std::sqrt(variance) / r);
}

/// A trajectory's crossing of one start-counter plane: where, with which momentum, after which
/// path (cm) and flight time (ns), and the azimuth of the paddle's segment there against it with
/// the cut that applies (rad).
struct SCCrossing {
  DVector3 position, momentum, normal;
  double path_length = 0.0, flight_time = 0.0;
  double dphi = 0.0, dphi_cut = 0.0;
};

/// The crossing of plane k of a paddle, judged against the segment from point k to k + 1; false
/// where the swim does not reach the plane. `box` holds the swim of `rt`.
bool CrossSCPlane(const DReferenceTrajectory& rt, const DSwimExtent& box,
                  const std::vector<DVector3>& points, const std::vector<DVector3>& normals,
                  size_t k, double cut, double half_width, SCCrossing& at) {
  if (box.Misses(points[k], normals[k])) return false;
  SCCrossing next;
  if (rt.GetIntersectionWithPlane(points[k], normals[k], next.position, next.momentum,
                                  &next.path_length, &next.flight_time, SYS_START) != NOERROR)
    return false;
  next.normal = normals[k];
  next.dphi = WrapPhi((0.5 * (points[k] + points[k + 1])).Phi() - next.position.Phi());
  next.dphi_cut = SCDeltaPhiCut(cut, half_width, rt, points[k], normals[k], next.position);
  at = next;
  return true;
}

/// Whether a crossing of the nose's plane (through `base`, with normal `norm`) lies no farther
/// beyond the paddle's tip `tip` than 3 sigma of the crossing along the nose, u^T C u with u
/// the unit vector from `base` to `tip`. Without a covariance the tip is the edge.
bool WithinSCTip(const DReferenceTrajectory& rt, const DVector3& base, const DVector3& tip,
                 const DVector3& norm, const DVector3& crossing) {
  const DVector3 along = (tip - base).Unit();
  const double beyond = (crossing - tip).Dot(along);
  DMatrixRC<3, 3> cov;
  if (!(beyond > 0.0)) return true;
  if (!rt.GetPlaneCrossingCovariance(base, norm, cov, SYS_START)) return false;
  double variance = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      variance += along[i] * cov(i, j) * along[j];
  }
  return variance > 0.0 && beyond <= kSCProjectionSigmas * std::sqrt(variance);
}

enum class SCWalk { kRefused, kJudged, kUnjudged };

// The bend's planes k - 1 for k = 2 ... N in turn, each judged where it is crossed below its
// point k. The nose's plane reaches on past the paddle's tip, point N: a track that crosses the
// nose just short of the tip is projected beyond it as often as not, its projection carrying a
// few millimetres of error there, so a crossing beyond the tip within that error is judged as on
// the nose. A crossing judged nowhere keeps the azimuth last judged.
SCWalk WalkSCBendAndNose(const DReferenceTrajectory& rt, const DSwimExtent& box,
                         const std::vector<DVector3>& points, const std::vector<DVector3>& normals,
                         double cut, double half_width, SCCrossing& at) {
  const size_t last = normals.size() - 1;
  for (size_t k = 2; k <= last; ++k) {
    SCCrossing next;
    if (!CrossSCPlane(rt, box, points, normals, k - 1, cut, half_width, next)) continue;
    const bool on_segment =
        next.position.z() < points[k].z() ||
        (k == last && WithinSCTip(rt, points[k - 1], points[k], normals[k - 1], next.position));
    if (!on_segment) {
      next.dphi = at.dphi;
      next.dphi_cut = at.dphi_cut;
      at = next;
      continue;
    }
    at = next;
    return std::fabs(at.dphi) > at.dphi_cut ? SCWalk::kRefused : SCWalk::kJudged;
  }
  return SCWalk::kUnjudged;
}

/// Variance that the light's path along the paddle adds to the start time t_hit - t_flight a
/// match gives, ns^2. The hit time is corrected by slope L(z), and the crossing's errors move L
/// and the flight time together: at the nose, 1 cm of crossing is 66 ps of light path and 33 ps
/// of a fast track's flight, of one sign. With `time_per_z` = slope dL/dz (ns/cm) it is
/// var(t_flight + slope L) - var(t_flight), not below 0; 0 without a carried covariance.
double SCLightPathVariance(const DReferenceTrajectory& rt, const DVector3& crossing,
                           const DVector3& normal, double time_per_z) {
  double flight = 0.0, both = 0.0;
  if (time_per_z == 0.0 || !rt.GetPlaneCrossingTimeVariance(crossing, normal, flight, SYS_START) ||
      !rt.GetPlaneCrossingTimeVariance(crossing, normal, DVector3(0.0, 0.0, time_per_z), both,
                                       SYS_START))
    return 0.0;
  return std::max(0.0, both - flight);
}

/// The trajectory of a time-based or wire-based track; null for anything else.
const DReferenceTrajectory* TrajectoryOf(const DKinematicData* track) {
  if (const auto* tb = dynamic_cast<const DTrackTimeBased*>(track)) return tb->rt;
  if (const auto* wb = dynamic_cast<const DTrackWireBased*>(track)) return wb->rt;
  return nullptr;
}

/// The last step of a trajectory whose swim ended with the track at rest or with almost no energy
/// left (a slow track curling up in the field), or null.
const DReferenceTrajectory::swim_step_t* StoppedEnd(const DReferenceTrajectory& rt) {
  if (rt.Nswim_steps < 1) return nullptr;
  const DReferenceTrajectory::swim_step_t& last = rt.swim_steps[rt.Nswim_steps - 1];
  const double mass = rt.GetMass();
  const double kinetic = std::sqrt(last.mom.Mag2() + mass * mass) - mass;
  if (!rt.GetRangedOut() && kinetic > kStoppedKineticEnergy) return nullptr;
  return &last;
}

/// The last step of a trajectory that stopped inside the barrel calorimeter (its swim ended
/// beyond the modules' face `module_face` (cm), their inner aluminium plate included, upstream
/// of the fibres' end `z_end` (cm), with the track at rest or with almost no energy left,
/// curling up), or null. Such a track has no closest approach to its shower's centre beyond its
/// end, nor crossings of the deeper points. A slow track stops in the
/// plate or the first fibres; a stopped kaon or proton leaves its energy, or its decay's, around
/// where it stopped.
const DReferenceTrajectory::swim_step_t* RangedOutInBarrel(const DReferenceTrajectory& rt,
                                                           double module_face, double z_end) {
  const DReferenceTrajectory::swim_step_t* last = StoppedEnd(rt);
  if (!last) return nullptr;
  const double z = last->origin.z();
  if (last->origin.Perp() < module_face || z <= 0.0 || z >= z_end) return nullptr;
  return last;
}

/// Whether the end of a swim upstream of the time-of-flight wall's front face `front` (cm) lies in
/// the matter that the material maps give the wall. The maps average the bars over cells of
/// several centimetres in z, so the swim meets the wall's matter, and loses the energy the bars
/// take, from the upstream edge of the cell that holds the front face on: a track at rest in that
/// cell has stopped, in the detector, in the upstream bars. The end and the front face at its
/// place across the beam lie in one cell when the maps give both the same matter, denser than a
/// gas (rho Z/A above 0.01 g/cm^3, the divide of the swim's energy loss).
bool InTheWallsMatter(const DReferenceTrajectory& rt, const DReferenceTrajectory::swim_step_t& end,
                      double front) {
  constexpr double kGasRhoZOverA = 0.01;  // g/cm^3
  const DGeometry* geometry = rt.GetDGeometry();
  if (!geometry || rt.GetDRootGeom()) return false;
  const DVector3 face(end.origin.x(), end.origin.y(), front);
  double k_end = 0.0, rho_end = 0.0, lni_end = 0.0, x0_end = 0.0;
  double k_face = 0.0, rho_face = 0.0, lni_face = 0.0, x0_face = 0.0;
  if (geometry->FindMatALT1(end.origin, end.mom, k_end, rho_end, lni_end, x0_end) != NOERROR ||
      geometry->FindMatALT1(face, end.mom, k_face, rho_face, lni_face, x0_face) != NOERROR)
    return false;
  return rho_face > kGasRhoZOverA && rho_end == rho_face && lni_end == lni_face &&
         x0_end == x0_face;
}

/// Where a trajectory meets the time-of-flight plane z = `z` (cm): its crossing of the plane, or,
/// for a track that came to rest inside the wall short of the plane (beyond its front face
/// `front` (cm), or in the matter the material maps give the wall before it), the step where it
/// stopped. A slow kaon or proton stops in the first bars and leaves its light in the bar where
/// it stopped, without reaching the plane of that bar's centre or of the wall's middle, where its
/// point lies.
struct WallProjection {
  DVector3 position, momentum;
  double path_length = 0.0, flight_time = 0.0;
  /// For a track at rest: its last step that still moves (kinetic energy above that of a track
  /// as good as stopped; the end where none does), whose time, path and errors it is given.
  /// Beyond it the swim crawls in steps of its least length at a vanishing speed, and its time
  /// and the time's carried variance run away with no meaning: its light is made by then.
  const DReferenceTrajectory::swim_step_t* stopped = nullptr;

  bool Project(const DReferenceTrajectory& rt, double z, double front) {
    if (rt.GetIntersectionWithPlane(DVector3(0.0, 0.0, z), DVector3(0.0, 0.0, 1.0), position,
                                    momentum, &path_length, &flight_time, SYS_TOF) == NOERROR)
      return true;
    const DReferenceTrajectory::swim_step_t* end = StoppedEnd(rt);
    if (!end || !std::isfinite(front) || end->origin.z() >= z) return false;
    if (end->origin.z() < front && !InTheWallsMatter(rt, *end, front)) return false;
    stopped = end;
    const double mass = rt.GetMass();
    for (int i = rt.Nswim_steps - 1; i >= 0; --i) {
      const DReferenceTrajectory::swim_step_t& step = rt.swim_steps[i];
      if (std::sqrt(step.mom.Mag2() + mass * mass) - mass > kStoppedKineticEnergy) {
        stopped = &step;
        break;
      }
    }
    position = end->origin;
    momentum = stopped->mom;
    path_length = stopped->s;
    flight_time = stopped->t;
    return true;
  }

  /// Covariance of the projection across the beam, cm^2 (x and y in the upper 2x2): that of the
  /// crossing of the plane, or of where the track stopped (the position errors its swim carried
  /// to its last moving step); false without a carried covariance.
  bool Covariance(const DReferenceTrajectory& rt, double z, DMatrixRC<3, 3>& cov) const {
    if (!stopped)
      return rt.GetPlaneCrossingCovariance(DVector3(0.0, 0.0, z), DVector3(0.0, 0.0, 1.0), cov,
                                           SYS_TOF);
    if (!rt.SwumWithCovariance()) return false;
    cov(0, 0) = stopped->cov_x_x;
    cov(0, 1) = cov(1, 0) = stopped->cov_x_y;
    cov(1, 1) = stopped->cov_y_y;
    return true;
  }
};

/// Variance of a track's momentum magnitude, (GeV/c)^2: u^T C u over the momentum block of its
/// error matrix, u along the momentum; 0 without a covariance.
double MomentumMagnitudeVariance(const DKinematicData& track) {
  const DMatrixDSym& covariance = track.errorMatrix();
  const DVector3& momentum = track.momentum();
  const double p0 = momentum.Mag();
  if (covariance.GetNrows() < 3 || !(p0 > 0.0)) return 0.0;
  const double direction[3] = {momentum.X() / p0, momentum.Y() / p0, momentum.Z() / p0};
  double p_variance = 0.0;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      p_variance += direction[i] * covariance(i, j) * direction[j];
  }
  return std::isfinite(p_variance) && p_variance > 0.0 ? p_variance : 0.0;
}

/// Variance of a track's flight time from its start to path length `s` along `rt`, ns^2, from the
/// variance of its momentum alone; 0 without a track or a covariance. The flight time is
///   t = (1/c) integral ds E(s) / p(s),
/// and the energy a path loses does not depend on the momentum it starts with (to first order),
/// so dE(s) = dE0, dp(s)/dp0 = (p0 E(s)) / (E0 p(s)) and, with d(E/p)/dp = -m^2 / (E p^2),
///   dt/dp0 = -(m^2 p0 / (c E0)) integral ds / p(s)^3.
/// A slow track that loses much of its momentum on the way weighs its late steps most.
double MomentumFlightTimeVariance(const DKinematicData* track, const DReferenceTrajectory* rt,
                                  double s) {
  if (!track || !rt || rt->Nswim_steps < 1 || !(s > 0.0)) return 0.0;
  const double p_variance = MomentumMagnitudeVariance(*track);
  if (!(p_variance > 0.0)) return 0.0;
  const double mass_sq = rt->GetMass() * rt->GetMass();
  double integral = 0.0;  // integral ds / p^3, cm / (GeV/c)^3
  for (int i = 0; i < rt->Nswim_steps && rt->swim_steps[i].s < s; ++i) {
    const double end = i + 1 < rt->Nswim_steps ? std::min(rt->swim_steps[i + 1].s, s) : s;
    const double p = rt->swim_steps[i].mom.Mag();
    if (!(p > 0.0)) break;
    integral += (end - rt->swim_steps[i].s) / (p * p * p);
  }
  const double p_start = rt->swim_steps[0].mom.Mag();
  const double derivative =
      mass_sq * p_start / (kSpeedOfLight * std::sqrt(p_start * p_start + mass_sq)) * integral;
  return std::isfinite(derivative) ? derivative * derivative * p_variance : 0.0;
}

/// Variance of a track's flight time to its crossing of the plane through `origin` with normal
/// `norm` at path length `s`, ns^2: from the covariance its trajectory carried, the time's own
/// and that of the path the crossing's errors add or take (a curling track whose dip is off by a
/// few milliradians runs centimetres more or less to the wall); from the momentum's alone where
/// the trajectory carried none or does not cross the plane (a track that stopped short of it).
double FlightTimeVariance(const DKinematicData* track, const DReferenceTrajectory* rt,
                          const DVector3& origin, const DVector3& norm, DetectorSystem_t system,
                          double s) {
  if (!rt) return 0.0;
  double variance = 0.0;
  if (rt->GetPlaneCrossingTimeVariance(origin, norm, variance, system)) return variance;
  return MomentumFlightTimeVariance(track, rt, s);
}

/// Flight time along `rt` at path length s, ns, between its steps; held at the ends.
double TimeAlong(const DReferenceTrajectory& rt, double s) {
  const DReferenceTrajectory::swim_step_t* steps = rt.swim_steps;
  const int n = rt.Nswim_steps;
  if (s <= steps[0].s) return steps[0].t;
  for (int i = 1; i < n; ++i) {
    if (steps[i].s < s) continue;
    const double ds = steps[i].s - steps[i - 1].s;
    const double f = ds > 0.0 ? (s - steps[i - 1].s) / ds : 1.0;
    return steps[i - 1].t + f * (steps[i].t - steps[i - 1].t);
  }
  return steps[n - 1].t;
}

/// Variance that the place of a barrel shower's centre adds to the flight time to its closest
/// approach at path length s, ns^2. A displacement dS of the centre slides the closest approach
/// along the track by u . dS, u the track's direction there, of variance
///   V_u = u_r^2 V_rr + 2 u_r u_z V_rz + u_z^2 V_zz,
/// (u_r, u_z) the direction's components along the centre's radius and z. The flight changes by
/// the time the track takes over that slide: sigma_u / v for a fast track, whose speed v holds
/// over a few centimetres. A slow proton that stops in the first layer slows over them, and it
/// passes no point beyond where it stops: the time it takes over +- sigma_u about the closest
/// approach, read from the trajectory and held at its end,
///   var = ((t(s + sigma_u) - t(s - sigma_u)) / 2)^2.
/// Only the share of the centre's error that leaves the shower's time alone counts; the energy's
/// sharing among the cells moves the centre and the time together along the path that deposited
/// it, and the flight subtracted from the time takes that share out again.
double CentrePlaceFlightVariance(const DBCALCluster& cluster, const DVector3& centre,
                                 const DVector3& momentum, const DReferenceTrajectory& rt,
                                 double s) {
  const double p = momentum.Mag();
  const double radius = centre.Perp();
  if (!(p > 0.0) || !(radius > 0.0) || rt.Nswim_steps < 1) return 0.0;
  const DVector3 u = momentum * (1.0 / p);
  const double u_r = (u.X() * centre.X() + u.Y() * centre.Y()) / radius;
  const double u_z = u.Z();
  const double along = u_r * u_r * cluster.placeVarR() + 2.0 * u_r * u_z * cluster.placeCovRZ() +
                       u_z * u_z * cluster.placeVarZ();
  if (!(along > 0.0)) return 0.0;
  const double slide = std::sqrt(along);
  const double half = 0.5 * (TimeAlong(rt, s + slide) - TimeAlong(rt, s - slide));
  const double variance = half * half;
  return std::isfinite(variance) && variance > 0.0 ? variance : 0.0;
}

/// Flight time, ns, along `rt`'s own path to path length s of the track started with momentum
/// p_start instead of its own, with the hypothesis' loss: each step loses what the trajectory's
/// own step lost, in the ratio of the loss rates at the two momenta (at the middle of the step),
///   dp' = dp (dp/dx)(p') / (dp/dx)(p),
/// the rates those of plastic scintillator (the ratio, between momenta of the same material,
/// hangs on the material through the logarithm alone), and each step's time is taken as the
/// swim takes its own, ds E / (p c) at its start. NaN where the track stops short of s.
double FlightAlongOwnPath(const DReferenceTrajectory& rt, double s, double p_start) {
  // Polystyrene scintillator: Z/A 0.5377, 1.032 g/cm^3, I = 64.7 eV.
  constexpr double kRhoZOverA = 0.5549;
  constexpr double kLnI = -16.5535;
  static const SternheimerParameters kDensity = SternheimerParametersOf(kRhoZOverA, kLnI);
  const double mass = rt.GetMass();
  const double mass_sq = mass * mass;
  const auto rate = [&](double p) {
    return BetheBlochDPdx(p, mass, kBetheK * kRhoZOverA, kLnI, kDensity);
  };
  const DReferenceTrajectory::swim_step_t* steps = rt.swim_steps;
  const int n = rt.Nswim_steps;
  double p = p_start;
  double t = 0.0;
  for (int i = 0; i < n && steps[i].s < s; ++i) {
    if (!(p > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const bool last = i + 1 == n;
    const double ds = (last ? s : std::min(steps[i + 1].s, s)) - steps[i].s;
    t += ds * std::sqrt(p * p + mass_sq) / (p * kSpeedOfLight);
    if (last) break;
    const double own = steps[i].mom.Mag();
    const double lost = own - steps[i + 1].mom.Mag();
    if (lost == 0.0) continue;
    const double own_rate = rate(own - 0.5 * lost);
    const double start_rate = rate(own);
    if (!(own_rate > 0.0) || !(start_rate > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double middle = p - 0.5 * lost * rate(p) / start_rate;
    if (!(middle > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    const double middle_rate = rate(middle);
    if (!(middle_rate > 0.0)) return std::numeric_limits<double>::quiet_NaN();
    p -= lost * middle_rate / own_rate;
  }
  return t;
}

/// A slow track's flight time t(p0) is convex in its starting momentum: the slower it arrives,
/// the steeper dt/dp0 = -(m^2 p0 / (c E0)) integral ds / p(s)^3 grows over its last steps. The
/// first-order error |dt/dp0| sigma_p, taken at a fit that is slower than the particle, holds
/// the far steeper slope of a track that nearly stops, and one taken at a faster fit the flatter
/// one: over the tracks it is too wide. The flight times of the momenta p0 +- sigma_p along the
/// track's path with the hypothesis' loss bound the particle's one-sigma range of flight times
/// whatever the curvature of t(p0), and a match says that the particle got there: where
/// p0 - sigma_p stops short, the slowest momentum that still arrives stands in for it. Their
/// half-difference replaces the momentum's first-order share, the same path's slope,
///   var = variance (t(p0 - sigma_p) - t(p0 + sigma_p))^2 / (4 (dt/dp0)^2 sigma_p^2),
/// and only ever narrows it. It is formed where the first order fails: where the momentum's error
/// carried to the end of the path, sigma_p p0 E(s) / (E0 p(s)) at a fixed energy loss, is a large
/// share of the momentum left there.
double SlowEndFlightTimeVariance(const DKinematicData* track, const DReferenceTrajectory& rt,
                                 double s, double variance) {
  // Below it the two sides of t(p0) differ by less than about three times this share, of an
  // error that is then far below the detectors' own.
  constexpr double kLinearShare = 0.05;
  // The slowest arriving momentum is found to sigma_p / 2^8.
  constexpr int kReachHalvings = 8;
  // dt/dp0 from a difference of +- this share of sigma_p.
  constexpr double kSlopeStep = 0.1;
  if (!track || rt.Nswim_steps < 2 || !(variance > 0.0) || !(s > 0.0)) return variance;
  const double sigma_p = std::sqrt(MomentumMagnitudeVariance(*track));
  const double p0 = rt.swim_steps[0].mom.Mag();
  if (!(sigma_p > 0.0) || !(p0 > sigma_p)) return variance;
  const DReferenceTrajectory::swim_step_t* end = &rt.swim_steps[0];
  for (int i = 1; i < rt.Nswim_steps && rt.swim_steps[i].s <= s; ++i)
    end = &rt.swim_steps[i];
  const double mass_sq = rt.GetMass() * rt.GetMass();
  const double p_end = end->mom.Mag();
  const double carried =
      sigma_p * p0 * std::sqrt(p_end * p_end + mass_sq) / (std::sqrt(p0 * p0 + mass_sq) * p_end);
  if (p_end > 0.0 && carried < kLinearShare * p_end) return variance;

  const auto flight = [&](double p) { return FlightAlongOwnPath(rt, s, p); };
  const double faster = flight(p0 + sigma_p);
  double slower = flight(p0 - sigma_p);
  if (!std::isfinite(slower)) {
    double short_of = p0 - sigma_p, arrives = p0;
    slower = flight(arrives);
    for (int i = 0; i < kReachHalvings && std::isfinite(slower); ++i) {
      const double p = 0.5 * (short_of + arrives);
      const double t = flight(p);
      if (std::isfinite(t)) {
        arrives = p;
        slower = t;
      } else {
        short_of = p;
      }
    }
  }
  const double h = kSlopeStep * sigma_p;
  double slope = (flight(p0 + h) - flight(p0 - h)) / (2.0 * h);
  if (!std::isfinite(slope)) slope = (flight(p0 + h) - flight(p0)) / h;
  const double first_order = slope * slope * sigma_p * sigma_p;
  const double spread = 0.25 * (slower - faster) * (slower - faster);
  if (!std::isfinite(spread) || !std::isfinite(first_order) || !(spread < first_order))
    return variance;
  return variance * spread / first_order;
}

double ValueOf(const std::map<std::string, double>& row, const std::string& key) {
  const auto found = row.find(key);
  return found == row.end() ? 0.0 : found->second;
}

/// First of the smallest keys (strictly smaller replaces).
template <class Params, class Key>
void ChooseBest(const std::vector<Params>& candidates, Params& best, Key key) {
  double best_key = kNoKey;
  for (const Params& candidate : candidates) {
    const double k = key(candidate);
    if (k < best_key) {
      best_key = k;
      best = candidate;
    }
  }
}

bool IsFinite(double value) {
  return std::isfinite(value);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

DParticleID_PID1::DParticleID_PID1(mota::JEventLoop* loop) {
  OUT_OF_TIME_CUT = 200.0;
  dSCdphi = 2.0 * kPi / kNumSCSectors;
  if (gPARMS) gPARMS->SetDefaultParameter("PID:OUT_OF_TIME_CUT", OUT_OF_TIME_CUT, "");
  ReadConstants(loop);
  ReadEnergyLossTables(loop);
}

DParticleID_PID1::~DParticleID_PID1() = default;

const DParticleID_PID1* DParticleID_PID1::Of(mota::JEventLoop* loop, const char* requester) {
  const DParticleID* service = nullptr;
  loop->GetSingle(service);
  const auto* pid = dynamic_cast<const DParticleID_PID1*>(service);
  if (!pid)
    throw mota::JException(std::string(requester) +
                           ": the DParticleID service is no DParticleID_PID1");
  return pid;
}

void DParticleID_PID1::ReadConstants(mota::JEventLoop* loop) {
  auto* app = loop ? dynamic_cast<DApplication*>(loop->GetJApplication()) : nullptr;
  if (!app) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Cannot get DApplication from JEventLoop! (are you using a JApplication based "
                 "program?)"
              << std::endl;
    return;
  }
  const auto run = static_cast<unsigned int>(loop->GetJEvent().GetRunNumber());
  if (const DRootGeom* root_geom = app->GetRootGeom(run)) ReadMaterials(*root_geom);
  dApplication = app;
  dRun = run;
  const DGeometry* geometry = app->GetDGeometry(run);
  dGeometry = geometry;
  if (geometry) ReadDetectorPositions(*geometry);
  if (geometry) ReadChamberLayout(*geometry);
  ReadPhotonTrackMatching(loop);
  DefineMatchingCuts();
  dTargetZCenter = 0.0;
  if (geometry) geometry->GetTargetZ(dTargetZCenter);

  std::vector<const DTrackFinder*> finders;
  loop->Get(finders);
  if (finders.empty()) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Unable to get a DTrackFinder object!" << std::endl;
    return;
  }
  finder = finders.front();

  loop->GetSingle(dFCALGeometry);
  ReadTOFConstants(loop);
  ReadSCPropagation(loop);
  ReadSCAttenuation(loop);
}

/// Energy-loss constants of the chamber gases and the scintillator; a material the geometry
/// lacks keeps its zeros.
void DParticleID_PID1::ReadMaterials(const DRootGeom& root_geom) {
  struct Material {
    const char* name;
    double* k_rho_z_over_a;
    double* rho_z_over_a;
    double* ln_i;
  };
  const Material materials[] = {
      {"CDchamberGas", &dKRhoZoverA_CDC, &dRhoZoverA_CDC, &dLnI_CDC},
      {"FDchamberGas", &dKRhoZoverA_FDC, &dRhoZoverA_FDC, &dLnI_FDC},
      {"Scintillator", &dKRhoZoverA_Scint, &dRhoZoverA_Scint, &dLnI_Scint},
  };
  for (const Material& material : materials) {
    double rho_z_over_a = 0.0;
    double rho_z_over_a_log_i = 0.0;
    double radiation_length = 0.0;
    if (root_geom.FindMat(material.name, rho_z_over_a, rho_z_over_a_log_i, radiation_length) !=
            NOERROR ||
        rho_z_over_a <= 0.0)
      continue;
    *material.rho_z_over_a = rho_z_over_a;
    *material.ln_i = rho_z_over_a_log_i / rho_z_over_a;
    *material.k_rho_z_over_a = kBetheK * rho_z_over_a;
  }
}

/// The forward calorimeter's face, the barrel modules' face and the fibres' end, and the start
/// counter's paddles. The path stretch beyond the straight section is 1 / cos(pi/2 - theta), theta
/// the polar angle of the last bend normal.
void DParticleID_PID1::ReadDetectorPositions(const DGeometry& geometry) {
  geometry.GetFCALZ(dFCALz);
  DBCALModuleLayers barrel;
  std::string missing;
  if (DBCALModuleLayers::Read(geometry, barrel, missing)) {
    dBCALModuleFace = barrel.module_inner;
    dBCALFibreZEnd = barrel.fibre_z_max;
  } else {
    jerr << "DParticleID: the detector description lacks " << missing
         << "; the barrel's nominal radii stand" << std::endl;
  }
  if (geometry.GetStartCounterGeom(sc_pos, sc_norm) && !sc_pos.empty() && !sc_pos[0].empty() &&
      sc_norm[0].size() >= 2) {
    dSCphi0 = sc_pos[0][0].Phi();
    const double theta = sc_norm[0][sc_norm[0].size() - 2].Theta();
    sc_angle_cor = 1.0 / std::cos(kPi / 2.0 - theta);
  }
}

void DParticleID_PID1::ReadChamberLayout(const DGeometry& geometry) {
  std::vector<std::vector<DCDCWire*>> rings;
  if (geometry.GetCDCWires(rings)) {
    for (const std::vector<DCDCWire*>& ring : rings) {
      dCDCRingRadii.push_back(ring.empty() ? std::numeric_limits<double>::quiet_NaN()
                                           : ring.front()->origin.Perp());
    }
  }
  for (const std::vector<DCDCWire*>& ring : rings) {
    for (DCDCWire* wire : ring)
      delete wire;
  }
  geometry.GetFDCZ(dFDCPlaneZ);
}

void DParticleID_PID1::ReadPhotonTrackMatching(mota::JEventLoop* loop) {
  std::map<std::string, double> photon_track_matching;
  if (loop->GetCalib("PID/photon_track_matching", photon_track_matching)) {
    std::cout << "DParticleID: Error loading values from PID data base" << std::endl;
    DELTA_R_FCAL = 15.0;
  } else {
    if (!printed_message.test_and_set())
      std::cout << "DParticleID: loading values from PID data base" << std::endl;
    DELTA_R_FCAL = ValueOf(photon_track_matching, "DELTA_R_FCAL");
  }
}

/// The matching cuts' defaults, each open to a job parameter.
void DParticleID_PID1::DefineMatchingCuts() {
  struct Cut {
    const char* key;
    double value;
    double* member;
  };
  const Cut cuts[] = {
      {"FCAL:CUT_PAR1", 3.3, &FCAL_CUT_PAR1},
      {"FCAL:CUT_PAR2", 0.88, &FCAL_CUT_PAR2},
      {"BCAL:Z_CUT", 20.0, &BCAL_Z_CUT},
      {"BCAL:PHI_CUT_PAR1", 0.016, &BCAL_PHI_CUT_PAR1},
      {"BCAL:PHI_CUT_PAR2", 0.01, &BCAL_PHI_CUT_PAR2},
      {"SC:DPHI_CUT", 0.105, &SC_DPHI_CUT},
      {"SC:DPHI_CUT_WB", 0.21, &SC_DPHI_CUT_WB},
  };
  for (const Cut& cut : cuts) {
    *cut.member = cut.value;
    if (gPARMS) gPARMS->SetDefaultParameter(cut.key, *cut.member, "");
  }
}

/// Light speed and attenuation of the wall's bars. A one-ended short bar is read out at
/// (L_long - 2 L_short) / 2 + L_short / 2 from the wall's centre line, cm.
void DParticleID_PID1::ReadTOFConstants(mota::JEventLoop* loop) {
  tof_bar_constants::ReadPropagationSpeed(loop, propagation_speed);
  std::map<std::string, double> tof_parms;
  if (!loop->GetCalib("TOF/tof_parms", tof_parms))
    TOF_ATTEN_LENGTH = ValueOf(tof_parms, "TOF_ATTEN_LENGTH");
  loop->GetSingle(dTOFGeometry);
  if (dTOFGeometry)
    ONESIDED_PADDLE_MIDPOINT_MAG =
        (dTOFGeometry->LONGBARLENGTH - 2.0 * dTOFGeometry->SHORTBARLENGTH) / 2.0 +
        dTOFGeometry->SHORTBARLENGTH / 2.0;
}

/// Propagation-time intercept A and slope B per sector, for the straight section, the bend and
/// the nose.
void DParticleID_PID1::ReadSCPropagation(mota::JEventLoop* loop) {
  std::vector<std::map<std::string, double>> sc_propagation;
  mota::JCalibration* calibration = loop->GetJCalibration();
  if (!calibration) {
    jout << "Error loading /START_COUNTER/propagation_speed !" << std::endl;
    return;
  }
  // A time without its propagation correction would pass for a corrected one: a row per sector.
  calibration->GetRequired("/START_COUNTER/propagation_speed", sc_propagation,
                           DSCHit_factory::MAX_SECTORS);
  static const char* const kRegions[] = {"STRAIGHT", "BEND", "NOSE"};
  for (const auto& row : sc_propagation) {
    for (int region = 0; region < 3; ++region) {
      const std::string prefix = std::string("SC_") + kRegions[region] + "_PROPAGATION_";
      sc_pt_yint[region].push_back(ValueOf(row, prefix + "A"));
      sc_pt_slope[region].push_back(ValueOf(row, prefix + "B"));
    }
  }
}

/// Attenuation factors A, B and C per sector, for the straight section and for bend and nose.
void DParticleID_PID1::ReadSCAttenuation(mota::JEventLoop* loop) {
  std::vector<std::map<std::string, double>> sc_attenuation;
  if (loop->GetCalib("START_COUNTER/attenuation_factor", sc_attenuation)) {
    jout << "Error in loading START_COUNTER/attenuation_factor !" << std::endl;
    return;
  }
  static const char* const kRegions[] = {"STRAIGHT", "BENDNOSE"};
  for (const auto& row : sc_attenuation) {
    for (int region = 0; region < 2; ++region) {
      const std::string prefix = std::string("SC_") + kRegions[region] + "_ATTENUATION_";
      sc_attn_A[region].push_back(ValueOf(row, prefix + "A"));
      sc_attn_B[region].push_back(ValueOf(row, prefix + "B"));
      sc_attn_C[region].push_back(ValueOf(row, prefix + "C"));
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Start counter

bool DParticleID_PID1::HasSCSector(int sector) const {
  if (sector < 1 || sector > static_cast<int>(sc_pos.size()) ||
      sector > static_cast<int>(sc_norm.size()))
    return false;
  const auto& points = sc_pos[sector - 1];
  const auto& normals = sc_norm[sector - 1];
  // Point 0, the end of the straight section and at least one plane beyond it.
  return points.size() >= 2 && normals.size() >= 2 && points.size() >= normals.size();
}

/// Light propagation and attenuation over the length L (cm) from the crossing to the paddle's
/// upstream end: t -= L slope + intercept of the region; on the straight section E /= exp(L B),
/// on the bend and nose E *= A0 / (A1 exp(L B1) + C1). False when the calibration does not cover
/// the sector: an uncorrected time would pass for a corrected one.
bool DParticleID_PID1::SCTimeAndEnergy(int sector, int region, double L, double& t,
                                       double& E) const {
  const size_t index = static_cast<size_t>(sector - 1);
  for (int r = 0; r < 3; ++r)
    if (sc_pt_yint[r].size() <= index || sc_pt_slope[r].size() <= index) return false;
  for (int r = 0; r < 2; ++r)
    if (sc_attn_A[r].size() <= index || sc_attn_B[r].size() <= index ||
        sc_attn_C[r].size() <= index)
      return false;
  t -= L * sc_pt_slope[region][index] + sc_pt_yint[region][index];
  if (region == SC_STRAIGHT) {
    E *= 1.0 / std::exp(L * sc_attn_B[SC_STRAIGHT_ATTN][index]);
  } else {
    E *= sc_attn_A[SC_STRAIGHT_ATTN][index] /
         (sc_attn_A[SC_BENDNOSE_ATTN][index] * std::exp(L * sc_attn_B[SC_BENDNOSE_ATTN][index]) +
          sc_attn_C[SC_BENDNOSE_ATTN][index]);
  }
  return true;
}

bool DParticleID_PID1::MatchToSC(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                                 const DSCHit* locSCHit, double locInputStartTime,
                                 DSCHitMatchParams& locSCHitMatchParams, bool locIsTimeBased,
                                 DVector3* IntersectionPoint, DVector3* IntersectionDir) const {
  if (!rt) return false;
  return MatchToSC(locTrack, rt, DSwimExtent(*rt), locSCHit, locInputStartTime, locSCHitMatchParams,
                   locIsTimeBased, IntersectionPoint, IntersectionDir);
}

bool DParticleID_PID1::MatchToSC(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                                 const DSwimExtent& box, const DSCHit* locSCHit,
                                 double locInputStartTime, DSCHitMatchParams& locSCHitMatchParams,
                                 bool locIsTimeBased, DVector3* IntersectionPoint,
                                 DVector3* IntersectionDir) const {
  if (!rt || !locSCHit || sc_pos.empty() || sc_norm.empty()) return false;
  if (std::fabs(locInputStartTime - locSCHit->t) > OUT_OF_TIME_CUT) return false;
  const int sector = locSCHit->sector;
  if (!HasSCSector(sector)) return false;
  const auto& points = sc_pos[sector - 1];
  const auto& normals = sc_norm[sector - 1];
  const double cut = locIsTimeBased ? SC_DPHI_CUT : SC_DPHI_CUT_WB;
  const double half_width = 0.5 * dSCdphi;
  const double z0 = points[0].z();
  const double z1 = points[1].z();

  // A forward track that meets only the nose need not reach the straight section's plane at
  // all: the walk over the later planes then judges it alone.
  SCCrossing at;
  const bool straight_crossed = CrossSCPlane(*rt, box, points, normals, 0, cut, half_width, at);
  if (straight_crossed) {
    if (at.position.z() < z0) return false;
    if (at.position.z() <= z1 && std::fabs(at.dphi) >= at.dphi_cut) return false;
  }

  double t = locSCHit->t;
  double E = locSCHit->dE;
  int region = SC_STRAIGHT;
  double L = at.position.z() - z0;
  double L_per_z = 1.0;  // dL/dz at the crossing; 0 where the path is held
  if (!straight_crossed || at.position.z() > z1) {
    // Beyond the straight section the plane's crossing lies off the paddle, where a curling
    // track has another azimuth: the walk judges the segment the track does cross.
    const SCWalk walk = WalkSCBendAndNose(*rt, box, points, normals, cut, half_width, at);
    if (walk == SCWalk::kRefused) return false;
    const size_t last = normals.size() - 1;
    if (walk == SCWalk::kUnjudged) {
      if (!straight_crossed || std::fabs(at.dphi) >= at.dphi_cut) return false;
      if (at.position.z() > points[last].z()) return false;
    }
    // A crossing taken within its error of the nose's tip shines from the tip.
    const double z = std::min(at.position.z(), points[last].z());
    const double z11 = points[std::min<size_t>(11, points.size() - 1)].z();
    const double z12 = points[std::min<size_t>(12, points.size() - 1)].z();
    L = (z1 - z0) + (z - z1) * sc_angle_cor;
    L_per_z = at.position.z() < points[last].z() ? sc_angle_cor : 0.0;
    if (z < z1) {
      // The walk ended before the bend: the light crossed the whole straight section.
      L = z1 - z0;
      L_per_z = 0.0;
    } else if (z > z1 && z <= z11) {
      region = SC_BEND;
    } else if (z > z11 && z <= z12) {
      region = SC_NOSE;
    } else {
      region = -1;
    }
  }
  if (region >= 0 && !SCTimeAndEnergy(sector, region, L, t, E)) return false;
  const double light_variance =
      region >= 0
          ? SCLightPathVariance(*rt, at.position, at.normal,
                                sc_pt_slope[region][static_cast<size_t>(sector - 1)] * L_per_z)
          : 0.0;

  const double p = at.momentum.Mag();
  locSCHitMatchParams.dTrack = locTrack;
  locSCHitMatchParams.dSCHit = locSCHit;
  locSCHitMatchParams.dHitTime = t;
  locSCHitMatchParams.dHitTimeVariance = light_variance;
  locSCHitMatchParams.dHitEnergy = E;
  locSCHitMatchParams.dEdx = p > 0.0
                                 ? E * std::fabs(at.normal.Dot(at.momentum)) / (kSCThickness * p)
                                 : std::numeric_limits<double>::quiet_NaN();
  locSCHitMatchParams.dFlightTime = at.flight_time;
  locSCHitMatchParams.dFlightTimeVariance =
      FlightTimeVariance(locTrack, rt, at.position, at.normal, SYS_START, at.path_length);
  locSCHitMatchParams.dPathLength = at.path_length;
  locSCHitMatchParams.dDeltaPhiToHit = at.dphi;
  if (IntersectionPoint) *IntersectionPoint = at.position;
  if (IntersectionDir) *IntersectionDir = p > 0.0 ? at.momentum * (1.0 / p) : at.momentum;
  return true;
}

bool DParticleID_PID1::MatchToSC(const DReferenceTrajectory* rt,
                                 const std::vector<const DSCHit*>& locSCHits, double& locStartTime,
                                 double& locTimeVariance, bool locIsTimeBased) const {
  if (!rt) return false;
  const DSwimExtent box(*rt);
  std::vector<DSCHitMatchParams> matches;
  for (const DSCHit* hit : locSCHits) {
    DSCHitMatchParams params;
    if (MatchToSC(nullptr, rt, box, hit, locStartTime, params, locIsTimeBased))
      matches.push_back(params);
  }
  if (matches.empty()) return false;
  DSCHitMatchParams best;
  Get_BestSCMatchParams(matches, best);
  locStartTime = best.dHitTime - best.dFlightTime;
  locTimeVariance = kSCStartTimeVariance;
  return true;
}

unsigned int DParticleID_PID1::PredictSCSector(const DReferenceTrajectory* rt, double dphi_cut,
                                               DVector3* locProjPos,
                                               bool* locProjBarrelRegion) const {
  if (!rt || sc_pos.empty() || sc_norm.empty()) return 0;
  double best_dphi = 1.0e6;
  int best_sector = -1;
  const int sectors = std::min<int>(kNumSCSectors, static_cast<int>(sc_pos.size()));
  for (int index = 0; index < sectors; ++index) {
    if (!HasSCSector(index + 1)) continue;
    const auto& points = sc_pos[index];
    const auto& normals = sc_norm[index];
    DVector3 crossing;
    if (rt->GetIntersectionWithPlane(points[0], normals[0], crossing, nullptr, nullptr,
                                     SYS_START) != NOERROR)
      continue;
    double z = crossing.z();
    if (z < points[0].z()) continue;
    double dphi = WrapPhi((0.5 * (points[0] + points[1])).Phi() - crossing.Phi());
    if (std::fabs(dphi) >= SC_DPHI_CUT_WB) continue;
    if (z <= points[1].z()) {
      if (std::fabs(dphi) < best_dphi) {
        best_dphi = std::fabs(dphi);
        best_sector = index;
        if (locProjBarrelRegion) *locProjBarrelRegion = true;
        if (locProjPos) *locProjPos = crossing;
      }
      continue;
    }
    const size_t last = normals.size() - 1;
    bool outside = false;
    for (size_t k = 2; k <= last && !outside; ++k) {
      DVector3 next;
      if (rt->GetIntersectionWithPlane(points[k - 1], normals[k - 1], next, nullptr, nullptr,
                                       SYS_START) != NOERROR)
        continue;
      crossing = next;
      z = crossing.z();
      if (z < points[k].z()) {
        dphi = WrapPhi((0.5 * (points[k - 1] + points[k])).Phi() - crossing.Phi());
        outside = std::fabs(dphi) > SC_DPHI_CUT_WB;
      }
    }
    if (outside || z > points[last].z()) continue;
    if (std::fabs(dphi) < best_dphi) {
      best_dphi = std::fabs(dphi);
      best_sector = index;
      if (locProjBarrelRegion) *locProjBarrelRegion = false;
      if (locProjPos) *locProjPos = crossing;
    }
  }
  return best_sector >= 0 && best_dphi < dphi_cut ? static_cast<unsigned int>(best_sector + 1) : 0;
}

bool DParticleID_PID1::Distance_ToTrack(const DSCHit* locSCHit, const DReferenceTrajectory* rt,
                                        double locInputStartTime, double& locDeltaPhi) const {
  if (!rt || !locSCHit || sc_pos.empty() || sc_pos[0].size() < 2) return false;
  if (std::fabs(locInputStartTime - locSCHit->t) > OUT_OF_TIME_CUT) return false;
  if (locSCHit->sector < 1 || locSCHit->sector > kNumSCSectors) return false;
  DVector3 crossing;
  if (rt->GetIntersectionWithRadius(sc_pos[0][1].x(), crossing) != NOERROR) return false;
  double phi = crossing.Phi();
  if (phi < 0.0) phi += 2.0 * kPi;
  locDeltaPhi = WrapPhi((locSCHit->sector - 1) * dSCdphi + dSCphi0 - phi);
  return true;
}

// Start-counter candidates are ranked by |delta phi|: acceptance is symmetric in delta phi, and
// a signed key would prefer a paddle on one side over a nearer one on the other.
const DSCHit* DParticleID_PID1::Get_ClosestToTrack_SC(const DKinematicData* locTrack,
                                                      const std::vector<const DSCHit*>& locSCHits,
                                                      double& locBestDeltaPhi) const {
  const DReferenceTrajectory* rt = TrajectoryOf(locTrack);
  if (!rt) return nullptr;
  locBestDeltaPhi = kPi;
  const DSCHit* best = nullptr;
  for (const DSCHit* hit : locSCHits) {
    double dphi = 0.0;
    if (!Distance_ToTrack(hit, rt, locTrack->t0(), dphi)) continue;
    if (std::fabs(dphi) <= std::fabs(locBestDeltaPhi)) {
      locBestDeltaPhi = dphi;
      best = hit;
    }
  }
  return best;
}

void DParticleID_PID1::Get_BestSCMatchParams(
    const std::vector<DSCHitMatchParams>& locSCHitMatchParams,
    DSCHitMatchParams& locBestMatchParams) const {
  ChooseBest(locSCHitMatchParams, locBestMatchParams,
             [](const DSCHitMatchParams& m) { return std::fabs(m.dDeltaPhiToHit); });
}

bool DParticleID_PID1::Get_BestSCMatchParams(const DKinematicData* locTrack,
                                             const DDetectorMatches* locDetectorMatches,
                                             DSCHitMatchParams& locBestMatchParams) const {
  std::vector<DSCHitMatchParams> matches;
  if (!locDetectorMatches || !locDetectorMatches->Get_SCMatchParams(locTrack, matches))
    return false;
  Get_BestSCMatchParams(matches, locBestMatchParams);
  return true;
}

double DParticleID_PID1::Calc_SCFlightTimePCorrelation(
    const DKinematicData* locTrack, const DDetectorMatches* locDetectorMatches) const {
  DSCHitMatchParams best;
  return Get_BestSCMatchParams(locTrack, locDetectorMatches, best)
             ? 0.0
             : std::numeric_limits<double>::quiet_NaN();
}

// ---------------------------------------------------------------------------------------------
// Time of flight

/// A bar read at one end only: the light ran from the crossing to the read end. With d the
/// distance from the bar's midpoint towards that end, E *= exp(d / lambda), t -= d / v. False when
/// the bar lies outside the tables or the calibration lacks its speed or attenuation length.
bool DParticleID_PID1::CorrectOneEndedTOFBar(const DTOFPoint& point, const DVector3& crossing,
                                             double& t, double& E) const {
  int bar = 0;
  int status = 0;
  double along = 0.0;
  int index = 0;
  if (point.dVerticalBar == 0 && point.dHorizontalBarStatus != 3) {
    bar = point.dHorizontalBar;
    status = point.dHorizontalBarStatus;
    along = crossing.x();
    index = tof_bar_constants::kBarsPerPlane + bar - 1;
  } else if (point.dVerticalBar != 0 && point.dHorizontalBar == 0 &&
             point.dVerticalBarStatus != 3) {
    bar = point.dVerticalBar;
    status = point.dVerticalBarStatus;
    along = crossing.y();
    index = bar - 1;
  } else {
    return true;
  }
  if (bar < 1 || bar > tof_bar_constants::kBarsPerPlane) return false;
  if (index >= static_cast<int>(propagation_speed.size()) || !(propagation_speed[index] > 0.0) ||
      !(TOF_ATTEN_LENGTH > 0.0) || !dTOFGeometry)
    return false;
  double midpoint = 0.0;
  if (bar >= dTOFGeometry->FirstShortBar && bar <= dTOFGeometry->LastShortBar)
    midpoint = status == 1 ? ONESIDED_PADDLE_MIDPOINT_MAG : -ONESIDED_PADDLE_MIDPOINT_MAG;
  const double d = status == 1 ? midpoint - along : along - midpoint;
  E *= std::exp(d / TOF_ATTEN_LENGTH);
  t -= d / propagation_speed[index];
  return true;
}

/// The front face of the time-of-flight wall, cm: of the upstream plane of bars. Without the
/// planes' places no track is taken to stop in the wall.
double DParticleID_PID1::TOFWallFront() const {
  if (!dTOFGeometry || !(dTOFGeometry->CenterVPlane > 0.0) || !(dTOFGeometry->CenterHPlane > 0.0))
    return std::numeric_limits<double>::infinity();
  return std::min(dTOFGeometry->CenterVPlane, dTOFGeometry->CenterHPlane) - 0.5 * kTOFThickness;
}

bool DParticleID_PID1::Distance_ToTrack(const DTOFPoint* locTOFPoint,
                                        const DReferenceTrajectory* rt, double locInputStartTime,
                                        double& locDeltaX, double& locDeltaY) const {
  if (!rt || !locTOFPoint) return false;
  WallProjection at;
  if (!at.Project(*rt, locTOFPoint->pos.z(), TOFWallFront())) return false;
  if (std::fabs(locTOFPoint->t - at.flight_time - locInputStartTime) > OUT_OF_TIME_CUT)
    return false;
  locDeltaX = locTOFPoint->Is_XPositionWellDefined() ? locTOFPoint->pos.x() - at.position.x()
                                                     : kTOFUnmeasured;
  locDeltaY = locTOFPoint->Is_YPositionWellDefined() ? locTOFPoint->pos.y() - at.position.y()
                                                     : kTOFUnmeasured;
  return true;
}

bool DParticleID_PID1::MatchToTOF(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                                  const DTOFPoint* locTOFPoint, double locInputStartTime,
                                  DTOFHitMatchParams& locTOFHitMatchParams) const {
  if (!rt || !locTOFPoint) return false;
  const double z = locTOFPoint->pos.z();
  WallProjection at;
  if (!at.Project(*rt, z, TOFWallFront())) return false;
  const DVector3& crossing = at.position;
  const double flight_time = at.flight_time;
  if (std::fabs(locTOFPoint->t - flight_time - locInputStartTime) > OUT_OF_TIME_CUT) return false;

  const bool measures_x = locTOFPoint->Is_XPositionWellDefined();
  const bool measures_y = locTOFPoint->Is_YPositionWellDefined();
  const double dx = measures_x ? locTOFPoint->pos.x() - crossing.x() : kTOFUnmeasured;
  const double dy = measures_y ? locTOFPoint->pos.y() - crossing.y() : kTOFUnmeasured;
  bool within = false;
  if (measures_x && measures_y) {
    within = std::hypot(dx, dy) <= kTOFDistanceCut;
  } else if (measures_x) {
    within = std::fabs(dx) <= kTOFDistanceCut;
  } else if (measures_y) {
    within = std::fabs(dy) <= kTOFDistanceCut;
  } else {
    return false;
  }

  double t = locTOFPoint->t;
  double E = locTOFPoint->dE;
  if (!CorrectOneEndedTOFBar(*locTOFPoint, crossing, t, E)) return false;
  double flight_time_variance = 0.0;
  if (!at.stopped) {
    flight_time_variance = FlightTimeVariance(locTrack, rt, DVector3(0.0, 0.0, z),
                                              DVector3(0.0, 0.0, 1.0), SYS_TOF, at.path_length);
  } else if (rt->SwumWithCovariance()) {
    flight_time_variance = at.stopped->cov_t_t;
  } else {
    flight_time_variance = MomentumFlightTimeVariance(locTrack, rt, at.path_length);
  }
  // A slow track scattered over its long path to the wall may miss its point by more. The wider
  // region holds more points of other particles: one beyond the fixed cut must also be in time
  // with the track, within 3 sigma of the point's, the flight's (with the path the scatter may
  // add or take) and the track's start time. So must any point of a track that stopped short of
  // the point's plane.
  if (!within || at.stopped) {
    constexpr double kTimeSigmas = 3.0;
    if (!locTrack || !dTOFGeometry || !(locTrack->t0_err() > 0.0)) return false;
    const double variance = double(locTOFPoint->tErr) * locTOFPoint->tErr + flight_time_variance +
                            locTrack->t0_err() * locTrack->t0_err();
    const double early = t - flight_time - locInputStartTime;
    if (!(early * early <= kTimeSigmas * kTimeSigmas * variance)) return false;
    DMatrixRC<3, 3> cov;
    if (!within && !(at.Covariance(*rt, z, cov) &&
                     WithinTOFScatter(cov, measures_x, measures_y, dx, dy, dTOFGeometry->BARWIDTH)))
      return false;
  }

  const DVector3& momentum = at.momentum;
  const double p = momentum.Mag();
  locTOFHitMatchParams.dTrack = locTrack;
  locTOFHitMatchParams.dTOFPoint = locTOFPoint;
  locTOFHitMatchParams.dHitTime = t;
  locTOFHitMatchParams.dHitTimeVariance = double(locTOFPoint->tErr) * locTOFPoint->tErr;
  locTOFHitMatchParams.dHitEnergy = E;
  locTOFHitMatchParams.dEdx =
      p > 0.0 ? E * momentum.z() / (kTOFThickness * p) : std::numeric_limits<double>::quiet_NaN();
  locTOFHitMatchParams.dFlightTime = flight_time;
  locTOFHitMatchParams.dFlightTimeVariance = flight_time_variance;
  locTOFHitMatchParams.dPathLength = at.path_length;
  locTOFHitMatchParams.dDeltaXToHit = dx;
  locTOFHitMatchParams.dDeltaYToHit = dy;
  return true;
}

bool DParticleID_PID1::MatchToTOF(const DReferenceTrajectory* rt,
                                  const std::vector<const DTOFPoint*>& locTOFPoints,
                                  double& locStartTime, double& locTimeVariance) const {
  std::vector<DTOFHitMatchParams> matches;
  for (const DTOFPoint* point : locTOFPoints) {
    DTOFHitMatchParams params;
    if (MatchToTOF(nullptr, rt, point, locStartTime, params)) matches.push_back(params);
  }
  if (matches.empty()) return false;
  DTOFHitMatchParams best;
  Get_BestTOFMatchParams(matches, best);
  locStartTime = best.dHitTime - best.dFlightTime;
  locTimeVariance = kTOFStartTimeVariance;
  return true;
}

bool DParticleID_PID1::PredictTOFPaddles(const DReferenceTrajectory* rt, unsigned int& hbar,
                                         unsigned int& vbar, DVector3* intersection) const {
  hbar = 0;
  vbar = 0;
  if (!rt || !dTOFGeometry) return false;
  DVector3 crossing;
  DVector3 momentum;
  if (rt->GetIntersectionWithPlane(DVector3(0.0, 0.0, dTOFGeometry->CenterMPlane),
                                   DVector3(0.0, 0.0, 1.0), crossing, momentum, nullptr, nullptr,
                                   SYS_TOF) != NOERROR)
    return false;
  vbar = static_cast<unsigned int>(dTOFGeometry->y2bar(crossing.x()));
  hbar = static_cast<unsigned int>(dTOFGeometry->y2bar(crossing.y()));
  if (intersection) *intersection = crossing;
  return true;
}

const DTOFPoint* DParticleID_PID1::Get_ClosestToTrack_TOFPoint(
    const DKinematicData* locTrack, const std::vector<const DTOFPoint*>& locTOFPoints,
    double& locBestDeltaX, double& locBestDeltaY) const {
  const DReferenceTrajectory* rt = TrajectoryOf(locTrack);
  if (!rt) return nullptr;
  double best_distance = kNoKey;
  const DTOFPoint* best = nullptr;
  for (const DTOFPoint* point : locTOFPoints) {
    double dx = 0.0;
    double dy = 0.0;
    if (!Distance_ToTrack(point, rt, locTrack->t0(), dx, dy)) continue;
    const double distance = std::hypot(dx, dy);
    if (distance <= best_distance) {
      best_distance = distance;
      best = point;
      locBestDeltaX = dx;
      locBestDeltaY = dy;
    }
  }
  return best;
}

std::pair<const DTOFPaddleHit*, const DTOFPaddleHit*>
DParticleID_PID1::Get_ClosestToTrack_TOFPaddles(
    const DKinematicData* locTrack, const std::vector<const DTOFPaddleHit*>& locTOFPaddleHits,
    double& locBestDeltaX, double& locBestDeltaY) const {
  locBestDeltaX = 999.9;
  locBestDeltaY = 999.9;
  const DReferenceTrajectory* rt = TrajectoryOf(locTrack);
  unsigned int hbar = 0;
  unsigned int vbar = 0;
  DVector3 crossing;
  if (!rt || !PredictTOFPaddles(rt, hbar, vbar, &crossing)) return {nullptr, nullptr};
  const DTOFPaddleHit* vertical = nullptr;
  const DTOFPaddleHit* horizontal = nullptr;
  constexpr int kBarPositions = static_cast<int>(sizeof(DTOFGeometry::YPOS) / sizeof(float));
  for (const DTOFPaddleHit* hit : locTOFPaddleHits) {
    if (hit->bar < 0 || hit->bar >= kBarPositions) continue;
    const double centre = dTOFGeometry->YPOS[hit->bar];
    if (hit->orientation == 0) {
      const double distance = std::fabs(centre - crossing.x());
      if (distance <= locBestDeltaX) {
        locBestDeltaX = distance;
        vertical = hit;
      }
    } else {
      const double distance = std::fabs(centre - crossing.y());
      if (distance <= locBestDeltaY) {
        locBestDeltaY = distance;
        horizontal = hit;
      }
    }
  }
  return {vertical, horizontal};
}

void DParticleID_PID1::Get_BestTOFMatchParams(
    const std::vector<DTOFHitMatchParams>& locTOFHitMatchParams,
    DTOFHitMatchParams& locBestMatchParams) const {
  ChooseBest(locTOFHitMatchParams, locBestMatchParams,
             [](const DTOFHitMatchParams& m) { return m.Get_DistanceToTrack(); });
}

bool DParticleID_PID1::Get_BestTOFMatchParams(const DKinematicData* locTrack,
                                              const DDetectorMatches* locDetectorMatches,
                                              DTOFHitMatchParams& locBestMatchParams) const {
  std::vector<DTOFHitMatchParams> matches;
  if (!locDetectorMatches || !locDetectorMatches->Get_TOFMatchParams(locTrack, matches))
    return false;
  Get_BestTOFMatchParams(matches, locBestMatchParams);
  return true;
}

double DParticleID_PID1::Calc_TOFFlightTimePCorrelation(
    const DKinematicData* locTrack, DDetectorMatches* locDetectorMatches) const {
  DTOFHitMatchParams best;
  return Get_BestTOFMatchParams(locTrack, locDetectorMatches, best)
             ? 0.0
             : std::numeric_limits<double>::quiet_NaN();
}

// ---------------------------------------------------------------------------------------------
// Barrel calorimeter

/// phi_cut(p) = PAR1 + PAR2 / p^2, rad.
double DParticleID_PID1::BCALPhiCut(double p) const {
  return BCAL_PHI_CUT_PAR1 + BCAL_PHI_CUT_PAR2 / (p * p);
}

/// d_cut(p) = PAR1 + PAR2 / p, cm.
double DParticleID_PID1::FCALDistanceCut(double p) const {
  return FCAL_CUT_PAR1 + FCAL_CUT_PAR2 / p;
}

bool DParticleID_PID1::MatchToBCAL(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                                   const DBCALShower* locBCALShower, double locInputStartTime,
                                   DBCALShowerMatchParams& locShowerMatchParams) const {
  if (!rt || !locBCALShower || rt->Nswim_steps < 1) return false;
  const DVector3 centre(locBCALShower->x, locBCALShower->y, locBCALShower->z);
  double path_length = 0.0;
  double flight_time = 0.0;
  const double doca = rt->DistToRTwithTime(centre, &path_length, &flight_time, SYS_BCAL);
  DVector3 closest, closest_momentum;
  const DReferenceTrajectory::swim_step_t* stop =
      RangedOutInBarrel(*rt, dBCALModuleFace, dBCALFibreZEnd);
  const bool approached = IsFinite(doca);
  if (approached) {
    rt->GetLastDOCAPoint(closest, closest_momentum);
  } else if (stop) {
    // The track stopped in the modules; its shower lies around where it stopped.
    closest = stop->origin;
    path_length = stop->s;
    flight_time = stop->t;
  } else {
    return false;
  }
  if (std::fabs(locBCALShower->t - flight_time - locInputStartTime) > OUT_OF_TIME_CUT) return false;

  if (std::fabs(WrapPhi(centre.Phi() - closest.Phi())) > kBCALCentrePhiCut) return false;
  const double dz = closest.z() - centre.z();
  if (std::fabs(dz) > BCAL_Z_CUT) return false;

  std::vector<const DBCALCluster*> clusters;
  locBCALShower->Get(clusters, DBCALCluster::static_className(), 1000000);
  double best_dphi = 1000.0;
  for (const DBCALCluster* cluster : clusters) {
    for (const DBCALPoint* point : cluster->points()) {
      DVector3 crossing;
      if (rt->GetIntersectionWithRadius(point->r(), crossing) != NOERROR) {
        // A point beyond the radius where the track stopped is judged from the stopping point.
        if (!stop || point->r() <= stop->origin.Perp()) continue;
        crossing = stop->origin;
      }
      const double dphi = WrapPhi(point->phi() - crossing.Phi());
      if (std::fabs(dphi) < std::fabs(best_dphi)) best_dphi = dphi;
    }
  }
  const double p = rt->swim_steps[0].mom.Mag();
  if (!(std::fabs(best_dphi) < BCALPhiCut(p))) return false;

  locShowerMatchParams.dTrack = locTrack;
  locShowerMatchParams.dBCALShower = locBCALShower;
  locShowerMatchParams.dx = 0.0;
  locShowerMatchParams.dFlightTime = flight_time;
  // The shower's own time error (0.10 to 0.3 ns) outweighs the path's over the short flight to
  // the barrel; a slow track's momentum error, which grows as it stops, is what matters there,
  // and where along it the track passes the shower's centre. A flight to the centre follows the
  // energy's sharing among the cells, which moves the centre and the time together: the shower
  // then adds only its ends' share of the time's variance.
  double flight_variance = MomentumFlightTimeVariance(locTrack, rt, path_length);
  double shower_variance = double(locBCALShower->tErr) * locBCALShower->tErr;
  if (approached)
    flight_variance = SlowEndFlightTimeVariance(locTrack, *rt, path_length, flight_variance);
  if (approached && clusters.size() == 1) {
    flight_variance +=
        CentrePlaceFlightVariance(*clusters.front(), centre, closest_momentum, *rt, path_length);
    shower_variance = clusters.front()->pulseVarT();
  }
  locShowerMatchParams.dFlightTimeVariance = flight_variance;
  locShowerMatchParams.dShowerTimeVariance = shower_variance;
  locShowerMatchParams.dPathLength = path_length;
  locShowerMatchParams.dDeltaPhiToShower = best_dphi;
  locShowerMatchParams.dDeltaZToShower = dz;
  return true;
}

bool DParticleID_PID1::MatchToBCAL(const DReferenceTrajectory* rt,
                                   const std::vector<const DBCALShower*>& locBCALShowers,
                                   double& locStartTime, double& locTimeVariance) const {
  std::vector<DBCALShowerMatchParams> matches;
  for (const DBCALShower* shower : locBCALShowers) {
    DBCALShowerMatchParams params;
    if (MatchToBCAL(nullptr, rt, shower, locStartTime, params)) matches.push_back(params);
  }
  if (matches.empty()) return false;
  DBCALShowerMatchParams best;
  Get_BestBCALMatchParams(rt->swim_steps[0].mom, matches, best);
  locStartTime = best.dBCALShower->t - best.dFlightTime;
  locTimeVariance = kCalorimeterStartTimeVariance;
  return true;
}

void DParticleID_PID1::Get_BestBCALMatchParams(
    const DVector3& locMomentum, const std::vector<DBCALShowerMatchParams>& locShowerMatchParams,
    DBCALShowerMatchParams& locBestMatchParams) const {
  const double sigma_z = BCAL_Z_CUT / 3.0;
  const double sigma_phi = BCALPhiCut(locMomentum.Mag()) / 3.0;
  ChooseBest(locShowerMatchParams, locBestMatchParams, [&](const DBCALShowerMatchParams& m) {
    const double pull_z = m.dDeltaZToShower / sigma_z;
    const double pull_phi = m.dDeltaPhiToShower / sigma_phi;
    return pull_z * pull_z + pull_phi * pull_phi;
  });
}

bool DParticleID_PID1::Get_BestBCALMatchParams(const DKinematicData* locTrack,
                                               const DDetectorMatches* locDetectorMatches,
                                               DBCALShowerMatchParams& locBestMatchParams) const {
  std::vector<DBCALShowerMatchParams> matches;
  if (!locTrack || !locDetectorMatches ||
      !locDetectorMatches->Get_BCALMatchParams(locTrack, matches))
    return false;
  Get_BestBCALMatchParams(locTrack->momentum(), matches, locBestMatchParams);
  return true;
}

double DParticleID_PID1::Calc_BCALFlightTimePCorrelation(
    const DKinematicData* locTrack, DDetectorMatches* locDetectorMatches) const {
  DBCALShowerMatchParams best;
  return Get_BestBCALMatchParams(locTrack, locDetectorMatches, best)
             ? 0.0
             : std::numeric_limits<double>::quiet_NaN();
}

bool DParticleID_PID1::Distance_ToTrack(const DBCALShower* locBCALShower,
                                        const DReferenceTrajectory* rt, double locInputStartTime,
                                        double& locDistance, double& locDeltaPhi,
                                        double& locDeltaZ) const {
  if (!rt || !locBCALShower) return false;
  const DVector3 centre(locBCALShower->x, locBCALShower->y, locBCALShower->z);
  double path_length = 0.0;
  double flight_time = 0.0;
  locDistance = rt->DistToRTwithTime(centre, &path_length, &flight_time, SYS_BCAL);
  if (!IsFinite(locDistance)) return false;
  if (std::fabs(locBCALShower->t - flight_time - locInputStartTime) > OUT_OF_TIME_CUT) return false;
  const DVector3 closest = rt->GetLastDOCAPoint();
  if (closest.Perp() < kBCALMatchRadius) return false;
  locDeltaZ = closest.z() - centre.z();
  locDeltaPhi = WrapPhi(closest.Phi() - centre.Phi());
  return true;
}

const DBCALShower* DParticleID_PID1::Get_ClosestToTrack_BCAL(
    const DKinematicData* locTrack, const std::vector<const DBCALShower*>& locBCALShowers,
    double& locBestMatchDeltaPhi, double& locBestMatchDeltaZ) const {
  const DReferenceTrajectory* rt = TrajectoryOf(locTrack);
  if (!rt) return nullptr;
  double best_distance = 999.0;
  const DBCALShower* best = nullptr;
  for (const DBCALShower* shower : locBCALShowers) {
    double distance = 0.0;
    double dphi = 0.0;
    double dz = 0.0;
    if (!Distance_ToTrack(shower, rt, locTrack->t0(), distance, dphi, dz)) continue;
    if (distance <= best_distance) {
      best_distance = distance;
      best = shower;
      locBestMatchDeltaPhi = dphi;
      locBestMatchDeltaZ = dz;
    }
  }
  return best;
}

bool DParticleID_PID1::PredictBCALWedge(const DReferenceTrajectory* rt, unsigned int& module,
                                        unsigned int& sector, DVector3* intersection) const {
  module = 0;
  sector = 0;
  if (!rt) return false;
  DVector3 crossing;
  if (rt->GetIntersectionWithRadius(kBCALMatchRadius, crossing) != NOERROR) return false;
  // 48 modules of 7.5 degrees centred on 0, 7.5, ... 352.5 degrees, four sectors each.
  constexpr double kModuleWidthDeg = 7.5;
  constexpr double kSectorWidthDeg = kModuleWidthDeg / 4.0;
  double phi = crossing.Phi() * 180.0 / kPi;
  if (phi < 0.0) phi += 360.0;
  const int j = static_cast<int>(std::floor(phi / kModuleWidthDeg + 0.5));
  module = static_cast<unsigned int>(j % 48 + 1);
  sector = static_cast<unsigned int>(
      std::floor((phi - kModuleWidthDeg * j + kModuleWidthDeg / 2.0) / kSectorWidthDeg) + 1);
  if (intersection) *intersection = crossing;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Forward calorimeter

bool DParticleID_PID1::Distance_ToTrack(const DFCALShower* locFCALShower,
                                        const DReferenceTrajectory* rt, double locInputStartTime,
                                        double& locDistance) const {
  if (!rt || !locFCALShower) return false;
  const DVector3 position = locFCALShower->getPosition();
  DVector3 crossing;
  DVector3 momentum;
  double s = 0.0;
  double t = 0.0;
  if (rt->GetIntersectionWithPlane(position, DVector3(0.0, 0.0, 1.0), crossing, momentum, &s, &t,
                                   SYS_FCAL) != NOERROR)
    return false;
  if (std::fabs(locFCALShower->getTime() - t - locInputStartTime) > OUT_OF_TIME_CUT) return false;
  locDistance = (position - crossing).Mag();
  return true;
}

bool DParticleID_PID1::MatchToFCAL(const DKinematicData* locTrack, const DReferenceTrajectory* rt,
                                   const DFCALShower* locFCALShower, double locInputStartTime,
                                   DFCALShowerMatchParams& locShowerMatchParams) const {
  if (!rt || !locFCALShower) return false;
  const DVector3 position = locFCALShower->getPosition();
  DVector3 crossing;
  DVector3 momentum;
  double path_length = 0.0;
  double flight_time = 0.0;
  if (rt->GetIntersectionWithPlane(position, DVector3(0.0, 0.0, 1.0), crossing, momentum,
                                   &path_length, &flight_time, SYS_FCAL) != NOERROR)
    return false;
  if (std::fabs(locFCALShower->getTime() - flight_time - locInputStartTime) > OUT_OF_TIME_CUT)
    return false;
  const double d = (position - crossing).Mag();
  const double p = momentum.Mag();
  if (!(d < FCALDistanceCut(p))) return false;

  locShowerMatchParams.dTrack = locTrack;
  locShowerMatchParams.dFCALShower = locFCALShower;
  locShowerMatchParams.dx = kFCALDepth * p / momentum.z();
  locShowerMatchParams.dFlightTime = flight_time;
  locShowerMatchParams.dFlightTimeVariance =
      FlightTimeVariance(locTrack, rt, position, DVector3(0.0, 0.0, 1.0), SYS_FCAL, path_length);
  locShowerMatchParams.dPathLength = path_length;
  locShowerMatchParams.dDOCAToShower = d;
  return true;
}

bool DParticleID_PID1::MatchToFCAL(const DReferenceTrajectory* rt,
                                   const std::vector<const DFCALShower*>& locFCALShowers,
                                   double& locStartTime, double& locTimeVariance) const {
  std::vector<DFCALShowerMatchParams> matches;
  for (const DFCALShower* shower : locFCALShowers) {
    DFCALShowerMatchParams params;
    if (MatchToFCAL(nullptr, rt, shower, locStartTime, params)) matches.push_back(params);
  }
  if (matches.empty()) return false;
  DFCALShowerMatchParams best;
  Get_BestFCALMatchParams(matches, best);
  locStartTime = best.dFCALShower->getTime() - best.dFlightTime;
  locTimeVariance = kCalorimeterStartTimeVariance;
  return true;
}

void DParticleID_PID1::Get_BestFCALMatchParams(
    const std::vector<DFCALShowerMatchParams>& locShowerMatchParams,
    DFCALShowerMatchParams& locBestMatchParams) const {
  ChooseBest(locShowerMatchParams, locBestMatchParams,
             [](const DFCALShowerMatchParams& m) { return m.dDOCAToShower; });
}

bool DParticleID_PID1::Get_BestFCALMatchParams(const DKinematicData* locTrack,
                                               const DDetectorMatches* locDetectorMatches,
                                               DFCALShowerMatchParams& locBestMatchParams) const {
  std::vector<DFCALShowerMatchParams> matches;
  if (!locDetectorMatches || !locDetectorMatches->Get_FCALMatchParams(locTrack, matches))
    return false;
  Get_BestFCALMatchParams(matches, locBestMatchParams);
  return true;
}

double DParticleID_PID1::Calc_FCALFlightTimePCorrelation(
    const DKinematicData* locTrack, DDetectorMatches* locDetectorMatches) const {
  DFCALShowerMatchParams best;
  return Get_BestFCALMatchParams(locTrack, locDetectorMatches, best)
             ? 0.0
             : std::numeric_limits<double>::quiet_NaN();
}

const DFCALShower* DParticleID_PID1::Get_ClosestToTrack_FCAL(
    const DKinematicData* locTrack, const std::vector<const DFCALShower*>& locFCALShowers,
    double& locBestDistance) const {
  const DReferenceTrajectory* rt = TrajectoryOf(locTrack);
  if (!rt) return nullptr;
  locBestDistance = 999.0;
  const DFCALShower* best = nullptr;
  for (const DFCALShower* shower : locFCALShowers) {
    double distance = 0.0;
    if (!Distance_ToTrack(shower, rt, locTrack->t0(), distance)) continue;
    if (distance <= locBestDistance) {
      locBestDistance = distance;
      best = shower;
    }
  }
  return best;
}

bool DParticleID_PID1::PredictFCALHit(const DReferenceTrajectory* rt, unsigned int& row,
                                      unsigned int& col, DVector3* intersection) const {
  row = 0;
  col = 0;
  if (!rt || !dFCALGeometry) return false;
  DVector3 crossing;
  DVector3 momentum;
  if (rt->GetIntersectionWithPlane(DVector3(0.0, 0.0, dFCALz), DVector3(0.0, 0.0, 1.0), crossing,
                                   momentum, nullptr, nullptr, SYS_FCAL) != NOERROR)
    return false;
  if (intersection) *intersection = crossing;
  const int r = dFCALGeometry->row(static_cast<float>(crossing.y()));
  const int c = dFCALGeometry->column(static_cast<float>(crossing.x()));
  row = static_cast<unsigned int>(r);
  col = static_cast<unsigned int>(c);
  return dFCALGeometry->isBlockActive(r, c);
}

// ---------------------------------------------------------------------------------------------
// Chamber energy loss

jerror_t DParticleID_PID1::CalcdEdxHit(const DVector3& mom, const DVector3& pos,
                                       const DCDCTrackHit* hit,
                                       std::pair<double, double>& dedx) const {
  if (!hit || !hit->wire) return RESOURCE_UNAVAILABLE;
  // Straight line through the straw: |(D + s d) x u|^2 = R^2 is a quadratic a s^2 + b s + c.
  const double phi = mom.Phi();
  const double lambda = kPi / 2.0 - mom.Theta();
  const double d[3] = {std::cos(phi), std::sin(phi), std::tan(lambda)};
  const DVector3 offset = pos - hit->wire->origin;
  const double D[3] = {offset.x(), offset.y(), offset.z()};
  const DVector3 udir = hit->wire->udir.Unit();
  const double u[3] = {udir.x(), udir.y(), udir.z()};
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double w = 1.0 - u[i] * u[i];
    a += w * d[i] * d[i];
    b += 2.0 * w * D[i] * d[i];
    c += w * D[i] * D[i];
  }
  static const int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& pair : kPairs) {
    const int i = pair[0];
    const int j = pair[1];
    a -= 2.0 * u[i] * u[j] * d[i] * d[j];
    b -= 2.0 * u[i] * u[j] * (D[i] * d[j] + D[j] * d[i]);
    c -= 2.0 * u[i] * u[j] * D[i] * D[j];
  }
  c -= kStrawRadiusSq;
  const double discriminant = b * b - 4.0 * a * c;
  if (!(discriminant > 0.0)) return VALUE_OUT_OF_RANGE;
  dedx.second = std::sqrt(discriminant) / a / std::fabs(std::cos(lambda));
  dedx.first = hit->dE;
  return NOERROR;
}

namespace {

/// The fit's own distance of the track to each straw's wire, where the fit kept the straw: the
/// state at the straw follows the track through its scattering, which the single trajectory
/// swum from the vertex does not. A copy of a fit under another mass takes its source's.
std::map<const DCDCTrackHit*, double> FittedDistances(
    const DTrackTimeBased& track, const std::vector<const DTrackTimeBased*>& sources) {
  const std::vector<DTrackFitter::pull_t>& pulls =
      track.pulls.empty() && !sources.empty() ? sources.front()->pulls : track.pulls;
  std::map<const DCDCTrackHit*, double> distances;
  for (const DTrackFitter::pull_t& pull : pulls) {
    if (pull.cdc_hit && std::isfinite(pull.d) && pull.d >= 0.0) distances[pull.cdc_hit] = pull.d;
  }
  return distances;
}

/// The point of closest approach `pos` moved across the wire to `distance` from it: the chord
/// through the straw, 2 sqrt(R^2 - d^2) over the sine of the track's angle to the wire, is set
/// by that distance, and the offset from the wire at the closest approach is normal to both.
DVector3 AtDistanceFromWire(const DVector3& pos, const DCDCWire& wire, double distance) {
  const DVector3 u = wire.udir.Unit();
  const DVector3 offset = pos - wire.origin;
  const DVector3 on_wire = wire.origin + offset.Dot(u) * u;
  const DVector3 across = pos - on_wire;
  if (!(across.Mag() > 0.0)) return pos;
  return on_wire + (distance / across.Mag()) * across;
}

}  // namespace

jerror_t DParticleID_PID1::GetDCdEdxHits(const DTrackTimeBased* track,
                                         std::vector<dedx_t>& dEdxHits_CDC,
                                         std::vector<dedx_t>& dEdxHits_FDC) const {
  if (!track || !track->rt) return RESOURCE_UNAVAILABLE;
  const DReferenceTrajectory* rt = track->rt;
  // The fit's own hits only: its ancestors (the wire-based fit, the candidate) also hold hits that
  // the time-based fit left out. A copy of a fit under another mass holds none of its own.
  std::vector<const DCDCTrackHit*> cdc_hits;
  std::vector<const DFDCPseudo*> fdc_hits;
  track->GetT(cdc_hits);
  track->GetT(fdc_hits);
  std::vector<const DTrackTimeBased*> sources;
  if (cdc_hits.empty() && fdc_hits.empty()) track->GetT(sources);
  if (!sources.empty()) {
    sources.front()->GetT(cdc_hits);
    sources.front()->GetT(fdc_hits);
  }
  const std::map<const DCDCTrackHit*, double> fitted = FittedDistances(*track, sources);
  for (const DCDCTrackHit* hit : cdc_hits) {
    if (!hit->wire || std::isnan(rt->DistToRT(hit->wire))) continue;
    DVector3 pos;
    DVector3 mom;
    rt->GetLastDOCAPoint(pos, mom);
    const auto at_hit = fitted.find(hit);
    if (at_hit != fitted.end()) pos = AtDistanceFromWire(pos, *hit->wire, at_hit->second);
    std::pair<double, double> dedx;
    if (CalcdEdxHit(mom, pos, hit, dedx) == NOERROR)
      dEdxHits_CDC.emplace_back(dedx.first, dedx.second, mom.Mag());
  }
  for (const DFDCPseudo* hit : fdc_hits) {
    if (!hit->wire || std::isnan(rt->DistToRT(hit->wire))) continue;
    DVector3 pos;
    DVector3 mom;
    rt->GetLastDOCAPoint(pos, mom);
    dEdxHits_FDC.emplace_back(hit->dE, kFDCGap / std::cos(mom.Theta()), mom.Mag());
  }
  const auto ascending = [](const dedx_t& lhs, const dedx_t& rhs) { return lhs.dEdx < rhs.dEdx; };
  std::sort(dEdxHits_CDC.begin(), dEdxHits_CDC.end(), ascending);
  std::sort(dEdxHits_FDC.begin(), dEdxHits_FDC.end(), ascending);
  return NOERROR;
}

namespace {

/// Truncated mean over the lower half of hits sorted by ascending dE/dx: sum dE / sum dx.
void TruncatedMean(const std::vector<DParticleID_PID1::dedx_t>& hits, double& dEdx, double& dx,
                   unsigned int& used) {
  dEdx = 0.0;
  dx = 0.0;
  used = static_cast<unsigned int>(hits.size() / 2);
  if (used == 0) return;
  double dE = 0.0;
  for (unsigned int i = 0; i < used; ++i) {
    dE += hits[i].dE;
    dx += hits[i].dx;
  }
  dEdx = dE / dx;
}

}  // namespace

jerror_t DParticleID_PID1::CalcDCdEdx(const DTrackTimeBased*,
                                      const std::vector<dedx_t>& locdEdxHits_CDC,
                                      const std::vector<dedx_t>& locdEdxHits_FDC,
                                      double& locdEdx_FDC, double& locdx_FDC, double& locdEdx_CDC,
                                      double& locdx_CDC, unsigned int& locNumHitsUsedFordEdx_FDC,
                                      unsigned int& locNumHitsUsedFordEdx_CDC) const {
  TruncatedMean(locdEdxHits_CDC, locdEdx_CDC, locdx_CDC, locNumHitsUsedFordEdx_CDC);
  TruncatedMean(locdEdxHits_FDC, locdEdx_FDC, locdx_FDC, locNumHitsUsedFordEdx_FDC);
  return NOERROR;
}

jerror_t DParticleID_PID1::CalcDCdEdx(const DTrackTimeBased* track, double& dEdx_FDC,
                                      double& dx_FDC, double& dEdx_CDC, double& dx_CDC,
                                      unsigned int& nHits_FDC, unsigned int& nHits_CDC) const {
  std::vector<dedx_t> cdc_hits;
  std::vector<dedx_t> fdc_hits;
  const jerror_t status = GetDCdEdxHits(track, cdc_hits, fdc_hits);
  if (status != NOERROR) {
    dEdx_FDC = dx_FDC = dEdx_CDC = dx_CDC = std::numeric_limits<double>::quiet_NaN();
    nHits_FDC = nHits_CDC = 0;
    return status;
  }
  return CalcDCdEdx(track, cdc_hits, fdc_hits, dEdx_FDC, dx_FDC, dEdx_CDC, dx_CDC, nHits_FDC,
                    nHits_CDC);
}

// ---------------------------------------------------------------------------------------------
// Expected energy loss

namespace {

/// Electron mass, GeV.
constexpr double kElectronMass = 0.000511;
/// 2 m_e, GeV.
constexpr double kTwoElectronMasses = 0.001022;
/// Smallest beta^2 the energy-loss formulas take.
constexpr double kMinBetaSq = 1.0e-6;
/// Delta-ray cut of the restricted energy loss, GeV.
constexpr double kDeltaRayCut = 1.0e-4;

}  // namespace

/// Landau-Vavilov most probable loss per cm:
///   (K/b^2) [ ln(K dx / b^2) - ln((1 - b^2) / (2 m_e b^2)) - 2 ln I - b^2 + 0.2 ].
double DParticleID_PID1::GetMostProbabledEdx_DC(double p, double mass, double dx,
                                                bool locIsCDC) const {
  const double betagamma = p / mass;
  const double beta_sq = std::max(kMinBetaSq, 1.0 / (1.0 / (betagamma * betagamma) + 1.0));
  const double K = locIsCDC ? dKRhoZoverA_CDC : dKRhoZoverA_FDC;
  const double ln_I = locIsCDC ? dLnI_CDC : dLnI_FDC;
  return K / beta_sq *
         (std::log(K * dx / beta_sq) - std::log((1.0 - beta_sq) / (2.0 * kElectronMass * beta_sq)) -
          2.0 * ln_I - beta_sq + 0.2);
}

/// sigma = 0.41 <dE/dx>_restricted N^-0.43 dx^-0.32, the restricted mean (no density term)
///   (K/b^2) [ -2 ln I + ln(2 m_e (bg)^2 T0) - (1 + T0/Tmax) b^2 ],  T0 = min(0.1 MeV, Tmax).
double DParticleID_PID1::GetdEdxSigma_DC(double num_hits, double p, double mass,
                                         double mean_path_length, bool locIsCDC) const {
  const double betagamma_sq = (p / mass) * (p / mass);
  const double gamma = std::sqrt(1.0 + betagamma_sq);
  const double beta_sq = std::max(kMinBetaSq, 1.0 / (1.0 / betagamma_sq + 1.0));
  const double r = kElectronMass / mass;
  const double Tmax = kTwoElectronMasses * betagamma_sq / (2.0 * gamma * r + 1.0 + r * r);
  const double T0 = std::min(kDeltaRayCut, Tmax);
  const double K = locIsCDC ? dKRhoZoverA_CDC : dKRhoZoverA_FDC;
  const double ln_I = locIsCDC ? dLnI_CDC : dLnI_FDC;
  const double mean = K / beta_sq *
                      (-2.0 * ln_I + std::log(kTwoElectronMasses * betagamma_sq * T0) -
                       (1.0 + T0 / Tmax) * beta_sq);
  return 0.41 * mean * std::pow(num_hits, -0.43) * std::pow(mean_path_length, -0.32);
}

/// Most probable loss with the Sternheimer density correction delta:
///   xi = K rho Z/A x / b^2;  mp = xi [ ln xi - 2 ln I - b^2 - ln((1/b^2 - 1)/2m_e) + 0.2 - delta
///   ]; sigma = 4 xi / 2.354.
void DParticleID_PID1::GetScintMPdEandSigma(double p, double M, double x, double& most_prob_dE,
                                            double& sigma_dE) const {
  const double X = std::log10(p / M);
  const double Cbar = 2.0 * (dLnI_Scint - std::log(2.8816e-8 * std::sqrt(dRhoZoverA_Scint))) + 1.0;
  double X0 = 0.0;
  double X1 = 0.0;
  // Mean excitation energy below 100 eV: ln(1e-7 GeV) = -16.118.
  if (dLnI_Scint < -16.118) {
    X1 = 2.0;
    X0 = Cbar <= 3.681 ? 0.2 : 0.326 * Cbar - 1.0;
  } else {
    X1 = 3.0;
    X0 = Cbar <= 5.215 ? 0.2 : 0.326 * Cbar - 1.5;
  }
  double delta = 0.0;
  if (X >= X1)
    delta = 4.606 * X - Cbar;
  else if (X >= X0)
    delta = 4.606 * X - Cbar + (Cbar - 4.606 * X0) * std::pow((X1 - X) / (X1 - X0), 3);
  const double one_over_beta_sq = 1.0 + M * M / (p * p);
  const double xi = dKRhoZoverA_Scint * x * one_over_beta_sq;
  most_prob_dE = xi * (std::log(xi) - 2.0 * dLnI_Scint - 1.0 / one_over_beta_sq -
                       std::log((one_over_beta_sq - 1.0) / kTwoElectronMasses) + 0.2 - delta);
  sigma_dE = 4.0 * xi / 2.354;
}

// ---------------------------------------------------------------------------------------------
// Hit patterns

namespace {

constexpr int kCDCRings = 28;
constexpr int kFDCPlanes = 24;
constexpr int kRingsPerSuperlayer = 4;
constexpr int kPlanesPerPackage = 6;

void BitsToNumbers(int pattern, int bits, std::set<int>& numbers) {
  numbers.clear();
  for (int bit = 0; bit < bits; ++bit)
    if ((static_cast<unsigned int>(pattern) >> bit) & 1u) numbers.insert(bit + 1);
}

void CountPerGroup(const std::set<int>& numbers, int group_size, std::map<int, int>& counts) {
  counts.clear();
  for (int number : numbers)
    ++counts[(number - 1) / group_size + 1];
}

}  // namespace

void DParticleID_PID1::Get_CDCRings(int pattern, std::set<int>& rings) const {
  BitsToNumbers(pattern, kCDCRings, rings);
}

void DParticleID_PID1::Get_FDCPlanes(int pattern, std::set<int>& planes) const {
  BitsToNumbers(pattern, kFDCPlanes, planes);
}

void DParticleID_PID1::Get_CDCNumHitRingsPerSuperlayer(int pattern,
                                                       std::map<int, int>& counts) const {
  std::set<int> rings;
  Get_CDCRings(pattern, rings);
  Get_CDCNumHitRingsPerSuperlayer(rings, counts);
}

void DParticleID_PID1::Get_CDCNumHitRingsPerSuperlayer(const std::set<int>& rings,
                                                       std::map<int, int>& counts) const {
  CountPerGroup(rings, kRingsPerSuperlayer, counts);
}

void DParticleID_PID1::Get_FDCNumHitPlanesPerPackage(int pattern,
                                                     std::map<int, int>& counts) const {
  std::set<int> planes;
  Get_FDCPlanes(pattern, planes);
  Get_FDCNumHitPlanesPerPackage(planes, counts);
}

void DParticleID_PID1::Get_FDCNumHitPlanesPerPackage(const std::set<int>& planes,
                                                     std::map<int, int>& counts) const {
  CountPerGroup(planes, kPlanesPerPackage, counts);
}

// ---------------------------------------------------------------------------------------------
// Timing

double DParticleID_PID1::Calc_TimingChiSq(const DKinematicData* locKinematicData,
                                          unsigned int& locNDF, double& locTimingPull) const {
  if (locKinematicData->t0_detector() == SYS_NULL || locKinematicData->t1_detector() == SYS_NULL) {
    locNDF = 0;
    locTimingPull = 0.0;
    return 0.0;
  }
  const double t0_err = locKinematicData->t0_err();
  const double time_variance = locKinematicData->errorMatrix()(6, 6);
  locTimingPull = (locKinematicData->t0() - locKinematicData->time()) /
                  std::sqrt(t0_err * t0_err + time_variance);
  locNDF = 1;
  return locTimingPull * locTimingPull;
}

/// t_vertex = t_bunch + (z - z_target) / 29.9792 (this operation's own value of c, cm/ns).
double DParticleID_PID1::Calc_PropagatedRFTime(const DKinematicData* locKinematicData,
                                               const DEventRFBunch* locEventRFBunch) const {
  constexpr double kRFPropagationSpeed = 29.9792;
  return locEventRFBunch->dTime +
         (locKinematicData->position().Z() - dTargetZCenter) / kRFPropagationSpeed;
}

// ---------------------------------------------------------------------------------------------
// Grouping

jerror_t DParticleID_PID1::GroupTracks(
    std::vector<const DTrackTimeBased*>& tracks,
    std::vector<std::vector<const DTrackTimeBased*>>& grouped_tracks) const {
  if (tracks.empty()) return RESOURCE_UNAVAILABLE;
  const auto by_descending_fom = [](const DTrackTimeBased* lhs, const DTrackTimeBased* rhs) {
    return lhs->FOM > rhs->FOM;
  };
  std::vector<const DTrackTimeBased*> group;
  for (const DTrackTimeBased* track : tracks) {
    if (!group.empty() && track->candidateid != group.front()->candidateid) {
      std::sort(group.begin(), group.end(), by_descending_fom);
      grouped_tracks.push_back(std::move(group));
      group.clear();
    }
    group.push_back(track);
  }
  std::sort(group.begin(), group.end(), by_descending_fom);
  grouped_tracks.push_back(std::move(group));
  return NOERROR;
}

// ---------------------------------------------------------------------------------------------
// Energy-loss chi-square

void DParticleID_PID1::ReadEnergyLossTables(mota::JEventLoop* loop) {
  if (!loop || !dynamic_cast<DApplication*>(loop->GetJApplication())) return;
  struct Table {
    const char* name;
    const char* column_prefix;
    std::vector<float>* proton;
    std::vector<float>* kaon;
    std::vector<float>* pion;
  };
  const Table tables[] = {
      {"CDC/dEdxMean", "m", &ddEdxMeanParams_CDC_Proton, &ddEdxMeanParams_CDC_KPlus,
       &ddEdxMeanParams_CDC_PiPlus},
      {"CDC/dEdxSigma", "s", &ddEdxSigmaParams_CDC_Proton, &ddEdxSigmaParams_CDC_KPlus,
       &ddEdxSigmaParams_CDC_PiPlus},
      {"FDC/dEdxMean", "m", &ddEdxMeanParams_FDC_Proton, &ddEdxMeanParams_FDC_KPlus,
       &ddEdxMeanParams_FDC_PiPlus},
      {"FDC/dEdxSigma", "s", &ddEdxSigmaParams_FDC_Proton, &ddEdxSigmaParams_FDC_KPlus,
       &ddEdxSigmaParams_FDC_PiPlus},
  };
  for (const Table& table : tables) {
    std::vector<std::map<std::string, double>> rows;
    // Without its curves a chamber gives no energy-loss term to any track: say so.
    if (loop->GetCalib(table.name, rows)) {
      jerr << "DParticleID_PID1: the energy-loss table \"" << table.name
           << "\" cannot be read; the chambers' dE/dx chi-square is not formed" << std::endl;
      continue;
    }
    for (const auto& row : rows) {
      const int family = static_cast<int>(ValueOf(row, "PID"));
      std::vector<float>* list = family == Proton   ? table.proton
                                 : family == KPlus  ? table.kaon
                                 : family == PiPlus ? table.pion
                                                    : nullptr;
      if (!list) continue;
      for (int k = 1; k <= 4; ++k)
        list->push_back(static_cast<float>(ValueOf(row, table.column_prefix + std::to_string(k))));
    }
  }
}

double DParticleID_PID1::Function_dEdx(double beta_gamma, const std::vector<float>& params) {
  return params[0] / (beta_gamma * beta_gamma) + params[1] / beta_gamma + params[2] +
         params[3] * beta_gamma;
}

double DParticleID_PID1::Function_dEdxSigma(double beta_gamma, const std::vector<float>& params) {
  return params[0] / (beta_gamma * beta_gamma) + params[1] / beta_gamma + params[2];
}

const std::vector<float>* DParticleID_PID1::Family(Particle_t type,
                                                   const std::vector<float>& proton,
                                                   const std::vector<float>& kaon,
                                                   const std::vector<float>& pion) {
  if (type == Proton || type == AntiProton) return &proton;
  if (type == KPlus || type == KMinus) return &kaon;
  if (type == PiPlus || type == PiMinus) return &pion;
  return nullptr;
}

namespace {

/// keV/cm of the parametrisations to the GeV/cm of the measured dE/dx.
constexpr double kKeVToGeV = 1.0e6;

/// value = f(beta gamma, params) / 1e6, when the family has a list of at least `needed` values.
template <class Function>
jerror_t Parametrised(const std::vector<float>* params, size_t needed, double beta,
                      Function function, double& value) {
  if (!params || params->size() < needed) return RESOURCE_UNAVAILABLE;
  const double beta_gamma = beta / std::sqrt(1.0 - beta * beta);
  value = function(beta_gamma, *params) / kKeVToGeV;
  return NOERROR;
}

}  // namespace

jerror_t DParticleID_PID1::GetdEdxMean_CDC(double locBeta, unsigned int, double& locMeandEdx,
                                           Particle_t locPIDHypothesis) const {
  return Parametrised(Family(locPIDHypothesis, ddEdxMeanParams_CDC_Proton,
                             ddEdxMeanParams_CDC_KPlus, ddEdxMeanParams_CDC_PiPlus),
                      4, locBeta, Function_dEdx, locMeandEdx);
}

jerror_t DParticleID_PID1::GetdEdxSigma_CDC(double locBeta, unsigned int, double& locSigmadEdx,
                                            Particle_t locPIDHypothesis) const {
  return Parametrised(Family(locPIDHypothesis, ddEdxSigmaParams_CDC_Proton,
                             ddEdxSigmaParams_CDC_KPlus, ddEdxSigmaParams_CDC_PiPlus),
                      3, locBeta, Function_dEdxSigma, locSigmadEdx);
}

jerror_t DParticleID_PID1::GetdEdxMean_FDC(double locBeta, unsigned int, double& locMeandEdx,
                                           Particle_t locPIDHypothesis) const {
  return Parametrised(Family(locPIDHypothesis, ddEdxMeanParams_FDC_Proton,
                             ddEdxMeanParams_FDC_KPlus, ddEdxMeanParams_FDC_PiPlus),
                      4, locBeta, Function_dEdx, locMeandEdx);
}

jerror_t DParticleID_PID1::GetdEdxSigma_FDC(double locBeta, unsigned int, double& locSigmadEdx,
                                            Particle_t locPIDHypothesis) const {
  return Parametrised(Family(locPIDHypothesis, ddEdxSigmaParams_FDC_Proton,
                             ddEdxSigmaParams_FDC_KPlus, ddEdxSigmaParams_FDC_PiPlus),
                      3, locBeta, Function_dEdxSigma, locSigmadEdx);
}

namespace {

/// The samples in the truncated mean of a track that crosses the whole chamber (half of 28
/// straw rings, half of 24 forward planes), for which the calibrated widths are given.
constexpr unsigned int kWidthSamples_CDC = 14;
constexpr unsigned int kWidthSamples_FDC = 12;

}  // namespace

jerror_t DParticleID_PID1::ExpecteddEdx(double samples_p, unsigned int used, double mass,
                                        double vertex_beta, bool is_cdc, Particle_t type,
                                        double& mean, double& sigma) const {
  const auto mean_of =
      is_cdc ? &DParticleID_PID1::GetdEdxMean_CDC : &DParticleID_PID1::GetdEdxMean_FDC;
  const auto sigma_of =
      is_cdc ? &DParticleID_PID1::GetdEdxSigma_CDC : &DParticleID_PID1::GetdEdxSigma_FDC;
  const double beta = samples_p > 0.0 && std::isfinite(samples_p)
                          ? samples_p / std::hypot(samples_p, mass)
                          : vertex_beta;
  if ((this->*mean_of)(beta, used, mean, type) != NOERROR ||
      (this->*sigma_of)(beta, used, sigma, type) != NOERROR)
    return RESOURCE_UNAVAILABLE;
  // The truncated mean of fewer samples spreads by the square root of their ratio.
  if (used > 0)
    sigma *= std::sqrt(static_cast<double>(is_cdc ? kWidthSamples_CDC : kWidthSamples_FDC) /
                       static_cast<double>(used));
  return NOERROR;
}

namespace {

/// Mean of `values[bit]` over the set bits of `pattern`; NaN for none.
double MeanOverPattern(unsigned int pattern, const std::vector<double>& values) {
  double sum = 0.0;
  int count = 0;
  for (size_t bit = 0; bit < values.size() && bit < 32; ++bit) {
    if (!((pattern >> bit) & 1u)) continue;
    sum += values[bit];
    ++count;
  }
  return count > 0 ? sum / count : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace

void DParticleID_PID1::ChamberMomenta(const DKinematicData& hypothesis,
                                      const DTrackTimeBased& track, double& p_CDC,
                                      double& p_FDC) const {
  p_CDC = p_FDC = std::numeric_limits<double>::quiet_NaN();
  const double radius = MeanOverPattern(track.dCDCRings, dCDCRingRadii);
  const double z = MeanOverPattern(track.dFDCPlanes, dFDCPlaneZ);
  if (!dApplication || !(std::isfinite(radius) || std::isfinite(z))) return;
  if (!dChamberSwim) {
    dChamberSwim = std::make_unique<DReferenceTrajectory>(dApplication->GetBfield(dRun));
    dChamberSwimOuterRadius = dChamberSwim->Rmax_exterior;
  }
  DReferenceTrajectory& swim = *dChamberSwim;
  swim.SetMass(hypothesis.mass());
  swim.SetDGeometry(dGeometry);
  // The swim goes no farther downstream than the crossings asked for: a few steps past the mean
  // plane, or past the straws' downstream end, beyond which no ring is crossed.
  constexpr double kPastThePlane = 10.0;    // cm
  constexpr double kPastTheStraws = 250.0;  // cm
  swim.SetZmaxTrackingBoundary(std::isfinite(z) ? z + kPastThePlane : kPastTheStraws);
  // Nor outwards without a plane to cross: beyond the radius where a swim turning back ends, the
  // rest of a swim lies outside every straw ring, so it crosses the rings' mean radius where it
  // did before, and the barrel calorimeter there, in steps of a millimetre, would take most of
  // its steps.
  swim.Rmax_exterior = std::isfinite(z) ? dChamberSwimOuterRadius : swim.Rmax_interior;
  swim.Swim(hypothesis.position(), hypothesis.momentum(), hypothesis.charge());
  DVector3 crossing;
  DVector3 momentum;
  if (std::isfinite(radius) &&
      swim.GetIntersectionWithRadius(radius, crossing, nullptr, nullptr, &momentum) == NOERROR)
    p_CDC = momentum.Mag();
  if (std::isfinite(z) &&
      swim.GetIntersectionWithPlane(DVector3(0.0, 0.0, z), DVector3(0.0, 0.0, 1.0), crossing,
                                    momentum) == NOERROR)
    p_FDC = momentum.Mag();
}

bool DParticleID_PID1::ShiftedChamberMomenta(const DKinematicData& hypothesis,
                                             const DTrackTimeBased& track, double shift,
                                             double& p_CDC, double& p_FDC) const {
  const double p0 = hypothesis.momentum().Mag();
  const double sigma_p = std::sqrt(MomentumMagnitudeVariance(hypothesis));
  const double scale = 1.0 + shift * sigma_p / p0;
  if (!(sigma_p > 0.0) || !(scale > 0.0)) return false;
  DKinematicData shifted = hypothesis;
  shifted.setMomentum(scale * hypothesis.momentum());
  ChamberMomenta(shifted, track, p_CDC, p_FDC);
  return true;
}

bool DParticleID_PID1::ExpecteddEdxAtShiftedMomentum(const DKinematicData& hypothesis,
                                                     const DTrackTimeBased& track, bool is_cdc,
                                                     double shift, double& mean,
                                                     double& sigma) const {
  double p_cdc = 0.0;
  double p_fdc = 0.0;
  if (!ShiftedChamberMomenta(hypothesis, track, shift, p_cdc, p_fdc)) return false;
  const double p = is_cdc ? p_cdc : p_fdc;
  const unsigned int used = is_cdc ? track.dNumHitsUsedFordEdx_CDC : track.dNumHitsUsedFordEdx_FDC;
  return std::isfinite(p) &&
         ExpecteddEdx(p, used, hypothesis.mass(), hypothesis.momentum().Mag() / hypothesis.energy(),
                      is_cdc, hypothesis.PID(), mean, sigma) == NOERROR;
}

double DParticleID_PID1::ProfiledEnergyLossChiSq(const DKinematicData& hypothesis,
                                                 const DTrackTimeBased& track,
                                                 const std::vector<LossTerm>& terms) const {
  const auto chisq_at = [&terms](const double* means, const double* sigmas) {
    double sum = 0.0;
    for (size_t i = 0; i < terms.size(); ++i)
      sum += std::pow((terms[i].measured - means[i]) / sigmas[i], 2);
    return sum;
  };
  std::array<double, 2> fit_means{};
  std::array<double, 2> fit_sigmas{};
  if (terms.empty() || terms.size() > fit_means.size()) return 0.0;
  for (size_t i = 0; i < terms.size(); ++i) {
    fit_means[i] = terms[i].mean;
    fit_sigmas[i] = terms[i].sigma;
  }
  const double p0 = hypothesis.momentum().Mag();
  const double sigma_p = std::sqrt(MomentumMagnitudeVariance(hypothesis));
  double best = chisq_at(fit_means.data(), fit_sigmas.data());
  if (!(sigma_p > 0.0)) return best;
  // Minimum over the shift d of sum (dEdx - mean(d))^2 / sigma(d)^2 + d^2, curves and widths
  // linear between the nodes: the momentum's error as a constrained nuisance parameter, one for
  // both chambers. Where the curves are linear in the momentum this is the chi-square with the
  // curves' errors added to the widths, their correlation included; near the end of a slow
  // track's range, where a small change of momentum moves a curve far, it keeps the curve's
  // bounds.
  constexpr int kSteps = 32;
  struct Node {
    double shift = 0.0;
    std::array<double, 2> means{}, sigmas{};
  };
  // The segment from node a to node b (a the lower shift), sampled in kSteps.
  const auto lowest_between = [&](const Node& a, const Node& b) {
    for (int step = 0; step <= kSteps; ++step) {
      const double f = static_cast<double>(step) / kSteps;
      std::array<double, 2> means{};
      std::array<double, 2> sigmas{};
      for (size_t i = 0; i < terms.size(); ++i) {
        means[i] = a.means[i] + f * (b.means[i] - a.means[i]);
        sigmas[i] = a.sigmas[i] + f * (b.sigmas[i] - a.sigmas[i]);
      }
      const double d = a.shift + f * (b.shift - a.shift);
      best = std::min(best, chisq_at(means.data(), sigmas.data()) + d * d);
    }
  };
  // Curves and widths at one, two and three of the momentum's errors to each side a measurement
  // asks for: a lower loss than the curve's asks for a faster track, a higher one for a slower
  // track. One swim gives both chambers; a shift whose track misses a chamber ends its side. No
  // point beyond the shift k - 1 can fall below (k - 1)^2, so a side ends, without the swim of
  // node k, once the lowest value found is no higher.
  constexpr int kShifts = 3;
  const Node centre{0.0, fit_means, fit_sigmas};
  for (const int side : {-1, 1}) {
    const bool asked = std::any_of(terms.begin(), terms.end(), [side](const LossTerm& t) {
      return side > 0 ? t.measured < t.mean : t.measured >= t.mean;
    });
    Node previous = centre;
    for (int k = 1; asked && k <= kShifts; ++k) {
      if (best <= static_cast<double>((k - 1) * (k - 1))) break;
      double p_cdc = 0.0;
      double p_fdc = 0.0;
      if (!ShiftedChamberMomenta(hypothesis, track, side * k, p_cdc, p_fdc)) break;
      Node node;
      node.shift = side * k;
      bool reached = true;
      for (size_t i = 0; i < terms.size() && reached; ++i) {
        const LossTerm& t = terms[i];
        const double p = t.is_cdc ? p_cdc : p_fdc;
        reached = std::isfinite(p) &&
                  ExpecteddEdx(p, t.used, hypothesis.mass(), p0 / hypothesis.energy(), t.is_cdc,
                               hypothesis.PID(), node.means[i], node.sigmas[i]) == NOERROR &&
                  node.sigmas[i] > 0.0;
      }
      if (!reached) break;
      if (side < 0)
        lowest_between(node, previous);
      else
        lowest_between(previous, node);
      previous = node;
    }
  }
  return best;
}

namespace {

uint64_t Bits(double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

}  // namespace

jerror_t DParticleID_PID1::CalcDCdEdxChiSq(DChargedTrackHypothesis* hypothesis) const {
  hypothesis->dNDF_DCdEdx = 0;
  hypothesis->dChiSq_DCdEdx = 0.0;
  std::vector<const DTrackTimeBased*> tracks;
  hypothesis->Get(tracks);
  if (tracks.empty()) return RESOURCE_UNAVAILABLE;
  const DTrackTimeBased& track = *tracks.front();
  const DVector3& x = hypothesis->position();
  const DVector3& p = hypothesis->momentum();
  const EnergyLossInputs inputs = {static_cast<uint64_t>(hypothesis->PID()),
                                   Bits(hypothesis->mass()),
                                   Bits(hypothesis->charge()),
                                   Bits(x.X()),
                                   Bits(x.Y()),
                                   Bits(x.Z()),
                                   Bits(p.X()),
                                   Bits(p.Y()),
                                   Bits(p.Z()),
                                   Bits(MomentumMagnitudeVariance(*hypothesis)),
                                   track.dNumHitsUsedFordEdx_CDC,
                                   track.dNumHitsUsedFordEdx_FDC,
                                   Bits(track.ddEdx_CDC),
                                   Bits(track.ddEdx_FDC),
                                   track.dCDCRings,
                                   track.dFDCPlanes};
  const auto held = dEnergyLossAnswers.begin() + dEnergyLossAnswersHeld;
  auto answer = std::find_if(dEnergyLossAnswers.begin(), held,
                             [&inputs](const EnergyLossAnswer& a) { return a.inputs == inputs; });
  if (answer == held) {
    answer = dEnergyLossAnswers.begin() + dEnergyLossAnswerNext;
    *answer = ComputeDCdEdxChiSq(*hypothesis, track);
    answer->inputs = inputs;
    dEnergyLossAnswerNext = (dEnergyLossAnswerNext + 1) % dEnergyLossAnswers.size();
    dEnergyLossAnswersHeld = std::min(dEnergyLossAnswersHeld + 1, dEnergyLossAnswers.size());
  }
  hypothesis->dChiSq_DCdEdx = answer->chisq;
  hypothesis->dNDF_DCdEdx = answer->ndf;
  return answer->status;
}

DParticleID_PID1::EnergyLossAnswer DParticleID_PID1::ComputeDCdEdxChiSq(
    const DChargedTrackHypothesis& hypothesis, const DTrackTimeBased& track) const {
  constexpr unsigned int kMinHits = 3;
  EnergyLossAnswer answer;
  const bool use_cdc = track.dNumHitsUsedFordEdx_CDC >= kMinHits;
  const bool use_fdc = track.dNumHitsUsedFordEdx_FDC >= kMinHits;
  if (!use_cdc && !use_fdc) {
    answer.status = RESOURCE_UNAVAILABLE;
    return answer;
  }
  const Particle_t type = hypothesis.PID();
  const double beta = hypothesis.momentum().Mag() / hypothesis.energy();
  double p_cdc = 0.0;
  double p_fdc = 0.0;
  ChamberMomenta(hypothesis, track, p_cdc, p_fdc);
  // Terms whose curve stands at the chamber momentum share the momentum's error; without it the
  // curve is taken at the vertex, with no error of its own.
  std::vector<LossTerm> profiled;
  double fixed_chisq = 0.0;
  const auto term = [&](bool used, double measured, unsigned int hits, double samples_p,
                        bool is_cdc) {
    LossTerm t{is_cdc, hits, measured, 0.0, 0.0};
    if (!used || ExpecteddEdx(samples_p, hits, hypothesis.mass(), beta, is_cdc, type, t.mean,
                              t.sigma) != NOERROR)
      return false;
    if (std::isfinite(samples_p))
      profiled.push_back(t);
    else
      fixed_chisq += std::pow((measured - t.mean) / t.sigma, 2);
    return true;
  };
  const bool has_cdc = term(use_cdc, track.ddEdx_CDC, track.dNumHitsUsedFordEdx_CDC, p_cdc, true);
  const bool has_fdc = term(use_fdc, track.ddEdx_FDC, track.dNumHitsUsedFordEdx_FDC, p_fdc, false);
  answer.chisq =
      fixed_chisq + (profiled.empty() ? 0.0 : ProfiledEnergyLossChiSq(hypothesis, track, profiled));
  answer.ndf = (has_cdc ? 1u : 0u) + (has_fdc ? 1u : 0u);
  return answer;
}

double DParticleID_PID1::Calc_TrackingAndEnergyLossFOM(const DTrackTimeBased* track) const {
  if (track->Ndof <= 0 || !std::isfinite(track->FOM)) return track->FOM;
  double chisq = 0.0;
  unsigned int ndf = 0;
  Calc_TrackingAndEnergyLossChiSq(track, chisq, ndf);
  if (static_cast<int>(ndf) == track->Ndof) return track->FOM;  // no energy-loss term
  return TMath::Prob(chisq, static_cast<int>(ndf));
}

void DParticleID_PID1::Calc_TrackingAndEnergyLossChiSq(const DTrackTimeBased* track, double& chisq,
                                                       unsigned int& ndf) const {
  chisq = 0.0;
  ndf = 0;
  if (track->Ndof > 0 && std::isfinite(track->FOM)) {
    chisq += track->chisq;
    ndf += static_cast<unsigned int>(track->Ndof);
  }
  DChargedTrackHypothesis fit;
  static_cast<DKinematicData&>(fit) = *track;
  fit.AddAssociatedObject(track);
  CalcDCdEdxChiSq(&fit);
  if (fit.dNDF_DCdEdx > 0) {
    chisq += fit.dChiSq_DCdEdx;
    ndf += fit.dNDF_DCdEdx;
  }
}

void DParticleID_PID1::Calc_ChargedPIDFOM(DChargedTrackHypothesis* hypothesis,
                                          const DEventRFBunch*) const {
  CalcDCdEdxChiSq(hypothesis);
  unsigned int ndf_timing = 0;
  double pull = 0.0;
  hypothesis->dChiSq_Timing = Calc_TimingChiSq(hypothesis, ndf_timing, pull);
  hypothesis->dNDF_Timing = ndf_timing;
  hypothesis->dChiSq = hypothesis->dChiSq_Timing + hypothesis->dChiSq_DCdEdx;
  hypothesis->dNDF = hypothesis->dNDF_Timing + hypothesis->dNDF_DCdEdx;
  hypothesis->dFOM = hypothesis->dNDF > 0
                         ? TMath::Prob(hypothesis->dChiSq, static_cast<int>(hypothesis->dNDF))
                         : std::numeric_limits<double>::quiet_NaN();
}
