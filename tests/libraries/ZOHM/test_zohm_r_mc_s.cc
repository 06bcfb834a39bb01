// The summary ("r") and generator ("mc_s") bindings: templates, golden bytes and
// the stream as the summary writer makes it.

#include <bzlib.h>
#include <ZOHM/zohm_mc_s.hpp>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "ZohmTestBytes.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zohm_test::Bytes;
using zohm_test::HexWords;

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

int Lines(const std::string& text) {
  return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

TEST(ZohmSchemas, TemplatesOfTheTables) {
  const std::string r = zohm_r::ZOHM::DocumentString();
  const std::string mc_s = zohm_mc_s::ZOHM::DocumentString();
  EXPECT_EQ(r, ReadFile(VEXMOOR_SOURCE_DIR "/libraries/ZOHM/schemas/zohm_r.xml"));
  EXPECT_EQ(mc_s, ReadFile(VEXMOOR_SOURCE_DIR "/libraries/ZOHM/schemas/zohm_mc_s.xml"));
  EXPECT_EQ(r.size(), 4895u);
  EXPECT_EQ(Lines(r), 44);
  EXPECT_EQ(mc_s.size(), 1083u);
  EXPECT_EQ(Lines(mc_s), 22);
  zohm_r::ZOHM summary;
  EXPECT_EQ(summary.getVersion(), "1.0.1");
  zohm_mc_s::ZOHM generated;
  EXPECT_EQ(generated.getVersion(), 1.0f);
}

template <class Binding, class Record>
std::string Written(Record& record) {
  std::ostringstream out;
  {
    typename Binding::ostream stream(out);
    stream << record;
  }
  return out.str().substr(Record::DocumentString().size());
}

struct Mc {
  using ostream = zohm_mc_s::ostream;
};
struct R {
  using ostream = zohm_r::ostream;
};

TEST(ZohmSchemas, GeneratorRecordBytes) {
  zohm_mc_s::ZOHM empty;
  EXPECT_THAT(HexWords(Written<Mc>(empty)), ElementsAre("00000004", "00000000"));

  zohm_mc_s::ZOHM record;
  zohm_mc_s::PhysicsEvent& event = record.addPhysicsEvents(1, -1).front();
  event.setEventNo(1);
  event.setRunNo(2);
  zohm_mc_s::Reaction& bare = event.addReactions(1, -1).front();
  bare.setType(3);
  zohm_mc_s::Vertex& vertex = event.addReactions(1, -1).front().addVertices(1, -1).front();
  zohm_mc_s::Product& with = vertex.addProducts(1, -1).front();
  with.setPdgtype(211);
  with.setType(PiPlus);
  with.addMomenta(1, -1).front().setE(1.5f);
  with.addPropertiesList(1, -1).front().setCharge(1);
  vertex.addProducts(1, -1).front().addMomenta(1, -1);
  vertex.addOrigins(1, -1).front().setVz(65.0f);

  const std::string expected =
      Bytes()
          .block([](Bytes& r) {
            r.block([](Bytes& events) {
              events.word(1).word(1).word(2).block([](Bytes& reactions) {
                reactions.word(2);
                reactions.word(3).f(0).empty_blocks(4);  // 24 bytes
                reactions.word(0).f(0).empty_blocks(2).block([](Bytes& vertices) {
                  vertices.word(1).block([](Bytes& products) {
                    products.word(2);
                    products.word(0).word(0).word(0).word(0).word(211).word(8);  // 56 bytes
                    products.block([](Bytes& m) { m.f(1.5f).f(0).f(0).f(0); });
                    products.block([](Bytes& p) { p.word(1).f(0); });
                    products.word(0).word(0).word(0).word(0).word(0).word(0);  // 48 bytes
                    products.block([](Bytes& m) { m.f(0).f(0).f(0).f(0); }).word(0);
                  });
                  vertices.block([](Bytes& o) { o.f(0).f(0).f(0).f(65.0f); });
                });
                reactions.word(0);  // random
              });
            });
          })
          .str();
  EXPECT_EQ(HexWords(Written<Mc>(record)), HexWords(expected));

  // Lookups climb to the nearest element that stores the name.
  EXPECT_EQ(record.getRandoms().size(), 0);
  zohm_mc_s::Random& random = bare.addRandoms(1, -1).front();
  EXPECT_EQ(random.getAttribute("type"), bare.getAttribute("type"));
  EXPECT_EQ(vertex.getAttribute("vx"), nullptr);
  EXPECT_EQ(with.getMomentum().getType(), static_cast<int>(PiPlus));
  EXPECT_EQ(random.getMaxOccurs(), 1);
}

TEST(ZohmSchemas, SummaryStreamAsTheWriterMakesIt) {
  zohm_r::ZOHM record;
  zohm_r::ReconstructedPhysicsEvent& event = record.addReconstructedPhysicsEvents(1, -1).front();
  event.setEventNo(7);
  event.setRunNo(9000);
  event.addDetectorMatcheses(1, -1).front().addBcalMatchParamses(1, -1).front().setTrack(2);
  event.addTriggers(1, -1).front().setL1b(true);
  event.addChargedTracks(1, -1).front().addHitlayerses(1, -1).front().setCDCrings(5);

  std::ostringstream out;
  {
    zohm_r::ostream stream(out);
    stream.setCompression(zohm_r::k_bz2_compression);
    stream.setIntegrityChecks(zohm_r::k_crc32_integrity);
    stream << record;
  }
  const std::string bytes = out.str();
  const std::string& header = zohm_r::ZOHM::DocumentString();
  ASSERT_EQ(bytes.substr(0, header.size()), header);
  EXPECT_THAT(HexWords(bytes.substr(header.size(), 16)),
              ElementsAre("00000001", "00000008", "00000000", "00000020"));

  // The rest is one bzip2 stream, undone here with the bare library.
  std::vector<char> plain(1 << 16);
  unsigned int size = static_cast<unsigned int>(plain.size());
  std::string compressed = bytes.substr(header.size() + 16);
  ASSERT_EQ(BZ2_bzBuffToBuffDecompress(plain.data(), &size, compressed.data(),
                                       static_cast<unsigned int>(compressed.size()), 0, 0),
            BZ_OK);
  const std::vector<std::string> words = HexWords(std::string(plain.data(), size));
  EXPECT_THAT(std::vector<std::string>(words.begin(), words.begin() + 4),
              ElementsAre("00000001", "00000008", "00000000", "00000021"));
  const Bytes content = Bytes().block([](Bytes& r) {
    r.block([](Bytes& e) {
      e.word(7).word(9000).empty_blocks(7);
      e.block([](Bytes& tracks) {
        tracks.word(1).word(0).str("").word(0);  // candidateId, jtag, ptype
        tracks.word(0).block([](Bytes& h) { h.word(5).word(0); }).word(0).word(0);
      });
      e.empty_blocks(3);
      e.block([](Bytes& t) { t.word(0).word(1).word(0).str(""); });
      e.block([](Bytes& m) {
        m.str("").block([](Bytes& b) { b.word(1).f(0).f(0).f(0).word(0).f(0).f(0).word(2); });
        m.empty_blocks(9);
      });
    });
  });
  const std::vector<std::string> record_words = HexWords(content.str());
  EXPECT_EQ(std::vector<std::string>(words.begin() + 4, words.end() - 1), record_words);
  EXPECT_EQ(words.size(), 4 + record_words.size() + 1);  // and its CRC word

  // Read back, the CRC agrees and the record is the one written.
  std::istringstream in(bytes);
  zohm_r::istream stream(in);
  zohm_r::ZOHM back;
  testing::internal::CaptureStderr();
  stream >> back;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(back.getReconstructedPhysicsEvent().getRunNo(), 9000);
  EXPECT_TRUE(back.getTriggers().front().getL1b());
  EXPECT_EQ(back.getHitlayerses().front().getCDCrings(), 5);
  EXPECT_EQ(back.getBcalMatchParamses().front().getTrack(), 2);
  EXPECT_EQ(back.getMcmatchs().size() + back.getTofStatuses().size(), 0);
}

TEST(ZohmSchemas, EachBindingRefusesTheOthersStreams) {
  std::ostringstream summary;
  { zohm_r::ostream stream(summary); }
  std::istringstream in(summary.str());
  try {
    zohm_s::istream stream(in);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("zohm_s::istream::collide warning:\ntag ZOHM in input file"));
  }
  std::istringstream cut(zohm_mc_s::ZOHM::DocumentString().substr(0, 500));
  try {
    zohm_mc_s::istream stream(cut);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "zohm_mc_s::istream::istream error - invalid zohm header");
  }
}

}  // namespace
