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

using rawbench::File;
using rawbench::kHitsPerCrate;

/// Seconds per handed-over hit, and the number of hits.
std::pair<double, uint64_t> Run(uint32_t blocks, uint32_t crates) {
  const std::string path =
      (std::filesystem::temp_directory_path() / ("bench_raw_" + std::to_string(crates) + ".tarn"))
          .string();
  tarntest::WriteFile(path, File(blocks, crates));
  JEventSource_TARN source(path.c_str());
  mota::JEventLoop loop;
  DAQ_init(&loop);
  uint64_t hits = 0;
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    loop.PrepareForEvent();
    mota::JEvent& event = loop.GetJEvent();
    if (source.GetEvent(event) != NOERROR) break;
    event.SetJEventLoop(&loop);
    std::vector<const Df250PulseIntegral*> integrals;
    std::vector<const Df250PulseTime*> times;
    loop.Get(integrals);
    loop.Get(times);
    hits += integrals.size() + times.size();
    source.FreeEvent(event);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  loop.PrepareForEvent();
  std::filesystem::remove(path);
  return {seconds / static_cast<double>(hits), hits};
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
