// Forward candidates on simulated single tracks:
//   finding.efficiency_forward   fraction of thrown charged pions (4-10 degrees, 1-4 GeV/c,
//                                both charges, all azimuths) with a "FDCCathodes" candidate of
//                                polar angle within 1 degree and momentum within 20% of the
//                                thrown ones (the candidate's azimuth is that of the track at the
//                                chambers, turned from the thrown one, so it is not compared);
//   finding.charge_forward       fraction of those candidates with the thrown charge;
//   finding.forward_event_ms     milliseconds per event from the forward hits to the candidates.
// The events are transported by the sample generator (energy loss, multiple scattering and noise
// hits on) through the default detector and field, and written to a temporary file before the
// clock starts.
#include "SampleDetector.h"
#include "SampleEvent.h"
#include "SampleRecord.h"

#include <CDC/CDC_init.h>
#include <DAQ/DAQ_init.h>
#include <FDC/FDC_init.h>
#include <MCTRUTH/DMCTrackHit.h>
#include <MOTA/JEvent.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/finding/DTrackCandidate_factory_FDCCathodes.h>
#include <TTAB/TTAB_init.h>
#include <ZOHM/sources/DEventSourceZOHM.h>
#include <ZTGEOMETRY/DApplication.h>
#include <particleType.h>
#include <ZOHM/zohm_s.hpp>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRun = 30000;
constexpr int kDefaultEvents = 400;  ///< a first argument says how many
constexpr double kDegree = M_PI / 180.0;
constexpr double kThetaMin = 4.0, kThetaMax = 10.0;  ///< degrees
constexpr double kPMin = 1.0, kPMax = 4.0;           ///< GeV/c
/// A candidate belongs to the thrown track within these differences of polar angle and of
/// momentum (relative).
constexpr double kMatchTheta = 1.0 * kDegree;
constexpr double kMatchMomentum = 0.2;

struct ThrownTrack {
  double q;
  DVector3 p;
};

/// One charged pion of random charge from the target.
ThrownTrack Throw(sample::Random& random, sample::SampleEvent& event) {
  auto uniform = [&random](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(random);
  };
  const bool positive = uniform(0.0, 1.0) < 0.5;
  const Particle_t type = positive ? PiPlus : PiMinus;
  const double p = uniform(kPMin, kPMax);
  const double theta = uniform(kThetaMin, kThetaMax) * kDegree;
  const double phi = uniform(-M_PI, M_PI);
  const double mass = ParticleMass(type);
  event.beam_energy = 9.0;
  event.reaction_type = 0;
  sample::Thrown thrown;
  thrown.type = type;
  thrown.p.E = std::sqrt(p * p + mass * mass);
  thrown.p.px = p * std::sin(theta) * std::cos(phi);
  thrown.p.py = p * std::sin(theta) * std::sin(phi);
  thrown.p.pz = p * std::cos(theta);
  thrown.id = 1;
  event.thrown.push_back(thrown);
  return {positive ? 1.0 : -1.0, DVector3(thrown.p.px, thrown.p.py, thrown.p.pz)};
}

std::vector<ThrownTrack> WriteEvents(DApplication& app, const std::string& path, int events) {
  sample::DetectorOptions options;
  const sample::SampleDetector detector(*app.GetDGeometry(kRun), *app.GetBfield(kRun), options);
  sample::Random random(2031);
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  zohm_s::ostream stream(file);
  std::vector<ThrownTrack> thrown;
  for (int n = 1; n <= events; ++n) {
    sample::SampleEvent event;
    event.event_number = n;
    event.run_number = kRun;
    thrown.push_back(Throw(random, event));
    detector.Simulate(random, event);
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    stream << record;
  }
  stream.close();
  return thrown;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultEvents;
  // The factories' messages go to standard error, so that standard output holds the figures.
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("finding_forward_" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  const std::string path = (scratch / "events.zohm").string();
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  DApplication app;
  const std::vector<ThrownTrack> thrown = WriteEvents(app, path, events);

  DEventSourceZOHM source(path.c_str());
  mota::JEventLoop loop(&app);
  for (auto init : {DAQ_init, TTAB_init, CDC_init, FDC_init})
    init(&loop);
  loop.AddFactory(new mota::JFactory<DMCTrackHit>());
  loop.AddFactory(new DTrackCandidate_factory_FDCCathodes);

  int read = 0, found = 0, right_charge = 0, timed = 0;
  double seconds = 0.0;
  for (int n = 0; n < events; ++n) {
    mota::JEvent event;
    if (source.GetEvent(event) != NOERROR) break;
    mota::JEvent& current = loop.GetJEvent();
    current.SetJEventSource(&source);
    current.SetRef(event.GetRef());
    current.SetRunNumber(event.GetRunNumber());
    current.SetEventNumber(event.GetEventNumber());
    loop.PrepareForEvent();
    const auto start = Clock::now();
    std::vector<const DTrackCandidate*> candidates;
    loop.Get(candidates, "FDCCathodes");
    // The first event reads the run's tables and geometry; it is not timed.
    if (n > 0) {
      seconds += std::chrono::duration<double>(Clock::now() - start).count();
      ++timed;
    }
    const ThrownTrack& truth = thrown[static_cast<size_t>(read)];
    ++read;
    const DTrackCandidate* best = nullptr;
    double best_dtheta = kMatchTheta;
    for (const DTrackCandidate* can : candidates) {
      const double dtheta = std::fabs(can->momentum().Theta() - truth.p.Theta());
      const double dp = std::fabs(can->momentum().Mag() / truth.p.Mag() - 1.0);
      if (dtheta < best_dtheta && dp < kMatchMomentum) {
        best_dtheta = dtheta;
        best = can;
      }
    }
    if (best) {
      ++found;
      if (best->charge() == truth.q) ++right_charge;
    }
    loop.PrepareForEvent();
    source.FreeEvent(current);
  }
  std::filesystem::remove_all(scratch);
  if (read == 0 || timed == 0) {
    std::fprintf(stderr, "no events read back from %s\n", path.c_str());
    return 1;
  }

  std::cout.flush();
  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  close(figures);
  std::printf("finding.efficiency_forward\t%.4f\n", static_cast<double>(found) / read);
  std::printf("finding.charge_forward\t%.4f\n",
              found ? static_cast<double>(right_charge) / found : 0.0);
  std::printf("finding.forward_event_ms\t%.3f\n", 1e3 * seconds / timed);
  return 0;
}
