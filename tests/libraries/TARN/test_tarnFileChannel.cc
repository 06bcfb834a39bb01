#include <TARN/tarnFileChannel.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include "TarnBuilder.h"

namespace {

using tarntest::Order;

std::string TempPath(const std::string& name) {
  return ::testing::TempDir() + "tarn_channel_" + std::to_string(::getpid()) + "_" + name;
}

TEST(tarnFileChannel, OpensRawFilesOfEitherByteOrder) {
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const std::string path = TempPath(order == Order::kHost ? "host" : "opposite");
    auto words = tarntest::Block({tarntest::Words(tarntest::Bank32(1, 1, {5}), order)}, order);
    auto end = tarntest::EndBlock(order, 2);
    words.insert(words.end(), end.begin(), end.end());
    tarntest::WriteFile(path, words);
    tarn::tarnFileChannel channel(path, "r", 1000000);
    channel.open();
    EXPECT_TRUE(channel.isOpen());
    EXPECT_EQ(channel.swapNeeded(), order == Order::kOpposite);
    channel.close();
    EXPECT_FALSE(channel.isOpen());
  }
}

TEST(tarnFileChannel, RefusesWhatIsNotARawFile) {
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* message_part;
  };
  std::vector<uint8_t> good(32, 0);
  good[0] = 8;
  good[28] = 0x00, good[29] = 0x01, good[30] = 0xe3, good[31] = 0xb5;  // 0xb5e30100, little-endian
  std::vector<uint8_t> bad_magic = good;
  bad_magic[31] = 0xb6;
  std::vector<uint8_t> short_block = good;
  short_block[0] = 7;
  const Case cases[] = {
      {"empty", {}, "shorter than a block header"},
      {"text", std::vector<uint8_t>(40, 'x'), "not the magic word"},
      {"bad_magic", bad_magic, "0xb6e30100"},
      {"short_block", short_block, "shorter than its 8-word header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(c.name);
    tarntest::WriteFile(path, c.bytes);
    tarn::tarnFileChannel channel(path, "r", 1000000);
    try {
      channel.open();
      ADD_FAILURE() << "opened";
    } catch (const tarn::tarnException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(path), std::string::npos) << e.what();
    }
  }
  tarn::tarnFileChannel missing(TempPath("does_not_exist"), "r", 1000000);
  EXPECT_THROW(missing.open(), tarn::tarnException);
  tarn::tarnFileChannel writer(TempPath("host"), "w", 1000000);
  EXPECT_THROW(writer.open(), tarn::tarnException);
}

}  // namespace
