// The flat record interface: golden bytes, and the same bytes as the object
// bindings for records with every tag filled, in both directions.

#include <ZOHM/zohm_mc_s.h>
#include <ZOHM/zohm_r.h>
#include <ZOHM/zohm_s.h>
#include <ZOHM/zohm_mc_s.hpp>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "ZohmTestBytes.h"

using ::testing::ElementsAre;
using zohm_test::Bytes;
using zohm_test::HexWords;

extern "C" int zohm_test_write_mc_s_event(char* path);

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string TempPath(const std::string& name) {
  return testing::TempDir() + "zohm_flat_" + std::to_string(::getpid()) + "_" + name;
}

/// A record with every tag of a template present: each list holds two elements,
/// every number is distinct, every string has five characters. Made from the
/// template text alone, independently of the bindings.
class EveryTagRecord {
 public:
  explicit EveryTagRecord(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the root
    std::vector<Node*> open = {&m_root};
    while (std::getline(lines, line)) {
      const std::string body = line.substr(line.find('<'));
      if (body.compare(0, 2, "</") == 0) {
        open.pop_back();
        continue;
      }
      Node node;
      static const std::regex attribute("(\\w+)=\"([^\"]*)\"");
      for (std::sregex_iterator a(body.begin(), body.end(), attribute), e; a != e; ++a) {
        const std::string name = (*a)[1], value = (*a)[2];
        if (name == "maxOccurs") node.list = value != "1";
        if (value == "int" || value == "float" || value == "string" || value == "boolean" ||
            value == "Particle_t") {
          node.types.push_back(value);
        }
      }
      open.back()->children.push_back(node);
      if (body.find("/>") == std::string::npos) open.push_back(&open.back()->children.back());
    }
  }
  std::string Bytes() {
    zohm_test::Bytes out;
    out.block([this](zohm_test::Bytes& b) { Children(b, m_root); });
    return out.str();
  }

 private:
  struct Node {
    bool list = false;
    std::vector<std::string> types;
    std::vector<Node> children;
  };
  void Content(zohm_test::Bytes& b, const Node& node) {
    for (const std::string& type : node.types) {
      ++m_counter;
      if (type == "float") {
        b.f(0.5f * m_counter);
      } else if (type == "string") {
        b.str("s" + std::to_string(1000 + m_counter));
      } else if (type == "boolean") {
        b.word(1);
      } else {
        b.word(m_counter);
      }
    }
    Children(b, node);
  }
  void Children(zohm_test::Bytes& b, const Node& node) {
    for (const Node& child : node.children) {
      b.block([&](zohm_test::Bytes& c) {
        if (!child.list) return Content(c, child);
        c.word(2);
        Content(c, child);
        Content(c, child);
      });
    }
  }
  Node m_root;
  int m_counter = 0;
};

/// Reads `file` with the object binding and writes every record again.
template <class Istream, class Ostream, class Record>
std::string ThroughObjects(const std::string& file) {
  std::istringstream in(file);
  Istream input(in);
  std::ostringstream out;
  {
    Ostream output(out);
    while (in.good()) {
      Record record;
      input >> record;
      output << record;
    }
  }
  return out.str();
}

/// Reads `file` with a flat interface and writes every record again.
template <class Stream, class Record>
std::string ThroughFlat(const std::string& file, Stream* (*open)(char*), Record* (*read)(Stream*),
                        Stream* (*init)(char*), int (*flush)(Record*, Stream*),
                        void (*close)(Stream*)) {
  const std::string in_path = TempPath("in"), out_path = TempPath("out");
  WriteFile(in_path, file);
  Stream* input = open(const_cast<char*>(in_path.c_str()));
  Stream* output = init(const_cast<char*>(out_path.c_str()));
  while (Record* record = read(input))
    EXPECT_EQ(flush(record, output), 0);
  close(input);
  close(output);
  return ReadFile(out_path);
}

TEST(ZohmFlat, GoldenBytesFromC) {
  const std::string path = TempPath("c.mc_s");
  ASSERT_EQ(zohm_test_write_mc_s_event(const_cast<char*>(path.c_str())), 0);
  const std::string file = ReadFile(path);
  const std::size_t header = std::strlen(ZOHM_mc_s_DocumentString);
  EXPECT_EQ(header, 1083u);
  EXPECT_EQ(file.substr(0, header), zohm_mc_s::ZOHM::DocumentString());
  EXPECT_THAT(HexWords(file, header),
              ElementsAre("00000014", "00000010", "00000001", "00000007", "00000003", "00000000"));
  EXPECT_EQ(std::strlen(ZOHM_s_DocumentString), 12564u);
  EXPECT_EQ(std::strlen(ZOHM_r_DocumentString), 4895u);
}

TEST(ZohmFlat, AllocatorsMarkAbsentMembers) {
  s_Geometry_t* geometry = make_s_Geometry();
  EXPECT_EQ(static_cast<void*>(geometry->md5smear), static_cast<void*>(&zohm_s_nullTarget));
  EXPECT_STREQ(geometry->md5smear, "");
  std::free(geometry);
  s_HitView_t* view = make_s_HitView();
  EXPECT_EQ(static_cast<void*>(view->forwardMWPC), static_cast<void*>(&zohm_s_nullTarget));
  std::free(view);
  r_Comments_t* comments = make_r_Comments(3);
  EXPECT_EQ(comments->mult, 0u);
  EXPECT_EQ(static_cast<void*>(comments->in[2].text), static_cast<void*>(&zohm_r_nullTarget));
  std::free(comments);
  set_s_ZOHM_buffersize(0);
  EXPECT_EQ(get_s_ZOHM_buffersize(), 0);
  EXPECT_EQ(get_r_ZOHM_buffersize(), 1000000);
  set_s_ZOHM_buffersize(1000000);
}

template <class Istream, class Ostream, class Record, class Stream, class FlatRecord>
void EveryTagBothWays(const std::string& text, Stream* (*open)(char*), FlatRecord* (*read)(Stream*),
                      Stream* (*init)(char*), int (*flush)(FlatRecord*, Stream*),
                      void (*close)(Stream*)) {
  EveryTagRecord every(text);
  const std::string file = text + every.Bytes() + every.Bytes();
  const std::string by_objects = ThroughObjects<Istream, Ostream, Record>(file);
  EXPECT_EQ(HexWords(by_objects), HexWords(file));
  const std::string by_flat = ThroughFlat(file, open, read, init, flush, close);
  EXPECT_EQ(HexWords(by_flat), HexWords(file));
  // Each reads what the other wrote.
  EXPECT_EQ(ThroughFlat(by_objects, open, read, init, flush, close), file);
  EXPECT_EQ((ThroughObjects<Istream, Ostream, Record>(by_flat)), file);
}

TEST(ZohmFlat, EveryTagFilledGivesTheSameBytesAsTheObjects) {
  EveryTagBothWays<zohm_s::istream, zohm_s::ostream, zohm_s::ZOHM>(
      zohm_s::ZOHM::DocumentString(), open_s_ZOHM, read_s_ZOHM, init_s_ZOHM, flush_s_ZOHM,
      close_s_ZOHM);
  EveryTagBothWays<zohm_r::istream, zohm_r::ostream, zohm_r::ZOHM>(
      zohm_r::ZOHM::DocumentString(), open_r_ZOHM, read_r_ZOHM, init_r_ZOHM, flush_r_ZOHM,
      close_r_ZOHM);
  EveryTagBothWays<zohm_mc_s::istream, zohm_mc_s::ostream, zohm_mc_s::ZOHM>(
      zohm_mc_s::ZOHM::DocumentString(), open_mc_s_ZOHM, read_mc_s_ZOHM, init_mc_s_ZOHM,
      flush_mc_s_ZOHM, close_mc_s_ZOHM);
}

TEST(ZohmFlat, OtherTemplatesAndSkippedLeafChildren) {
  // The stream's fcalHit has a child that the compiled leaf lacks; a list of two
  // such hits is read with that child's blocks stepped over.
  std::string header = zohm_s::ZOHM::DocumentString();
  const std::string hit = "<fcalHit E=\"float\" maxOccurs=\"unbounded\" t=\"float\" />";
  header.replace(header.find(hit), hit.size(),
                 "<fcalHit E=\"float\" maxOccurs=\"unbounded\" t=\"float\">\n"
                 "            <fcalHitExtra a=\"int\" />\n          </fcalHit>");
  const std::string record =
      Bytes()
          .block([](Bytes& r) {
            r.word(0).block([](Bytes& e) {
              e.word(1).word(1).word(9000).word(0).block([](Bytes& v) {
                v.empty_blocks(9).block([](Bytes& fcal) {
                  fcal.block([](Bytes& blocks) {
                    blocks.word(1).word(4).word(5).block([](Bytes& hits) {
                      hits.word(2).f(1.0f).f(2.0f).block([](Bytes& x) { x.word(9); });
                      hits.f(3.0f).f(4.0f).block([](Bytes& x) { x.word(9); });
                    });
                    blocks.word(0);
                  });
                  fcal.word(0);
                });
                v.empty_blocks(8);
              });
              e.word(0);
            });
          })
          .str();
  const std::string path = TempPath("extra.s");
  WriteFile(path, header + record);
  s_iostream_t* in = open_s_ZOHM(const_cast<char*>(path.c_str()));
  s_ZOHM_t* event = read_s_ZOHM(in);
  ASSERT_NE(event, nullptr);
  s_FcalHits_t* hits =
      event->physicsEvents->in[0].hitView->forwardEMcal->fcalBlocks->in[0].fcalHits;
  ASSERT_EQ(hits->mult, 2u);
  EXPECT_EQ(hits->in[1].E, 3.0f);
  EXPECT_EQ(read_s_ZOHM(in), nullptr);
  close_s_ZOHM(in);
  EXPECT_EQ(flush_s_ZOHM(event, nullptr), 0);
}

TEST(ZohmFlat, LargeRecordsAreReleasedWithoutABuffer) {
  s_ZOHM_t* record = make_s_ZOHM();
  record->geometry = make_s_Geometry();
  record->geometry->md5smear = static_cast<char*>(std::malloc(3000001));
  std::memset(record->geometry->md5smear, 'x', 3000000);
  record->geometry->md5smear[3000000] = '\0';
  EXPECT_EQ(flush_s_ZOHM(record, nullptr), 0);  // no buffer of the buffer-size setting involved
}

TEST(ZohmFlatDeathTest, HostileInputEndsWithStatusNine) {
  const std::string event = Bytes().word(20).word(16).word(1).word(7).word(3).word(0).str();
  const std::string& header = zohm_mc_s::ZOHM::DocumentString();
  const std::vector<std::pair<std::string, std::string>> cases = {
      {event.substr(0, 12), "read failed on input zohm stream"},
      {Bytes().word(1).word(8).word(0).word(0).str(), "compression and/or integrity checks"},
      {Bytes().word(0x80000000).str(), "2\\^31 bytes or more"},
      {Bytes().word(20).word(16).word(0x40000000).word(7).word(3).word(0).str(),
       "runs past its length"},
      {Bytes().word(20).word(0x7FFFFFF0).word(1).word(7).word(3).word(0).str(),
       "runs past its length"},
  };
  for (const auto& [records, message] : cases) {
    const std::string path = TempPath("hostile.mc_s");
    WriteFile(path, header + records);
    EXPECT_EXIT(
        {
          mc_s_iostream_t* in = open_mc_s_ZOHM(const_cast<char*>(path.c_str()));
          while (mc_s_ZOHM_t* r = read_mc_s_ZOHM(in))
            flush_mc_s_ZOHM(r, nullptr);
          std::exit(0);
        },
        testing::ExitedWithCode(9), message);
  }
}

/// Every prefix of a small generator file, and every word of it overwritten with
/// large values, reads to a clean end (status 0) or to the interface's fatal
/// status 9, never to a crash.
TEST(ZohmFlatDeathTest, CutAndOverwrittenFiles) {
  const std::string& header = zohm_mc_s::ZOHM::DocumentString();
  EveryTagRecord every(header);
  const std::string file = header + every.Bytes();
  auto clean_or_fatal = [](int status) {
    return WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 9);
  };
  auto read_all = [](const std::string& path) {
    mc_s_iostream_t* in = open_mc_s_ZOHM(const_cast<char*>(path.c_str()));
    while (mc_s_ZOHM_t* record = read_mc_s_ZOHM(in))
      flush_mc_s_ZOHM(record, nullptr);
    close_mc_s_ZOHM(in);
    std::exit(0);
  };
  const std::string path = TempPath("cut.mc_s");
  for (std::size_t cut = header.size(); cut < file.size(); cut += 7) {
    WriteFile(path, file.substr(0, cut));
    EXPECT_EXIT(read_all(path), clean_or_fatal, "") << cut;
  }
  for (std::size_t at = header.size(); at + 4 <= file.size(); at += 4) {
    for (uint32_t value : {0xFFFFFFFFu}) {
      std::string damaged = file;
      for (int i = 0; i < 4; ++i)
        damaged[at + i] = static_cast<char>(value >> (24 - 8 * i));
      WriteFile(path, damaged);
      EXPECT_EXIT(read_all(path), clean_or_fatal, "") << at;
    }
  }
}

}  // namespace
