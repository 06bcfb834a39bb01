#ifndef BENCHMARKS_RAW_RAWBENCHFILE_H
#define BENCHMARKS_RAW_RAWBENCHFILE_H

// Raw files for the raw-data benchmarks: blocks of four triggers, each crate a full
// flash-250 crate (16 slots of 16 channels) with an integral and a time on every channel.

#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JEventLoop.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "TarnBuilder.h"

namespace rawbench {

using tarntest::Node;
using tarntest::Order;

constexpr uint32_t kTriggers = 4;
constexpr uint32_t kSlots = 16;
constexpr uint32_t kChannels = 16;
constexpr uint32_t kHitsPerCrate = kSlots * kChannels;

/// One flash-250 block per slot (slots 3 to 18): per trigger an integral and a time on every
/// channel.
inline std::vector<uint32_t> CrateWords(uint64_t first_event) {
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

inline std::vector<uint32_t> File(uint32_t blocks, uint32_t crates) {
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

/// Writes the file of `blocks` blocks of `crates` crates as `name`, reads every event of it
/// into `loop`, where `count(loop)` takes what the event gives; returns the seconds per
/// counted hit and the number of hits.
template <class Count>
std::pair<double, uint64_t> TimeFile(const std::string& name, uint32_t blocks, uint32_t crates,
                                     mota::JEventLoop& loop, Count&& count) {
  const std::string path = (std::filesystem::temp_directory_path() / name).string();
  tarntest::WriteFile(path, File(blocks, crates));
  JEventSource_TARN source(path.c_str());
  uint64_t hits = 0;
  const auto start = std::chrono::steady_clock::now();
  while (true) {
    loop.PrepareForEvent();
    mota::JEvent& event = loop.GetJEvent();
    if (source.GetEvent(event) != NOERROR) break;
    event.SetJEventLoop(&loop);
    hits += count(loop);
    source.FreeEvent(event);
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  loop.PrepareForEvent();
  std::filesystem::remove(path);
  return {seconds / static_cast<double>(hits), hits};
}

}  // namespace rawbench

#endif
