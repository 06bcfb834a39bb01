#include <DAQ/DCAEN1290TDCConfig.h>
#include <DAQ/DEPICSvalue.h>
#include <DAQ/DF1TDCConfig.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DMERUEventInfo.h>
#include <DAQ/DMERUROCInfo.h>
#include <DAQ/Df125Config.h>
#include <DAQ/Df250Config.h>
#include <DAQ/Df250PulseIntegral.h>
#include <MOTA/JException.h>
#include <TARN/tarnDOMTree.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>

#include "BankDecoding.h"
#include "Contradiction.h"
#include "TarnBuilder.h"

namespace {

using banktest::Decoded;
using banktest::Of;

Decoded DecodeConfig(const std::vector<uint32_t>& words) {
  return banktest::Decode(words, {}, &DTARNBankDecoder::ParseModuleConfiguration);
}

template <class T>
std::vector<const T*> Configs(const DTARNObjList& objs) {
  std::vector<const T*> found;
  for (const DDAQConfig* obj : objs.config_objs) {
    if (auto* t = dynamic_cast<const T*>(obj)) found.push_back(t);
  }
  return found;
}

TEST(ModuleConfiguration, RecordsBecomeConfigurationObjects) {
  testing::internal::CaptureStderr();
  const Decoded d = DecodeConfig({
      2u << 24 | 0x3, 0x0501u << 16 | 20, 0x0502u << 16 | 5,  // flash-250, slots 0 and 1
      0u << 24 | 0x7,                                         // no parameters: no object
      3u << 24 | 0x10, 0x0F05u << 16 | 100, 0x0601u << 16 | 7,
      0x0507u << 16 | 9,  // unknown parameter of a known class: still a flash-250 object
  });
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("UNKNOWN DAQ Config Parameter type: 0x507"), std::string::npos) << err;
  ASSERT_EQ(d.events.size(), 1u);
  const DTARNObjList& objs = *d.events.front();
  ASSERT_EQ(objs.config_objs.size(), 4u);
  const auto f250 = Configs<Df250Config>(objs);
  ASSERT_EQ(f250.size(), 2u);
  EXPECT_EQ(f250[0]->slot_mask, 3u);
  EXPECT_EQ(f250[0]->rocid, 12u);
  EXPECT_EQ(f250[0]->NSA, 20);
  EXPECT_EQ(f250[0]->NSB, 5);
  EXPECT_EQ(f250[0]->NPED, DDAQConfig::kNotReported);
  EXPECT_EQ(f250[1]->NSA, DDAQConfig::kNotReported);
  // Within a record: flash-250, flash-125, F1 TDC, CAEN, whatever the word order.
  EXPECT_NE(dynamic_cast<const Df250Config*>(objs.config_objs[1]), nullptr);
  EXPECT_EQ(dynamic_cast<const Df125Config*>(objs.config_objs[2])->WINWIDTH, 100);
  EXPECT_EQ(dynamic_cast<const DF1TDCConfig*>(objs.config_objs[3])->REFCNT, 7);

  // A bank of records without parameters yields no record at all.
  EXPECT_TRUE(DecodeConfig({0u << 24 | 0x7, 0u << 24 | 0x1}).events.empty());
}

TEST(ModuleConfiguration, ContradictionsAreRefused) {
  using daq_test::Contradiction;
  EXPECT_THAT(Contradiction([] {
                DecodeConfig({3u << 24 | 0x5, 0x0501u << 16 | 1, 0x0502u << 16 | 1});
              }),
              testing::HasSubstr("DAQ Configuration bank corrupt! slot_mask=0x5 Nvals=3"));
  EXPECT_THAT(Contradiction([] {
                DecodeConfig({1u << 24 | 0x5, 0x0701u << 16 | 1});
              }),
              testing::HasSubstr("Unknown module type: 0x7"));
}

// A physics event of M triggers whose first child is the built trigger bank.
std::vector<uint32_t> EventWithTriggerBank(uint8_t M, uint16_t tag,
                                           std::vector<tarntest::Node> segments,
                                           std::vector<tarntest::Node> crates = {}) {
  using namespace tarntest;
  std::vector<Node> children = {Container(Node::kBank, tag, static_cast<uint8_t>(segments.size()),
                                          0x20, std::move(segments))};
  for (auto& c : crates)
    children.push_back(std::move(c));
  return Words(BankOfBanks(0xff50, M, std::move(children)));
}

Decoded DecodeTriggerBank(const std::vector<uint32_t>& words, const DTARNParseSettings& s = {}) {
  Decoded d;
  std::ostringstream log;
  DTARNBankDecoder decoder(s, log);
  tarn::tarnDOMTree tree(words.data(), words.size(), "tarn");
  decoder.ParseBuiltTriggerBank(tree.getRoot()->children().front(), d.events);
  return d;
}

TEST(BuiltTriggerBank, GivesEachTriggerItsNumbersAndCrateTimeStamps) {
  using namespace tarntest;
  const uint64_t run_word = 3000ull << 32 | 5;
  const auto words =
      EventWithTriggerBank(3, 0xFF23,
                           {Segment64(0, {100, 11, 12, 13, run_word}), Segment16(0, {1, 1, 2}),
                            Segment32(31, {1, 0, 7, 8, 2, 0, 7, 8, 3, 1, 7, 8}),
                            Segment32(32, {4, 0, 9, 9, 5, 0, 9, 9, 6, 0, 9, 9})});
  const Decoded d = DecodeTriggerBank(words);
  ASSERT_EQ(d.events.size(), 3u);
  uint32_t i = 0;
  for (const auto& objs : d.events) {
    SCOPED_TRACE(i);
    EXPECT_EQ(objs->event_number, 100u + i);
    ASSERT_EQ(objs->misc_objs.size(), 3u);
    const auto* info = dynamic_cast<const DMERUEventInfo*>(objs->misc_objs[0]);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->event_number, 100u + i);
    EXPECT_EQ(info->avg_timestamp, 11u + i);
    EXPECT_EQ(info->run_number, 3000u);
    EXPECT_EQ(info->run_type, 5u);
    EXPECT_EQ(info->event_type, (std::vector<uint16_t>{1, 1, 2})[i]);
    const auto* roc31 = dynamic_cast<const DMERUROCInfo*>(objs->misc_objs[1]);
    const auto* roc32 = dynamic_cast<const DMERUROCInfo*>(objs->misc_objs[2]);
    EXPECT_EQ(roc31->rocid, 31u);
    EXPECT_EQ(roc32->rocid, 32u);
    EXPECT_EQ(roc31->misc, (std::vector<uint32_t>{7, 8}));
    ++i;
  }
  const auto* last31 = dynamic_cast<const DMERUROCInfo*>(d.events.back()->misc_objs[1]);
  EXPECT_EQ(last31->timestamp, 3u + (1ull << 32));

  // Bit 1 clear: every 64-bit value after the first is a time stamp, and no run number.
  const Decoded plain =
      DecodeTriggerBank(EventWithTriggerBank(3, 0xFF21, {Segment64(0, {100, 1, 2, 3})}));
  ASSERT_EQ(plain.events.size(), 3u);
  EXPECT_EQ(dynamic_cast<const DMERUEventInfo*>(plain.events.back()->misc_objs[0])->run_number, 0u);

  // No children: event numbers 1 to M.
  const Decoded bare = DecodeTriggerBank(EventWithTriggerBank(2, 0xFF21, {}));
  ASSERT_EQ(bare.events.size(), 2u);
  EXPECT_EQ(bare.events.back()->event_number, 2u);

  DTARNParseSettings together;
  together.ENABLE_DISENTANGLING = false;
  const Decoded one = DecodeTriggerBank(words, together);
  ASSERT_EQ(one.events.size(), 1u);
  EXPECT_EQ(one.events.front()->misc_objs.size(), 9u);
  EXPECT_EQ(one.events.front()->event_number, 102u);
}

TEST(BuiltTriggerBank, ContradictoryCountsAreRefused) {
  using namespace tarntest;
  using daq_test::Contradiction;
  EXPECT_THAT(
      Contradiction([] {
        DecodeTriggerBank(
            EventWithTriggerBank(3, 0xFF21, {Segment32(31, std::vector<uint32_t>(13))}));
      }),
      testing::HasSubstr("Number of ROC data words in Trigger Bank inconsistent with header"));
  EXPECT_THAT(Contradiction([] {
                DecodeTriggerBank(EventWithTriggerBank(3, 0xFF21, {Segment64(0, {100, 1, 2})}));
              }),
              testing::HasSubstr("Mismatch in number of events in Trigger Bank!"));
}

TEST(SlowControls, TextsTakeTheLastTimeStampBeforeThem) {
  using namespace tarntest;
  const auto words = Words(BankOfBanks(
      0x0060, 1,
      {BankText(0x62, 0, "BEFORE=1"), Bank32(0x61, 0, {1000}), BankText(0x62, 0, "A=2.5"),
       Bank16(0x62, 0, {1, 2}), Bank32(0x63, 0, {5}), Bank32(0x61, 0, {2000}),
       Leaf(Node::kBank, 0x62, 0, 0x7, 1, {'N', 'O', '=', 'Z'})}));  // no zero byte
  tarn::tarnDOMTree tree(words.data(), words.size(), "tarn");
  std::ostringstream log;
  DTARNBankDecoder decoder({}, log);
  DTARNObjLists events;
  decoder.ParseEPICSevent(tree.getRoot(), events);
  ASSERT_EQ(events.size(), 1u);
  const auto& values = events.front()->misc_objs;
  ASSERT_EQ(values.size(), 3u);
  const auto* v0 = dynamic_cast<const DEPICSvalue*>(values[0]);
  const auto* v1 = dynamic_cast<const DEPICSvalue*>(values[1]);
  const auto* v2 = dynamic_cast<const DEPICSvalue*>(values[2]);
  EXPECT_EQ(v0->timestamp, 0);
  EXPECT_EQ(v0->name, "BEFORE");
  EXPECT_EQ(v1->timestamp, 1000);
  EXPECT_DOUBLE_EQ(v1->fval, 2.5);
  EXPECT_EQ(v2->timestamp, 2000);
  EXPECT_EQ(v2->nameval, "NO=Z");
}

std::unique_ptr<DTARNObjList> RecordWith(int hits, int configs) {
  auto r = std::make_unique<DTARNObjList>();
  for (int i = 0; i < hits; ++i)
    r->hit_objs.push_back(new DDAQAddress(1, 2, 3, i));
  for (int i = 0; i < configs; ++i)
    r->config_objs.push_back(new Df250Config(1, 1));
  return r;
}

TEST(MergeObjLists, MergesTriggerByTriggerAndKeepsEveryTrigger) {
  std::ostringstream log;
  DTARNBankDecoder decoder({}, log);
  DTARNObjLists a;
  DTARNObjLists b;
  a.push_back(RecordWith(1, 0));
  a.push_back(RecordWith(1, 0));
  b.push_back(RecordWith(2, 0));
  b.push_back(RecordWith(3, 0));
  decoder.MergeObjLists(a, b);
  EXPECT_TRUE(b.empty());
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a.front()->hit_objs.size(), 3u);
  EXPECT_EQ(a.back()->hit_objs.size(), 4u);

  // A lone configuration record joins the first trigger, either way round.
  DTARNObjLists config;
  config.push_back(RecordWith(0, 2));
  decoder.MergeObjLists(a, config);
  EXPECT_EQ(a.front()->config_objs.size(), 2u);
  EXPECT_EQ(a.size(), 2u);
  DTARNObjLists lone;
  lone.push_back(RecordWith(0, 1));
  DTARNObjLists three;
  for (int i = 0; i < 3; ++i)
    three.push_back(RecordWith(1, 0));
  decoder.MergeObjLists(lone, three);
  ASSERT_EQ(lone.size(), 3u);  // the later triggers survive as events
  EXPECT_EQ(lone.front()->config_objs.size(), 1u);
  EXPECT_EQ(lone.front()->hit_objs.size(), 1u);

  DTARNObjLists mismatched;
  mismatched.push_back(RecordWith(1, 0));
  EXPECT_THROW(decoder.MergeObjLists(a, mismatched), mota::JException);
  EXPECT_NE(log.str().find("Nevents1=2  Nevents2=1"), std::string::npos);
  EXPECT_EQ(a.size(), 2u);
}

TEST(MorvaneModuleData, DispatchesBlocksByTheirModuleType) {
  const uint32_t f250_header = 0x80000000u | 3u << 22 | 1u << 18;
  const uint32_t f1_header = 0x80000000u | 4u << 22 | 3u << 18 | 1;
  const std::vector<uint32_t> bank = {
      f250_header,
      0x90000000u | 1,
      0xB8000000u | 0 << 23 | 77,  // f250: event 1, integral 77
      0x88000000u,
      0xF800FAFA,
      0xF1DAFFFF,
      f1_header,
      0x90000000u | 4u << 22 | 1,
      0x98000000u | 5,
      0xB8000000u | 1u << 16 | 9,
      0x88000000u,  // F1: one hit
      0x80000000u | 9u << 18,
      0x1234,
      0x88000000u,
      0xF8000000u,  // type 9: skipped
  };
  testing::internal::CaptureStderr();
  const Decoded d = banktest::Decode(bank, {}, &DTARNBankDecoder::ParseMorvaneModuleData);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(d.consumed, bank.size());
  ASSERT_EQ(d.events.size(), 1u);
  EXPECT_EQ(Of<Df250PulseIntegral>(*d.events.front()).size(), 1u);
  ASSERT_EQ(Of<DF1TDCHit>(*d.events.front()).size(), 1u);
  EXPECT_NE(err.find("Unknown module type (9) iptr=0x"), std::string::npos) << err;
  EXPECT_NE(err.find("(discarding 4 words)"), std::string::npos) << err;

  // A map entry 9 -> 1 decodes the type-9 block as a flash-250 block.
  std::ostringstream log;
  const DModuleTypeMap nine_is_f250{{DModuleType::MODULE_TYPE_RES1, DModuleType::FADC250}};
  DTARNParseSettings settings;
  DTARNBankDecoder decoder(settings, log, nine_is_f250);
  const std::vector<uint32_t> renamed = {0x80000000u | 9u << 18, 0x90000000u | 1, 0xB8000000u | 5,
                                         0x88000000u};
  const uint32_t* iptr = renamed.data();
  DTARNObjLists events;
  decoder.ParseMorvaneModuleData(12, iptr, renamed.data() + renamed.size(), events);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(Of<Df250PulseIntegral>(*events.front()).size(), 1u);
}

}  // namespace

namespace {

// Seeded random banks, biased towards the words the decoders know, for every
// word decoder: each ends inside its bank (or throws its exception) and never
// reads past the bank's end (the bank lies in a buffer of exactly its words).
TEST(WordDecoders, RandomBanksEndInsideTheBank) {
  std::mt19937 random(20261228);
  const banktest::BankParser parsers[] = {
      &DTARNBankDecoder::Parsef250Bank, &DTARNBankDecoder::Parsef125Bank,
      &DTARNBankDecoder::ParseF1TDCBank, &DTARNBankDecoder::ParseCAEN1190,
      &DTARNBankDecoder::ParseMorvaneModuleData};
  const uint32_t prefixes[] = {0x80000000u, 0x88000000u, 0x90000000u, 0x98000000u, 0xA0000000u,
                               0xB8000000u, 0xC0000000u, 0xD0000000u, 0xF8000000u, 0x00000000u};
  int thrown = 0;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<uint32_t> words(random() % 40);
    for (uint32_t& w : words) {
      const uint32_t prefix = prefixes[random() % std::size(prefixes)];
      w = prefix | (random() & 0x07FFFFFFu);
    }
    for (banktest::BankParser parse : parsers) {
      try {
        const Decoded d = banktest::Decode(words, {}, parse);
        EXPECT_LE(d.consumed, words.size());
      } catch (const mota::JException&) {
        ++thrown;
      }
    }
  }
  testing::internal::GetCapturedStdout();
  testing::internal::GetCapturedStderr();
  EXPECT_GT(thrown, 0);
}

}  // namespace
