#include <TARN/tarnDOMTree.h>

#include <gtest/gtest.h>

#include <random>

#include "TarnBuilder.h"

using tarn::tarnDOMNode;
using tarn::tarnDOMTree;
using tarn::tarnException;

namespace {

// A built event as the hall's data acquisition writes it, in host order, by hand:
// physics-event bank (tag 0xff50, 2 triggers) holding a trigger bank of segments
// and one crate bank of module banks.
const std::vector<uint32_t> kEvent = {
    23,         0xff501002,  // event: 23 words follow, bank of banks, num 2
    11,         0xff232002,  // trigger bank: bank of segments, num 2 (crates)
    0x000a0004,              // segment tag 0, 64-bit, 4 words
    100,        0,           //   first event number 100
    7,          3000,        //   run word: run 3000 in the high half, type 7
    0x00850002,              // segment tag 0, padding 2 bytes, 16-bit, 2 words: 3 values
    0x00020001, 0x00000003,  //   values 1, 2, 3 (memory order, little-endian host)
    0x1f010001, 0x11223344,  // segment tag 31, 32-bit, 1 word
    9,          0x00011002,  // crate bank, tag 1, bank of banks, num 2
    3,          0x00060101,  //   module bank tag 6, 32-bit, num 1: 2 words
    0xdeadbeef, 0x12345678, 3, 0x00620700,  //   text bank tag 0x62, characters: "abcdefg\0"
    0x64636261, 0x00676665,
};

TEST(tarnDOMTree, BuildsTheTreeOfABuiltEventInBufferOrder) {
  static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the hand-written words assume it");
  tarnDOMTree tree(kEvent.data(), "tarn");
  auto nodes = tree.getNodeList();
  ASSERT_EQ(nodes->size(), 8u);

  struct Expected {
    uint16_t tag;
    int num;
    int type;
    int parent;  // index into the list, -1 for the root
  };
  const Expected expected[] = {{0xff50, 2, 0x10, -1}, {0xff23, 2, 0x20, 0}, {0, 0, 0xa, 1},
                               {0, 0, 0x5, 1},        {31, 0, 0x1, 1},      {1, 2, 0x10, 0},
                               {6, 1, 0x1, 5},        {0x62, 0, 0x7, 5}};
  for (std::size_t i = 0; i < nodes->size(); ++i) {
    const tarnDOMNode* node = (*nodes)[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(node->tag, expected[i].tag);
    EXPECT_EQ(node->num, expected[i].num);
    EXPECT_EQ(node->contentType, expected[i].type);
    EXPECT_EQ(node->getParent(), expected[i].parent < 0 ? nullptr : (*nodes)[expected[i].parent]);
  }

  const auto* times = (*nodes)[2]->getVector<uint64_t>();
  ASSERT_NE(times, nullptr);
  EXPECT_EQ(*times, (std::vector<uint64_t>{100, 3000ull << 32 | 7}));
  EXPECT_EQ(*(*nodes)[3]->getVector<uint16_t>(), (std::vector<uint16_t>{1, 2, 3}));
  EXPECT_EQ(*(*nodes)[4]->getVector<uint32_t>(), (std::vector<uint32_t>{0x11223344}));
  EXPECT_EQ((*nodes)[4]->getVector<uint16_t>(), nullptr);

  auto crate_children = (*nodes)[5]->getChildren();
  ASSERT_EQ(crate_children->size(), 2u);
  EXPECT_EQ(*(*crate_children)[0]->getVector<uint32_t>(),
            (std::vector<uint32_t>{0xdeadbeef, 0x12345678}));
  const auto* text = (*crate_children)[1]->getVector<unsigned char>();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(reinterpret_cast<const char*>(text->data()), "abcdefg");

  auto longs = tree.getNodeList(tarn::typeIs<uint64_t>());
  ASSERT_EQ(longs->size(), 1u);
  EXPECT_EQ((*longs)[0], (*nodes)[2]);
}

TEST(tarnDOMTree, DescendsContainerSegmentsAndTagSegments) {
  using namespace tarntest;
  Node inner = Container(Node::kSegment, 5, 0, 0xc, {TagSegment32(0x123, {7, 8})});
  Node event = BankOfSegments(0x10, 1, {inner, Segment32(6, {9})});
  const auto words = Words(event);
  tarnDOMTree tree(words.data(), words.size(), "tarn");
  auto nodes = tree.getNodeList();
  ASSERT_EQ(nodes->size(), 4u);
  EXPECT_EQ((*nodes)[1]->structure, tarn::Structure::kSegment);
  EXPECT_EQ((*nodes)[2]->structure, tarn::Structure::kTagSegment);
  EXPECT_EQ((*nodes)[2]->tag, 0x123);
  EXPECT_EQ((*nodes)[2]->getParent(), (*nodes)[1]);
  EXPECT_EQ(*(*nodes)[2]->getVector<uint32_t>(), (std::vector<uint32_t>{7, 8}));
  EXPECT_EQ(*(*nodes)[3]->getVector<uint32_t>(), (std::vector<uint32_t>{9}));
}

TEST(tarnDOMTree, RefusesMalformedWordsNamingTheWord) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    const char* message_part;
  };
  const Case cases[] = {
      {"event longer than its words", {5, 0x00011000, 1, 0x00020100}, "word 0"},
      {"child bank beyond its container", {4, 0x00011000, 5, 0x00020100, 1}, "word 2"},
      {"nested bank of length 0", {3, 0x00011000, 0, 0x00020100}, "length word 0"},
      {"bank header cut after one word", {2, 0x00011000, 0}, "header needs 2 words"},
      {"segment beyond its container", {3, 0x00012000, 0x01010002, 1}, "word 2"},
      {"refused content type", {2, 0x00010300, 1}, "content type 0x3"},
      {"refused segment content type", {3, 0x00012000, 0x010f0001, 1}, "content type 0xf"},
      {"64-bit data in odd words", {2, 0x00010a00, 1}, "odd number"},
      {"16-bit padding of one byte", {3, 0x00012000, 0x01450001, 1}, "padding"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      tarnDOMTree tree(c.words.data(), c.words.size(), "tarn");
      ADD_FAILURE() << "accepted";
    } catch (const tarnException& e) {
      EXPECT_NE(std::string(e.what()).find(c.message_part), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("\"tarn\""), std::string::npos) << e.what();
    }
  }
}

TEST(tarnDOMTree, AMillionDeepNestEndsCleanly) {
  constexpr uint32_t kDepth = 1000000;
  std::vector<uint32_t> words(2 * kDepth + 1);
  for (uint32_t level = 0; level < kDepth; ++level) {
    words[2 * level] = 2 * (kDepth - level);  // the rest of the buffer follows
    words[2 * level + 1] = (level + 1u) << 16 | 0x1000u;
  }
  words[2 * kDepth] = 0;
  words[2 * kDepth - 1] = 0x00010100;  // innermost: one 32-bit word
  words[2 * kDepth - 2] = 2;
  EXPECT_THROW(tarnDOMTree(words.data(), words.size(), "tarn"), tarnException);

  // Nesting up to the limit is accepted.
  const uint32_t depth = tarnDOMTree::kMaxDepth + 1;  // root plus kMaxDepth levels
  std::vector<uint32_t> ok(2 * depth + 1);
  for (uint32_t level = 0; level < depth; ++level) {
    ok[2 * level] = 2 * (depth - level);
    ok[2 * level + 1] = 0x1000u;
  }
  ok[2 * depth - 1] = 0x00000100;
  ok[2 * depth - 2] = 2;
  tarnDOMTree tree(ok.data(), ok.size(), "tarn");
  EXPECT_EQ(tree.size(), depth);
}

TEST(tarnDOMTree, EveryTruncationAndSeededFlipsEndInATreeOrAnException) {
  std::mt19937 random(20261228);
  int built = 0;
  int refused = 0;
  auto attempt = [&](const std::vector<uint32_t>& words, std::size_t available) {
    try {
      tarnDOMTree tree(words.data(), available, "tarn");
      auto nodes = tree.getNodeList();
      for (const tarnDOMNode* node : *nodes) {
        for (const tarnDOMNode* child : node->children())
          EXPECT_EQ(child->getParent(), node);
      }
      ++built;
    } catch (const tarnException&) {
      ++refused;
    }
  };
  for (std::size_t n = 1; n <= kEvent.size(); ++n)
    attempt(kEvent, n);
  EXPECT_EQ(built, 1);  // only the whole event
  for (int trial = 0; trial < 20000; ++trial) {
    std::vector<uint32_t> words = kEvent;
    const int flips = 1 + trial % 3;
    for (int f = 0; f < flips; ++f) {
      words[random() % words.size()] ^= 1u << (random() % 32);
    }
    attempt(words, words.size());
  }
  EXPECT_GT(refused, 1000);
  EXPECT_GT(built, 1000);
}

TEST(tarnDOMTree, PrintsOneLinePerNode) {
  tarnDOMTree tree(kEvent.data(), "tarn");
  const std::string text = tree.toString();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 8);
  EXPECT_NE(text.find("      bank tag=0x6 num=1 type=0x1 n=2 : 0xdeadbeef 0x12345678"),
            std::string::npos)
      << text;
}

}  // namespace
