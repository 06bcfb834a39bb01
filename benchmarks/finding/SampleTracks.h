// Single charged pions of random charge and azimuth from the target, transported by the sample
// generator (energy loss, multiple scattering and noise hits on) through the default detector
// and field, written to a file and read back event by event through the simulated-event source
// into a loop with the raw-data, chamber and tracking factories. What the benchmarks of the
// track finders share.
#ifndef BENCHMARKS_FINDING_SAMPLETRACKS_H
#define BENCHMARKS_FINDING_SAMPLETRACKS_H

#include "LoadEvent.h"
#include "NoMatchID.h"
#include "SampleDetector.h"
#include "SampleEvent.h"
#include "SampleRecord.h"

#include <CDC/CDC_init.h>
#include <DAQ/DAQ_init.h>
#include <DVector3.h>
#include <FDC/FDC_init.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>
#include <START_COUNTER/START_COUNTER_init.h>
#include <TRACKING/TRACKING_init.h>
#include <TTAB/TTAB_init.h>
#include <ZOHM/sources/DEventSourceZOHM.h>
#include <ZTGEOMETRY/DApplication.h>
#include <particleType.h>
#include <ZOHM/zohm_s.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace finding_bench {

constexpr int kRun = 30000;
constexpr double kDegree = M_PI / 180.0;

struct ThrownTrack {
  double q;
  DVector3 p;
};

/// Where tracks are thrown: polar angle (degrees) and momentum (GeV/c), the momentum being the
/// transverse one when `transverse`.
struct Acceptance {
  double theta_min, theta_max;
  double p_min, p_max;
  bool transverse;
};

/// How the azimuths of the tracks of one event are chosen: each at random, or spread evenly
/// around the beam from a random start, each turned by up to `kAzimuthJitter`, so that no two
/// tracks of an event come closer than 2 pi / n - 2 kAzimuthJitter.
enum class Azimuths { kRandom, kSpread };
constexpr double kAzimuthJitter = 0.3;  // rad

/// One charged pion of random charge within `range`, added to `event`; its azimuth is random,
/// or within `kAzimuthJitter` of `centre` (rad) when that is a number.
inline ThrownTrack Throw(sample::Random& random, const Acceptance& range,
                         sample::SampleEvent& event, double centre = std::nan("")) {
  auto uniform = [&random](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const bool positive = uniform(0.0, 1.0) < 0.5;
  const Particle_t type = positive ? PiPlus : PiMinus;
  const double theta = uniform(range.theta_min, range.theta_max) * kDegree;
  const double momentum = uniform(range.p_min, range.p_max);
  const double p = range.transverse ? momentum / std::sin(theta) : momentum;
  const double phi =
      std::isnan(centre)
          ? uniform(-M_PI, M_PI)
          : std::remainder(centre + uniform(-kAzimuthJitter, kAzimuthJitter), 2.0 * M_PI);
  const double mass = ParticleMass(type);
  event.beam_energy = 9.0;
  event.reaction_type = 0;
  sample::Thrown thrown;
  thrown.type = type;
  thrown.p.E = std::sqrt(p * p + mass * mass);
  thrown.p.px = p * std::sin(theta) * std::cos(phi);
  thrown.p.py = p * std::sin(theta) * std::sin(phi);
  thrown.p.pz = p * std::cos(theta);
  thrown.id = static_cast<int>(event.thrown.size()) + 1;
  event.thrown.push_back(thrown);
  return {positive ? 1.0 : -1.0, DVector3(thrown.p.px, thrown.p.py, thrown.p.pz)};
}

/// Simulates `events` events of `tracks_per_event` tracks into the file `path`; the thrown
/// tracks of each event.
inline std::vector<std::vector<ThrownTrack>> WriteEvents(DApplication& app, const std::string& path,
                                                         int events, int tracks_per_event,
                                                         const Acceptance& range,
                                                         Azimuths azimuths = Azimuths::kRandom) {
  sample::DetectorOptions options;
  const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
  sample::Random random(2031);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  std::vector<std::vector<ThrownTrack>> thrown;
  for (int n = 1; n <= events; ++n) {
    sample::SampleEvent event;
    event.event_number = n;
    event.run_number = kRun;
    thrown.emplace_back();
    const double start = azimuths == Azimuths::kSpread
                             ? std::uniform_real_distribution<double>(-M_PI, M_PI)(random)
                             : std::nan("");
    for (int k = 0; k < tracks_per_event; ++k)
      thrown.back().push_back(
          Throw(random, range, event, start + 2.0 * M_PI * k / tracks_per_event));
    detector.Simulate(random, event);
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    stream << record;
  }
  stream.close();
  return thrown;
}

/// No generated final state: the benchmarks judge the tracks by the generator's own record.
class NoFinalState : public mota::JFactory<DMCThrown> {
 public:
  const char* Tag() override { return "FinalState"; }
};

/// Reads the file `path` back into a loop with the raw-data, chamber and tracking factories, the
/// identification that `identify(loop)` adds, the start counter's hits and no generated final
/// state, and calls `visit(loop, n)` for each event n it holds, in order; the number of events
/// read.
template <class Visit, class Identify>
int ReadEvents(DApplication& app, const std::string& path, Visit visit, Identify identify) {
  DEventSourceZOHM source(path.c_str());
  mota::JEventLoop loop(&app);
  for (auto init : {DAQ_init, TTAB_init, CDC_init, FDC_init, START_COUNTER_init, TRACKING_init})
    init(&loop);
  identify(loop);
  loop.AddFactory(new NoFinalState);
  int n = 0;
  for (;; ++n) {
    mota::JEvent event;
    if (source.GetEvent(event) != NOERROR) break;
    mota::test_support::LoadEvent(loop, source, event);
    visit(loop, n);
    loop.PrepareForEvent();
    source.FreeEvent(loop.GetJEvent());
  }
  return n;
}

/// ReadEvents with an identification without detectors (the default candidates take their hit
/// patterns from it), so that every start time is the chambers' own.
template <class Visit>
int ReadEvents(DApplication& app, const std::string& path, Visit visit) {
  return ReadEvents(app, path, visit, [](mota::JEventLoop& loop) {
    loop.AddFactory(new fit_test::NoMatchIDFactory);
  });
}

/// While it lives, standard output goes to standard error, so that the factories' messages do
/// not mix with the figures; `Figures()` gives standard output back for them.
class FigureOutput {
 public:
  FigureOutput() {
    std::fflush(stdout);
    figures_ = dup(STDOUT_FILENO);
    dup2(STDERR_FILENO, STDOUT_FILENO);
  }
  ~FigureOutput() { Figures(); }
  void Figures() {
    if (figures_ < 0) return;
    std::cout.flush();
    std::fflush(stdout);
    dup2(figures_, STDOUT_FILENO);
    close(figures_);
    figures_ = -1;
  }

 private:
  int figures_ = -1;
};

}  // namespace finding_bench

#endif  // BENCHMARKS_FINDING_SAMPLETRACKS_H
