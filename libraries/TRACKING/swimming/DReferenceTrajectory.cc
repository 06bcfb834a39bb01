// Construction, copying and the swims of the reference trajectory.
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <MOTA/JParameterManager.h>
#include <MOTA/JStreamLog.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/LocalHelix.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>
#include <ZTGEOMETRY/DRootGeom.h>
#include <units.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <memory>
#include <new>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <sys/mman.h>
#include <unistd.h>

using tracking_detail::ReportNoSwimSteps;

namespace {

constexpr double kSpeedOfLight = 29.9792;         // cm/ns
constexpr double kCurvature = k_pt_per_tesla_cm;  // GeV/c per tesla per cm
constexpr double kHighland2 = 1.8496e-4;          // (0.0136 GeV)^2
constexpr double kMomentumPerStep = 1e-4;         // GeV/c lost over one adaptive step
constexpr double kNoMaterialChange = 1e6;         // cm: no change of material ahead
constexpr double kPastTheChange = 1e-3;           // cm: how far a step ends beyond a change
constexpr double kBcalZmax = 407.0;               // cm: downstream end of the barrel region
constexpr double kTofZ = 618.0;                   // cm
constexpr double kFastTofZ = 606.0;               // cm: also the wall's front face
constexpr double kFcalZ = 625.0;                  // cm
constexpr double kHallHalfWidth = 129.0;          // cm
constexpr double kFastZmax = 670.0;               // cm
constexpr double kStartRadius = 10000.0;          // cm: no previous radius yet
/// Largest share of its momentum that a track loses over one adaptive step. Near the end of its
/// range the rate grows as about p^-3; over steps that each take a share f of p the midpoint
/// rule runs the range to about 2 f^2 of it.
constexpr double kMaxMomentumShare = 0.01;
/// Kinetic energy below which a slowing track has come to rest, GeV: a proton of 1 MeV has
/// some 15 um of range left in aluminium. Below it the Bethe formula, which has no shell
/// corrections, loses its hold, and lower still turns to a gain.
constexpr double kRestKineticEnergy = 1e-3;

inline double Sq(double x) {
  return x * x;
}

/// Whether a track of momentum p (GeV/c) and squared mass m2 (GeV^2) has slowed to rest.
inline bool ComesToRest(double p, double m2) {
  return m2 > 0.0 && std::sqrt(p * p + m2) - std::sqrt(m2) < kRestKineticEnergy;
}

/// A finite wire as plain numbers: its centre, direction and half length, cm.
struct WireLine {
  double x = 0, y = 0, z = 0, ux = 0, uy = 0, uz = 0, half = 0;
  WireLine() = default;
  explicit WireLine(const DCoordinateSystem& wire)
      : x(wire.origin.X()),
        y(wire.origin.Y()),
        z(wire.origin.Z()),
        ux(wire.udir.X()),
        uy(wire.udir.Y()),
        uz(wire.udir.Z()),
        half(0.5 * wire.L) {}

  /// Squared distance of a point to the wire, cm^2:
  ///   delta2 = |d|^2 - u^2 (+ (|u| - L/2)^2 beyond an end),  d = at - centre,  u = d . udir.
  double Delta2(const DVector3& at) const {
    const double dx = at.X() - x, dy = at.Y() - y, dz = at.Z() - z;
    const double u = dx * ux + dy * uy + dz * uz;
    double delta2 = (dx * dx + dy * dy + dz * dz) - u * u;
    if (std::fabs(u) > half) delta2 += Sq(std::fabs(u) - half);
    return delta2;
  }
};

}  // namespace

struct DReferenceTrajectory::SwimLimits {
  bool fast;                      // one field value per step and the uniform-field step
  double smax;                    // cm
  const DCoordinateSystem* wire;  // stop once past it (Swim only)
  double zmin, zmax;              // cm (FastSwim's limits)
};

struct DReferenceTrajectory::MaterialSums {
  const swim_step_t* last_step = nullptr;
  double X0sum = 0.0;
  double itheta02 = 0.0;
  double itheta02s = 0.0;
  double itheta02s2 = 0.0;
  /// Density-effect constants of the material of the last steps.
  SternheimerParametersMemo density;
  /// ln of the last scattering step's radiation lengths: steps of one length in one material
  /// (the longest steps through gas) take the same logarithm.
  double last_radlen = NAN;
  double last_log_radlen = NAN;
  /// For a carried covariance: the radiation lengths crossed so far, and the projected
  /// scattering angle variance, momentum straggling ((GeV/c)^2) and path (cm) of the newest
  /// material step.
  bool carries_noise = false;
  double radiation_lengths = 0.0;
  double step_theta02 = 0.0;
  double step_sigma_p2 = 0.0;
  double step_length = 0.0;
  /// The material of the newest step (KrhoZ_overA 0: none), whose rate its midpoint takes.
  double KrhoZ_overA = 0.0, LogI = 0.0;
  const SternheimerParameters* step_density = nullptr;
  double LogRadiationLengths(double radlen) {
    if (!(radlen == last_radlen)) {
      last_radlen = radlen;
      last_log_radlen = std::log(radlen);
    }
    return last_log_radlen;
  }
};

DReferenceTrajectory::DReferenceTrajectory(const DMagneticFieldMap* field, double charge,
                                           swim_step_t* steps, int max_steps, double step)
    : q(static_cast<float>(charge)), step_size(step), bfield(field) {
  int MAX_SWIM_STEPS = 2500;
  if (gPARMS) {
    gPARMS->SetDefaultParameter("TRK:BOUNDARY_STEP_FRACTION", BOUNDARY_STEP_FRACTION,
                                "Fraction of estimated distance to boundary to use as step size");
    gPARMS->SetDefaultParameter(
        "TRK:MIN_STEP_SIZE", MIN_STEP_SIZE,
        "Minimum step size in cm to take when swimming a track with adaptive step sizes");
    gPARMS->SetDefaultParameter(
        "TRK:MAX_STEP_SIZE", MAX_STEP_SIZE,
        "Maximum step size in cm to take when swimming a track with adaptive step sizes");
    gPARMS->SetDefaultParameter("TRK:MAX_SWIM_STEPS", MAX_SWIM_STEPS,
                                "Number of swim steps for DReferenceTrajectory to allocate memory "
                                "for (when not using external buffer)");
  }
  if (steps) {
    own_swim_steps = false;
    max_swim_steps = max_steps;
    swim_steps = steps;
  } else {
    AllocateSteps(MAX_SWIM_STEPS);
  }
}

DReferenceTrajectory::DReferenceTrajectory(const DReferenceTrajectory& rt)
    : Nswim_steps(rt.Nswim_steps),
      q(rt.q),
      debug_level(rt.debug_level),
      step_size(rt.step_size),
      bfield(rt.bfield),
      RootGeom(rt.RootGeom),
      geom(rt.geom),
      ploss_direction(rt.ploss_direction),
      loses_energy(rt.loses_energy),
      check_material_boundaries(rt.check_material_boundaries),
      last_phi(rt.last_phi),
      last_dist_along_wire(rt.last_dist_along_wire),
      last_dz_dphi(rt.last_dz_dphi),
      mass(rt.mass),
      mass_sq(rt.mass * rt.mass),
      swum_with_covariance(rt.swum_with_covariance),
      ranged_out(rt.ranged_out),
      measured_to_r(rt.measured_to_r),
      measured_to_z(rt.measured_to_z),
      measured_p(rt.measured_p),
      measured_p_variance(rt.measured_p_variance),
      measured_state(rt.measured_state),
      BOUNDARY_STEP_FRACTION(rt.BOUNDARY_STEP_FRACTION),
      MIN_STEP_SIZE(rt.MIN_STEP_SIZE),
      MAX_STEP_SIZE(rt.MAX_STEP_SIZE) {
  AllocateSteps(rt.max_swim_steps);
  CopyStepsFrom(rt);
  last_swim_step = StepOfSameIndex(rt);
}

DReferenceTrajectory& DReferenceTrajectory::operator=(const DReferenceTrajectory& rt) {
  if (&rt == this) return *this;
  if (!own_swim_steps || max_swim_steps < rt.Nswim_steps) {
    FreeSteps();
    AllocateSteps(rt.max_swim_steps);
  }
  Nswim_steps = rt.Nswim_steps;
  q = rt.q;
  step_size = rt.step_size;
  bfield = rt.bfield;
  last_phi = rt.last_phi;
  last_dist_along_wire = rt.last_dist_along_wire;
  last_dz_dphi = rt.last_dz_dphi;
  RootGeom = rt.RootGeom;
  geom = rt.geom;
  dist_to_rt_depth = rt.dist_to_rt_depth;
  mass = rt.mass;
  mass_sq = rt.mass_sq;
  ploss_direction = rt.ploss_direction;
  loses_energy = rt.loses_energy;
  check_material_boundaries = rt.check_material_boundaries;
  swum_with_covariance = rt.swum_with_covariance;
  ranged_out = rt.ranged_out;
  measured_to_r = rt.measured_to_r;
  measured_to_z = rt.measured_to_z;
  measured_p = rt.measured_p;
  measured_p_variance = rt.measured_p_variance;
  measured_state = rt.measured_state;
  BOUNDARY_STEP_FRACTION = rt.BOUNDARY_STEP_FRACTION;
  MIN_STEP_SIZE = rt.MIN_STEP_SIZE;
  MAX_STEP_SIZE = rt.MAX_STEP_SIZE;
  CopyStepsFrom(rt);
  last_swim_step = StepOfSameIndex(rt);
  return *this;
}

DReferenceTrajectory::~DReferenceTrajectory() {
  FreeSteps();
}

// An own buffer is raw memory whose steps are default-constructed as swims first reach them, so
// that steps no swim reaches (most of a pooled trajectory's) never take resident memory. The first
// step is made at once: callers read it even from a trajectory that has not been swum.
void DReferenceTrajectory::AllocateSteps(int count) {
  max_swim_steps = std::max(count, 0);
  swim_steps = static_cast<swim_step_t*>(
      ::operator new(sizeof(swim_step_t) * static_cast<std::size_t>(max_swim_steps)));
  own_swim_steps = true;
  constructed_swim_steps = 0;
  reached_swim_steps = 0;
  ConstructSteps(1);
}

void DReferenceTrajectory::ConstructSteps(int count) {
  if (!own_swim_steps) return;
  const int end = std::min(count, max_swim_steps);
  reached_swim_steps = std::max(reached_swim_steps, end);
  for (; constructed_swim_steps < end; ++constructed_swim_steps)
    new (swim_steps + constructed_swim_steps) swim_step_t();
}

// The whole pages of the buffer past the kept steps go back to the system: they are ours until
// the buffer is freed, read as zeros when touched again, and hold no step until one is
// constructed there anew.
void DReferenceTrajectory::ReleaseSteps(int keep) {
  keep = std::max({keep, Nswim_steps, 1});
  if (own_swim_steps && constructed_swim_steps > keep) {
    std::destroy(swim_steps + keep, swim_steps + constructed_swim_steps);
    constructed_swim_steps = keep;
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(swim_steps + keep);
    const auto end = reinterpret_cast<std::uintptr_t>(swim_steps + max_swim_steps);
    const std::uintptr_t first_page = (first + page - 1) / page * page;
    const std::uintptr_t end_page = end / page * page;
    if (first_page < end_page) {
      madvise(reinterpret_cast<void*>(first_page), end_page - first_page, MADV_DONTNEED);
    }
  }
  reached_swim_steps = std::min(constructed_swim_steps, Nswim_steps);
}

void DReferenceTrajectory::FreeSteps() {
  if (own_swim_steps) {
    std::destroy_n(swim_steps, constructed_swim_steps);
    ::operator delete(swim_steps);
  }
  swim_steps = nullptr;
  own_swim_steps = false;
  max_swim_steps = 0;
  constructed_swim_steps = 0;
}

void DReferenceTrajectory::CopyStepsFrom(const DReferenceTrajectory& rt) {
  Nswim_steps = std::min(rt.Nswim_steps, max_swim_steps);
  ConstructSteps(Nswim_steps);
  std::copy(rt.swim_steps, rt.swim_steps + Nswim_steps, swim_steps);
}

const DReferenceTrajectory::swim_step_t* DReferenceTrajectory::StepOfSameIndex(
    const DReferenceTrajectory& rt) const {
  if (!rt.last_swim_step || rt.last_swim_step < rt.swim_steps ||
      rt.last_swim_step >= rt.swim_steps + rt.Nswim_steps) {
    return nullptr;
  }
  return swim_steps + (rt.last_swim_step - rt.swim_steps);
}

void DReferenceTrajectory::Reset() {
  Nswim_steps = 0;
  SetMass(0.13957);
  mass_sq = 0.0194797849;
  ploss_direction = kForward;
  loses_energy = true;
  hit_cdc_endplate = false;
  ranged_out = false;
  last_phi = 0.0;
  last_swim_step = nullptr;
  last_dist_along_wire = 0.0;
  last_dz_dphi = 0.0;
  dist_to_rt_depth = 0;
  check_material_boundaries = true;
  measured_to_r = 0.0;
  measured_to_z = -1e9;
  measured_p = std::numeric_limits<double>::quiet_NaN();
  measured_p_variance = std::numeric_limits<double>::quiet_NaN();
  measured_state = DMeasuredState();
}

void DReferenceTrajectory::TooManySteps(int line) const {
  if (debug_level > 0) {
    jerr << __FILE__ << ":" << line << " Too many steps in trajectory. Truncating..." << endMsg;
  }
}

double DReferenceTrajectory::SwimCharge(double q_in) {
  if (std::fabs(q_in) > 10.0) return q;
  q = static_cast<float>(q_in);
  return q_in;
}

void DReferenceTrajectory::Swim(const DVector3& pos, const DVector3& mom, double q_in,
                                const DMatrixDSym* cov, double smax,
                                const DCoordinateSystem* wire) {
  DMagneticFieldStepper stepper(bfield, SwimCharge(q_in), pos, mom);
  if (step_size > 0.0) stepper.SetStepSize(step_size);
  SwimLoop(stepper, SwimLimits{false, smax, wire, zmin_track_boundary, zmax_track_boundary}, cov);
}

void DReferenceTrajectory::FastSwim(const DVector3& pos, const DVector3& mom, double q_in,
                                    double smax, double zmin, double zmax) {
  DMagneticFieldStepper stepper(bfield, SwimCharge(q_in), pos, mom);
  if (step_size > 0.0) stepper.SetStepSize(step_size);
  SwimLoop(stepper, SwimLimits{true, smax, nullptr, zmin, zmax}, nullptr);
}

double DReferenceTrajectory::MaterialAt(const swim_step_t& slot, double ptot, double p_sq,
                                        double one_over_beta_sq, MaterialSums& sums,
                                        double* to_change) const {
  double KrhoZ_overA = 0.0, rhoZ_overA = 0.0, LogI = 0.0, X0 = 0.0;
  bool found = false;
  if (RootGeom) {
    double rhoZ_overA_logI = 0.0;
    found = RootGeom->FindMatLL(slot.origin, rhoZ_overA, rhoZ_overA_logI, X0) == 0;
    KrhoZ_overA = 0.1535e-3 * rhoZ_overA;
    LogI = rhoZ_overA_logI / rhoZ_overA;
  } else if (geom) {
    // A change of material is looked for as far as the longest step goes, so that a step from
    // the gas does not run through a thin dense layer (a wall, a foil) beyond the default reach.
    found = geom->FindMatALT1(slot.origin, slot.mom, MAX_STEP_SIZE, KrhoZ_overA, rhoZ_overA, LogI,
                              X0, check_material_boundaries ? to_change : nullptr) == NOERROR;
  } else {
    return 0.0;
  }
  sums.step_theta02 = sums.step_sigma_p2 = sums.step_length = 0.0;
  sums.KrhoZ_overA = 0.0;
  if (!found || !(X0 > 0.0)) {
    sums.last_step = &slot;
    return 0.0;
  }
  // Highland's angle with 13.6 MeV over the path since the last material step.
  const double delta_s = slot.s - (sums.last_step ? sums.last_step->s : 0.0);
  const double radlen = delta_s / X0;
  if (sums.carries_noise && delta_s > 0.0)
    AddMaterialStepNoise(sums, delta_s, radlen, rhoZ_overA, p_sq, one_over_beta_sq);
  if (radlen > 1e-5) {
    const double theta02 = kHighland2 * Sq(1.0 + 0.038 * sums.LogRadiationLengths(radlen)) *
                           radlen * one_over_beta_sq / p_sq;
    sums.X0sum += X0;
    sums.itheta02 += theta02;
    sums.itheta02s += slot.s * theta02;
    sums.itheta02s2 += slot.s * slot.s * theta02;
  }
  sums.last_step = &slot;
  if (!loses_energy) return 0.0;
  sums.KrhoZ_overA = KrhoZ_overA;
  sums.LogI = LogI;
  sums.step_density = &sums.density.Of(rhoZ_overA, LogI);
  double dP_dx = BetheBlochDPdx(ptot, mass, KrhoZ_overA, LogI, *sums.step_density);
  if (ploss_direction == kBackward) dP_dx = -dP_dx;
  return dP_dx;
}

/// The noise a carried covariance takes from one material step. The scattering angle variance
/// is the step's share of Highland's over the whole path, so that the steps add up to Highland's
/// formula for the radiation lengths crossed (a per-step logarithm would count thin steps as
/// thinner scatterers than they are together):
///   theta0^2 = (13.6 MeV)^2 / (beta p)^2 [g(X + x) - g(X)],  g(x) = x (1 + 0.038 ln x)^2,
/// X the radiation lengths before the step and x the step's. Straggling is Bohr's:
///   sigma_E^2 = 0.1569 MeV^2 cm^2/g (rho Z/A) L gamma^2 (1 - beta^2/2),  sigma_p = sigma_E/beta.
void DReferenceTrajectory::AddMaterialStepNoise(MaterialSums& sums, double delta_s, double radlen,
                                                double rhoZ_overA, double p_sq,
                                                double one_over_beta_sq) {
  constexpr double kBohr = 0.1569e-6;  // GeV^2 cm^2 / g
  const auto g = [](double x) { return x > 0.0 ? x * Sq(1.0 + 0.038 * std::log(x)) : 0.0; };
  const double before = sums.radiation_lengths;
  sums.radiation_lengths += radlen;
  const double share = std::max(0.0, g(sums.radiation_lengths) - g(before));
  sums.step_theta02 = kHighland2 * share * one_over_beta_sq / p_sq;
  const double beta_sq = 1.0 / one_over_beta_sq;
  const double gamma_sq = 1.0 / (1.0 - beta_sq);
  const double sigma_E2 = kBohr * rhoZ_overA * delta_s * gamma_sq * (1.0 - 0.5 * beta_sq);
  sums.step_sigma_p2 = std::isfinite(gamma_sq) ? sigma_E2 * one_over_beta_sq : 0.0;
  sums.step_length = delta_s;
}

/// The adaptive step, cm: the length over which the momentum p (GeV/c) changes by
/// kMomentumPerStep at the rate dP_dx (GeV/c per cm) of the step's start, within
/// [MIN_STEP_SIZE, MAX_STEP_SIZE]. A step that would run into other material ends just past the
/// change to_change cm ahead, so that a thin dense layer (a counter, a chamber wall) is not
/// stepped over from the gas before it. Last, no step takes more than kMaxMomentumShare of p, the
/// smallest step neither: a millimetre of a chamber's averaged material takes several per cent
/// of a stopping proton's momentum, and of a solid layer most of it.
inline double DReferenceTrajectory::AdaptiveStep(double p, double dP_dx, double to_change) const {
  const double rate = std::fabs(dP_dx);
  double step = std::max(MIN_STEP_SIZE, std::min(MAX_STEP_SIZE, kMomentumPerStep / rate));
  if (to_change >= 0.0 && to_change < step) step = to_change + kPastTheChange;
  return std::min(step, kMaxMomentumShare * p / rate);
}

/// Momentum lost over a step of ds cm that starts at |p| = pmag with the rate dP_dx (GeV/c per
/// cm, negative swimming back) in the step's material, by the midpoint rule:
///   dP = ds R(pmag - ds dP_dx / 2),  R the rate of that material,
/// whose error over the step falls as ds^3 where the start's rate errs as ds^2: a slow track's
/// steps of 1 mm through an end plate each lose a few per cent of its momentum, at a rate that
/// grows as it slows. Without a material, or where the middle would be at rest, the start's rate
/// stands.
inline double DReferenceTrajectory::StepMomentumLoss(double pmag, double dP_dx, double ds,
                                                     const MaterialSums& sums) const {
  const double start_loss = dP_dx * ds;
  const double p_middle = pmag - 0.5 * start_loss;
  if (start_loss == 0.0 || sums.KrhoZ_overA == 0.0 || !sums.step_density || !(p_middle > 0.0))
    return start_loss;
  const double rate =
      BetheBlochDPdx(p_middle, mass, sums.KrhoZ_overA, sums.LogI, *sums.step_density);
  return (ploss_direction == kBackward ? -rate : rate) * ds;
}

/// How a step of ds cm that loses dP (GeV/c) from |p| = pmag makes an error of |p| grow,
/// k = dp'/dp with p' = p - dP(p). A slow track loses the more the slower it is, so that over a
/// range in one material an error grows as the rate does, dp_end/dp_start = R(p_end)/R(p_start)
/// (R = dp/dx): for a slow kaon or proton far more than (p E')/(E p'), the growth of a loss that
/// took the same energy whatever the momentum. The loss is that of StepMomentumLoss at the rate
/// of the step's material, differentiated numerically over a relative change kRelativeDp of pmag.
/// Without the material's constants the energy lost is taken as fixed.
double DReferenceTrajectory::StepMomentumGrowth(double pmag, double dP, double ds,
                                                const MaterialSums& sums) const {
  constexpr double kRelativeDp = 1e-4;
  const double ptot = pmag - dP;
  const auto fixed_energy = [&] {
    return pmag * std::sqrt(ptot * ptot + mass_sq) / (std::sqrt(pmag * pmag + mass_sq) * ptot);
  };
  if (sums.KrhoZ_overA == 0.0 || !sums.step_density || !(ptot > 0.0)) return fixed_energy();
  const auto loss = [&](double p) {
    double rate = BetheBlochDPdx(p, mass, sums.KrhoZ_overA, sums.LogI, *sums.step_density);
    if (ploss_direction == kBackward) rate = -rate;
    return StepMomentumLoss(p, rate, ds, sums);
  };
  const double h = kRelativeDp * pmag;
  const double k = 1.0 - (loss(pmag + h) - loss(pmag - h)) / (2.0 * h);
  return std::isfinite(k) && k > 0.0 ? k : fixed_energy();
}

// Beyond its measurements a track flies on with the momentum they measured at their end, not
// with the one the swim from the beam line brought there through the loss of the matter before
// them, and with that momentum's error.
void DReferenceTrajectory::TakeMeasuredEnd(DMagneticFieldStepper& stepper,
                                           DMatrixRC<7, 7>& cov) const {
  if (!(measured_p > 0.0) || !std::isfinite(measured_p) || !(measured_p_variance > 0.0) ||
      !std::isfinite(measured_p_variance))
    return;
  const double swum_p = stepper.MomentumMagnitude();
  if (!(swum_p > 0.0)) return;
  stepper.RestartWithMomentumScaled(measured_p / swum_p);
  RemeasureMomentum(measured_p_variance, stepper.Momentum(), cov);
}

// Beyond its measurements a track flies on from where the fit's smoothed state puts it on the
// plane of its last one, not from where the swim from the beam line brought it: that swim has
// the beam line's errors carried out (a kaon of 0.5 GeV/c at 20 degrees missed the particle by
// 0.5 cm on that plane, median, where the smoothed state misses it by 0.03 cm). The swim stands
// just past the plane; the path, the flight time and the carried covariance go back along its
// helix by
//   ds = (z - z_plane) |p| / pz,  dt = ds / v,
// so that the time at the plane and its error are those flown from the start.
void DReferenceTrajectory::TakeMeasuredState(DMagneticFieldStepper& stepper, DMatrixRC<7, 7>& cov,
                                             double& s, double& t) const {
  const double* x = stepper.Position();
  const double* p = stepper.Momentum();
  const double p_mag = stepper.MomentumMagnitude();
  if (p[2] > 0.0 && p_mag > 0.0) {
    const double back = (x[2] - measured_state.state[5]) * p_mag / p[2];
    s -= back;
    t -= back * std::sqrt(1.0 + mass_sq / (p_mag * p_mag)) / kSpeedOfLight;
    TransportCovarianceOnHelix(-back, stepper.GetCharge(), mass_sq, p, stepper.Field(), cov);
  }
  TakeMeasuredCovariance(p, cov);
  const auto& m = measured_state.state;
  const double position[3] = {m[3], m[4], m[5]};
  const double momentum[3] = {m[0], m[1], m[2]};
  stepper.SetStartingParams(stepper.GetCharge(), position, momentum);
}

void DReferenceTrajectory::SwimLoop(DMagneticFieldStepper& stepper, const SwimLimits& limits,
                                    const DMatrixDSym* cov) {
  Nswim_steps = 0;
  DMatrixRC<7, 7> mycov;
  if (cov && cov->GetNrows() >= 7 && cov->GetNcols() >= 7) {
    for (int i = 0; i < 7; i++) {
      for (int j = 0; j < 7; j++)
        mycov(i, j) = (*cov)(i, j);
    }
  }
  if (cov) QuoteTimeAtStart(stepper.Momentum(), mass_sq, mycov);
  index_at_bcal = index_at_tof = index_at_fcal = -1;
  ranged_out = false;
  if (limits.smax <= 0.0) return;
  if (max_swim_steps <= 0) {
    TooManySteps(__LINE__);
    return;
  }

  const double charge = stepper.GetCharge();
  const double tof_z = limits.fast ? kFastTofZ : kTofZ;
  double s = 0.0;
  double t = 0.0;
  MaterialSums sums;
  swum_with_covariance = cov != nullptr;
  double old_radius = kStartRadius;
  bool hit_bcal = false, hit_tof = false, hit_fcal = false;
  int index_at_wall_face = -1;
  // Passing the wire: the first local minimum of the distance lies before the newest slot.
  bool approaching_wire = true;
  double last_wire_delta2 = 1e6;
  const WireLine wire_line = limits.wire ? WireLine(*limits.wire) : WireLine();

  while (true) {
    // Steps made and reached before need nothing.
    if (Nswim_steps >= constructed_swim_steps || Nswim_steps >= reached_swim_steps) {
      ConstructSteps(Nswim_steps + 1);
    }
    swim_step_t& slot = swim_steps[Nswim_steps];
    if (limits.fast) {
      // One field value per step, at the slot; the frame is made there too.
      const double* x = stepper.Position();
      double B[3];
      bfield->GetField(x[0], x[1], x[2], B[0], B[1], B[2], 0);
      stepper.CalcDirs(B);
      slot.B.SetXYZ(B[0], B[1], B[2]);
    }
    const double* x = stepper.Position();
    const double* p = stepper.Momentum();
    // Once past the measurements, for good: a curling track comes back inside their radius.
    // The measured state lies on a forward plane beyond every hit along the track, which a
    // slow track can reach inside the radius of its outermost straw.
    if (cov && !sums.carries_noise) {
      if (measured_state.Usable()) {
        sums.carries_noise = x[2] >= measured_state.state[5];
        if (sums.carries_noise) TakeMeasuredState(stepper, mycov, s, t);
      } else {
        sums.carries_noise =
            x[2] >= measured_to_z && x[0] * x[0] + x[1] * x[1] >= Sq(measured_to_r);
        if (sums.carries_noise) TakeMeasuredEnd(stepper, mycov);
      }
    }
    const double* sd = stepper.XDir();
    const double* td = stepper.YDir();
    const double* ud = stepper.ZDir();
    slot.origin.SetXYZ(x[0], x[1], x[2]);
    slot.mom.SetXYZ(p[0], p[1], p[2]);
    slot.sdir.SetXYZ(sd[0], sd[1], sd[2]);
    slot.tdir.SetXYZ(td[0], td[1], td[2]);
    slot.udir.SetXYZ(ud[0], ud[1], ud[2]);
    slot.Ro = std::fabs(stepper.GetRo());
    slot.s = s;
    slot.t = t;

    const double p_sq = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
    const double one_over_beta_sq = 1.0 + mass_sq / p_sq;
    double to_change = kNoMaterialChange;
    const double dP_dx = MaterialAt(slot, stepper.MomentumMagnitude(), p_sq, one_over_beta_sq, sums,
                                    limits.fast ? nullptr : &to_change);
    slot.itheta02 = sums.itheta02;
    slot.itheta02s = sums.itheta02s;
    slot.itheta02s2 = sums.itheta02s2;
    slot.invX0 = Nswim_steps / sums.X0sum;

    if (step_size < 0.0) {
      stepper.SetStepSize(AdaptiveStep(stepper.MomentumMagnitude(), dP_dx, to_change));
    }

    double ds;
    if (limits.fast) {
      ds = stepper.FastStep(slot.B.X(), slot.B.Y(), slot.B.Z(), 0.0);
    } else {
      ds = stepper.Step(nullptr, &slot.B);
    }

    if (cov) {
      const double pm[3] = {slot.mom.X(), slot.mom.Y(), slot.mom.Z()};
      const double Bm[3] = {slot.B.X(), slot.B.Y(), slot.B.Z()};
      AddMaterialNoise(sums.step_theta02, sums.step_sigma_p2, sums.step_length, pm, mycov);
      slot.cov_x_x = mycov(kX, kX);
      slot.cov_x_y = mycov(kX, kY);
      slot.cov_x_z = mycov(kX, kZ);
      slot.cov_y_y = mycov(kY, kY);
      slot.cov_y_z = mycov(kY, kZ);
      slot.cov_z_z = mycov(kZ, kZ);
      slot.cov_x_t = mycov(kX, kT);
      slot.cov_y_t = mycov(kY, kT);
      slot.cov_z_t = mycov(kZ, kT);
      TransportCovarianceOnHelix(ds, charge, mass_sq, pm, Bm, mycov);
      slot.cov_t_t = mycov(kT, kT);
      slot.cov_px_t = mycov(kT, kPx);
      slot.cov_py_t = mycov(kT, kPy);
      slot.cov_pz_t = mycov(kT, kPz);
    }

    const double pmag = stepper.MomentumMagnitude();
    const double dP = StepMomentumLoss(pmag, dP_dx, ds, sums);
    if (dP != 0.0) {
      const double ptot = pmag - dP;
      // A particle at rest cannot be rescaled: it has ranged out in either swim.
      const bool at_rest =
          ptot < 0.0 || pmag == 0.0 || (ploss_direction == kForward && ComesToRest(ptot, mass_sq));
      bool stops = at_rest;
      if (!limits.fast) {
        stops = stops || (dP < 0.0 && ploss_direction == kForward) ||
                (dP > 0.0 && ploss_direction == kBackward);
      }
      if (stops) {
        ranged_out = at_rest;
        Nswim_steps++;
        break;
      }
      stepper.RestartWithMomentumScaled(ptot / pmag);
      if (cov) CarryEnergyLoss(StepMomentumGrowth(pmag, dP, ds, sums), stepper.Momentum(), mycov);
    }

    t += ds * std::sqrt(one_over_beta_sq) / kSpeedOfLight;
    s += ds;

    const double R =
        std::sqrt(slot.origin.X() * slot.origin.X() + slot.origin.Y() * slot.origin.Y());
    const double z = slot.origin.Z();
    if (!hit_bcal && R > Rmax_interior && z > 0.0 && z < kBcalZmax) {
      hit_bcal = true;
      index_at_bcal = Nswim_steps - 1;
    }
    if (!hit_tof && z > tof_z) {
      hit_tof = true;
      index_at_tof = Nswim_steps - 1;
    }
    if (index_at_wall_face < 0 && z > kFastTofZ) index_at_wall_face = Nswim_steps - 1;
    if (!hit_fcal && z > kFcalZ) {
      hit_fcal = true;
      index_at_fcal = Nswim_steps - 1;
    }

    bool done;
    const double ax = std::fabs(slot.origin.X()), ay = std::fabs(slot.origin.Y());
    if (limits.fast) {
      done = (old_radius > R && R > 65.0 && z > -100.0 && z < kBcalZmax) || z > limits.zmax ||
             (R > 88.0 && z < kBcalZmax) || ax > kHallHalfWidth || ay > kHallHalfWidth ||
             z > kFastZmax || z < limits.zmin;
    } else {
      done = (old_radius > R && R > Rmax_interior && z > -100.0 && z < kBcalZmax) ||
             (R > Rmax_exterior && z < kBcalZmax) || ax > kHallHalfWidth || ay > kHallHalfWidth ||
             z > limits.zmax || z < limits.zmin;
      if (!done && limits.wire && Nswim_steps > 0) {
        // The closest recorded step (first local minimum) must be the one just before.
        const double delta2 = wire_line.Delta2(swim_steps[Nswim_steps - 1].origin);
        if (delta2 > last_wire_delta2) approaching_wire = false;
        last_wire_delta2 = delta2;
        done = !approaching_wire;
      }
    }
    Nswim_steps++;
    if (done) break;
    old_radius = R;
    if (std::fabs(s) >= limits.smax) break;
    if (Nswim_steps >= max_swim_steps) {
      TooManySteps(__LINE__);
      break;
    }
  }
  // A slow proton or kaon stops in the wall's scintillator, short of the marker behind it: its
  // wall step is then the one before the wall's front face, so that it still crosses the wall.
  if (index_at_tof < 0) index_at_tof = index_at_wall_face;
}

void DReferenceTrajectory::FastSwim(const DVector3& pos, const DVector3& mom, DVector3& last_pos,
                                    DVector3& last_mom, double q_in, double smax,
                                    const DCoordinateSystem* wire) {
  if (!wire) return;
  DVector3 mypos(pos), mymom(mom);
  DMagneticFieldStepper stepper(bfield, q_in, pos, mom);
  double dP_dx = 0.0;
  double s = 0.0;
  double old_doca = 1000.0;
  ranged_out = false;
  while (s < smax) {
    if (mass > 0.0 && step_size < 0.0 && geom && loses_energy) {
      double KrhoZ_overA = 0.0, rhoZ_overA = 0.0, LogI = 0.0, X0 = 0.0;
      double to_change = kNoMaterialChange;
      // Along the direction of travel, which is the reversed momentum when swimming back.
      if (geom->FindMatALT1(mypos, mymom, MAX_STEP_SIZE, KrhoZ_overA, rhoZ_overA, LogI, X0,
                            check_material_boundaries ? &to_change : nullptr) == NOERROR) {
        dP_dx = dPdx(mymom.Mag(), KrhoZ_overA, rhoZ_overA, LogI);
        if (ploss_direction == kBackward) dP_dx = -dP_dx;
        stepper.SetStepSize(AdaptiveStep(mymom.Mag(), dP_dx, to_change));
      }
    }
    const double ds = stepper.Step();
    stepper.GetPosMom(mypos, mymom);
    if (mass > 0.0 && dP_dx != 0.0) {
      // dP_dx is negative going backward: the momentum grows as the track is retraced. A rate
      // of the other sign is the Bethe formula below the speeds it holds for (its logarithm
      // turns negative): the particle has stopped, as the recorded swim has it ranged out.
      const double ptot = mymom.Mag() - dP_dx * ds;
      ranged_out = (ploss_direction == kForward) != (dP_dx > 0.0) || !(ptot > 0.0) ||
                   (ploss_direction == kForward && ComesToRest(ptot, mass_sq));
      if (ranged_out) break;
      mymom.SetMag(ptot);
      stepper.SetStartingParams(q_in, mypos, mymom);
    }
    // The wire's point at the track's z; a wire across the beam (a forward plane's) has none,
    // and its point nearest the track is where the track crosses its plane, not its middle.
    DVector3 wirepos = wire->origin;
    if (std::fabs(wire->udir.Z()) > 0.0) {
      wirepos += ((mypos.Z() - wire->origin.Z()) / wire->udir.Z()) * wire->udir;
    } else {
      wirepos += (mypos - wire->origin).Dot(wire->udir) * wire->udir;
    }
    const double doca = (wirepos - mypos).Mag();
    if (doca > old_doca) break;
    last_pos = mypos;
    last_mom = mymom;
    old_doca = doca;
    s += ds;
  }
}

int DReferenceTrajectory::InsertSteps(const swim_step_t* start_step, double delta_s,
                                      double sub_step_size) {
  if (!start_step) return -1;
  DVector3 pos = start_step->origin;
  DVector3 mom = start_step->mom;
  const double direction = delta_s >= 0.0 ? 1.0 : -1.0;
  double charge = q;
  if (direction < 0.0) {
    mom = -mom;
    charge = -q;
  }
  auto scratch = std::make_unique<StepStruct>();
  DReferenceTrajectory sub(bfield, charge, scratch->swim_steps, 256, sub_step_size);
  sub.Swim(pos, mom, charge, nullptr, std::fabs(delta_s), nullptr);
  const int added = sub.Nswim_steps;
  if (added <= 0) return 1;
  if (max_swim_steps < Nswim_steps + added) return 2;

  const double s0 = start_step->s;
  const double t0 = start_step->t;
  const double s_end = s0 + direction * sub.swim_steps[added - 1].s;
  const double smin = std::min(s0, s_end);
  const double smax = std::max(s0, s_end);
  int istep_start = 0;
  int istep_end = 0;
  for (int i = 0; i < Nswim_steps; i++) {
    if (swim_steps[i].s < smin) istep_start = i;
    if (swim_steps[i].s <= smax) istep_end = i + 1;
  }
  const int steps_to_overwrite = istep_end - istep_start - 1;
  const int shift = added - steps_to_overwrite;
  if (Nswim_steps + shift > max_swim_steps || Nswim_steps - 1 + shift >= max_swim_steps) return 2;

  // Copies of the start step's sums: the start step may be overwritten below.
  const double theta0[3] = {start_step->itheta02, start_step->itheta02s, start_step->itheta02s2};
  ConstructSteps(Nswim_steps + shift);
  if (shift > 0) {
    for (int i = Nswim_steps - 1; i >= istep_end; i--)
      swim_steps[i + shift] = swim_steps[i];
  } else if (shift < 0) {
    for (int i = istep_end; i < Nswim_steps; i++)
      swim_steps[i + shift] = swim_steps[i];
  }
  for (int j = 0; j < added; j++) {
    const int index = direction > 0.0 ? istep_start + 1 + j : istep_start + added - j;
    swim_step_t& step = swim_steps[index];
    step = sub.swim_steps[j];
    step.s = step.s * direction + s0;
    step.t = step.t * direction + t0;
    step.itheta02 = step.itheta02 * direction + theta0[0];
    step.itheta02s = step.itheta02s * direction + theta0[1];
    step.itheta02s2 = step.itheta02s2 * direction + theta0[2];
    if (direction < 0.0) {
      // Steps of the reversed sub-swim get back the sense of the track.
      step.sdir = -step.sdir;
      step.tdir = -step.tdir;
      step.mom = -step.mom;
    }
  }
  Nswim_steps += shift;
  return 0;
}

void DReferenceTrajectory::CopyWithShift(const DReferenceTrajectory* rt, const DVector3& shift) {
  *this = *rt;
  for (int i = 0; i < Nswim_steps; i++)
    swim_steps[i].origin += shift;
}

void DReferenceTrajectory::Dump(double zmin, double zmax) const {
  for (int i = 0; i < Nswim_steps; i++) {
    const swim_step_t& step = swim_steps[i];
    const double z = step.origin.Z();
    if (z < zmin || z > zmax) continue;
    std::cout << i << ": "
              << "(x,y,z)=(" << step.origin.X() << "," << step.origin.Y() << "," << z << ") "
              << "(px,py,pz)=(" << step.mom.X() << "," << step.mom.Y() << "," << step.mom.Z()
              << ") "
              << "(Ro,s,t)=(" << step.Ro << "," << step.s << "," << step.t << ") " << std::endl;
  }
}

namespace {

/// The scan of steps [i, n) for the first local minimum of delta2, where delta2 first rises,
/// going on from the index and delta2 of the steps before i; with kPrint every comparison is
/// printed.
template <bool kPrint>
int ScanFirstLocalMinimum(const DReferenceTrajectory::swim_step_t* steps, int i, int n,
                          const WireLine& wire, double old_delta2, int index) {
  for (; i < n; i++) {
    const double delta2 = wire.Delta2(steps[i].origin);
    if constexpr (kPrint) {
      std::cerr << __FILE__ << ":" << __LINE__ << " "
                << "delta2=" << delta2 << "  old_delta2=" << old_delta2 << std::endl;
    }
    if (delta2 > old_delta2) break;
    index = i;
    old_delta2 = delta2;
  }
  return index;
}

/// Index of the first local minimum of delta2 over steps[0, n), where delta2 first rises; -1
/// when the first step is farther than 1e3 cm. Every comparison is printed.
int FirstLocalMinimumVerbose(const DReferenceTrajectory::swim_step_t* steps, int n,
                             const WireLine& wire) {
  return ScanFirstLocalMinimum<true>(steps, 0, n, wire, 1e6, -1);
}

/// The same without printing. Where SSE2 is at hand, two steps at a time: each lane takes the
/// operations of Delta2 in its order, and |u| beyond the end adds (|u| - L/2)^2 where it adds
/// +0 elsewhere, which leaves delta2 as it is (|d|^2 - u^2 is never -0), so that the values and
/// the index are those of the step-by-step scan.
int FirstLocalMinimum(const DReferenceTrajectory::swim_step_t* steps, int n, const WireLine& wire) {
  double old_delta2 = 1e6;
  int index = -1;
  int i = 0;
#ifdef __SSE2__
  const __m128d x = _mm_set1_pd(wire.x), y = _mm_set1_pd(wire.y), z = _mm_set1_pd(wire.z);
  const __m128d ux = _mm_set1_pd(wire.ux), uy = _mm_set1_pd(wire.uy), uz = _mm_set1_pd(wire.uz);
  const __m128d half = _mm_set1_pd(wire.half);
  const __m128d sign = _mm_set1_pd(-0.0);
  for (; i + 1 < n; i += 2) {
    const DVector3& a = steps[i].origin;
    const DVector3& b = steps[i + 1].origin;
    const __m128d dx = _mm_sub_pd(_mm_set_pd(b.X(), a.X()), x);
    const __m128d dy = _mm_sub_pd(_mm_set_pd(b.Y(), a.Y()), y);
    const __m128d dz = _mm_sub_pd(_mm_set_pd(b.Z(), a.Z()), z);
    const __m128d u =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, ux), _mm_mul_pd(dy, uy)), _mm_mul_pd(dz, uz));
    const __m128d d2 =
        _mm_add_pd(_mm_add_pd(_mm_mul_pd(dx, dx), _mm_mul_pd(dy, dy)), _mm_mul_pd(dz, dz));
    const __m128d abs_u = _mm_andnot_pd(sign, u);
    const __m128d beyond = _mm_sub_pd(abs_u, half);
    const __m128d end_term = _mm_and_pd(_mm_cmpgt_pd(abs_u, half), _mm_mul_pd(beyond, beyond));
    double delta2[2];
    _mm_storeu_pd(delta2, _mm_add_pd(_mm_sub_pd(d2, _mm_mul_pd(u, u)), end_term));
    if (delta2[0] > old_delta2) return index;
    if (delta2[1] > delta2[0]) return i;
    index = i + 1;
    old_delta2 = delta2[1];
  }
#endif
  return ScanFirstLocalMinimum<false>(steps, i, n, wire, old_delta2, index);
}

}  // namespace

DReferenceTrajectory::swim_step_t* DReferenceTrajectory::FindClosestSwimStep(
    const DCoordinateSystem* wire, int* istep_ptr) const {
  if (istep_ptr) *istep_ptr = -1;
  if (Nswim_steps < 1) {
    ReportNoSwimSteps(
        __FILE__, __LINE__,
        "No swim steps! You must \"Swim\" the track before calling FindClosestSwimStep(...)");
  }
  if (!wire) return nullptr;
  const WireLine line(*wire);
  const int index = debug_level > 3 ? FirstLocalMinimumVerbose(swim_steps, Nswim_steps, line)
                                    : FirstLocalMinimum(swim_steps, Nswim_steps, line);
  if (istep_ptr) *istep_ptr = index;
  if (debug_level > 3) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "found closest step at i=" << index << std::endl;
  }
  return index < 0 ? nullptr : &swim_steps[index];
}

DReferenceTrajectory::swim_step_t* DReferenceTrajectory::FindClosestSwimStep(const DVector3& origin,
                                                                             DVector3 norm,
                                                                             int* istep_ptr) const {
  if (istep_ptr) *istep_ptr = -1;
  if (Nswim_steps < 1) {
    ReportNoSwimSteps(
        __FILE__, __LINE__,
        "No swim steps! You must \"Swim\" the track before calling FindClosestSwimStep(...)");
    return nullptr;
  }
  norm.SetMag(1.0);
  double old_dist = 1e6;
  swim_step_t* closest = nullptr;
  int index = -1;
  const double nx = norm.X(), ny = norm.Y(), nz = norm.Z();
  const double ox = origin.X(), oy = origin.Y(), oz = origin.Z();
  for (int i = 0; i < Nswim_steps; i++) {
    const DVector3& at = swim_steps[i].origin;
    const double dist = std::fabs(nx * (at.X() - ox) + ny * (at.Y() - oy) + nz * (at.Z() - oz));
    if (dist > old_dist) break;
    closest = &swim_steps[i];
    index = i;
    old_dist = dist;
  }
  if (istep_ptr) *istep_ptr = index;
  return closest;
}

void DReferenceTrajectory::PropagateCovariance(double ds, double charge, double mass2,
                                               const double* mom, const double* B,
                                               DMatrixRC<7, 7>& cov) {
  const double px = mom[0], py = mom[1], pz = mom[2];
  const double Bx = B[0], By = B[1], Bz = B[2];
  const double one_over_p_sq = 1.0 / (px * px + py * py + pz * pz);
  const double one_over_p = std::sqrt(one_over_p_sq);
  const double ds_over_p = ds * one_over_p;
  const double factor = charge * kCurvature * ds_over_p;
  const double ds_over_p3 = ds_over_p * one_over_p_sq;

  DMatrixRC<7, 7> J;
  double temp = (py * Bz - pz * By) * one_over_p_sq;
  J(0, 0) = 1.0 - factor * px * temp;
  J(0, 1) = factor * (Bz - temp * py);
  J(0, 2) = -factor * (temp * pz + By);
  temp = (pz * Bx - px * Bz) * one_over_p_sq;
  J(1, 0) = -factor * (temp * px + Bz);
  J(1, 1) = 1.0 - factor * py * temp;
  J(1, 2) = factor * (Bx - temp * pz);
  temp = (px * By - py * Bx) * one_over_p_sq;
  J(2, 0) = factor * (By - temp * px);
  J(2, 1) = -factor * (temp * py + Bx);
  J(2, 2) = 1.0 - factor * pz * temp;

  J(3, 3) = J(4, 4) = J(5, 5) = 1.0;
  J(3, 0) = ds_over_p - px * px * ds_over_p3;
  J(4, 1) = ds_over_p - py * py * ds_over_p3;
  J(5, 2) = ds_over_p - pz * pz * ds_over_p3;
  J(3, 1) = J(4, 0) = -px * py * ds_over_p3;
  J(3, 2) = J(5, 0) = -px * pz * ds_over_p3;
  J(4, 2) = J(5, 1) = -py * pz * ds_over_p3;

  J(6, 6) = 1.0;
  const double fac2 = (ds / -kSpeedOfLight) * mass2 * one_over_p_sq * one_over_p_sq /
                      std::sqrt(1.0 + mass2 * one_over_p_sq);
  J(6, 0) = fac2 * px;
  J(6, 1) = fac2 * py;
  J(6, 2) = fac2 * pz;

  // J = 1 + M with M non-zero in the momentum columns only, so that
  //   J C J^T = C + A + A^T + A M^T,   A = M C,
  // in three terms per element instead of seven.
  double M[7][3];
  for (int i = 0; i < 7; i++) {
    for (int k = 0; k < 3; k++)
      M[i][k] = J(i, k) - (i == k ? 1.0 : 0.0);
  }
  double A[7][7];
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++)
      A[i][j] = M[i][0] * cov(0, j) + M[i][1] * cov(1, j) + M[i][2] * cov(2, j);
  }
  for (int i = 0; i < 7; i++) {
    for (int j = i; j < 7; j++) {
      const double value =
          cov(i, j) + A[i][j] + A[j][i] + A[i][0] * M[j][0] + A[i][1] * M[j][1] + A[i][2] * M[j][2];
      cov(i, j) = value;
      cov(j, i) = value;
    }
  }
}

jerror_t DReferenceTrajectory::PropagateCovariance(double ds, double charge, double mass2,
                                                   const DVector3& mom, const DVector3&,
                                                   const DVector3& B, DMatrixDSym& cov) const {
  DMatrixRC<7, 7> fixed;
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++)
      fixed(i, j) = cov(i, j);
  }
  const double pm[3] = {mom.X(), mom.Y(), mom.Z()};
  const double Bm[3] = {B.X(), B.Y(), B.Z()};
  PropagateCovariance(ds, charge, mass2, pm, Bm, fixed);
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++)
      cov(i, j) = fixed(i, j);
  }
  return NOERROR;
}
