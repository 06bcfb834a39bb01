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

#include "TarnBuilder.h"

namespace {

using tarntest::Node;
using tarntest::Order;

constexpr uint32_t kTriggers = 4;
constexpr uint32_t kSlots = 16;
constexpr uint32_t kChannels = 16;
constexpr uint32_t kHitsPerCrate = kSlots * kChannels;

/// One flash-250 block per slot: per trigger an integral and a time on every channel.
std::vector<uint32_t> CrateWords(uint64_t first_event) {
  std::vector<uint32_t> w;
  for (uint32_t slot = 3; slot < 3 + kSlots; ++slot) {
    w.push_back(0x80000000u | slot << 22 | 1u << 18);
    for (uint32_t t = 0; t < kTriggers; ++t) {
      const uint32_t event = static_cast<uint32_t>(first_event + t);
      w.push_back(0x90000000u | (event & 0x3FFFFF));
      w.push_back(0x98000000u | 10);
      for (uint32_t ch = 0; ch < kChannels; ++ch) {
        w.push_back(0xB8000000u | ch << 23 | (100 + ch));
        w.push_back(0xC0000000u | ch << 23 | (64 * ch));
      }
    }
    w.push_back(0x88000000u);
  }
  return w;
}

std::vector<uint32_t> File(uint32_t blocks, uint32_t crates) {
  using namespace tarntest;
  std::vector<uint32_t> file;
  for (uint32_t b = 0; b < blocks; ++b) {
    const uint64_t first = 1 + kTriggers * b;
    std::vector<uint64_t> longs = {first};
    for (uint32_t t = 0; t < kTriggers; ++t)
      longs.push_back(1000 * (first + t));
    longs.push_back(uint64_t{4000} << 32 | 1);
    std::vector<uint32_t> stamps;
    for (uint32_t t = 0; t < kTriggers; ++t)
      stamps.insert(stamps.end(), {static_cast<uint32_t>(first + t), 0});
    std::vector<Node> segments = {Segment64(0, longs), Segment16(0, {1, 1, 1, 1})};
    std::vector<Node> banks;
    const std::vector<uint32_t> words = CrateWords(first);
    for (uint32_t c = 1; c <= crates; ++c) {
      segments.push_back(Segment32(static_cast<uint8_t>(c), stamps));
      banks.push_back(BankOfBanks(static_cast<uint16_t>(c), kTriggers, {Bank32(1, 1, words)}));
    }
    banks.insert(banks.begin(),
                 Container(Node::kBank, 0xFF23, static_cast<uint8_t>(crates), 0x20, segments));
    const auto block = Block({Words(BankOfBanks(0xFF50, kTriggers, banks))}, Order::kHost, b + 1);
    file.insert(file.end(), block.begin(), block.end());
  }
  const auto end = EndBlock(Order::kHost, blocks + 1);
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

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
