// Central candidates on simulated single tracks (the sample generator's transport with energy
// loss, multiple scattering and noise hits, through the default detector and field), charged
// pions of both charges, pt 0.3-2 GeV/c, 40-120 degrees, all azimuths:
//   finding.efficiency_central   fraction of thrown tracks with a "CDC" candidate within 10
//                                degrees of polar angle and 0.3 rad of azimuth (the candidate's
//                                azimuth is that of the track 9.5 cm from the beam line);
//   finding.charge_central       fraction of those candidates with the thrown charge;
//   finding.clones_central       further candidates of a found track, per found track;
//   finding.event_ms             milliseconds per event of four such tracks, spread around the
//                                beam (no two closer than 0.97 rad in azimuth), from the chamber
//                                hits to the candidates (the first event, which reads the run's
//                                tables and geometry, is not timed);
//   finding.efficiency_central4  fraction of the tracks of those events that are found;
//   finding.efficiency_central4_random  the same for four tracks of independent azimuths, where
//                                a quarter of the tracks have a neighbour within 0.3 rad; the
//                                straws of two tracks that close adjoin, so the tracks share
//                                their axial super-layer seeds and give one circle, or two that
//                                the axial clone filter reduces to one.
// The events are written to a temporary file before the finder runs.
#include "SampleTracks.h"
#include "ScratchFolder.h"

#include <TRACKING/finding/DTrackCandidate.h>

#include <chrono>
#include <cstdlib>

namespace {

using namespace finding_bench;
using Clock = std::chrono::steady_clock;

constexpr int kDefaultEvents = 400;  ///< a first argument says how many
constexpr Acceptance kCentral = {40.0, 120.0, 0.3, 2.0, true};
/// A candidate belongs to the thrown track within these differences of polar angle and azimuth.
constexpr double kMatchTheta = 10.0 * kDegree;
constexpr double kMatchPhi = 0.3;

struct Pass {
  int tracks = 0, found = 0, right_charge = 0, clones = 0, timed = 0;
  double seconds = 0.0;
};

/// Simulates the events, reads them back and matches the candidates of each event to its
/// thrown tracks.
Pass Run(DApplication& app, const std::string& path, int events, int tracks_per_event,
         Azimuths azimuths = Azimuths::kRandom) {
  const auto thrown = WriteEvents(app, path, events, tracks_per_event, kCentral, azimuths);
  Pass pass;
  ReadEvents(app, path, [&](mota::JEventLoop& loop, int n) {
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
  });
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  const int events = argc > 1 ? std::max(2, std::atoi(argv[1])) : kDefaultEvents;
  FigureOutput output;
  const bench_support::ScratchFolder scratch("finding_central");
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  DApplication app;
  const Pass single = Run(app, scratch.File("single.zohm"), events, 1);
  const Pass four = Run(app, scratch.File("four.zohm"), events / 2, 4, Azimuths::kSpread);
  const Pass random_four = Run(app, scratch.File("random_four.zohm"), events / 2, 4);
  if (single.tracks == 0 || four.timed == 0 || random_four.tracks == 0) {
    std::fprintf(stderr, "no events read back\n");
    return 1;
  }

  output.Figures();
  auto ratio = [](int a, int b) { return b ? static_cast<double>(a) / b : 0.0; };
  std::printf("finding.efficiency_central\t%.4f\n", ratio(single.found, single.tracks));
  std::printf("finding.charge_central\t%.4f\n", ratio(single.right_charge, single.found));
  std::printf("finding.clones_central\t%.4f\n", ratio(single.clones, single.found));
  std::printf("finding.event_ms\t%.3f\n", 1e3 * four.seconds / four.timed);
  std::printf("finding.efficiency_central4\t%.4f\n", ratio(four.found, four.tracks));
  std::printf("finding.efficiency_central4_random\t%.4f\n",
              ratio(random_four.found, random_four.tracks));
  return 0;
}
