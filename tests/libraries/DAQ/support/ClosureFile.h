#ifndef VEXMOOR_TESTS_CLOSUREFILE_H
#define VEXMOOR_TESTS_CLOSUREFILE_H

// A raw file of 25 blocks of 4 triggers: a flash-250 crate and an F1 TDC crate
// with a configuration bank, under a built trigger bank with a run word. The
// objects of trigger e encode e, so every trigger can be recognised.

#include <cstdint>
#include <vector>

#include "TarnBuilder.h"

namespace closure {

using tarntest::Node;
using tarntest::Order;

constexpr uint32_t kTriggersPerBlock = 4;
constexpr uint32_t kBlocks = 25;
constexpr uint32_t kRun = 30123;
constexpr uint16_t kF250Crate = 31;
constexpr uint16_t kF1Crate = 32;

// Flash-250 block of slot 5: per trigger an event header, a trigger time, and
// an integral and a time on channel 2 that encode the event number.
inline std::vector<uint32_t> F250Block(uint64_t first_event) {
  std::vector<uint32_t> w = {0x80000000u | 5u << 22 | 1u << 18};
  for (uint32_t t = 0; t < kTriggersPerBlock; ++t) {
    const uint32_t event = static_cast<uint32_t>(first_event + t);
    w.push_back(0x90000000u | event);                    // event header
    w.push_back(0x98000000u | (event * 10));             // trigger time
    w.push_back(0xB8000000u | 2u << 23 | event);         // pulse integral
    w.push_back(0xC0000000u | 2u << 23 | (event * 64));  // pulse time
  }
  w.push_back(0x88000000u);
  w.push_back(0xF8000000u);
  return w;
}

// F1 TDC block of slot 7, 48-channel module: one hit per trigger, time = event number.
inline std::vector<uint32_t> F1Block(uint64_t first_event) {
  std::vector<uint32_t> w = {0xF1DAFFFF, 0x80000000u | 7u << 22 | 4u << 18 | kTriggersPerBlock};
  for (uint32_t t = 0; t < kTriggersPerBlock; ++t) {
    const uint32_t event = static_cast<uint32_t>(first_event + t);
    w.push_back(0x90000000u | 7u << 22 | event);
    w.push_back(0x98000000u | 1000);
    w.push_back(0xC0000000u | 3u << 3);                      // chip 3
    w.push_back(0xB8000000u | 3u << 19 | 1u << 16 | event);  // chip 3, channel 1
  }
  w.push_back(0x88000000u);
  return w;
}

inline Node BuiltEvent(uint64_t first_event) {
  using namespace tarntest;
  std::vector<uint64_t> longs = {first_event};
  for (uint32_t t = 0; t < kTriggersPerBlock; ++t)
    longs.push_back(1000 * (first_event + t));
  longs.push_back(static_cast<uint64_t>(kRun) << 32 | 1);
  std::vector<uint32_t> crate_stamps;
  for (uint32_t t = 0; t < kTriggersPerBlock; ++t) {
    crate_stamps.insert(crate_stamps.end(), {static_cast<uint32_t>(first_event + t), 0});
  }
  const Node trigger_bank =
      Container(Node::kBank, 0xFF23, 2, 0x20,
                {Segment64(0, longs), Segment16(0, {1, 1, 1, 1}),
                 Segment32(kF250Crate, crate_stamps), Segment32(kF1Crate, crate_stamps)});
  const Node f250_crate =
      BankOfBanks(kF250Crate, kTriggersPerBlock, {Bank32(1, 1, F250Block(first_event))});
  const Node f1_crate = BankOfBanks(
      kF1Crate, kTriggersPerBlock,
      {Bank32(6, 1, F1Block(first_event)), Bank32(85, 1, {1u << 24 | 1u << 7, 0x0504u << 16 | 4})});
  return BankOfBanks(0xFF50, kTriggersPerBlock, {trigger_bank, f250_crate, f1_crate});
}

inline std::vector<uint32_t> File(Order order) {
  std::vector<uint32_t> file;
  for (uint32_t b = 0; b < kBlocks; ++b) {
    const auto block = tarntest::Block(
        {tarntest::Words(BuiltEvent(1 + kTriggersPerBlock * b), order)}, order, b + 1);
    file.insert(file.end(), block.begin(), block.end());
  }
  const auto end = tarntest::EndBlock(order, kBlocks + 1);
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

}  // namespace closure

#endif
