#include <DAQ/DTARNRunNumbers.h>
#include <TARN/tarnDOMTree.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>

#include "TarnBuilder.h"

namespace {

using namespace tarntest;

/// An event of M triggers whose trigger bank carries `longs` in its 64-bit segment.
std::vector<uint32_t> EventWithTriggerBank(uint16_t tag, uint8_t M, std::vector<uint64_t> longs) {
  return Words(BankOfBanks(
      0xFF50, M,
      {Container(Node::kBank, tag, 1, 0x20, {Segment64(0, longs)}), Bank32(1, M, {1, 2})}));
}

// The words in a buffer of exactly their size, so a look-up past the end is caught.
std::unique_ptr<uint32_t[]> Exact(const std::vector<uint32_t>& words) {
  std::unique_ptr<uint32_t[]> copy(new uint32_t[words.size()]);
  std::copy(words.begin(), words.end(), copy.get());
  return copy;
}

TEST(RunNumbers, FoundInTheTriggerBanksRunWord) {
  std::ostringstream log;
  const DTARNRunNumbers numbers(0, 777, 0, log);
  const uint64_t run_word = 3000ull << 32 | 9;
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    int32_t run;
    uint64_t event;
  };
  const Case cases[] = {
      // M = 4 time stamps before the run word: word i + 13 with i = 3.
      {"tag 0xFF23", EventWithTriggerBank(0xFF23, 4, {100, 1, 2, 3, 4, run_word}), 3000, 100},
      {"tag 0xFF22", EventWithTriggerBank(0xFF22, 4, {200, run_word}), 3000, 200},
      {"tag 0xFF21 has no run word", EventWithTriggerBank(0xFF21, 4, {300, 1, 2, 3, 4}), 777, 300},
      {"no trigger bank", Words(BankOfBanks(0xFF50, 1, {Bank32(1, 1, {5})})), 777, 43},
      {"event too short for its run word",
       {7, 0xFF501004, 5, 0xFF232001, 0x000A0004, 100, 0, 1},
       777,
       100},
      {"fewer than 7 words", {5, 0xFF501004, 3, 0xFF202001, 0x000A0002, 9}, 777, 43},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto words = Exact(c.words);
    EXPECT_EQ(numbers.FindRunNumber(words.get()), c.run);
    EXPECT_EQ(numbers.FindEventNumber(words.get(), 42), c.event);
  }
}

TEST(RunNumbers, TheTreeLookUpRemembersTheLastRun) {
  std::ostringstream log;
  DTARNRunNumbers numbers(0, 777, 0, log);
  const auto with_run = EventWithTriggerBank(0xFF23, 2, {100, 1, 2, 5000ull << 32});
  const auto without = EventWithTriggerBank(0xFF21, 2, {100, 1, 2});
  const tarn::tarnDOMTree first(with_run.data(), with_run.size(), "tarn");
  const tarn::tarnDOMTree second(without.data(), without.size(), "tarn");
  EXPECT_EQ(numbers.GetRunNumber(&second), 0);
  EXPECT_EQ(numbers.GetRunNumber(&first), 5000);
  EXPECT_EQ(numbers.GetRunNumber(&second), 5000);
  EXPECT_EQ(numbers.GetRunNumber(nullptr), 5000);

  const DTARNRunNumbers user(12345, 777, 0, log);
  EXPECT_EQ(user.FindRunNumber(with_run.data()), 12345);
  DTARNRunNumbers user_tree(12345, 777, 0, log);
  EXPECT_EQ(user_tree.GetRunNumber(nullptr), 12345);
}

}  // namespace
