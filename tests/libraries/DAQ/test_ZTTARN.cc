#include <DAQ/ZTTARN.h>
#include <TARN/tarnDOMTree.h>

#include <gtest/gtest.h>

#include <random>

#include "TarnBuilder.h"
#include "support/ScratchPath.h"

namespace {

using tarntest::Node;
using tarntest::Order;

std::string TempPath(const std::string& name) {
  return ScratchPath("zttarn_" + name);
}

struct ReadResult {
  std::vector<std::vector<uint32_t>> events;
  std::vector<uint32_t> codes;  // every failure code, in order, the final one last
  std::string last_text;
};

// Reads until end of file or truncation, as the event source does, growing
// the buffer when asked; at most `max_calls` calls, so a reader that never ends fails the test.
ReadResult ReadAll(ZTTARN& reader, int max_calls = 100000) {
  ReadResult result;
  std::vector<uint32_t> buffer(64);
  for (int call = 0; call < max_calls; ++call) {
    if (reader.read(buffer.data(), static_cast<uint32_t>(buffer.size()))) {
      const std::size_t n = static_cast<std::size_t>(buffer[0]) + 1;
      result.events.emplace_back(buffer.begin(), buffer.begin() + n);
      continue;
    }
    result.codes.push_back(reader.err_code);
    result.last_text = reader.err_mess.str();
    if (reader.err_code == ZTTARN::ZTTARN_USER_BUFFER_TOO_SMALL) {
      buffer.resize(reader.last_event_len);
      continue;
    }
    if (reader.err_code == ZTTARN::ZTTARN_EOF || reader.err_code == ZTTARN::ZTTARN_FILE_TRUNCATED)
      return result;
  }
  ADD_FAILURE() << "the reader did not come to an end";
  return result;
}

ReadResult ReadFile(const std::string& path) {
  ZTTARN reader(path);
  EXPECT_TRUE(reader.is_open);
  return ReadAll(reader);
}

std::vector<uint32_t> Concat(std::vector<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (auto& p : parts)
    all.insert(all.end(), p.begin(), p.end());
  return all;
}

// The block written by hand as the bytes of a big-endian file, and the words
// that a little-endian host must read from it, decoded by hand.
const char* const kHandBlockHex =
    "00000018 00000001 00000008 00000001 00000000 00000004 00000000 b5e30100"  // block header
    "0000000f ff501001"           // event bank, container of banks, num 1
    "00000008 ff212001"           // trigger bank, container of segments
    "000a0002 01020304 05060708"  // 64-bit segment: 0x0102030405060708
    "00850001 12340000"           // 16-bit segment, 2 bytes padding: 0x1234
    "07010001 cafe0001"           // 32-bit segment, tag 7
    "00000004 00011001"           // crate bank, tag 1
    "00000002 00060101 8a4c0001"  // module bank of 32-bit words
    "00000008 00000002 00000008 00000000 00000000 00000004 00000000 b5e30100";  // end of file
const std::vector<uint32_t> kHandEventWords = {
    15,         0xff501001, 8,          0xff212001, 0x000a0002, 0x05060708, 0x01020304, 0x00850001,
    0x00001234, 0x07010001, 0xcafe0001, 4,          0x00011001, 2,          0x00060101, 0x8a4c0001};

std::vector<uint8_t> HexBytes(const char* hex) {
  std::vector<uint8_t> bytes;
  std::string digits;
  for (const char* c = hex; *c; ++c) {
    if (*c != ' ') digits += *c;
  }
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) {
    bytes.push_back(static_cast<uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
  }
  return bytes;
}

Node HandEvent() {
  using namespace tarntest;
  return BankOfBanks(0xff50, 1,
                     {Container(Node::kBank, 0xff21, 1, 0x20,
                                {Segment64(0, {0x0102030405060708ull}), Segment16(0, {0x1234}),
                                 Segment32(7, {0xcafe0001})}),
                      BankOfBanks(1, 1, {Bank32(6, 1, {0x8a4c0001})})});
}

TEST(ZTTARN, ReadsTheHandWrittenBigEndianBlock) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the hand-decoded words assume it");
  const std::vector<uint8_t> bytes = HexBytes(kHandBlockHex);
  ASSERT_EQ(bytes.size(), 32u * 4);
  const std::string path = TempPath("hand");
  tarntest::WriteFile(path, bytes);
  const ReadResult r = ReadFile(path);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], kHandEventWords);
  EXPECT_EQ(r.codes, std::vector<uint32_t>{ZTTARN::ZTTARN_EOF});

  // The builder writes the same bytes, and the same words for the host's order.
  std::vector<uint32_t> as_words(bytes.size() / 4);
  std::memcpy(as_words.data(), bytes.data(), bytes.size());
  EXPECT_EQ(
      Concat({tarntest::Block({tarntest::Words(HandEvent(), Order::kOpposite)}, Order::kOpposite),
              tarntest::EndBlock(Order::kOpposite, 2)}),
      as_words);
  EXPECT_EQ(tarntest::Words(HandEvent(), Order::kHost), kHandEventWords);
}

// Events with every content type the format has, in banks, segments, tag
// segments and container segments.
std::vector<Node> RichEvents() {
  using namespace tarntest;
  std::vector<Node> events;
  for (uint32_t i = 0; i < 6; ++i) {
    std::vector<Node> leaves = {
        Bank32(1, 1, {0x8a4c0000 | i, 0xdeadbeef}),
        Bank16(2, 1, {1, 2, uint16_t(3 + i), 4}),
        Bank64(3, 1, {0x1122334455667788ull + i}),
        BankText(4, 1, "PV:current=" + std::to_string(i)),
        Leaf(Node::kBank, 5, 1, 0x2, 4, BytesOf(std::vector<float>{1.5f, -2.25f})),
        Leaf(Node::kBank, 6, 1, 0x8, 8, BytesOf(std::vector<double>{3.125})),
        Leaf(Node::kBank, 7, 1, 0x4, 2, BytesOf(std::vector<int16_t>{-7, 7})),
        BankOfSegments(8, 1,
                       {Segment32(1, {i}), Segment16(2, {5, 6, 7}), Segment64(3, {99}),
                        Container(Node::kSegment, 4, 0, 0xc, {TagSegment32(0xabc, {42, i})})}),
    };
    events.push_back(BankOfBanks(0xff50, 1, {BankOfBanks(1, 1, leaves)}));
  }
  return events;
}

std::vector<uint32_t> RichFile(Order order) {
  const auto events = RichEvents();
  std::vector<std::vector<uint32_t>> blocks;
  for (std::size_t b = 0; b < 3; ++b) {
    std::vector<std::vector<uint32_t>> in_block;
    for (std::size_t e = 2 * b; e < 2 * b + 2; ++e)
      in_block.push_back(tarntest::Words(events[e], order));
    blocks.push_back(tarntest::Block(in_block, order, static_cast<uint32_t>(b + 1)));
  }
  blocks.push_back(tarntest::EndBlock(order, 4));
  return Concat(blocks);
}

TEST(ZTTARN, BothByteOrdersGiveTheSameHostWords) {
  std::vector<std::vector<uint32_t>> expected;
  for (const Node& e : RichEvents())
    expected.push_back(tarntest::Words(e, Order::kHost));
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const std::string path = TempPath(order == Order::kHost ? "rich_host" : "rich_opposite");
    tarntest::WriteFile(path, RichFile(order));
    ZTTARN reader(path);
    const ReadResult r = ReadAll(reader);
    EXPECT_EQ(r.events, expected);
    EXPECT_EQ(r.codes.back(), ZTTARN::ZTTARN_EOF);
    EXPECT_EQ(reader.Nblocks, 3u);
    EXPECT_EQ(reader.Nevents, 6u);
    EXPECT_EQ(reader.Nerrors, 0u);
    EXPECT_EQ(reader.swap_needed, order == Order::kOpposite);
    // Every event is a tree the bank-tree library accepts.
    for (const auto& words : r.events) {
      tarn::tarnDOMTree tree(words.data(), words.size(), "tarn");
      EXPECT_EQ(tree.size(), 15u);
    }
  }
}

TEST(ZTTARN, BlockLevelEdgeCases) {
  const std::vector<uint32_t> one_event = tarntest::Words(tarntest::Bank32(1, 1, {7}));
  struct Case {
    const char* name;
    std::vector<uint32_t> file;
    std::size_t events;
    std::vector<uint32_t> codes;
    const char* text_start;
  };
  std::vector<uint32_t> bad_magic = tarntest::EndBlock(Order::kHost, 1);
  bad_magic[7] = 0x12345678;
  std::vector<uint32_t> short_block = tarntest::Block({one_event}, Order::kHost);
  short_block[0] = 5;
  std::vector<uint32_t> claims_more = tarntest::Block({one_event, one_event}, Order::kHost);
  claims_more[8 + 3] = 100;  // the second event's length word
  std::vector<uint32_t> huge = tarntest::EndBlock(Order::kHost, 1);
  huge[0] = 5000001;
  const Case cases[] = {
      {"only the end block",
       tarntest::EndBlock(Order::kHost, 1),
       0,
       {ZTTARN::ZTTARN_EOF},
       "end of file"},
      {"no end block",
       tarntest::Block({one_event}, Order::kHost),
       1,
       {ZTTARN::ZTTARN_FILE_TRUNCATED},
       "Could not read in 8 word TARN block header!"},
      {"bad magic word",
       Concat({bad_magic, tarntest::Block({one_event}, Order::kHost),
               tarntest::EndBlock(Order::kHost, 2)}),
       1,
       {ZTTARN::ZTTARN_BAD_BLOCK_HEADER, ZTTARN::ZTTARN_EOF},
       "end of file"},
      {"block shorter than its header",
       Concat({short_block, tarntest::EndBlock(Order::kHost, 2)}),
       0,
       // No resynchronisation: the block's last words and the end block make one more bad header.
       {ZTTARN::ZTTARN_BAD_BLOCK_HEADER, ZTTARN::ZTTARN_BAD_BLOCK_HEADER,
        ZTTARN::ZTTARN_FILE_TRUNCATED},
       "Could not read"},
      {"event claims more than its block",
       Concat({claims_more, tarntest::Block({one_event}, Order::kHost, 2),
               tarntest::EndBlock(Order::kHost, 3)}),
       2,
       {ZTTARN::ZTTARN_EVENT_BIGGER_THAN_BLOCK, ZTTARN::ZTTARN_EOF},
       "end of file"},
      {"block over the limit",
       huge,
       0,
       {ZTTARN::ZTTARN_BLOCKSIZE_GREATER_THAN_LIMIT, ZTTARN::ZTTARN_FILE_TRUNCATED},
       "Could not read"},
      {"event of length word 0",
       Concat({tarntest::Block({{0}}, Order::kHost), tarntest::EndBlock(Order::kHost, 2)}),
       1,
       {ZTTARN::ZTTARN_EOF},
       "end of file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("edge");
    tarntest::WriteFile(path, c.file);
    const ReadResult r = ReadFile(path);
    EXPECT_EQ(r.events.size(), c.events);
    EXPECT_EQ(r.codes, c.codes);
    EXPECT_EQ(r.last_text.rfind(c.text_start, 0), 0u) << r.last_text;
  }
}

TEST(ZTTARN, KeepsTheClaimedSizeAndGrowsItsBufferToExactlyTheBlock) {
  const std::string path = TempPath("growth");
  const auto event = [](uint32_t words) {
    std::vector<uint32_t> e(words, 0x11111111);
    e[0] = words - 1;
    return e;
  };
  std::vector<uint32_t> claims = tarntest::Block({event(3), event(3)}, Order::kHost, 1);
  claims[8 + 3] = 50;
  tarntest::WriteFile(path, Concat({tarntest::Block({event(1016)}, Order::kHost, 1), claims,
                                    tarntest::Block({event(1017)}, Order::kHost, 3),
                                    tarntest::EndBlock(Order::kHost, 4)}));
  ZTTARN reader(path);
  std::vector<uint32_t> buffer(2000);
  ASSERT_TRUE(reader.read(buffer.data(), 2000));
  EXPECT_EQ(reader.buff_size, 1024u);  // a block of 1024 words fits the first buffer
  ASSERT_TRUE(reader.read(buffer.data(), 2000));
  EXPECT_FALSE(reader.read(buffer.data(), 2000));
  EXPECT_EQ(reader.err_code, ZTTARN::ZTTARN_EVENT_BIGGER_THAN_BLOCK);
  EXPECT_EQ(reader.last_event_len, 51u);
  EXPECT_EQ(reader.err_mess.str(),
            "WARNING: TARN bank indicates a bigger size than block header (51 > 3)");

  // One word too few for the 1017-word event: refused, then served to a buffer of the claimed size.
  EXPECT_FALSE(reader.read(buffer.data(), 1016));
  EXPECT_EQ(reader.err_code, ZTTARN::ZTTARN_USER_BUFFER_TOO_SMALL);
  EXPECT_EQ(reader.last_event_len, 1017u);
  EXPECT_EQ(reader.buff_size, 1025u);
  EXPECT_EQ(reader.Nevents, 2u);
  std::vector<uint32_t> exact(reader.last_event_len);
  ASSERT_TRUE(reader.read(exact.data(), static_cast<uint32_t>(exact.size())));
  EXPECT_EQ(exact, event(1017));
  EXPECT_EQ(reader.Nevents, 3u);
  EXPECT_EQ(reader.Nerrors, 1u);
  EXPECT_EQ(reader.Nbad_events, 1u);
}

// Opposite-order events that the conversion must refuse as a whole, each
// followed in its block by a good event that must still come out.
TEST(ZTTARN, RefusesMalformedOppositeOrderEventsWhole) {
  using namespace tarntest;
  struct Case {
    const char* name;
    std::vector<uint32_t> host_words;  // written byte-reversed word by word
    uint32_t code;
    const char* text;
  };
  const Case cases[] = {
      {"bank of content type 0x3",
       {2, 0x00010300, 5},
       ZTTARN::ZTTARN_UNKNOWN_BANK_TYPE,
       "WARNING: unknown bank type (0x3)"},
      {"segment as long as the words left",
       {3, 0x00012000, 0x01010002, 5},
       ZTTARN::ZTTARN_BANK_TRUNCATED,
       "Segment length word exceeds valid words in buffer (3 > 2)"},
      {"nested bank beyond its container, more events after it",
       {6, 0x00011000, 5, 0x00020100, 1, 2, 3},
       ZTTARN::ZTTARN_BANK_TRUNCATED,
       "WARNING: Bank length word exceeds valid words in buffer (6 > 5)"},
      {"nested failure deep inside an otherwise whole event",
       {9, 0x00011000, 7, 0x00021000, 5, 0x00032000, 0x01010005, 1, 2, 3},
       ZTTARN::ZTTARN_BANK_TRUNCATED,
       "Segment length word exceeds valid words in buffer (6 > 4)"},
      {"nested bank of length 0",
       {3, 0x00011000, 0, 0x00020100},
       ZTTARN::ZTTARN_BANK_TRUNCATED,
       "WARNING: Bank length word of 0 leaves no room for its second header word"},
  };
  const std::vector<uint32_t> good = Words(Bank32(9, 1, {0xabcdef01}), Order::kOpposite);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> bad;
    for (uint32_t w : c.host_words)
      bad.push_back(Reversed32(w));
    const std::string path = TempPath("refused");
    WriteFile(path, Concat({Block({bad, good}, Order::kOpposite), EndBlock(Order::kOpposite, 2)}));
    ZTTARN reader(path);
    std::vector<uint32_t> buffer(64);
    EXPECT_FALSE(reader.read(buffer.data(), 64));
    EXPECT_EQ(reader.err_code, c.code);
    EXPECT_EQ(reader.err_mess.str(), c.text);
    EXPECT_EQ(reader.Nbad_events, 1u);
    ASSERT_TRUE(reader.read(buffer.data(), 64));
    EXPECT_EQ(std::vector<uint32_t>(buffer.begin(), buffer.begin() + 3),
              (std::vector<uint32_t>{2, 0x00090101, 0xabcdef01}));
  }
}

TEST(ZTTARN, AMillionDeepOppositeOrderNestConvertsWithoutRecursion) {
  constexpr uint32_t kDepth = 1000000;
  std::vector<uint32_t> host(2 * kDepth + 1);
  for (uint32_t level = 0; level < kDepth; ++level) {
    host[2 * level] = 2 * (kDepth - level);
    host[2 * level + 1] = 0x00011000;
  }
  host[2 * kDepth - 1] = 0x00010100;
  host[2 * kDepth] = 0x01020304;
  std::vector<uint32_t> file_words;
  for (uint32_t w : host)
    file_words.push_back(tarntest::Reversed32(w));
  const std::string path = TempPath("deep");
  tarntest::WriteFile(path, Concat({tarntest::Block({file_words}, Order::kOpposite),
                                    tarntest::EndBlock(Order::kOpposite, 2)}));
  const ReadResult r = ReadFile(path);
  ASSERT_EQ(r.events.size(), 1u);
  EXPECT_EQ(r.events[0], host);
  EXPECT_THROW(tarn::tarnDOMTree(r.events[0].data(), r.events[0].size(), "tarn"),
               tarn::tarnException);
}

TEST(ZTTARN, PrintsTheConvertedBlockHeaderAndItsStatistics) {
  const std::string path = TempPath("print");
  tarntest::WriteFile(
      path,
      Concat({tarntest::Block({tarntest::Words(tarntest::Bank32(1, 1, {5}), Order::kOpposite)},
                              Order::kOpposite, 7),
              tarntest::EndBlock(Order::kOpposite, 8)}));
  ZTTARN reader(path);
  std::vector<uint32_t> buffer(16);
  ASSERT_TRUE(reader.read(buffer.data(), 16));
  testing::internal::CaptureStdout();
  reader.PrintTARNBlockHeader();
  reader.PrintStats();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(" Block Length: 0x0000000b (11 words = 0 kB)\n"), std::string::npos) << out;
  EXPECT_NE(out.find(" Block Number: 0x00000007\n"), std::string::npos);
  EXPECT_NE(out.find("   Magic word: 0xb5e30100 (after swapping)\n"), std::string::npos);
  EXPECT_NE(out.find("Byte swapping is needed\n"), std::string::npos);
  EXPECT_NE(out.find("TARN Statistics for " + path + " :\n"), std::string::npos);
  EXPECT_NE(out.find("    Nevents: 1\n"), std::string::npos);
}

TEST(ZTTARN, ReportsAFileThatCannotBeOpened) {
  ZTTARN reader(TempPath("no_such_file"));
  EXPECT_FALSE(reader.is_open);
  EXPECT_EQ(reader.err_mess.str(), "Unable to open TARN file: " + TempPath("no_such_file"));
  uint32_t word = 0;
  EXPECT_FALSE(reader.read(&word, 1));
}

// Every truncation, and seeded bit flips, of a file with every kind of
// structure, in both byte orders: the reader ends, what it hands out is whole,
// and the bank tree accepts or refuses it with its exception.
TEST(ZTTARN, TruncatedAndFlippedFilesEndCleanly) {
  std::mt19937 random(8);
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const std::vector<uint32_t> file = RichFile(order);
    std::vector<uint8_t> bytes(file.size() * 4);
    std::memcpy(bytes.data(), file.data(), bytes.size());
    auto check = [&](const std::vector<uint8_t>& damaged) {
      const std::string path = TempPath("damaged");
      tarntest::WriteFile(path, damaged);
      ZTTARN reader(path);
      const ReadResult r = ReadAll(reader, 1000);
      for (const auto& words : r.events) {
        ASSERT_EQ(words.size(), static_cast<std::size_t>(words[0]) + 1);
        try {
          tarn::tarnDOMTree tree(words.data(), words.size(), "tarn");
        } catch (const tarn::tarnException&) {
        }
      }
    };
    for (std::size_t n = 0; n < bytes.size(); n += 3) {
      check(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n));
    }
    for (int trial = 0; trial < 1500; ++trial) {
      std::vector<uint8_t> damaged = bytes;
      for (int f = 0; f <= trial % 4; ++f)
        damaged[random() % damaged.size()] ^= 1u << (random() % 8);
      check(damaged);
    }
  }
}

}  // namespace
