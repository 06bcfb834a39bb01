// Template matching: streams written from other templates than the built-in one.

#include <ZOHM/zohm_s.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "ZohmTestBytes.h"

using ::testing::HasSubstr;
using zohm_test::Bytes;

namespace {

/// The built-in template with the line that contains `old_line` replaced by `new_lines`.
std::string Edited(std::string text, const std::string& old_line, const std::string& new_lines) {
  const std::size_t at = text.find(old_line);
  EXPECT_NE(at, std::string::npos) << old_line;
  const std::size_t begin = text.rfind('\n', at) + 1;
  const std::size_t end = text.find('\n', at) + 1;
  return text.replace(begin, end - begin, new_lines);
}

/// A record of one physics event whose content after eventNo and runNo is `children`.
std::string Event(const std::function<void(Bytes&)>& children) {
  return Bytes()
      .block([&](Bytes& r) {
        r.word(0).block([&](Bytes& e) {
          e.word(1).word(42).word(9000);
          children(e);
        });
      })
      .str();
}

/// Reads one record of `header` + `record`; the warnings on standard error.
std::string ReadOne(const std::string& header, const std::string& record, zohm_s::ZOHM& out) {
  std::istringstream in(header + record);
  testing::internal::CaptureStderr();
  try {
    zohm_s::istream stream(in);
    stream >> out;
  } catch (...) {
    testing::internal::GetCapturedStderr();
    throw;
  }
  return testing::internal::GetCapturedStderr();
}

const std::string kBuiltIn = zohm_s::ZOHM::DocumentString();

/// One straw with a hit (q 1.5) and a truth hit (itrack 7) in a hit view whose
/// cdcStraw children are `straw_children` (the blocks after ring and straw).
std::string StrawEvent(const std::function<void(Bytes&)>& straw_children) {
  return Event([&](Bytes& e) {
    e.word(0);  // reaction
    e.block([&](Bytes& view) {
      view.block([&](Bytes& cdc) {
        cdc.block([&](Bytes& straws) {
          straws.word(1).word(3).word(4);
          straw_children(straws);
        });
        cdc.word(0);
      });
      view.empty_blocks(17);
    });
    e.word(0);  // reconView
  });
}

void HitBlock(Bytes& b) {
  b.block([](Bytes& h) { h.word(1).f(1.5f).f(2.0f); });
}
void TruthHitBlock(Bytes& b) {
  b.block([](Bytes& h) { h.word(1).f(0).word(7).word(8).f(0).f(0); });
}

TEST(ZohmMatching, ChildrenInAnotherOrderLandInTheirOwnViews) {
  // The stream lists only origin and then momentum under tracktimebased.
  std::string header = kBuiltIn;
  const std::string track_line = "<tracktimebased ";
  const std::size_t begin = header.find('\n', header.find(track_line)) + 1;
  const std::size_t end = header.rfind('\n', header.find("</tracktimebased>")) + 1;
  header.replace(begin, end - begin,
                 "        <origin t=\"float\" vx=\"float\" vy=\"float\" vz=\"float\" />\n"
                 "        <momentum E=\"float\" px=\"float\" py=\"float\" pz=\"float\" />\n");
  const std::string record = Event([](Bytes& e) {
    e.word(0).word(0);  // reaction, hitView
    e.block([](Bytes& recon) {
      recon.block([](Bytes& tracks) {
        tracks.word(1).f(0.5f).word(3).word(11).f(2.5f).word(12).word(13);
        tracks.block([](Bytes& origin) { origin.f(1).f(2).f(3).f(4); });
        tracks.block([](Bytes& momentum) { momentum.f(5).f(6).f(7).f(8); });
      });
    });
  });
  zohm_s::ZOHM out;
  EXPECT_EQ(ReadOne(header, record, out), "");
  zohm_s::Tracktimebased& track = out.getTracktimebaseds().front();
  EXPECT_EQ(track.getNdof(), 3);
  EXPECT_EQ(track.getOrigin().getVz(), 4.0f);
  EXPECT_EQ(track.getMomentum().getE(), 5.0f);
  EXPECT_EQ(track.getPropertiesList().size(), 0);
  EXPECT_EQ(track.getErrorMatrixs().size(), 0);
}

TEST(ZohmMatching, ExtraMissingAndChangedTags) {
  struct Case {
    const char* what;
    std::string header;
    std::function<void(Bytes&)> straw_children;
    int hits;
    std::string warning;
  };
  const std::string hit_line = "<cdcStrawHit maxOccurs=\"unbounded\" q=\"float\" t=\"float\" />";
  const std::vector<Case> cases = {
      {"unchanged", kBuiltIn,
       [](Bytes& b) {
         HitBlock(b);
         TruthHitBlock(b);
       },
       1, ""},
      {"extra tag, skipped without a word",
       Edited(kBuiltIn, hit_line,
              "          " + hit_line +
                  "\n          <cdcStrawNoise level=\"int\" maxOccurs=\"unbounded\" />\n"),
       [](Bytes& b) {
         HitBlock(b);
         b.block([](Bytes& noise) { noise.word(2).word(5).word(6); });
         TruthHitBlock(b);
       },
       1, ""},
      {"missing tag", Edited(kBuiltIn, hit_line, ""), [](Bytes& b) { TruthHitBlock(b); }, 0, ""},
      {"changed tag, skipped whole",
       Edited(kBuiltIn, hit_line,
              "          <cdcStrawHit maxOccurs=\"unbounded\" q=\"float\" t=\"float\" z=\"float\" "
              "/>\n"),
       [](Bytes& b) {
         b.block([](Bytes& h) { h.word(1).f(1.5f).f(2.0f).f(3.0f); });
         TruthHitBlock(b);
       },
       0,
       "zohm_s::istream::collide warning:\ntag cdcStrawHit in input file does not match c++ header "
       "zohm_s\n  input file: <cdcStrawHit maxOccurs=\"unbounded\" q=\"float\" t=\"float\" "
       "z=\"float\" "
       "/>\n  c++ header: <cdcStrawHit maxOccurs=\"unbounded\" q=\"float\" t=\"float\" />\n  === "
       "Tag "
       "cdcStrawHit will be ignored, rebuild to cure the problem ===\n"},
      {"blanks, tabs and closings that do not count",
       Edited(kBuiltIn, hit_line,
              "          <cdcStrawHit  maxOccurs=\"unbounded\"\tq=\"float\"   t=\"float\"/>\n"),
       [](Bytes& b) {
         HitBlock(b);
         TruthHitBlock(b);
       },
       1, ""},
  };
  for (const Case& c : cases) {
    zohm_s::ZOHM out;
    EXPECT_EQ(ReadOne(c.header, StrawEvent(c.straw_children), out), c.warning) << c.what;
    ASSERT_EQ(out.getCdcStraws().size(), 1) << c.what;
    EXPECT_EQ(out.getCdcStrawHits().size(), c.hits) << c.what;
    if (c.hits) {
      EXPECT_EQ(out.getCdcStrawHits().front().getQ(), 1.5f);
    }
    ASSERT_EQ(out.getCdcStrawTruthHits().size(), 1) << c.what;
    EXPECT_EQ(out.getCdcStrawTruthHits().front().getItrack(), 7) << c.what;
    EXPECT_EQ(out.getCdcStrawTruthHits().front().getStraw(), 4) << c.what;
  }
}

TEST(ZohmMatching, HeadersThatCannotBeOpened) {
  zohm_s::ZOHM out;
  const std::string record = Event([](Bytes& e) { e.empty_blocks(3); });
  try {
    ReadOne(Edited(kBuiltIn, "<ZOHM class=\"s\"",
                   "<ZOHM class=\"r\" version=\"1.0\" xmlns=\"urn:vexmoor:zohm:template\">\n"),
            record, out);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("tag ZOHM in input file does not match c++ header zohm_s"));
  }
  try {
    ReadOne(Edited(kBuiltIn, "    </reaction>", ""), record, out);
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("zohm_s::istream::getEndTag error - bad header format\n"));
    EXPECT_THAT(e.what(), HasSubstr("   end tag </reaction> not found.\n"));
  }
}

}  // namespace
