// Damaged raw files through the whole decoding road (block reader, bank tree,
// bank walk and every decoder): each ends cleanly or by the announced exit of
// status -1, never by a signal, a hang or a sanitizer report.
#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/ZTTARN.h>
#include <MOTA/JException.h>
#include <TARN/tarnDOMTree.h>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <sstream>

#include "TarnBuilder.h"
#include "support/ScratchPath.h"

namespace {

using tarntest::Node;
using tarntest::Order;

// A built event with a bank of every kind the decoders read.
Node EveryBankKind(uint32_t first_event) {
  using namespace tarntest;
  const Node trigger_bank =
      Container(Node::kBank, 0xFF23, 2, 0x20,
                {Segment64(0, {first_event, 11, 12, 3000ull << 32}), Segment16(0, {1, 1}),
                 Segment32(31, {1, 0, 5, 2, 0, 6}), Segment32(32, {1, 0, 5, 2, 0, 6})});
  const std::vector<uint32_t> f250 = {0x80000000u | 3u << 22 | 1u << 18,
                                      0x90000000u | first_event,
                                      0x98000000u | 7,
                                      0x2,
                                      0xA0000000u | 1u << 23 | 4,
                                      (100u << 16) | 101,
                                      (102u << 16) | 103,
                                      0xB0000000u | 1u << 23,
                                      (5u << 16) | 6,
                                      0xB8000000u | 1u << 23 | 50,
                                      0xC0000000u | 1u << 23 | 640,
                                      0xD0000000u | 1u << 23 | 99u << 12 | 900,
                                      0x90000000u | (first_event + 1),
                                      0xB8000000u | 2u << 23 | 60,
                                      0x88000000u,
                                      0xF8000000u};
  const std::vector<uint32_t> f125 = {0x80000000u | 4u << 22 | 2u << 18,
                                      0x90000000u | first_event,
                                      0xB8000000u | 70u << 20 | 900,
                                      0xC0000000u | 70u << 20 | 300,
                                      0xD0000000u | 50u << 12 | 400,
                                      0x90000000u | (first_event + 1),
                                      0xA0000000u | 9u << 20 | 2,
                                      (1u << 16) | 2,
                                      0x88000000u};
  const std::vector<uint32_t> f1 = {0xF1DAFFFF,
                                    0x80000000u | 7u << 22 | 4u << 18 | 2,
                                    0x90000000u | 7u << 22 | first_event,
                                    0x98000000u | 5,
                                    0xC0000000u | 2u << 3,
                                    0xB8000000u | 2u << 19 | 3u << 16 | 77,
                                    0x90000000u | 7u << 22 | (first_event + 1),
                                    0x98000000u | 6,
                                    0x88000000u};
  const std::vector<uint32_t> caen = {
      8u << 27 | 9,        1u << 27 | 1u << 12,      0u << 27 | 5u << 21 | 10,
      1u << 27 | 2u << 12, 0u << 27 | 6u << 21 | 11, 16u << 27 | 9};
  const std::vector<uint32_t> config = {2u << 24 | 0x80, 0x0601u << 16 | 4, 0x0604u << 16 | 0};
  return BankOfBanks(
      0xFF50, 2,
      {trigger_bank,
       BankOfBanks(31, 2, {Bank32(1, 1, f250), Bank32(3, 1, f125), Bank32(20, 1, caen)}),
       BankOfBanks(32, 2, {Bank32(6, 1, f1), Bank32(85, 1, config), Bank32(5, 1, {1})})});
}

Node SlowControls() {
  using namespace tarntest;
  return BankOfBanks(0x0060, 1, {Bank32(0x61, 0, {1700000000}), BankText(0x62, 0, "IBC:AMPS=3.5")});
}

std::vector<uint8_t> FileBytes(Order order) {
  std::vector<uint32_t> words;
  for (uint32_t b = 0; b < 3; ++b) {
    const auto block = tarntest::Block(
        {tarntest::Words(EveryBankKind(1 + 2 * b), order), tarntest::Words(SlowControls(), order)},
        order, b + 1);
    words.insert(words.end(), block.begin(), block.end());
  }
  const auto end = tarntest::EndBlock(order, 4);
  words.insert(words.end(), end.begin(), end.end());
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

/// Decodes the whole file; the number of triggers decoded.
std::size_t DecodeFile(const std::string& path) {
  ZTTARN reader(path);
  std::ostringstream log;
  DTARNBankDecoder decoder({}, log);
  const DRocidParseList every_crate;
  std::vector<uint32_t> buffer(1 << 14);
  std::size_t triggers = 0;
  for (int call = 0; call < 10000; ++call) {
    if (!reader.read(buffer.data(), static_cast<uint32_t>(buffer.size()))) {
      if (reader.err_code == ZTTARN::ZTTARN_EOF || reader.err_code == ZTTARN::ZTTARN_FILE_TRUNCATED)
        break;
      if (reader.err_code == ZTTARN::ZTTARN_USER_BUFFER_TOO_SMALL)
        buffer.resize(reader.last_event_len);
      continue;
    }
    try {
      tarn::tarnDOMTree tree(buffer.data(), buffer.size(), "tarn");
      DTARNObjLists events;
      decoder.ParseTARNEvent(&tree, events, every_crate);
      triggers += events.size();
    } catch (const tarn::tarnException&) {
    } catch (const mota::JException&) {
    }
  }
  return triggers;
}

/// Decodes in a child process: its exit status, or 128 + the signal that ended it.
int StatusOfDecoding(const std::string& path) {
  std::cout.flush();
  std::cerr.flush();
  const pid_t child = fork();
  if (child == 0) {
    // Quiet: only the exit status counts.
    freopen("/dev/null", "w", stdout);
    freopen("/dev/null", "w", stderr);
    DecodeFile(path);
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

TEST(DamagedFiles, TheUndamagedFileDecodesInBothByteOrders) {
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const std::string path = ScratchPath("every_kind.tarn");
    tarntest::WriteFile(path, FileBytes(order));
    testing::internal::CaptureStderr();
    EXPECT_EQ(DecodeFile(path), 3u * 2 + 3u);  // two triggers a block, one slow-controls event
    testing::internal::GetCapturedStderr();
  }
}

TEST(DamagedFiles, TruncationsAndFlipsEndCleanlyOrByTheAnnouncedExit) {
  std::mt19937 random(7);
  int exits = 0;
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const std::vector<uint8_t> bytes = FileBytes(order);
    const std::string path = ScratchPath("damaged_every_kind.tarn");
    auto check = [&](const std::vector<uint8_t>& damaged, const std::string& what) {
      tarntest::WriteFile(path, damaged);
      const int status = StatusOfDecoding(path);
      EXPECT_TRUE(status == 0 || status == 255) << what << ": status " << status;
      exits += status == 255;
    };
    for (std::size_t n = 0; n < bytes.size(); n += 8) {
      check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), "cut at " + std::to_string(n));
    }
    for (int trial = 0; trial < 300; ++trial) {
      std::vector<uint8_t> damaged = bytes;
      for (int f = 0; f <= trial % 3; ++f) {
        damaged[random() % damaged.size()] ^= static_cast<uint8_t>(1u << (random() % 8));
      }
      check(damaged, "flip trial " + std::to_string(trial));
    }
  }
  RecordProperty("announced_exits", exits);
}

}  // namespace
