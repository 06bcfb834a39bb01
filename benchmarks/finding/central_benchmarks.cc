// Central candidates on ideal tracks thrown through the chamber's wires in a uniform 2 T field
// of both signs (every straw passed within its radius is hit; no scattering, energy loss or
// noise), pt 0.3-2 GeV/c, 40-120 degrees, all azimuths, both charges:
//   finding.efficiency_central_wires  fraction of single tracks with a "CDC" candidate made
//                                     mostly of their hits;
//   finding.charge_central_wires      fraction of those candidates with the thrown charge;
//   finding.clones_central_wires      further candidates of a found track, per found track;
//   finding.event_ms_wires            milliseconds per event of four such tracks, from the
//                                     chamber hits to the candidates (the first event, which
//                                     sets up the run, is not timed).
#include "CDCFinderTestKit.h"

#include <chrono>
#include <cstdio>

using namespace cdc_finder_test;

int main() {
  std::mt19937 random(123456);
  Tally tally;
  for (const double Bz : {2.0, -2.0}) {
    Detector detector(Bz);
    FinderLoop finder(detector);
    for (int i = 0; i < 400; ++i) {
      const std::vector<Thrown> tracks{RandomCentralTrack(random, i % 2 ? 1.0 : -1.0)};
      const EventHits hits(detector, tracks, random);
      tally.Add(hits, tracks, finder.Run(hits));
    }
  }

  Detector detector(2.0);
  FinderLoop finder(detector);
  const int events = 200;
  double seconds = 0.0;
  for (int i = 0; i <= events; ++i) {
    std::vector<Thrown> tracks;
    for (int k = 0; k < 4; ++k)
      tracks.push_back(RandomCentralTrack(random, k % 2 ? 1.0 : -1.0));
    const EventHits hits(detector, tracks, random);
    finder.Load(hits);
    const auto start = std::chrono::steady_clock::now();
    finder.Find();
    if (i > 0)
      seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  std::printf("finding.efficiency_central_wires\t%.4f\n", tally.Efficiency());
  std::printf("finding.charge_central_wires\t%.4f\n", tally.RightCharge());
  std::printf("finding.clones_central_wires\t%.4f\n", tally.Clones());
  std::printf("finding.event_ms_wires\t%.3f\n", 1000.0 * seconds / events);
  return 0;
}
