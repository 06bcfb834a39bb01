// Multiple scattering along pion paths through the description's material, against Highland's
// width of the whole path in one plane,
//   theta0 = 13.6 MeV / (beta c p) sqrt(X) (1 + 0.038 ln(X / beta^2)),  X = integral of ds / X0,
// with X integrated along each path on its own in steps of 0.01 cm through the material maps.
// Pions of 0.3 and 1 GeV/c from the target at 90, 30 and 10 degrees, and protons of 0.5 and
// 1 GeV/c at 90 degrees, judged at a station:
// the straw of the track nearest a radius (12 and 50 cm at 90 degrees, 50 cm at 30), or at
// 10 degrees the first forward plane and the last of the second package (about 30 cm from the
// beam line, far inside the planes' edge, so that no scattered track is lost). Per case, on
// stderr, with the mean X of the path:
//   generator  the spread of the sample generator's direction at the station (no field, no energy
//              loss; both planes across the thrown direction), in units of each event's Highland
//              width from its own vertex;
//   swim       the square root of the reference trajectory's accumulated theta0^2 (itheta02) at
//              the station, swum without field from the target's centre, over Highland's width;
//   kalman     the square root of the sum of the Kalman fit's process noise in the direction
//              (per plane: Q(phi, phi) / (1 + tanl^2) on central steps,
//              Q(tx, tx) / ((1 + tx^2)(1 + tx^2 + ty^2)) on forward ones) up to the station's
//              radius or z, in a uniform 2 T field from perfect hits and the true state, over
//              Highland's width of the fitted path.
// On stdout: scatter.<generator|swim|kalman>_over_highland_<particle>_<theta>deg_<p>gev_<station>,
// the particle pip or p, the station r<cm> or plane<number>.
//
//   bench_scattering [EVENTS]
#include "KalmanTestKit.h"
#include "SampleDetector.h"
#include "SampleEvent.h"

#include <TRACKING/kalman/DTrackFitterKalmanSIMD_ALT1.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <particleType.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = M_PI / 180.0;
constexpr double kSample = 0.01;  ///< cm, the step of the X integrals
constexpr double kBz = 2.0;       ///< T, the Kalman fits' field
constexpr int kDefaultEvents = 2000;
constexpr unsigned long long kSeed = 17;

/// Highland's width in one plane, rad, for X radiation lengths at beta and p (GeV/c).
double Highland(double X, double beta, double p) {
  return std::sqrt(sample::HighlandWidthSquared(X, beta)) / (beta * p);
}

/// X of the straight line of `length` cm from `start` along the unit vector `u`.
double RadiationLengths(const DGeometry& geom, const DVector3& start, const DVector3& u,
                        double length) {
  return sample::RadiationLengths(geom, start, u, length, kSample);
}

struct Case {
  Particle_t type;
  double p;        ///< GeV/c
  double theta;    ///< degrees
  double station;  ///< central: radius, cm; forward: the plane, 1-24
  bool Forward() const { return theta < 20.0; }
};

/// The generator's truth point of the thrown track at the case's station, if it reached one.
const sample::TruthPoint* Station(const sample::SampleEvent& event, const Case& c) {
  const sample::TruthPoint* best = nullptr;
  if (c.Forward()) {
    for (const sample::TruthPoint& at : event.fdc_points) {
      if (at.track == 1 && at.where == c.station) best = &at;
    }
    return best;
  }
  for (const sample::TruthPoint& at : event.cdc_points) {
    if (at.track != 1) continue;
    if (!best || std::fabs(std::hypot(at.x, at.y) - c.station) <
                     std::fabs(std::hypot(best->x, best->y) - c.station))
      best = &at;
  }
  return best;
}

struct GeneratorWidth {
  double width = 0.0;  ///< rms of the projected angle over Highland's width
  double mean_X = 0.0;
  double station = 0.0;  ///< mean radius (central) or z (forward) of the station, cm
  int events = 0;
};

GeneratorWidth MeasureGenerator(const DGeometry& geom, const Case& c, int events) {
  const DMagneticFieldMapNoField no_field;
  sample::DetectorOptions options;
  options.energy_loss = false;
  options.scattering = true;
  options.cdc_noise = 0.0;
  options.fdc_noise = 0.0;
  const sample::SampleDetector detector(geom, no_field, options);
  sample::Random random(kSeed);
  const double mass = ParticleMass(c.type);
  const double beta = c.p / std::sqrt(c.p * c.p + mass * mass);
  GeneratorWidth result;
  double sum2 = 0.0;
  int planes = 0;
  for (int n = 0; n < events; ++n) {
    sample::SampleEvent event;
    event.event_number = n + 1;
    event.run_number = 1;
    event.beam_energy = 9.0;
    const double phi = std::uniform_real_distribution<double>(-M_PI, M_PI)(random);
    DVector3 u;
    u.SetMagThetaPhi(1.0, c.theta * kDegree, phi);
    sample::Thrown thrown;
    thrown.type = c.type;
    thrown.p.E = std::sqrt(c.p * c.p + mass * mass);
    thrown.p.px = c.p * u.X();
    thrown.p.py = c.p * u.Y();
    thrown.p.pz = c.p * u.Z();
    thrown.id = 1;
    event.thrown.push_back(thrown);
    detector.Simulate(random, event);
    const sample::TruthPoint* at = Station(event, c);
    if (!at) continue;
    const DVector3 vertex(event.vertex[0], event.vertex[1], event.vertex[2]);
    const DVector3 point(at->x, at->y, at->z);
    const double X = RadiationLengths(geom, vertex, u, (point - vertex).Dot(u));
    if (X <= 0.0) continue;
    // Projected angles on two axes across the thrown direction.
    const DVector3 a = u.Orthogonal().Unit(), b = u.Cross(a);
    const DVector3 v = DVector3(at->px, at->py, at->pz).Unit();
    const double theta0 = Highland(X, beta, c.p);
    for (const DVector3& axis : {a, b}) {
      const double pull = std::atan2(v.Dot(axis), v.Dot(u)) / theta0;
      sum2 += pull * pull;
      ++planes;
    }
    result.mean_X += X;
    result.station += c.Forward() ? point.Z() : point.Perp();
    ++result.events;
  }
  if (result.events > 0) {
    result.width = std::sqrt(sum2 / planes);
    result.mean_X /= result.events;
    result.station /= result.events;
  }
  return result;
}

/// Whether a point of a path has passed the case's station.
bool Beyond(const Case& c, double station, const DVector3& x) {
  return c.Forward() ? x.Z() > station : x.Perp() > station;
}

/// The reference trajectory's accumulated scattering at the station over Highland's width, and X.
std::pair<double, double> MeasureSwim(const DGeometry& geom, const Case& c, double station) {
  const DMagneticFieldMapNoField no_field;
  DReferenceTrajectory rt(&no_field, 1.0);
  rt.SetDGeometry(&geom);
  const double mass = ParticleMass(c.type);
  rt.SetMass(mass);
  const DVector3 vertex(0.0, 0.0, 65.0);
  DVector3 u;
  u.SetMagThetaPhi(1.0, c.theta * kDegree, 0.3);
  rt.Swim(vertex, c.p * u, 1.0);
  const DReferenceTrajectory::swim_step_t* last = nullptr;
  for (int i = 0; i < rt.Nswim_steps; ++i) {
    if (Beyond(c, station, rt.swim_steps[i].origin)) break;
    last = &rt.swim_steps[i];
  }
  if (!last) return {0.0, 0.0};
  const double X = RadiationLengths(geom, vertex, u, (last->origin - vertex).Dot(u));
  const double beta = c.p / std::sqrt(c.p * c.p + mass * mass);
  return {std::sqrt(last->itheta02) / Highland(X, beta, c.p), X};
}

/// The Kalman fit's accumulated scattering in one plane, times (beta p)^2, and X of its path,
/// up to the station.
std::pair<double, double> MeasureKalman(kalman_test::Detector& detector, const Case& c,
                                        double station) {
  using F = DTrackFitterKalmanSIMD;
  const DGeometry& geom = *detector.app->GetDGeometry(1);
  DTrackFitterKalmanSIMD_ALT1 fitter(detector.loop.get());
  std::mt19937_64 rng(3);
  const double mass = ParticleMass(c.type);
  kalman_test::Track track = kalman_test::Thrown(c.p, c.theta * kDegree, 0.3, 1.0, mass);
  kalman_test::MakeHits(detector, track, rng, false);
  if (kalman_test::Fit(fitter, track, DTrackFitter::kTimeBased, track.p0) !=
      DTrackFitter::kFitSuccess)
    return {0.0, 0.0};
  double variance = 0.0, X = 0.0;
  auto beta_p_sq = [mass](double p) { return p * p * p * p / (p * p + mass * mass); };
  // Material between two points of the path, along the chord.
  auto chord = [&](const DVector3& from, const DVector3& to) {
    const DVector3 d = to - from;
    if (d.Mag() > 0.0) X += RadiationLengths(geom, from, d.Unit(), d.Mag());
  };
  const auto& central = fitter.GetCentralTrajectory();
  const auto& forward = fitter.GetForwardTrajectory();
  if (!central.empty()) {
    for (size_t k = central.size(); k-- > 1;) {
      const DKalmanCentralTrajectory_t& step = central[k];
      const DVector3 here(step.xy.X(), step.xy.Y(), step.S(F::state_z));
      const DVector3 next(central[k - 1].xy.X(), central[k - 1].xy.Y(),
                          central[k - 1].S(F::state_z));
      if (Beyond(c, station, next)) break;
      const double tanl = step.S(F::state_tanl);
      const double p = std::sqrt(1.0 + tanl * tanl) / std::fabs(step.S(F::state_q_over_pt));
      variance += step.Q(F::state_phi, F::state_phi) / (1.0 + tanl * tanl) * beta_p_sq(p);
      chord(here, next);
    }
  } else {
    for (size_t k = forward.size(); k-- > 1;) {
      const DKalmanForwardTrajectory_t& step = forward[k];
      const DVector3 here(step.S(F::state_x), step.S(F::state_y), step.z);
      const DVector3 next(forward[k - 1].S(F::state_x), forward[k - 1].S(F::state_y),
                          forward[k - 1].z);
      if (Beyond(c, station, next)) break;
      const double tx = step.S(F::state_tx), ty = step.S(F::state_ty);
      const double p = 1.0 / std::fabs(step.S(F::state_q_over_p));
      variance += step.Q(F::state_tx, F::state_tx) / ((1.0 + tx * tx) * (1.0 + tx * tx + ty * ty)) *
                  beta_p_sq(p);
      chord(here, next);
    }
  }
  if (X <= 0.0) return {0.0, 0.0};
  // The variance is carried times (beta p)^2.
  const double beta = c.p / std::sqrt(c.p * c.p + mass * mass);
  return {std::sqrt(variance) / (Highland(X, beta, c.p) * beta * c.p), X};
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultEvents;
  kalman_test::Detector detector(kBz);
  const DGeometry& geom = *detector.app->GetDGeometry(1);
  const Case cases[] = {{PiPlus, 0.3, 90, 12}, {PiPlus, 1.0, 90, 12}, {PiPlus, 0.3, 90, 50},
                        {PiPlus, 1.0, 90, 50}, {PiPlus, 0.3, 30, 50}, {PiPlus, 1.0, 30, 50},
                        {PiPlus, 0.3, 10, 1},  {PiPlus, 1.0, 10, 1},  {PiPlus, 0.3, 10, 12},
                        {PiPlus, 1.0, 10, 12}, {Proton, 0.5, 90, 12}, {Proton, 1.0, 90, 12},
                        {Proton, 0.5, 90, 50}, {Proton, 1.0, 90, 50}};
  for (const Case& c : cases) {
    const char* particle = c.type == Proton ? "p" : "pip";
    const GeneratorWidth generator = MeasureGenerator(geom, c, events);
    const auto [swim, swim_X] = MeasureSwim(geom, c, generator.station);
    const auto [kalman, kalman_X] = MeasureKalman(detector, c, generator.station);
    std::fprintf(stderr,
                 "%-3s %.1f GeV/c %2.0f deg, station at %s %.1f cm: generator %.3f (X %.4f, %d "
                 "events)  swim %.3f (X %.4f)  kalman %.3f (X %.4f)\n",
                 particle, c.p, c.theta, c.Forward() ? "z" : "r", generator.station,
                 generator.width, generator.mean_X, generator.events, swim, swim_X, kalman,
                 kalman_X);
    const char* names[] = {"generator", "swim", "kalman"};
    const double values[] = {generator.width, swim, kalman};
    const std::string station =
        (c.Forward() ? "plane" : "r") + std::to_string(static_cast<int>(c.station));
    for (int i = 0; i < 3; ++i)
      std::printf("scatter.%s_over_highland_%s_%.0fdeg_%.1fgev_%s\t%.3f\n", names[i], particle,
                  c.theta, c.p, station.c_str(), values[i]);
  }
  return 0;
}
