// The flat record interface: golden bytes, and the same bytes as the object
// bindings for records with every tag filled, in both directions; templates of
// other versions, the reader's buffer and skipping, and the fatal errors: their
// messages and status, what they release, and how a program ends on them.

#include <ZOHM/zohm_mc_s.h>
#include <ZOHM/zohm_r.h>
#include <ZOHM/zohm_s.h>
#include <ZOHM/zohm_mc_s.hpp>
#include <ZOHM/zohm_r.hpp>
#include <ZOHM/zohm_s.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <sstream>

#include "ProgramProcess.h"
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

/// The message of the fatal error that `action` ends with, checked to carry the interface's
/// status 9 and not to have been printed before it was thrown; empty, and a failure, when it
/// ends otherwise.
std::string FatalMessage(const std::function<void()>& action) {
  testing::internal::CaptureStderr();
  std::string message;
  try {
    action();
    ADD_FAILURE() << "no fatal error";
  } catch (const zohm::FlatRecordError& error) {
    EXPECT_EQ(error.status(), 9);
    message = error.what();
  }
  const std::string printed = testing::internal::GetCapturedStderr();
  if (!message.empty()) {
    EXPECT_EQ(printed.find(message), std::string::npos) << printed;
  }
  return message;
}

/// The files this process has open.
long OpenFiles() {
  const std::filesystem::directory_iterator descriptors("/proc/self/fd");
  return std::distance(begin(descriptors), end(descriptors));
}

using McStream = std::unique_ptr<mc_s_iostream_t, decltype(&close_mc_s_ZOHM)>;

/// Reads every record of the generator file at `path` and releases it.
void ReadAll(const std::string& path) {
  McStream in(open_mc_s_ZOHM(const_cast<char*>(path.c_str())), close_mc_s_ZOHM);
  while (mc_s_ZOHM_t* record = read_mc_s_ZOHM(in.get()))
    flush_mc_s_ZOHM(record, nullptr);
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

/// What one record becomes on a flat output stream, after the template.
template <class Stream, class Record>
std::vector<std::string> WrittenWords(const char* document, Stream* (*init)(char*),
                                      int (*flush)(Record*, Stream*), void (*close)(Stream*),
                                      Record* record) {
  const std::string path = TempPath("written");
  Stream* out = init(const_cast<char*>(path.c_str()));
  EXPECT_EQ(flush(record, out), 0);
  close(out);
  const std::string file = ReadFile(path);
  EXPECT_EQ(file.substr(0, std::strlen(document)), document);
  return HexWords(file, std::strlen(document));
}

TEST(ZohmFlat, WrittenRecordsHaveTheirGoldenBytes) {
  auto s_words = [](s_ZOHM_t* record) {
    return WrittenWords(ZOHM_s_DocumentString, init_s_ZOHM, flush_s_ZOHM, close_s_ZOHM, record);
  };
  auto r_words = [](r_ZOHM_t* record) {
    return WrittenWords(ZOHM_r_DocumentString, init_r_ZOHM, flush_r_ZOHM, close_r_ZOHM, record);
  };
  // A record without children still has one empty block per child of the root.
  EXPECT_THAT(WrittenWords(ZOHM_mc_s_DocumentString, init_mc_s_ZOHM, flush_mc_s_ZOHM,
                           close_mc_s_ZOHM, make_mc_s_ZOHM()),
              ElementsAre("00000004", "00000000"));
  EXPECT_THAT(r_words(make_r_ZOHM()), ElementsAre("00000004", "00000000"));
  EXPECT_THAT(s_words(make_s_ZOHM()), ElementsAre("00000008", "00000000", "00000000"));
  // A present list without elements is its count 0; an absent one an empty block.
  s_ZOHM_t* no_events = make_s_ZOHM();
  no_events->physicsEvents = make_s_PhysicsEvents(0);
  EXPECT_THAT(s_words(no_events), ElementsAre("0000000C", "00000000", "00000004", "00000000"));

  // An event with its two numbers and its thirteen children absent: a block of 60 bytes.
  r_ZOHM_t* bare = make_r_ZOHM();
  bare->reconstructedPhysicsEvent = make_r_ReconstructedPhysicsEvent();
  bare->reconstructedPhysicsEvent->eventNo = 7;
  bare->reconstructedPhysicsEvent->runNo = 9;
  std::vector<std::string> expected = {"00000040", "0000003C", "00000007", "00000009"};
  expected.resize(4 + 13, "00000000");
  EXPECT_EQ(r_words(bare), expected);

  // One distance of a shower: deltaphi, deltaz and shower in the template's order.
  r_ZOHM_t* matched = make_r_ZOHM();
  matched->reconstructedPhysicsEvent = make_r_ReconstructedPhysicsEvent();
  r_DetectorMatches_t* matches = make_r_DetectorMatches();
  matched->reconstructedPhysicsEvent->detectorMatches = matches;
  matches->bcalDOCAtoTrack_v2s = make_r_BcalDOCAtoTrack_v2s(1);
  matches->bcalDOCAtoTrack_v2s->mult = 1;
  matches->bcalDOCAtoTrack_v2s->in[0].deltaphi = 0.5f;
  matches->bcalDOCAtoTrack_v2s->in[0].deltaz = 1.0f;
  matches->bcalDOCAtoTrack_v2s->in[0].shower = 3;
  const std::vector<std::string> words = r_words(matched);
  const std::vector<std::string> distance = {"00000010", "00000001", "3F000000", "3F800000",
                                             "00000003"};
  EXPECT_NE(std::search(words.begin(), words.end(), distance.begin(), distance.end()), words.end());
}

TEST(ZohmFlat, RecordsGoOnlyToOutputStreams) {
  EXPECT_EQ(init_s_ZOHM(const_cast<char*>("/nonexistent/folder/out.s")), nullptr);
  EXPECT_EQ(open_s_ZOHM(const_cast<char*>("/nonexistent/folder/in.s")), nullptr);
  const std::string path = TempPath("only_template.mc_s");
  mc_s_iostream_t* out = init_mc_s_ZOHM(const_cast<char*>(path.c_str()));
  EXPECT_EQ(flush_mc_s_ZOHM(nullptr, out), 0);
  close_mc_s_ZOHM(out);
  EXPECT_EQ(ReadFile(path), ZOHM_mc_s_DocumentString);  // nothing but the template

  // An input stream takes no record, and leaves it to the caller.
  mc_s_iostream_t* in = open_mc_s_ZOHM(const_cast<char*>(path.c_str()));
  mc_s_ZOHM_t* record = make_mc_s_ZOHM();
  record->physicsEvents = make_mc_s_PhysicsEvents(1);
  EXPECT_EQ(flush_mc_s_ZOHM(record, in), 0);
  EXPECT_EQ(record->physicsEvents->mult, 0u);  // still the caller's to use
  EXPECT_EQ(read_mc_s_ZOHM(in), nullptr);
  close_mc_s_ZOHM(in);
  EXPECT_EQ(flush_mc_s_ZOHM(record, nullptr), 0);
}

TEST(ZohmFlat, ARecordBeyondTheStringOrBufferSettingIsFatalAndNotWritten) {
  // An event with a comment of `length` characters; with its thirteen children absent but
  // the comments, the record has N = 64 + 8 + the padded comment.
  auto write_comment = [](int length) {
    const std::string path = TempPath("settings.r");
    {
      std::unique_ptr<r_iostream_t, decltype(&close_r_ZOHM)> out(
          init_r_ZOHM(const_cast<char*>(path.c_str())), close_r_ZOHM);
      r_ZOHM_t* record = make_r_ZOHM();
      record->reconstructedPhysicsEvent = make_r_ReconstructedPhysicsEvent();
      r_Comments_t* comments = make_r_Comments(1);
      comments->mult = 1;
      comments->in[0].text = strdup(std::string(length, 'c').c_str());
      record->reconstructedPhysicsEvent->comments = comments;
      EXPECT_EQ(flush_r_ZOHM(record, out.get()), 0);
    }
    EXPECT_EQ(ReadFile(path).size(), std::strlen(ZOHM_r_DocumentString) + 68 + 8 + length);
  };
  set_r_ZOHM_stringsize(8);
  write_comment(8);
  const std::string template_only = TempPath("settings.r");
  EXPECT_EQ(FatalMessage([&] { write_comment(9); }),
            "zohm xdr library error - data buffering has failed for some reason, probably buffer "
            "overflow.\nTry increasing the size of the zohm i/o buffers or maximum string "
            "size.\n");
  EXPECT_EQ(ReadFile(template_only), ZOHM_r_DocumentString);  // nothing of the record
  set_r_ZOHM_stringsize(1000000);

  // The stream's buffer is that of the setting when it opened; the packer's limit is the
  // setting now. A record of 4 + N bytes equal to the limit is written.
  set_r_ZOHM_buffersize(1000000);
  const std::string path = TempPath("limit.r");
  std::unique_ptr<r_iostream_t, decltype(&close_r_ZOHM)> out(
      init_r_ZOHM(const_cast<char*>(path.c_str())), close_r_ZOHM);
  set_r_ZOHM_buffersize(80);
  auto bare = [] {
    r_ZOHM_t* record = make_r_ZOHM();
    record->reconstructedPhysicsEvent = make_r_ReconstructedPhysicsEvent();
    record->reconstructedPhysicsEvent->comments = make_r_Comments(1);
    record->reconstructedPhysicsEvent->comments->mult = 1;
    record->reconstructedPhysicsEvent->comments->in[0].text = strdup("ccc");
    return record;
  };
  EXPECT_EQ(flush_r_ZOHM(bare(), out.get()), 0);
  set_r_ZOHM_buffersize(79);
  EXPECT_EQ(FatalMessage([&] { flush_r_ZOHM(bare(), out.get()); }),
            "zohm error - output buffer overflow on zohm stream, cannot continue.\nPlease "
            "increase buffer size using set_r_ZOHM_buffersize(s) with s > 79.");
  set_r_ZOHM_buffersize(1000000);
}

/// `text` with every `from` replaced by `to`.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

int Occurrences(const std::string& text, const std::string& piece) {
  int n = 0;
  for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
    ++n;
  return n;
}

TEST(ZohmFlat, AFileTemplateInAnotherOrderWithAChangedTagIsMatchedLineByLine) {
  // The file lists random first, writes origin without the blank before "/>", and gives
  // every momentum a fifth attribute, which the compiled momentum lacks.
  std::string header = zohm_mc_s::ZOHM::DocumentString();
  const std::string random =
      "      <random maxOccurs=\"1\" minOccurs=\"0\" seed1=\"int\" seed2=\"int\" seed3=\"int\" "
      "seed4=\"int\" />\n";
  ASSERT_NE(header.find(random), std::string::npos);
  header.erase(header.find(random), random.size());
  header.insert(header.find("      <beam "), random);
  header = ReplaceAll(header, "vz=\"float\" />", "vz=\"float\"/>");
  header = ReplaceAll(header, "pz=\"float\" />", "pz=\"float\" q=\"float\" />");
  auto momentum = [](Bytes& m) { m.f(1).f(2).f(3).f(4).f(5); };
  const std::string record =
      Bytes()
          .block([&](Bytes& root) {
            root.block([&](Bytes& events) {
              events.word(1).word(7).word(3).block([&](Bytes& reactions) {
                reactions.word(1).word(2).f(0.5f);
                reactions.block([](Bytes& r) { r.word(11).word(12).word(13).word(14); });
                reactions.block([&](Bytes& beam) {
                  beam.word(Gamma).block(momentum).block([](Bytes& p) { p.word(3).f(0.75f); });
                });
                reactions.word(0);  // no target
                reactions.block([&](Bytes& vertices) {
                  vertices.word(1).block([&](Bytes& products) {
                    products.word(1).word(0).word(5).word(0).word(0).word(211).word(PiPlus);
                    products.block(momentum).word(0);
                  });
                  vertices.block([](Bytes& o) { o.f(0.25f).f(0.5f).f(1.0f).f(65.0f); });
                });
              });
            });
          })
          .str();
  const std::string path = TempPath("reordered.mc_s");
  WriteFile(path, header + record);

  testing::internal::CaptureStderr();
  mc_s_iostream_t* in = open_mc_s_ZOHM(const_cast<char*>(path.c_str()));
  const std::string warnings = testing::internal::GetCapturedStderr();
  ASSERT_NE(in, nullptr);
  EXPECT_EQ(Occurrences(warnings,
                        "ZOHM warning: tag momentum in input file does not match c "
                        "header zohm_mc_s\n"),
            3);  // under beam, target and product
  EXPECT_EQ(Occurrences(warnings,
                        "  === Tag momentum will be ignored, rebuild to cure the "
                        "problem ===\n"),
            3);
  EXPECT_EQ(Occurrences(warnings, "ZOHM warning:"), 3);

  // The file's order in each node's list, the compiled place in inParent.
  const popNode* reaction = in->popTop->popList[0]->popList[0];
  ASSERT_EQ(reaction->popListLength, 4);
  int places[4];
  for (int i = 0; i < 4; ++i)
    places[i] = reaction->popList[i]->inParent;
  EXPECT_THAT(places, ElementsAre(3, 0, 1, 2));
  const popNode* beam = reaction->popList[1];
  EXPECT_EQ(beam->popList[0], nullptr);  // momentum: skipped
  EXPECT_EQ(beam->popList[1]->inParent, 1);

  mc_s_ZOHM_t* event = read_mc_s_ZOHM(in);
  ASSERT_NE(event, nullptr);
  const void* absent = &zohm_mc_s_nullTarget;
  const mc_s_PhysicsEvent_t& physics = event->physicsEvents->in[0];
  EXPECT_EQ(physics.eventNo, 7);
  const mc_s_Reaction_t& r = physics.reactions->in[0];
  EXPECT_EQ(r.weight, 0.5f);
  EXPECT_EQ(r.random->seed4, 14);
  EXPECT_EQ(r.beam->type, Gamma);
  EXPECT_EQ(static_cast<void*>(r.beam->momentum), absent);
  EXPECT_EQ(r.beam->properties->mass, 0.75f);
  EXPECT_EQ(static_cast<void*>(r.target), absent);
  const mc_s_Product_t& product = r.vertices->in[0].products->in[0];
  EXPECT_EQ(product.pdgtype, 211);
  EXPECT_EQ(product.type, PiPlus);
  EXPECT_EQ(static_cast<void*>(product.momentum), absent);
  EXPECT_EQ(r.vertices->in[0].origin->vz, 65.0f);
  EXPECT_EQ(read_mc_s_ZOHM(in), nullptr);
  close_mc_s_ZOHM(in);
  flush_mc_s_ZOHM(event, nullptr);
}

/// A generator record of one physics event without reactions.
std::string EventRecord(int number) {
  return Bytes().word(20).word(16).word(1).word(number).word(3).word(0).str();
}

TEST(ZohmFlat, EmptyRecordsReadAsNoneAndSkippingStopsAtTheEnd) {
  const std::string path = TempPath("skip.mc_s");
  WriteFile(path, zohm_mc_s::ZOHM::DocumentString() + EventRecord(1) + Bytes().word(0).str() +
                      EventRecord(2) + EventRecord(3) + EventRecord(4));
  mc_s_iostream_t* in = open_mc_s_ZOHM(const_cast<char*>(path.c_str()));
  mc_s_ZOHM_t* first = read_mc_s_ZOHM(in);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->physicsEvents->in[0].eventNo, 1);
  flush_mc_s_ZOHM(first, nullptr);
  EXPECT_EQ(read_mc_s_ZOHM(in), nullptr);  // the record of length 0
  mc_s_ZOHM_t* second = read_mc_s_ZOHM(in);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->physicsEvents->in[0].eventNo, 2);
  flush_mc_s_ZOHM(second, nullptr);
  EXPECT_EQ(skip_mc_s_ZOHM(in, 0), 0);
  EXPECT_EQ(skip_mc_s_ZOHM(in, 10), 2);
  EXPECT_EQ(read_mc_s_ZOHM(in), nullptr);
  close_mc_s_ZOHM(in);
}

TEST(ZohmFlat, TheReadBufferDoublesUntilARecordFitsAndKeepsItsSize) {
  // N = 3000000: the geometry block (its length word, one long string, two empty ones) and
  // an empty list of physics events.
  const std::string text(2999980, 'x');
  const std::string record =
      Bytes()
          .block([&](Bytes& root) {
            root.block([&](Bytes& geometry) { geometry.str(text).str("").str(""); });
            root.word(0);
          })
          .str();
  ASSERT_EQ(record.size(), 3000004u);
  const std::string path = TempPath("large.s");
  WriteFile(path, std::string(zohm_s::ZOHM::DocumentString()) + record + record);
  set_s_ZOHM_stringsize(3000000);
  s_iostream_t* in = open_s_ZOHM(const_cast<char*>(path.c_str()));
  EXPECT_EQ(in->iobuffer_size, 1000000);
  for (int i = 0; i < 2; ++i) {
    s_ZOHM_t* event = read_s_ZOHM(in);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(std::strlen(event->geometry->md5reconstruction), text.size());
    EXPECT_EQ(in->iobuffer_size, 4000000);
    flush_s_ZOHM(event, nullptr);
  }
  close_s_ZOHM(in);
  set_s_ZOHM_stringsize(1000000);
}

TEST(ZohmFlat, ATemplateThatCannotBeReadIsFatalAndTheFileIsClosed) {
  const std::string mc_s = zohm_mc_s::ZOHM::DocumentString();
  // More child lines under physicsEvent than a node holds: the tree built so far goes too.
  std::string crowded = mc_s;
  std::string extra;
  for (int i = 0; i < 100; ++i)
    extra += "    <extra" + std::to_string(i) + " a=\"int\" />\n";
  crowded.insert(crowded.find("    <reaction "), extra);
  struct Case {
    std::string file;
    int headersize;
    const char* message;
  };
  const Case cases[] = {
      {"", 1000000,
       "ZOHM Error: input file file does not have a valid ZOHM header.  Please check.\n"},
      {"<ZOHMclass=\"mc_s\">\n</ZOHM>\n", 1000000,
       "ZOHM Error: input file file does not have a valid ZOHM header.  Please check.\n"},
      {zohm_r::ZOHM::DocumentString(), 1000000,
       "ZOHM Error: input template model does not match c header.  Please recompile.\n"},
      {mc_s, 100,
       "ZOHM Error: input template model overflows the zohm header input buffer, cannot "
       "continue.\nPlease increase header buffer size using set_mc_s_ZOHM_headersize(s) with s "
       "> 100.\n"},
      {crowded, 1000000,
       "zohm error - popList overflow.\nIncrease MAX_POPLIST_LENGTH and recompile.\n"},
  };
  const long files = OpenFiles();
  for (const Case& c : cases) {
    const std::string path = TempPath("template.mc_s");
    WriteFile(path, c.file);
    set_mc_s_ZOHM_headersize(c.headersize);
    EXPECT_EQ(FatalMessage([&] { open_mc_s_ZOHM(const_cast<char*>(path.c_str())); }), c.message);
    EXPECT_EQ(OpenFiles(), files) << c.message;
  }
  set_mc_s_ZOHM_headersize(1000000);
}

TEST(ZohmFlat, LargeRecordsAreReleasedWithoutABuffer) {
  s_ZOHM_t* record = make_s_ZOHM();
  record->geometry = make_s_Geometry();
  record->geometry->md5smear = static_cast<char*>(std::malloc(3000001));
  std::memset(record->geometry->md5smear, 'x', 3000000);
  record->geometry->md5smear[3000000] = '\0';
  EXPECT_EQ(flush_s_ZOHM(record, nullptr), 0);  // no buffer of the buffer-size setting involved
}

TEST(ZohmFlat, HostileRecordsAreFatal) {
  const std::string event = Bytes().word(20).word(16).word(1).word(7).word(3).word(0).str();
  const std::string& header = zohm_mc_s::ZOHM::DocumentString();
  const std::string past_its_length =
      "zohm error - record content runs past its length on input zohm stream, cannot continue.\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {event.substr(0, 12), "zohm error - read failed on input zohm stream, cannot continue.\n"},
      {Bytes().word(1).word(8).word(0).word(0).str(),
       "zohm error - stream compression and/or integrity checks found in input stream.\nThese "
       "features are not supported by the zohm c i/o interface.\nYou must use the c++ interface "
       "to read this file.\n"},
      {Bytes().word(0x80000000).str(),
       "zohm error - record length of 2^31 bytes or more on input zohm stream, cannot "
       "continue.\n"},
      {Bytes().word(20).word(16).word(0x40000000).word(7).word(3).word(0).str(), past_its_length},
      {Bytes().word(20).word(0x7FFFFFF0).word(1).word(7).word(3).word(0).str(), past_its_length},
  };
  for (const auto& [records, message] : cases) {
    const std::string path = TempPath("hostile.mc_s");
    WriteFile(path, header + event + records);
    EXPECT_EQ(FatalMessage([&] { ReadAll(path); }), message);
  }
}

/// Every prefix of a small generator file, and every word of it overwritten with a large
/// value, reads to a clean end or to the interface's fatal error, never to a crash; under the
/// address sanitizer with leak detection on, also without leaving a half-read record behind.
TEST(ZohmFlat, CutAndOverwrittenFilesEndCleanlyOrFatally) {
  const std::string& header = zohm_mc_s::ZOHM::DocumentString();
  EveryTagRecord every(header);
  const std::string file = header + every.Bytes();
  const std::string path = TempPath("cut.mc_s");
  auto read_to_an_end = [&](const std::string& bytes) {
    WriteFile(path, bytes);
    try {
      ReadAll(path);
    } catch (const zohm::FlatRecordError& error) {
      EXPECT_EQ(error.status(), 9);
    }
  };
  for (std::size_t cut = header.size(); cut < file.size(); cut += 7)
    read_to_an_end(file.substr(0, cut));
  for (std::size_t at = header.size(); at + 4 <= file.size(); at += 4)
    read_to_an_end(file.substr(0, at) + "\xFF\xFF\xFF\xFF" + file.substr(at + 4));
}

/// A program over the interface (its copy loop in C, between the interface and main): a fatal
/// error closes both files, keeps every record copied before it, prints its one message and
/// ends the program with status 9; an input that cannot start the copy leaves no output.
TEST(ZohmFlatProgram, AFatalErrorEndsTheProgramWithItsMessageAndStatus) {
  const std::string& header = zohm_mc_s::ZOHM::DocumentString();
  const std::string records = EventRecord(1) + EventRecord(2);
  const std::string& summary = zohm_r::ZOHM::DocumentString();
  auto FirstLine = [](const std::string& text) { return text.substr(0, text.find('\n')); };
  struct Case {
    std::string input;
    int status;
    std::string output;  ///< what the program prints
    std::string copied;  ///< the output file; none when empty
  };
  const Case cases[] = {
      {header + records + EventRecord(3), 0, "3 records copied\n",
       header + records + EventRecord(3)},
      {header + records + EventRecord(3).substr(0, 10), 9,
       "zohm error - read failed on input zohm stream, cannot continue.\n", header + records},
      {header + records + Bytes().word(1).word(8).word(0).word(0).str(), 9,
       "zohm error - stream compression and/or integrity checks found in input stream.\nThese "
       "features are not supported by the zohm c i/o interface.\nYou must use the c++ interface "
       "to read this file.\n",
       header + records},
      {summary + records, 9,
       "ZOHM warning: tag ZOHM in input file does not match c header zohm_mc_s\n  input file: " +
           FirstLine(summary) + "\n  c header: " + FirstLine(header) +
           "\n  === Tag ZOHM will be ignored, rebuild to cure the problem ===\n"
           "ZOHM Error: input template model does not match c header.  Please recompile.\n",
       ""},
  };
  for (const Case& c : cases) {
    const std::string input = TempPath("program.mc_s"), output = TempPath("copy.mc_s");
    WriteFile(input, c.input);
    std::remove(output.c_str());
    const sample::ProgramResult result =
        sample::RunProgram({ZOHM_FLAT_COPY_PROGRAM, input, output}, testing::TempDir(), 30);
    ASSERT_TRUE(result.exited) << "signal " << result.signal << (result.hung ? ", hung" : "");
    EXPECT_EQ(result.status, c.status) << c.output;
    EXPECT_EQ(result.output, c.output);
    if (c.copied.empty()) {
      EXPECT_NE(::access(output.c_str(), F_OK), 0) << "an output was opened";
    } else {
      const std::string copied = ReadFile(output);
      EXPECT_EQ(copied.substr(0, header.size()), header);
      EXPECT_EQ(HexWords(copied, header.size()), HexWords(c.copied, header.size()));
    }
  }
}

}  // namespace
