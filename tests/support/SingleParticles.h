// SingleParticles: files of one particle an event, of one type, momentum and polar angle at a
// random azimuth, written by the sample generator with the run's constants, and what its truth
// says of each: which detectors the particle reached, its vertex time and beam bunch.
#ifndef TESTS_SUPPORT_SINGLEPARTICLES_H
#define TESTS_SUPPORT_SINGLEPARTICLES_H

#include "SampleDetector.h"
#include "SampleEvent.h"
#include "SampleRecord.h"
#include "SampleRunConstants.h"

#include <DVector3.h>
#include <MOTA/JCalibration.h>
#include <ZTGEOMETRY/DApplication.h>
#include <ZOHM/zohm_s.hpp>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace sample {

/// The forward chambers' wire plane in a channel key (the strips are planes 1 and 3).
constexpr int kForwardWirePlane = 2;

/// What the generator knows of one event's particle.
struct SingleTruth {
  double bunch_time = 0;         ///< ns, at the target centre
  double vertex_time = 0;        ///< ns
  double vertex[3] = {0, 0, 0};  ///< cm
  bool barrel = false, wall = false, forward = false, paddle = false;
  double px = 0, py = 0, pz = 0;  ///< thrown momentum, GeV/c
  /// Each straw the particle crossed: its measured deposit (GeV) and the gas crossed (cm).
  std::vector<std::pair<double, double>> straw_samples;
  /// Each straw the particle crossed, by (ring, straw): the half turn on which it first crossed
  /// it, 0 on its way out from the target, 1 on its way back in, 2 out again, and so on.
  std::map<std::pair<int, int>, int> straw_half_turn;
  /// Each forward-chamber plane it crossed: its wire's measured deposit (GeV) and the gas
  /// crossed (cm).
  std::vector<std::pair<double, double>> forward_samples;
  /// The particle's first crossing of each timing element it reached (track 0 where none).
  TruthPoint barrel_point, wall_point, paddle_point;
  /// Its first crossing of a forward-chamber plane (track 0 where none), and all of them.
  TruthPoint fdc_point;
  std::vector<TruthPoint> fdc_points;
  /// The forward packages it left points in: bit n for package n, the layers 6n + 1 to 6n + 6.
  unsigned int forward_packages = 0;
  /// Its mean momentum over the straws and over the forward planes it crossed, GeV/c (0 where
  /// none): where the chambers sampled its energy loss.
  double straw_p = 0, forward_p = 0;
};

/// Mean momentum of the particle's points, GeV/c; 0 for none.
inline double MeanMomentum(const std::vector<TruthPoint>& points, int track) {
  double sum = 0;
  int n = 0;
  for (const TruthPoint& p : points) {
    if (p.track != track) continue;
    sum += std::sqrt(p.px * p.px + p.py * p.py + p.pz * p.pz);
    ++n;
  }
  return n > 0 ? sum / n : 0.0;
}

inline bool Reached(const std::vector<TruthPoint>& points, int track) {
  return std::any_of(points.begin(), points.end(),
                     [track](const TruthPoint& p) { return p.track == track; });
}

/// The earliest of the particle's points, or an empty point (track 0).
inline TruthPoint FirstPoint(const std::vector<TruthPoint>& points, int track) {
  TruthPoint first;
  for (const TruthPoint& p : points) {
    if (p.track == track && (first.track == 0 || p.t < first.t)) first = p;
  }
  return first;
}

/// The time at which the particle passed the point nearest `position` on its thrown line, ns: it
/// ran ds = (position - vertex) . p / |p| after the vertex, at speed |p| c / E for `mass`. A
/// reconstructed time is quoted at the track's own position, not at the generated vertex.
inline double TimeAt(const SingleTruth& truth, const DVector3& position, double mass) {
  constexpr double kSpeedOfLight = 29.9792458;  // cm/ns
  const DVector3 p(truth.px, truth.py, truth.pz);
  const DVector3 vertex(truth.vertex[0], truth.vertex[1], truth.vertex[2]);
  const double ds = (position - vertex).Dot(p.Unit());
  return truth.vertex_time + ds * std::sqrt(p.Mag2() + mass * mass) / (p.Mag() * kSpeedOfLight);
}

/// The half turn on which the particle first crossed each straw (ring, straw), from its truth
/// points in the order of their times: the half turn changes wherever the radial velocity
/// x px + y py changes its sign. The generator writes one truth point a straw, in the order of
/// the straws' keys; an event whose counts differ tells nothing.
inline std::map<std::pair<int, int>, int> StrawHalfTurns(const SampleEvent& event, int track) {
  std::vector<std::pair<int, int>> straws;
  for (const auto& [key, channel] : event.cdc) {
    for (const Hit& truth : channel.truth) {
      if (truth.track == track) straws.emplace_back(std::get<0>(key), std::get<1>(key));
    }
  }
  std::vector<const TruthPoint*> points;
  for (const TruthPoint& point : event.cdc_points) {
    if (point.track == track) points.push_back(&point);
  }
  std::map<std::pair<int, int>, int> half_turn;
  if (straws.size() != points.size()) return half_turn;
  std::vector<size_t> by_time(points.size());
  for (size_t i = 0; i < by_time.size(); ++i)
    by_time[i] = i;
  std::sort(by_time.begin(), by_time.end(),
            [&points](size_t a, size_t b) { return points[a]->t < points[b]->t; });
  int turn = 0;
  bool inward = false;
  for (const size_t i : by_time) {
    const bool in = points[i]->x * points[i]->px + points[i]->y * points[i]->py < 0.0;
    if (in != inward) ++turn;
    inward = in;
    half_turn[straws[i]] = turn;
  }
  return half_turn;
}

/// Writes `events` particles of `type`, `p` GeV/c at `theta_degrees`, to `path` for `run`, with
/// the default detector options (material and noise on) and the run's constants; their truth.
/// With a `companion` type, each event also holds one such particle of the same momentum and
/// polar angle at a random azimuth, whose hits compete with the first one's (the truth is the
/// first one's). Without `energy_loss` the particles lose no energy, without `scattering` they
/// do not scatter.
inline std::vector<SingleTruth> WriteSingleParticles(
    DApplication& app, int run, const std::string& path, Particle_t type, double p,
    double theta_degrees, int events, unsigned long long seed, Particle_t companion = Unknown,
    bool energy_loss = true, bool scattering = true) {
  constexpr double kPi = 3.14159265358979323846;
  DetectorOptions options;
  if (mota::JCalibration* calibration = app.GetJCalibration(run))
    ReadRunConstants(*calibration, options);
  options.energy_loss = energy_loss;
  options.scattering = scattering;
  const SampleDetector detector(*app.GetDGeometry(run), *app.GetBfield(run), options);
  Random random(seed);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  std::vector<SingleTruth> truth;
  const double mass = ParticleMass(type);
  const double theta = theta_degrees * kPi / 180.0;
  for (int n = 1; n <= events; ++n) {
    SampleEvent event;
    event.event_number = n;
    event.run_number = run;
    event.beam_energy = 9.0;
    const double phi = std::uniform_real_distribution<double>(-kPi, kPi)(random);
    Thrown thrown;
    thrown.type = type;
    thrown.p.px = p * std::sin(theta) * std::cos(phi);
    thrown.p.py = p * std::sin(theta) * std::sin(phi);
    thrown.p.pz = p * std::cos(theta);
    thrown.p.E = std::sqrt(p * p + mass * mass);
    thrown.id = 1;
    event.thrown.push_back(thrown);
    if (companion != Unknown) {
      const double other_phi = std::uniform_real_distribution<double>(-kPi, kPi)(random);
      const double other_mass = ParticleMass(companion);
      Thrown other = thrown;
      other.type = companion;
      other.p.px = p * std::sin(theta) * std::cos(other_phi);
      other.p.py = p * std::sin(theta) * std::sin(other_phi);
      other.p.E = std::sqrt(p * p + other_mass * other_mass);
      other.id = 2;
      event.thrown.push_back(other);
    }
    detector.Simulate(random, event);
    SingleTruth t;
    t.bunch_time = event.bunch_time;
    t.vertex_time = event.vertex_time;
    std::copy(event.vertex, event.vertex + 3, t.vertex);
    t.barrel = Reached(event.bcal_showers, thrown.id);
    t.wall = Reached(event.tof_points, thrown.id);
    t.forward = Reached(event.fcal_showers, thrown.id);
    t.paddle = Reached(event.sc_points, thrown.id);
    t.barrel_point = FirstPoint(event.bcal_showers, thrown.id);
    t.wall_point = FirstPoint(event.tof_points, thrown.id);
    t.paddle_point = FirstPoint(event.sc_points, thrown.id);
    t.fdc_point = FirstPoint(event.fdc_points, thrown.id);
    t.straw_p = MeanMomentum(event.cdc_points, thrown.id);
    t.forward_p = MeanMomentum(event.fdc_points, thrown.id);
    for (const TruthPoint& point : event.fdc_points) {
      if (point.track != thrown.id) continue;
      t.fdc_points.push_back(point);
      if (point.where >= 1 && point.where <= 24)
        t.forward_packages |= 1u << ((point.where - 1) / 6);
    }
    t.px = thrown.p.px;
    t.py = thrown.p.py;
    t.pz = thrown.p.pz;
    for (const auto& [key, channel] : event.fdc) {
      if (std::get<1>(key) != kForwardWirePlane) continue;
      for (size_t i = 0; i < channel.truth.size() && i < channel.hits.size(); ++i) {
        if (channel.truth[i].track == thrown.id && channel.hits[i].track == thrown.id)
          t.forward_samples.emplace_back(channel.hits[i].q, channel.truth[i].path);
      }
    }
    for (const auto& [key, channel] : event.cdc) {
      for (size_t i = 0; i < channel.truth.size() && i < channel.hits.size(); ++i) {
        if (channel.truth[i].track == thrown.id && channel.hits[i].track == thrown.id)
          t.straw_samples.emplace_back(channel.hits[i].q * kStrawEnergyPerCharge,
                                       channel.truth[i].path);
      }
    }
    t.straw_half_turn = StrawHalfTurns(event, thrown.id);
    truth.push_back(t);
    zohm_s::ZOHM record;
    FillRecord(event, record);
    stream << record;
  }
  stream.close();
  return truth;
}

/// Writes `events` charged pions of p GeV/c at theta_degrees from the target centre, pi+ in the
/// odd events and pi- in the even ones, each at a random azimuth, through `detector` into the
/// file `path` of run `run`; the generated events, in order.
inline std::vector<SampleEvent> WritePionsOfBothCharges(const SampleDetector& detector, int run,
                                                        const std::filesystem::path& path, double p,
                                                        double theta_degrees, int events,
                                                        unsigned long long seed) {
  constexpr double kPi = 3.14159265358979323846;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  Random random(seed);
  const double theta = theta_degrees * kPi / 180.0, mass = ParticleMass(PiPlus);
  std::vector<SampleEvent> written;
  for (int n = 1; n <= events; ++n) {
    SampleEvent event;
    event.event_number = n;
    event.run_number = run;
    Thrown thrown;
    thrown.type = n % 2 ? PiPlus : PiMinus;
    thrown.id = 1;
    const double phi = std::uniform_real_distribution<double>(-kPi, kPi)(random);
    thrown.p = {std::sqrt(p * p + mass * mass), p * std::sin(theta) * std::cos(phi),
                p * std::sin(theta) * std::sin(phi), p * std::cos(theta)};
    event.thrown.push_back(thrown);
    detector.Simulate(random, event);
    zohm_s::ZOHM record;
    FillRecord(event, record);
    stream << record;
    written.push_back(std::move(event));
  }
  stream.close();
  return written;
}

/// Runs the whole reconstruction on `threads` threads over `events` particles written to a
/// temporary file named after `program` (removed afterwards), with `processor`, which the caller
/// keeps, given their truth (its member `truth`) first and `prepare` the application before the
/// run; the application's exit status. Without `material` the particles cross none, neither
/// slowing down nor scattering, and the fits are told so.
template <class Processor>
int RunOnSingleParticles(const std::string& program, Processor* processor, Particle_t type,
                         double p, double theta_degrees, int events, unsigned long long seed,
                         int threads = 1,
                         const std::function<void(DApplication&)>& prepare = nullptr,
                         bool material = true) {
  constexpr int kRun = 30000;
  namespace fs = std::filesystem;
  const fs::path file =
      fs::temp_directory_path() / (program + "-" + std::to_string(getpid()) + ".zohm");
  std::string name = program, nthreads = "--nthreads=" + std::to_string(threads);
  std::string source = file.string();
  std::string no_loss = "-PTRKFIT:CORRECT_FOR_ELOSS=0",
              no_scattering = "-PTRKFIT:USE_MULS_COVARIANCE=0";
  std::vector<char*> argv = {name.data(), nthreads.data(), source.data()};
  if (!material) {
    argv.push_back(no_loss.data());
    argv.push_back(no_scattering.data());
  }
  argv.push_back(nullptr);
  DApplication app(static_cast<int>(argv.size()) - 1, argv.data());
  processor->truth = WriteSingleParticles(app, kRun, source, type, p, theta_degrees, events, seed,
                                          Unknown, material, material);
  if (prepare) prepare(app);
  app.AddProcessor(processor);
  const int status = app.Run();
  fs::remove(file);
  return status;
}

}  // namespace sample

#endif
