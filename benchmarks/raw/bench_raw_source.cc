// The raw-data source on one thread: file blocks of flash-250 crates read,
// decoded, linked and handed to the factories of one event loop.
//   raw.source_daq_hits_per_s  pulse integrals and times handed over per second
//   raw.source_size_scaling    time per hit at ~5000 hits an event over that at ~500
#include <DAQ/DAQ_init.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JEventLoop.h>

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "RawBenchFile.h"

namespace {

using rawbench::kHitsPerCrate;

/// Seconds per handed-over hit, and the number of hits.
std::pair<double, uint64_t> Run(uint32_t blocks, uint32_t crates) {
  mota::JEventLoop loop;
  DAQ_init(&loop);
  return rawbench::TimeFile("bench_raw_" + std::to_string(crates) + ".tarn", blocks, crates, loop,
                            [](mota::JEventLoop& event_loop) {
                              std::vector<const Df250PulseIntegral*> integrals;
                              std::vector<const Df250PulseTime*> times;
                              event_loop.Get(integrals);
                              event_loop.Get(times);
                              return integrals.size() + times.size();
                            });
}

}  // namespace

int main() {
  // ~500 and ~5000 hits an event (integrals and times of 256 channels a crate).
  const auto [small_per_hit, small_hits] = Run(200, 1);
  const auto [large_per_hit, large_hits] = Run(40, 10);
  std::printf("raw.source_daq_hits_per_s\t%.0f\n", 1.0 / large_per_hit);
  std::printf("raw.source_size_scaling\t%.3f\n", large_per_hit / small_per_hit);
  std::fprintf(stderr, "hits: %llu at 2x%u a trigger, %llu at 2x%u\n",
               static_cast<unsigned long long>(small_hits), kHitsPerCrate,
               static_cast<unsigned long long>(large_hits), 10 * kHitsPerCrate);
  return 0;
}
