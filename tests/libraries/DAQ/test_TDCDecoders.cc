#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DF1TDCTriggerTime.h>
#include <DAQ/DumpBinary.h>
#include <MOTA/JException.h>

#include <gtest/gtest.h>

#include "BankDecoding.h"

namespace {

using banktest::Decoded;
using banktest::Of;

// F1 TDC words, encoded from the module's data format.
uint32_t F1BlockHeader(uint32_t slot, uint32_t modtype, uint32_t nevents) {
  return 0x80000000u | slot << 22 | modtype << 18 | 3u << 8 | nevents;
}
constexpr uint32_t kF1Trailer = 0x88000000u;
uint32_t F1EventHeader(uint32_t slot, uint32_t trigger) {
  return 0x90000000u | slot << 22 | trigger;
}
uint32_t F1TriggerTime(uint32_t low24) {
  return 0x98000000u | low24;
}
uint32_t F1ChipHeader(uint32_t chip, uint32_t trig_time) {
  return 0xC0000000u | trig_time << 7 | chip << 3;
}
uint32_t F1Data(uint32_t chip, uint32_t chan, uint32_t time) {
  return 0xB8000000u | chip << 19 | chan << 16 | time;
}

Decoded DecodeF1(const std::vector<uint32_t>& words, const DTARNParseSettings& settings = {}) {
  return banktest::Decode(words, settings, &DTARNBankDecoder::ParseF1TDCBank);
}

std::string F1Failure(const std::vector<uint32_t>& words, const DTARNParseSettings& settings = {}) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string text = "<no exception>";
  try {
    DecodeF1(words, settings);
  } catch (const mota::JException& e) {
    text = e.what();
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  return text;
}

TEST(F1TDCDecoder, DecodesTriggersTimesAndChannels) {
  const std::vector<uint32_t> block = {
      0xF1DAFFFF,  // marker before the block header
      F1BlockHeader(4, 3, 2),
      F1EventHeader(4, 17),
      F1TriggerTime(0xABCDEF),
      0x7FFF1234,         // second trigger-time word: only bits 0-15 count
      F1Data(2, 5, 100),  // before any chip header: trig_time 0
      F1ChipHeader(7, 300),
      F1Data(7, 7, 200),
      0xF8000000u,  // filler inside the event
      F1EventHeader(4, 18),
      F1TriggerTime(5),
      F1Data(1, 0, 300),  // the chip header does not carry over
      kF1Trailer,
      0xF8000000u,
      0xFFFFFFFFu,
      0x80000000u,  // the next module's block header
  };
  const Decoded d = DecodeF1(block);
  EXPECT_EQ(d.consumed, block.size() - 1);
  ASSERT_EQ(d.events.size(), 2u);
  const DTARNObjList& first = *d.events.front();
  ASSERT_EQ(first.hit_objs.size(), 3u);
  const auto* tt = dynamic_cast<const DF1TDCTriggerTime*>(first.hit_objs[0]);
  ASSERT_NE(tt, nullptr);
  EXPECT_EQ(tt->time, 0xABCDEFull + (0x1234ull << 24));
  EXPECT_EQ(*tt, DDAQAddress(12, 4, 0, 17));
  const auto hits = Of<DF1TDCHit>(first);
  EXPECT_EQ(hits[0]->channel, 10u);  // F1TDC32: 4 * 2 + 5 / 2
  EXPECT_EQ(hits[0]->trig_time, 0u);
  EXPECT_EQ(hits[1]->channel, 31u);
  EXPECT_EQ(hits[1]->trig_time, 300u);
  EXPECT_EQ(hits[1]->data_word, F1Data(7, 7, 200));
  EXPECT_EQ(hits[1]->modtype, DModuleType::F1TDC32);
  const auto later = Of<DF1TDCHit>(*d.events.back());
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0]->trig_time, 0u);
  EXPECT_EQ(later[0]->itrigger, 18u);
  EXPECT_EQ(Of<DF1TDCTriggerTime>(*d.events.back()).at(0)->time, 5u);

  DTARNParseSettings together;
  together.ENABLE_DISENTANGLING = false;
  const Decoded one = DecodeF1(block, together);
  ASSERT_EQ(one.events.size(), 1u);
  EXPECT_EQ(one.events.front()->hit_objs.size(), 5u);

  DTARNBankDecoder decoder({}, std::cout);
  EXPECT_EQ(decoder.F1TDC_channel(2, 5, DModuleType::F1TDC48), 21u);
}

TEST(F1TDCDecoder, RefusesMalformedBlocksWithTheirTexts) {
  struct Case {
    const char* what;
    std::vector<uint32_t> words;
    const char* text;
  };
  const Case cases[] = {
      {"no block header",
       {F1EventHeader(4, 1)},
       "F1TDC Block header corrupt! (high 5 bits not set to 0x80000000!)"},
      {"only the marker",
       {0xF1DAFFFF},
       "F1TDC Block header corrupt! (high 5 bits not set to 0x80000000!)"},
      {"header then trailer",
       {F1BlockHeader(4, 3, 1), kF1Trailer},
       "F1TDC Event header corrupt! (high 5 bits not set to 0x90000000!)"},
      {"slot mismatch",
       {F1BlockHeader(4, 3, 1), F1EventHeader(5, 1)},
       "F1TDC slot from event header(5) doesn't match block header(4)"},
      {"cut before the time",
       {F1BlockHeader(4, 3, 1), F1EventHeader(4, 1)},
       "F1TDC data corrupt! Block truncated before timestamp word!"},
      {"cut after the time",
       {F1BlockHeader(4, 3, 1), F1EventHeader(4, 1), F1TriggerTime(1)},
       "F1TDC data corrupt! Block truncated before trailer word!"},
      {"unknown word",
       {F1BlockHeader(4, 3, 1), F1EventHeader(4, 1), F1TriggerTime(1), 0xA0000000},
       "Unexpected word type in F1TDC block!"},
      {"no-valid-data word ends the event",
       {F1BlockHeader(4, 3, 1), F1EventHeader(4, 1), F1TriggerTime(1), F1Data(0, 0, 1),
        0xF0000000u},
       "F1TDC Event header corrupt! (high 5 bits not set to 0x90000000!)"},
      {"no trailer",
       {F1BlockHeader(4, 3, 1), F1EventHeader(4, 1), F1TriggerTime(1), F1Data(0, 0, 1)},
       "F1TDC Block Trailer corrupt! (high 5 bits not set to 0x88000000!)"},
      {"missing event",
       {F1BlockHeader(4, 3, 3), F1EventHeader(4, 1), F1TriggerTime(1), F1EventHeader(4, 2),
        F1TriggerTime(1), kF1Trailer},
       "F1TDC missing events in block! (found 2 but should have found 3)"},
      {"data of a module that is no F1 TDC",
       {F1BlockHeader(4, 1, 1), F1EventHeader(4, 1), F1TriggerTime(1), F1Data(0, 0, 1), kF1Trailer},
       "F1TDC_channel called for non-F1TDC module type"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(F1Failure(c.words), c.text);
  }
  // A non-F1 module type decodes as long as no data word needs a channel.
  EXPECT_EQ(DecodeF1({F1BlockHeader(4, 1, 1), F1EventHeader(4, 1), F1TriggerTime(1), kF1Trailer})
                .events.size(),
            1u);
}

TEST(F1TDCDecoder, DumpsTheWordsAroundAnUnknownWord) {
  testing::internal::CaptureStderr();
  try {
    DecodeF1({F1BlockHeader(4, 3, 1), F1EventHeader(4, 1), F1TriggerTime(1), 0xA0000000});
  } catch (const mota::JException&) {
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Unknown data word in F1TDC block. Dumping for debugging:"),
            std::string::npos);
  EXPECT_NE(err.find(" 0x810c0301   F1 Block Header\n"), std::string::npos) << err;
  EXPECT_NE(err.find(" 0xa0000000  <----\n"), std::string::npos) << err;
  EXPECT_EQ(err.find("libraries/DAQ/JEventSource_TARN:"), 1u) << err;  // after the line end
}

// CAEN 1190/1290 words.
uint32_t GlobalHeader(uint32_t slot) {
  return 8u << 27 | 3u << 5 | slot;
}
uint32_t GlobalTrailer(uint32_t slot) {
  return 16u << 27 | slot;
}
uint32_t TDCHeader(uint32_t tdc, uint32_t event_id, uint32_t bunch) {
  return 1u << 27 | tdc << 24 | event_id << 12 | bunch;
}
uint32_t TDCTrailer(uint32_t tdc, uint32_t event_id) {
  return 3u << 27 | tdc << 24 | event_id << 12;
}
uint32_t Measurement(uint32_t edge, uint32_t channel, uint32_t time) {
  return edge << 26 | channel << 21 | time;
}

Decoded DecodeCAEN(const std::vector<uint32_t>& words, const DTARNParseSettings& settings = {}) {
  return banktest::Decode(words, settings, &DTARNBankDecoder::ParseCAEN1190);
}

TEST(CAEN1190Decoder, FilesHitsUnderTheirEventIds) {
  const std::vector<uint32_t> bank = {
      GlobalHeader(7),
      TDCHeader(1, 5, 0x123),
      Measurement(0, 3, 1000),
      0xD00DD00D,
      Measurement(1, 4, 2000),
      TDCTrailer(1, 5),
      Measurement(0, 9, 1),  // event id 0: dropped
      TDCHeader(2, 6, 0x10),
      Measurement(0, 5, 3000),
      TDCHeader(3, 5, 0x11),
      Measurement(0, 6, 4000),
      GlobalTrailer(7),
      Measurement(0, 1, 5),  // slot 0, event id 0
      2u << 27,              // unknown type: reported, skipped
  };
  const Decoded d = DecodeCAEN(bank);
  EXPECT_EQ(d.consumed, bank.size());
  ASSERT_EQ(d.events.size(), 2u);
  const auto five = Of<DCAEN1290TDCHit>(*d.events.front());
  ASSERT_EQ(five.size(), 3u);
  EXPECT_EQ(*five[0], DDAQAddress(12, 7, 3, 0));
  EXPECT_EQ(five[0]->tdc_num, 1u);
  EXPECT_EQ(five[0]->bunch_id, 0x123u);
  EXPECT_EQ(five[0]->edge, 0u);
  EXPECT_EQ(five[1]->edge, 1u);
  EXPECT_EQ(five[1]->time, 2000u);
  EXPECT_EQ(five[2]->tdc_num, 3u);
  EXPECT_EQ(five[2]->time, 4000u);
  const auto six = Of<DCAEN1290TDCHit>(*d.events.back());
  ASSERT_EQ(six.size(), 1u);
  EXPECT_EQ(six[0]->event_id, 6u);
  EXPECT_NE(d.log.find("Unknown datatype: 0x2 full word: 10000000\n"), std::string::npos) << d.log;

  DTARNParseSettings together;
  together.ENABLE_DISENTANGLING = false;
  together.VERBOSE = 8;
  const Decoded one = DecodeCAEN(bank, together);
  ASSERT_EQ(one.events.size(), 1u);
  const auto all = Of<DCAEN1290TDCHit>(*one.events.front());
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(all[3]->event_id, 6u);  // the first recorded id's hits come first
  EXPECT_NE(one.log.find("         CAEN TDC TDC Measurement (trailing , channel=4 , tdc=2000)\n"),
            std::string::npos);
  EXPECT_NE(one.log.find("           Disentangling disabled. Merging all hits into single event\n"),
            std::string::npos);
  EXPECT_NE(one.log.find("        Added 4 hits with event_id=5 to event 0\n"), std::string::npos);

  EXPECT_TRUE(DecodeCAEN({GlobalHeader(1), Measurement(0, 1, 1), GlobalTrailer(1)}).events.empty());
  const Decoded empty_header = DecodeCAEN({TDCHeader(0, 4, 0), TDCHeader(1, 4, 0)});
  ASSERT_EQ(empty_header.events.size(), 1u);
  EXPECT_TRUE(empty_header.events.front()->hit_objs.empty());
}

TEST(DumpBinary, PrintsRowsOfEightWithTheMarkedWord) {
  std::vector<uint32_t> words(20);
  for (uint32_t i = 0; i < 20; ++i)
    words[i] = i * 0x11;
  std::ostringstream out;
  DumpBinary(words.data(), words.data() + 20, 0, words.data() + 2, out);
  const std::string text = out.str();
  std::istringstream lines(text);
  std::string heading, row0_hex, row0_dec, blank;
  std::getline(lines, heading);
  std::getline(lines, row0_hex);
  std::getline(lines, row0_dec);
  std::getline(lines, blank);
  EXPECT_EQ(heading.rfind("Dumping binary: istart=0x", 0), 0u);
  EXPECT_NE(heading.find(" MaxWords=0"), std::string::npos);
  EXPECT_EQ(row0_hex.substr(0, 5 + 3 * 13), "    0         0x0         0x11         0x22*");
  EXPECT_EQ(row0_dec.substr(0, 5 + 3 * 13), "                0           17           34*");
  EXPECT_EQ(blank, "");
  EXPECT_NE(text.find("\n   16 "), std::string::npos);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1 + 3 * 3);

  auto dump = [&](const uint32_t* end, uint32_t max_words) {
    std::ostringstream o;
    DumpBinary(words.data(), end, max_words, nullptr, o);
    return o.str();
  };
  auto lines_of = [](const std::string& t) { return std::count(t.begin(), t.end(), '\n'); };
  const std::string one = dump(nullptr, 0);
  EXPECT_EQ(lines_of(one), 4);
  EXPECT_NE(one.find("\n    0         0x0 \n"), std::string::npos) << one;
  const std::string ten = dump(words.data() + 20, 10);
  EXPECT_NE(ten.find("\n    8 "), std::string::npos);
  EXPECT_EQ(lines_of(ten), 7);
  EXPECT_EQ(lines_of(dump(words.data(), 0)), 1);
}

}  // namespace
