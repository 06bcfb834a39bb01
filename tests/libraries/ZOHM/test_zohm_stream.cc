// The stream format through the "s" binding: golden bytes, framing, compression,
// integrity words, and hostile input.

#include <ZOHM/CompressionBuffers.h>
#include <ZOHM/zohm_s.hpp>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bzlib.h>
#include <zlib.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <future>
#include <mutex>
#include <set>
#include <sstream>

#include "ZohmTestBytes.h"

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using zohm_test::Bytes;
using zohm_test::HexWords;

namespace {

const std::string& Header() {
  static const std::string text = zohm_s::ZOHM::DocumentString();
  return text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

/// A record with one physics event (eventNo, runNo) and no children.
void FillEvent(zohm_s::ZOHM& record, int event_no, int run_no) {
  zohm_s::PhysicsEvent& event = record.addPhysicsEvents(1, -1).front();
  event.setEventNo(event_no);
  event.setRunNo(run_no);
}

std::string Write(const std::function<void(zohm_s::ostream&)>& body) {
  std::ostringstream out;
  {
    zohm_s::ostream stream(out);
    body(stream);
  }
  return out.str();
}

std::string WriteEvents(int count, int compression, int integrity) {
  return Write([&](zohm_s::ostream& stream) {
    if (compression) stream.setCompression(compression);
    if (integrity) stream.setIntegrityChecks(integrity);
    for (int i = 1; i <= count; ++i) {
      zohm_s::ZOHM record;
      FillEvent(record, i, 9000);
      stream << record;
    }
  });
}

/// Event numbers of every record of `bytes`; the error text, if reading failed.
std::pair<std::vector<int>, std::string> ReadEvents(const std::string& bytes) {
  std::vector<int> events;
  try {
    std::istringstream in(bytes);
    zohm_s::istream stream(in);
    while (in.good()) {
      zohm_s::ZOHM record;
      stream >> record;
      events.push_back(record.getPhysicsEvents().size() ? record.getPhysicsEvent(0).getEventNo()
                                                        : 0);
    }
  } catch (const std::exception& e) {
    return {events, e.what()};
  }
  return {events, ""};
}

TEST(ZohmTemplate, IsTheTemplateOfTheTablesLineForLine) {
  const std::string committed = ReadFile(VEXMOOR_SOURCE_DIR "/libraries/ZOHM/schemas/zohm_s.xml");
  EXPECT_EQ(Header(), committed);
  EXPECT_EQ(Header().size(), 12564u);
  std::set<std::string> tags;
  int lines = 0;
  std::istringstream text(Header());
  for (std::string line; std::getline(text, line); ++lines) {
    const auto open = line.find('<');
    if (line[open + 1] != '/') tags.insert(line.substr(open + 1, line.find(' ', open) - open - 1));
  }
  EXPECT_EQ(lines, 191);
  EXPECT_EQ(tags.size(), 108u + 1);  // the element tags and the root
}

TEST(ZohmFormat, EmptyRecordIsTwelveBytesAndItsCrc) {
  const std::string plain = Write([](zohm_s::ostream& s) {
    zohm_s::ZOHM record;
    s << record;
  });
  EXPECT_EQ(plain.substr(0, Header().size()), Header());
  EXPECT_THAT(HexWords(plain, Header().size()), ElementsAre("00000008", "00000000", "00000000"));

  const std::string checked = Write([](zohm_s::ostream& s) {
    s.setIntegrityChecks(zohm_s::k_crc32_integrity);
    zohm_s::ZOHM record;
    s << record;
  });
  EXPECT_THAT(HexWords(checked, Header().size()),
              ElementsAre("00000001", "00000008", "00000000", "00000001",  // control record
                          "00000008", "00000000", "00000000", "C00D6477"));
}

TEST(ZohmFormat, EventOneOfRun9000) {
  const std::string bytes = WriteEvents(1, 0, zohm_s::k_crc32_integrity);
  EXPECT_THAT(HexWords(bytes, Header().size() + 16),
              ElementsAre("00000020", "00000000", "00000018", "00000001", "00000001", "00002328",
                          "00000000", "00000000", "00000000", "36498A6F"));
  // And the golden bytes read back, with a correct CRC and so without warning.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadEvents(bytes).first, std::vector<int>{1});
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(ZohmFormat, StringsArePaddedToFourBytes) {
  const std::string bytes = Write([](zohm_s::ostream& s) {
    zohm_s::ZOHM record;
    zohm_s::Geometry& geometry = record.addGeometrys(1, -1).front();
    geometry.setMd5reconstruction("abcde");
    geometry.setMd5smear("abcd");
    s << record;
  });
  EXPECT_THAT(HexWords(bytes, Header().size()),
              ElementsAre("00000020", "00000018", "00000005", "61626364", "65000000", "00000000",
                          "00000004", "61626364", "00000000"));
}

TEST(ZohmFormat, ElementBlocksOfTheSchemaTables) {
  // An ftofCounter (bar 3, plane 1) with two hits alone in a forwardTOF, and a
  // gapEMcal with one cell of one hit, under one hit view.
  const std::string bytes = Write([](zohm_s::ostream& s) {
    zohm_s::ZOHM record;
    FillEvent(record, 1, 9000);
    zohm_s::HitView& view = record.getPhysicsEvent(0).addHitViews(1, -1).front();
    zohm_s::FtofCounter& counter =
        view.addForwardTOFs(1, -1).front().addFtofCounters(1, -1).front();
    counter.setBar(3);
    counter.setPlane(1);
    zohm_s::FtofHitList hits = counter.addFtofHits(2, -1);
    hits.front().setDE(1.5f);
    hits.back().setT(2.5f);
    zohm_s::GcalCell& cell = view.addGapEMcals(1, -1).front().addGcalCells(1, -1).front();
    cell.setModule(7);
    cell.addGcalHits(1, -1).front().setE(0.25f);
    s << record;
  });
  Bytes hit_view;
  hit_view.block([](Bytes& b) {
    b.empty_blocks(4);  // centralDC, forwardDC, startCntr, barrelEMcal
    b.block([](Bytes& g) {
      g.block([](Bytes& cells) {
        cells.word(1).word(7).block([](Bytes& h) { h.word(1).f(0.25f).f(0).f(0); }).word(0);
      });
      g.word(0);
    });
    b.empty_blocks(3);  // Cerenkov, RICH, DIRC
    b.block([](Bytes& tof) {
      tof.block([](Bytes& counters) {
        counters.word(1).word(3).word(1);
        counters.block([](Bytes& h) { h.word(2).f(1.5f).word(0).f(0).f(0).word(0).f(2.5f); });
        counters.word(0);
      });
      tof.word(0);
    });
    b.empty_blocks(9);
  });
  const std::string expected =
      Bytes()
          .block([&](Bytes& r) {
            r.word(0).block([&](Bytes& e) {
              e.word(1).word(1).word(9000).word(0).raw(hit_view.str()).word(0);
            });
          })
          .str();
  EXPECT_EQ(HexWords(bytes, Header().size()), HexWords(expected));
  // The gapEMcal block carries L = 40 (44 bytes with its count), the forwardTOF block L = 56.
  const std::vector<std::string> words = HexWords(bytes, Header().size());
  EXPECT_EQ(words[12], "00000028");
  EXPECT_EQ(words[26], "00000038");
}

TEST(ZohmStream, DeliversRecordsInOrderAndShowsTheEndAtOnce) {
  const std::string bytes = WriteEvents(3, 0, 0);
  std::istringstream in(bytes);
  zohm_s::istream stream(in);
  for (int expected = 1; expected <= 3; ++expected) {
    ASSERT_TRUE(in.good());
    zohm_s::ZOHM record;
    stream >> record;
    EXPECT_EQ(record.getPhysicsEvent(0).getEventNo(), expected);
  }
  EXPECT_TRUE(in.eof());
  zohm_s::ZOHM record;
  try {
    stream >> record;
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "zohm_s::istream::operator>> error - attempt to read past end of file!");
  }
}

TEST(ZohmStream, HeaderAloneIsAValidEmptyStream) {
  EXPECT_EQ(ReadEvents(Header()).second,
            "zohm_s::istream::operator>> error - attempt to read past end of file!");
  EXPECT_TRUE(ReadEvents(Header()).first.empty());
}

TEST(ZohmStream, EveryCompressionWithAndWithoutCrc) {
  for (int compression : {0, zohm_s::k_z_compression, zohm_s::k_bz2_compression}) {
    for (int integrity : {0, zohm_s::k_crc32_integrity}) {
      const std::string bytes = WriteEvents(50, compression, integrity);
      const auto [events, error] = ReadEvents(bytes);
      EXPECT_EQ(events.size(), 50u) << compression << " " << integrity;
      EXPECT_EQ(events.back(), 50);
      EXPECT_EQ(error, "");
      if (compression) {
        // The control record that switches compression on is the last plain bytes.
        EXPECT_THAT(HexWords(bytes.substr(Header().size(), 16)),
                    ElementsAre("00000001", "00000008", "00000000",
                                compression == 0x10 ? "00000010" : "00000020"));
      }
    }
  }
}

TEST(ZohmStream, CompressionIsSwitchedOnOnce) {
  testing::internal::CaptureStderr();
  const std::string bytes = Write([](zohm_s::ostream& s) {
    s.setCompression(zohm_s::k_z_compression);
    s.setCompression(zohm_s::k_z_compression);
    s.setCompression(zohm_s::k_bz2_compression);
  });
  EXPECT_EQ(
      testing::internal::GetCapturedStderr(),
      "zohm_s::ostream::setCompression warning - compression already enabled, cannot change.\n");
  EXPECT_GT(bytes.size(), Header().size() + 16);
}

TEST(ZohmStream, CrcMismatchWarnsOnceAndStillDelivers) {
  std::string bytes = WriteEvents(2, 0, zohm_s::k_crc32_integrity);
  const std::size_t first_crc = Header().size() + 16 + 36;
  bytes[first_crc] ^= 1;
  bytes[first_crc + 40] ^= 1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(ReadEvents(bytes).first, (std::vector<int>{1, 2}));
  const std::string warning = testing::internal::GetCapturedStderr();
  EXPECT_THAT(warning,
              HasSubstr("WARNING: crc data integrity check failed on zohm_s input stream!"));
  EXPECT_EQ(warning.find("WARNING"), warning.rfind("WARNING"));
}

// The check value of CRC-32/ISO-HDLC, whether the bytes come one at a time or at once.
TEST(ZohmCrc32Digest, GivesTheCheckValueOfTheNineDigits) {
  zohm::Crc32Digest bytewise, whole;
  std::ostream one_by_one(&bytewise);
  for (char digit : std::string("123456789"))
    one_by_one.put(digit);
  whole.sputn("123456789", 9);
  EXPECT_EQ(bytewise.digest(), 0xCBF43926u);
  EXPECT_EQ(whole.digest(), 0xCBF43926u);
  EXPECT_EQ(zohm::Crc32Digest().digest(), 0u);
}

TEST(ZohmStream, SkipFillerAndLargeRecords) {
  const std::string records = WriteEvents(4, 0, 0).substr(Header().size());
  // A zero word before a record is filler.
  const std::string filled = Header() + std::string(4, '\0') + records;
  std::istringstream in(filled);
  zohm_s::istream stream(in);
  stream.skip(2);
  zohm_s::ZOHM record;
  stream >> record;
  EXPECT_EQ(record.getPhysicsEvent(0).getEventNo(), 3);

  // A record far above the first buffer's 100000 bytes, plain and compressed.
  for (int compression : {0, zohm_s::k_z_compression, zohm_s::k_bz2_compression}) {
    const std::string big = Write([&](zohm_s::ostream& s) {
      if (compression) s.setCompression(compression);
      zohm_s::ZOHM r;
      FillEvent(r, 5, 9000);
      r.getPhysicsEvent(0).addHitViews(1, -1).front().addRFtimes(1, -1).front().setJtag(
          std::string(3000000, 'x'));
      s << r;
    });
    std::istringstream big_in(big);
    zohm_s::istream big_stream(big_in);
    zohm_s::ZOHM big_record;
    big_stream >> big_record;
    EXPECT_EQ(big_record.getRFtimes().front().getJtag().size(), 3000000u) << compression;
  }
}

TEST(ZohmStream, ReadingIntoAReusedRecordReplacesItsEvent) {
  // The second record has an empty physicsEvent block: nothing of the first stays.
  const std::string bytes = Header() + WriteEvents(1, 0, 0).substr(Header().size()) +
                            Bytes().word(8).word(0).word(0).str();
  std::istringstream in(bytes);
  zohm_s::istream stream(in);
  zohm_s::ZOHM record;
  stream >> record;
  ASSERT_EQ(record.getPhysicsEvents().size(), 1);
  stream >> record;
  EXPECT_EQ(record.getPhysicsEvents().size(), 0);
  EXPECT_EQ(record.getHitViews().size(), 0);
}

TEST(ZohmStream, ControlRecordsAndErrorsOfTheFraming) {
  const std::string record = WriteEvents(1, 0, 0).substr(Header().size());
  struct Case {
    std::string tail;
    std::string error;
  };
  const std::vector<Case> cases = {
      {Bytes().word(1).word(8).word(7).word(0).str(), "unsupported compression format!"},
      {Bytes().word(1).word(12).word(0).word(0).word(0).str(),
       "control record byte count 12 is not 8!"},
      {Bytes().word(1).word(8).word(0).word(0x40).str(),
       "unrecognized compression flag requested."},
      {Bytes().word(1).word(8).str(), "read error on token input!"},
      {Bytes().word(0x80000000).str(), "is 2^31 or more!"},
      {Bytes().word(0x7FFFFFF0).word(0).str(), "read error in mid-record!"},
      {Bytes().word(1).word(8).word(0).word(1).raw(record).raw("\x12\x34").str(),
       "read error in mid-record!"},                       // a cut-off CRC word
      {record.substr(0, 2), "read error on event size!"},  // a cut-off length word
  };
  for (const Case& c : cases) {
    const auto [events, error] = ReadEvents(Header() + record + c.tail);
    EXPECT_EQ(events, std::vector<int>{1}) << c.error;  // complete records first
    EXPECT_THAT(error, HasSubstr(c.error));
    EXPECT_THAT(error, HasSubstr("zohm_s::istream::"));
  }
}

TEST(ZohmStream, CompressionCannotChangeInMidStream) {
  // Inside the zlib stream, a control record asks for bzip2.
  const std::string inner = Bytes().word(1).word(8).word(0).word(0x20).str();
  std::string deflated(compressBound(inner.size()), '\0');
  uLongf size = deflated.size();
  ASSERT_EQ(compress(reinterpret_cast<Bytef*>(&deflated[0]), &size,
                     reinterpret_cast<const Bytef*>(inner.data()), inner.size()),
            Z_OK);
  deflated.resize(size);
  const std::string bytes = Header() + Bytes().word(1).word(8).word(0).word(0x10).str() + deflated;
  EXPECT_EQ(ReadEvents(bytes).second,
            "zohm_s::istream::configure_streambufs error - cannot reconfigure compression in "
            "mid-stream!");
}

// A flush of the caller's stream is a sync flush of the compressed stream, and the end
// of the stream is a sync flush and then zlib's stream end: the bytes that zlib itself
// makes of the same records with the same calls.
TEST(ZohmStream, ZlibStreamIsSyncFlushedAndEndedAsTheBareLibraryDoesIt) {
  const std::string empty_record = Bytes().word(8).word(0).word(0).str();
  std::ostringstream out;
  {
    zohm_s::ostream stream(out);
    stream.setCompression(zohm_s::k_z_compression);
    zohm_s::ZOHM record;
    stream << record;
    out.flush();
    stream << record;
  }
  z_stream z{};
  ASSERT_EQ(deflateInit(&z, Z_DEFAULT_COMPRESSION), Z_OK);
  std::string deflated;
  auto code = [&](const std::string& in, int flush) {
    char piece[256];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.data()));
    z.avail_in = static_cast<uInt>(in.size());
    do {
      z.next_out = reinterpret_cast<Bytef*>(piece);
      z.avail_out = sizeof piece;
      deflate(&z, flush);
      deflated.append(piece, sizeof piece - z.avail_out);
    } while (z.avail_out == 0);
  };
  code(empty_record, Z_SYNC_FLUSH);
  code(empty_record, Z_SYNC_FLUSH);
  code("", Z_FINISH);
  deflateEnd(&z);
  EXPECT_EQ(out.str().substr(Header().size() + 16), deflated);
}

TEST(ZohmStream, DamagedCompressedDataReachesTheCaller) {
  for (int compression : {zohm_s::k_z_compression, zohm_s::k_bz2_compression}) {
    std::string bytes = WriteEvents(20, compression, 0);
    bytes.resize(bytes.size() - 6);  // a cut compressed stream
    EXPECT_THAT(ReadEvents(bytes).second, HasSubstr("compressed stream is truncated"));
    bytes = WriteEvents(20, compression, 0);
    for (std::size_t i = Header().size() + 30; i < bytes.size(); i += 7)
      bytes[i] ^= 0x5A;
    EXPECT_THAT(ReadEvents(bytes).second, HasSubstr("error - "));
  }
}

TEST(ZohmStream, HeaderErrors) {
  EXPECT_EQ(ReadEvents("<ZOHX class=\"s\">\n").second,
            "zohm_s::istream::istream error - invalid zohm header");
  EXPECT_EQ(ReadEvents(Header().substr(0, Header().size() - 8)).second,
            "zohm_s::istream::istream error - invalid zohm header");
}

/// A stream buffer that accepts `room` bytes and then refuses everything.
class FullDisk : public std::streambuf {
 public:
  explicit FullDisk(std::size_t room) : m_room(room) {}

 private:
  std::streamsize xsputn(const char*, std::streamsize n) override {
    const std::streamsize taken =
        std::min<std::streamsize>(n, static_cast<std::streamsize>(m_room));
    m_room -= static_cast<std::size_t>(taken);
    return taken;
  }
  int_type overflow(int_type c) override {
    return xsputn(nullptr, 1) == 1 ? c : traits_type::eof();
  }
  std::size_t m_room;
};

TEST(ZohmStream, FailedWritesAreReported) {
  FullDisk header_only(Header().size() + 16);
  std::ostream out(&header_only);
  {
    zohm_s::ostream stream(out);
    stream.setCompression(zohm_s::k_bz2_compression);
    zohm_s::ZOHM record;
    FillEvent(record, 1, 9000);
    stream << record;  // stays in the compressor until the stream ends
    testing::internal::CaptureStderr();
  }
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              HasSubstr("zohm_s::ostream::~ostream error - "));
  EXPECT_TRUE(out.bad());

  FullDisk nothing(10);
  std::ostream none(&nothing);
  EXPECT_THROW(zohm_s::ostream{none}, std::runtime_error);
}

/// `bytes` pieces of text of varying length and content, compressible but not trivially.
std::vector<std::string> TextPieces(std::size_t bytes) {
  std::vector<std::string> pieces;
  uint32_t state = 12345;
  for (std::size_t total = 0; total < bytes;) {
    state = state * 1664525u + 1013904223u;
    std::string piece(1 + (state >> 20) % 3000, ' ');
    for (char& c : piece) {
      state = state * 1664525u + 1013904223u;
      c = static_cast<char>('a' + (state >> 28));
    }
    total += piece.size();
    pieces.push_back(std::move(piece));
  }
  return pieces;
}

// Several bzip2 blocks and more chunks than may wait for the coding thread: the
// stream must be the bare library's over the same bytes, and a sink that fills up
// under the coding thread must fail the writer, not pass for success.
TEST(ZohmCompressingBuffer, Bzip2OverManyBlocksIsTheBareLibrarysStream) {
  std::vector<std::string> pieces = TextPieces(3500000);
  std::string large;  // a write of several chunks at once
  for (const std::string& piece : TextPieces(700000))
    large += piece;
  pieces.insert(pieces.begin() + 40, large);
  std::string plain;
  for (const std::string& piece : pieces)
    plain += piece;
  std::stringbuf sink;
  {
    auto buffer = zohm::MakeBzip2OutputBuffer(&sink);
    for (const std::string& piece : pieces)
      ASSERT_EQ(buffer->sputn(piece.data(), static_cast<std::streamsize>(piece.size())),
                static_cast<std::streamsize>(piece.size()));
    buffer->Finish();
  }
  unsigned int size = static_cast<unsigned int>(plain.size() + plain.size() / 100 + 600);
  std::string expected(size, '\0');
  ASSERT_EQ(BZ2_bzBuffToBuffCompress(expected.data(), &size, plain.data(),
                                     static_cast<unsigned int>(plain.size()), 9, 0, 30),
            BZ_OK);
  expected.resize(size);
  EXPECT_TRUE(sink.str() == expected) << sink.str().size() << " bytes, expected " << size;

  FullDisk first_block_cut(size / 8);
  auto buffer = zohm::MakeBzip2OutputBuffer(&first_block_cut);
  EXPECT_THROW(
      {
        for (const std::string& piece : pieces)
          buffer->sputn(piece.data(), static_cast<std::streamsize>(piece.size()));
        buffer->Finish();
      },
      std::runtime_error);
}

/// A sink that takes no byte until it is released, then keeps them all.
class HeldSink : public std::streambuf {
 public:
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_released = true;
    }
    m_changed.notify_all();
  }
  const std::string& str() const { return m_bytes; }

 private:
  std::streamsize xsputn(const char* s, std::streamsize n) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [this] { return m_released; });
    m_bytes.append(s, static_cast<std::size_t>(n));
    return n;
  }
  int_type overflow(int_type c) override {
    const char byte = traits_type::to_char_type(c);
    return xsputn(&byte, 1) == 1 ? c : traits_type::eof();
  }
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_released = false;
  std::string m_bytes;
};

// A writer (and the lock it may hold) must not wait for the codec: while the coding thread
// is held by the sink, writes of fewer chunks than may wait in the queue return, also those
// that cross from one chunk to the next. The stream is then zlib's own over the same bytes.
TEST(ZohmCompressingBuffer, WritesAcrossChunksDoNotWaitForTheCodec) {
  const std::vector<std::string> pieces = TextPieces(700000);
  std::string plain;
  for (const std::string& piece : pieces)
    plain += piece;
  HeldSink sink;
  auto buffer = zohm::MakeZlibOutputBuffer(&sink);
  auto writes = std::async(std::launch::async, [&] {
    for (const std::string& piece : pieces)
      buffer->sputn(piece.data(), static_cast<std::streamsize>(piece.size()));
  });
  const bool returned = writes.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  sink.Release();
  writes.get();
  buffer->Finish();
  EXPECT_TRUE(returned) << "the writes waited for the held coding thread";

  uLongf size = compressBound(static_cast<uLong>(plain.size()));
  std::string expected(size, '\0');
  ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(expected.data()), &size,
                      reinterpret_cast<const Bytef*>(plain.data()),
                      static_cast<uLong>(plain.size()), Z_DEFAULT_COMPRESSION),
            Z_OK);
  expected.resize(size);
  EXPECT_TRUE(sink.str() == expected) << sink.str().size() << " bytes, expected " << size;
}

/// Every prefix of a small stream, and every word of it overwritten with large
/// values, reads to a clean end or to a runtime_error.
TEST(ZohmHostileInput, CutAndOverwrittenStreams) {
  const std::string bytes = Write([](zohm_s::ostream& s) {
    s.setIntegrityChecks(zohm_s::k_crc32_integrity);
    for (int i = 0; i < 2; ++i) {
      zohm_s::ZOHM record;
      FillEvent(record, i, 9000);
      zohm_s::HitView& view = record.getPhysicsEvent(0).addHitViews(1, -1).front();
      zohm_s::CdcStraw& straw = view.addCentralDCs(1, -1).front().addCdcStraws(1, -1).front();
      straw.addCdcStrawHits(3, -1);
      view.addRFtimes(1, -1).front().setJtag("tag");
      zohm_s::BcalSiPMSpectrum& spectrum = view.addBarrelEMcals(1, -1)
                                               .front()
                                               .addBcalCells(1, -1)
                                               .front()
                                               .addBcalSiPMSpectrums(1, -1)
                                               .front();
      spectrum.setVals("1 2 3");
      spectrum.addBcalSiPMTruths(1, -1);
      s << record;
    }
  });
  testing::internal::CaptureStderr();
  for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
    // Only a cut at the end of the first record leaves a valid, shorter stream.
    const auto [events, error] = ReadEvents(bytes.substr(0, cut));
    EXPECT_TRUE(!error.empty() || events.size() == 1) << cut;
  }
  for (std::size_t at = Header().size(); at + 4 <= bytes.size(); at += 4) {
    for (uint32_t value : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu, 0x00010000u, 3u}) {
      std::string damaged = bytes;
      for (int i = 0; i < 4; ++i)
        damaged[at + i] = static_cast<char>(value >> (24 - 8 * i));
      ReadEvents(damaged);  // must neither crash nor allocate without bound
    }
  }
  testing::internal::GetCapturedStderr();
}

}  // namespace

// Records encoded apart from the stream, whatever integrity setting they were encoded
// with, reach the file as the very bytes that `<<` writes, under every compression.
TEST(ZohmEncodedRecords, WriteTheSameBytesAsTheStreamOperator) {
  for (int compression : {0, zohm_s::k_z_compression, zohm_s::k_bz2_compression}) {
    for (int integrity : {0, zohm_s::k_crc32_integrity}) {
      for (int encoded_integrity : {0, zohm_s::k_crc32_integrity}) {
        zohm::RecordEncoder encoder;
        const std::string bytes = Write([&](zohm_s::ostream& stream) {
          if (compression) stream.setCompression(compression);
          if (integrity) stream.setIntegrityChecks(integrity);
          for (int i = 1; i <= 50; ++i) {
            zohm_s::ZOHM record;
            FillEvent(record, i, 9000);
            encoder.encode(record, encoded_integrity);
            stream.write(encoder);
          }
        });
        EXPECT_EQ(bytes, WriteEvents(50, compression, integrity))
            << compression << " " << integrity << " " << encoded_integrity;
      }
    }
  }
}

TEST(ZohmEncodedRecords, EncodingIsTheFramedRecordWithItsCrc) {
  zohm_s::ZOHM empty;
  zohm::RecordEncoder encoder;
  encoder.encode(empty, zohm_s::k_crc32_integrity);
  EXPECT_THAT(HexWords(std::string(reinterpret_cast<const char*>(encoder.data()), encoder.size())),
              ElementsAre("00000008", "00000000", "00000000", "C00D6477"));
  encoder.encode(empty, 0);
  EXPECT_EQ(encoder.size(), 12u);
}
