// Forward and combined candidates on simulated single tracks, charged pions of both charges and
// all azimuths:
//   finding.efficiency_forward   fraction of tracks thrown at 4-10 degrees, 1-4 GeV/c, with a
//                                "FDCCathodes" candidate of polar angle within 1 degree and
//                                momentum within 20% of the thrown ones (the candidate's azimuth
//                                is that of the track at the chambers, turned from the thrown
//                                one, so it is not compared);
//   finding.charge_forward       fraction of those candidates with the thrown charge;
//   finding.forward_event_ms     milliseconds per event from the forward hits to the candidates;
//   finding.combined_13_20       fraction of tracks thrown at 13-20 degrees, 1-4 GeV/c, that
//                                give exactly one final candidate, with hits of both chambers
//                                and polar angle within 3 degrees of the thrown one.
// The events are transported by the sample generator (energy loss, multiple scattering and noise
// hits on) through the default detector and field, and written to a temporary file before the
// clock starts.
#include "SampleTracks.h"
#include "ScratchFolder.h"

#include <CDC/DCDCTrackHit.h>
#include <FDC/DFDCPseudo.h>
#include <TRACKING/finding/DTrackCandidate.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace finding_bench;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultEvents = 400;  ///< a first argument says how many
constexpr Acceptance kForward = {4.0, 10.0, 1.0, 4.0, false};
constexpr Acceptance kBetween = {13.0, 20.0, 1.0, 4.0, false};
/// A forward candidate belongs to the thrown track within these differences of polar angle and
/// of momentum (relative); a combined one within this polar angle.
constexpr double kMatchTheta = 1.0 * kDegree;
constexpr double kMatchMomentum = 0.2;
constexpr double kCombinedTheta = 3.0 * kDegree;

struct ForwardPass {
  int read = 0, found = 0, right_charge = 0, timed = 0;
  double seconds = 0.0;
};

ForwardPass RunForward(DApplication& app, const std::string& path, int events) {
  const auto thrown = WriteEvents(app, path, events, 1, kForward);
  ForwardPass pass;
  pass.read = ReadEvents(app, path, [&](mota::JEventLoop& loop, int n) {
    const auto start = Clock::now();
    std::vector<const DTrackCandidate*> candidates;
    loop.Get(candidates, "FDCCathodes");
    // The first event reads the run's tables and geometry; it is not timed.
    if (n > 0) {
      pass.seconds += std::chrono::duration<double>(Clock::now() - start).count();
      ++pass.timed;
    }
    const ThrownTrack& truth = thrown[static_cast<size_t>(n)].front();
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
      ++pass.found;
      if (best->charge() == truth.q) ++pass.right_charge;
    }
  });
  return pass;
}

/// The fraction of tracks between the chambers that make one candidate of both.
double RunCombined(DApplication& app, const std::string& path, int events) {
  const auto thrown = WriteEvents(app, path, events, 1, kBetween);
  int good = 0;
  const int read = ReadEvents(app, path, [&](mota::JEventLoop& loop, int n) {
    std::vector<const DTrackCandidate*> candidates;
    loop.Get(candidates);
    if (candidates.size() != 1) return;
    const DTrackCandidate& can = *candidates.front();
    const double dtheta =
        std::fabs(can.momentum().Theta() - thrown[static_cast<size_t>(n)].front().p.Theta());
    std::vector<const DCDCTrackHit*> straws;
    std::vector<const DFDCPseudo*> points;
    can.Get(straws);
    can.Get(points);
    if (!straws.empty() && !points.empty() && dtheta < kCombinedTheta) ++good;
  });
  return read ? static_cast<double>(good) / read : -1.0;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultEvents;
  FigureOutput output;
  const bench_support::ScratchFolder scratch("finding_forward");
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  DApplication app;
  const ForwardPass forward = RunForward(app, scratch.File("forward.zohm"), events);
  const double combined = RunCombined(app, scratch.File("between.zohm"), events);
  if (forward.read == 0 || forward.timed == 0 || combined < 0) {
    std::fprintf(stderr, "no events read back\n");
    return 1;
  }

  output.Figures();
  std::printf("finding.efficiency_forward\t%.4f\n",
              static_cast<double>(forward.found) / forward.read);
  std::printf("finding.charge_forward\t%.4f\n",
              forward.found ? static_cast<double>(forward.right_charge) / forward.found : 0.0);
  std::printf("finding.forward_event_ms\t%.3f\n", 1e3 * forward.seconds / forward.timed);
  std::printf("finding.combined_13_20\t%.4f\n", combined);
  return 0;
}
