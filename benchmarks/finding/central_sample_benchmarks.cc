// Central candidates on simulated single tracks (the sample generator's transport with energy
// loss, multiple scattering and noise hits, through the default detector and field), charged
// pions of both charges, pt 0.3-2 GeV/c, 40-120 degrees, all azimuths:
//   finding.efficiency_central   fraction of thrown tracks with a "CDC" candidate within 10
//                                degrees of polar angle and 0.3 rad of azimuth (the candidate's
//                                azimuth is that of the track 9.5 cm from the beam line);
//   finding.charge_central       fraction of those candidates with the thrown charge;
//   finding.clones_central       further candidates of a found track, per found track;
//   finding.event_ms             milliseconds per event of four such tracks, from the chamber
//                                hits to the candidates (the first event, which reads the run's
//                                tables and geometry, is not timed);
//   finding.efficiency_central4  fraction of the tracks of those events that are found.
// The events are written to a temporary file before the finder runs.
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
#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>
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
constexpr double kThetaMin = 40.0, kThetaMax = 120.0;  ///< degrees
constexpr double kPtMin = 0.3, kPtMax = 2.0;           ///< GeV/c
/// A candidate belongs to the thrown track within these differences of polar angle and azimuth.
constexpr double kMatchTheta = 10.0 * kDegree;
constexpr double kMatchPhi = 0.3;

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
  const double theta = uniform(kThetaMin, kThetaMax) * kDegree;
  const double p = uniform(kPtMin, kPtMax) / std::sin(theta);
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
  thrown.id = static_cast<int>(event.thrown.size()) + 1;
  event.thrown.push_back(thrown);
  return {positive ? 1.0 : -1.0, DVector3(thrown.p.px, thrown.p.py, thrown.p.pz)};
}

std::vector<std::vector<ThrownTrack>> WriteEvents(DApplication& app, const std::string& path,
                                                  int events, int tracks_per_event) {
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
    for (int k = 0; k < tracks_per_event; ++k)
      thrown.back().push_back(Throw(random, event));
    detector.Simulate(random, event);
    zohm_s::ZOHM record;
    sample::FillRecord(event, record);
    stream << record;
  }
  stream.close();
  return thrown;
}

struct Pass {
  int tracks = 0, found = 0, right_charge = 0, clones = 0, timed = 0;
  double seconds = 0.0;
};

/// Simulates the events, reads them back through the event source and matches the candidates
/// of each event to its thrown tracks.
Pass Run(DApplication& app, const std::string& path, int events, int tracks_per_event) {
  const std::vector<std::vector<ThrownTrack>> thrown =
      WriteEvents(app, path, events, tracks_per_event);
  DEventSourceZOHM source(path.c_str());
  mota::JEventLoop loop(&app);
  for (auto init : {DAQ_init, TTAB_init, CDC_init, FDC_init})
    init(&loop);
  loop.AddFactory(new mota::JFactory<DMCTrackHit>());
  loop.AddFactory(new DTrackCandidate_factory_CDC);

  Pass pass;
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
    loop.Get(candidates, "CDC");
    if (n > 0) {
      pass.seconds += std::chrono::duration<double>(Clock::now() - start).count();
      ++pass.timed;
    }
    for (const ThrownTrack& truth : thrown[static_cast<size_t>(n)]) {
      ++pass.tracks;
      int matching = 0;
      bool charge_ok = false;
      for (const DTrackCandidate* can : candidates) {
        const double dtheta = std::fabs(can->momentum().Theta() - truth.p.Theta());
        const double dphi =
            std::fabs(std::remainder(can->momentum().Phi() - truth.p.Phi(), 2 * M_PI));
        if (dtheta > kMatchTheta || dphi > kMatchPhi) continue;
        if (matching++ == 0) charge_ok = can->charge() == truth.q;
      }
      if (matching > 0) {
        ++pass.found;
        pass.right_charge += charge_ok;
        pass.clones += matching - 1;
      }
    }
    loop.PrepareForEvent();
    source.FreeEvent(current);
  }
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultEvents;
  // The factories' messages go to standard error, so that standard output holds the figures.
  std::fflush(stdout);
  const int figures = dup(STDOUT_FILENO);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path() / ("finding_central_" + std::to_string(getpid()));
  std::filesystem::create_directories(scratch);
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  DApplication app;
  const Pass single = Run(app, (scratch / "single.zohm").string(), events, 1);
  const Pass four = Run(app, (scratch / "four.zohm").string(), events / 2, 4);
  std::filesystem::remove_all(scratch);
  if (single.tracks == 0 || four.timed == 0) {
    std::fprintf(stderr, "no events read back from %s\n", scratch.c_str());
    return 1;
  }

  std::cout.flush();
  std::fflush(stdout);
  dup2(figures, STDOUT_FILENO);
  close(figures);
  auto ratio = [](int a, int b) { return b ? static_cast<double>(a) / b : 0.0; };
  std::printf("finding.efficiency_central\t%.4f\n", ratio(single.found, single.tracks));
  std::printf("finding.charge_central\t%.4f\n", ratio(single.right_charge, single.found));
  std::printf("finding.clones_central\t%.4f\n", ratio(single.clones, single.found));
  std::printf("finding.event_ms\t%.3f\n", 1e3 * four.seconds / four.timed);
  std::printf("finding.efficiency_central4\t%.4f\n", ratio(four.found, four.tracks));
  return 0;
}
