// From file to digitised hits on one thread: file blocks of flash-250 crates read, decoded,
// linked, handed over and translated into forward-calorimeter digitised hits.
//   raw.hits_per_s      digitised hits made per second at ~5000 hits an event
//   raw.size_scaling    time per hit at ~5000 hits an event over that at ~500
#include <DAQ/DAQ_init.h>
#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JParameterManager.h>
#include <TTAB/DDigiHitTypes.h>
#include <TTAB/TTAB_init.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "RawBenchFile.h"

namespace {

constexpr uint32_t kMaxCrates = 20;

/// Every channel of crates 1 to kMaxCrates a forward-calorimeter block.
void WriteTable(const std::string& path) {
  std::ofstream out(path);
  out << "<zenta_online_translation_table>\n";
  uint32_t block = 0;
  for (uint32_t crate = 1; crate <= kMaxCrates; ++crate) {
    out << "<crate number=\"" << crate << "\">\n";
    for (uint32_t slot = 3; slot < 3 + rawbench::kSlots; ++slot) {
      out << " <slot number=\"" << slot << "\" type=\"fadc250\">\n";
      for (uint32_t ch = 0; ch < rawbench::kChannels; ++ch, ++block) {
        out << "  <channel number=\"" << ch << "\" detector=\"fcal\" row=\"" << block / 59
            << "\" column=\"" << block % 59 << "\"/>\n";
      }
      out << " </slot>\n";
    }
    out << "</crate>\n";
  }
  out << "</zenta_online_translation_table>\n";
}

/// Seconds per digitised hit, and the number of hits.
std::pair<double, uint64_t> Run(uint32_t blocks, uint32_t crates) {
  mota::JEventLoop loop(japp);
  DAQ_init(&loop);
  TTAB_init(&loop);
  DDigiHitTypes::ForEach([&loop](auto* type) {
    using T = std::remove_pointer_t<decltype(type)>;
    loop.AddFactory(new mota::JFactory<T>());
  });
  std::vector<const DFCALDigiHit*> digihits;
  return rawbench::TimeFile("bench_digihits_" + std::to_string(crates) + ".tarn", blocks, crates,
                            loop, [&digihits](mota::JEventLoop& event_loop) {
                              digihits.clear();
                              event_loop.Get(digihits);
                              return digihits.size();
                            });
}

}  // namespace

int main() {
  const std::string table =
      (std::filesystem::temp_directory_path() / "bench_digihits_tt.xml").string();
  WriteTable(table);
  mota::JApplication app;
  gPARMS->SetParameter("TT:XML_FILENAME", table);
  std::fflush(stdout);
  // The table's loading messages go to the log, not among the figures.
  const auto [small_per_hit, small_hits] = [&] {
    std::streambuf* figures = std::cout.rdbuf(std::cerr.rdbuf());
    auto small = Run(200, 2);  // ~512 digitised hits an event
    std::cout.rdbuf(figures);
    return small;
  }();
  const auto [large_per_hit, large_hits] = Run(40, kMaxCrates);  // ~5120
  std::printf("raw.hits_per_s\t%.0f\n", 1.0 / large_per_hit);
  std::printf("raw.size_scaling\t%.3f\n", large_per_hit / small_per_hit);
  std::fprintf(stderr, "digitised hits: %llu at %u an event, %llu at %u\n",
               static_cast<unsigned long long>(small_hits), 2 * rawbench::kHitsPerCrate,
               static_cast<unsigned long long>(large_hits), kMaxCrates * rawbench::kHitsPerCrate);
  std::filesystem::remove(table);
  return 0;
}
