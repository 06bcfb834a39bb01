#include <DAQ/DTARNBankDecoder.h>
#include <DAQ/Df125PulseIntegral.h>
#include <DAQ/Df125PulsePedestal.h>
#include <DAQ/Df125PulseTime.h>
#include <DAQ/Df125TriggerTime.h>
#include <DAQ/Df125WindowRawData.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <DAQ/Df250PulseRawData.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/Df250TriggerTime.h>
#include <DAQ/Df250WindowRawData.h>
#include <DAQ/Df250WindowSum.h>

#include <gtest/gtest.h>

#include "BankDecoding.h"

namespace {

// Flash-250 words, encoded from the module's data format.
constexpr uint32_t kDefining = 0x80000000u;
uint32_t BlockHeader(uint32_t slot) {
  return kDefining | slot << 22 | 1u << 18;
}
uint32_t BlockTrailer() {
  return kDefining | 1u << 27 | 5;
}
uint32_t EventHeader(uint32_t trigger) {
  return kDefining | 2u << 27 | trigger;
}
uint32_t TriggerTime(uint32_t low24) {
  return kDefining | 3u << 27 | low24;
}
uint32_t WindowRaw(uint32_t ch, uint32_t width) {
  return kDefining | 4u << 27 | ch << 23 | width;
}
uint32_t Samples(uint32_t s1, uint32_t s2, bool invalid1 = false, bool invalid2 = false) {
  return uint32_t(invalid1) << 29 | s1 << 16 | uint32_t(invalid2) << 13 | s2;
}
uint32_t WindowSum(uint32_t ch, uint32_t sum, bool overflow) {
  return kDefining | 5u << 27 | ch << 23 | uint32_t(overflow) << 22 | sum;
}
uint32_t PulseRaw(uint32_t ch, uint32_t pn, uint32_t first) {
  return kDefining | 6u << 27 | ch << 23 | pn << 21 | first;
}
uint32_t PulseIntegral(uint32_t ch, uint32_t pn, uint32_t qf, uint32_t integral) {
  return kDefining | 7u << 27 | ch << 23 | pn << 21 | qf << 19 | integral;
}
uint32_t PulseTime(uint32_t ch, uint32_t pn, uint32_t qf, uint32_t t) {
  return kDefining | 8u << 27 | ch << 23 | pn << 21 | qf << 19 | t;
}
uint32_t PulsePedestal(uint32_t ch, uint32_t pn, uint32_t ped, uint32_t peak) {
  return kDefining | 10u << 27 | ch << 23 | pn << 21 | ped << 12 | peak;
}
constexpr uint32_t kFiller = 0xF8000000u;

using banktest::Decoded;
using banktest::Of;

Decoded Decode(const std::vector<uint32_t>& words, const DTARNParseSettings& settings = {}) {
  return banktest::Decode(words, settings, &DTARNBankDecoder::Parsef250Bank);
}

TEST(f250Decoder, SplitsTriggersAndLinksTheirObjects) {
  const std::vector<uint32_t> block = {
      BlockHeader(7),
      EventHeader(41),
      TriggerTime(0x123456),
      0x2,  // time bits from 24 up
      PulseRaw(3, 1, 10),
      Samples(100, 101),
      Samples(102, 103),
      PulseIntegral(3, 1, 2, 5000),
      PulseTime(3, 1, 0, 640),
      PulsePedestal(3, 1, 99, 900),
      EventHeader(42),
      TriggerTime(0x10),
      PulseIntegral(3, 0, 0, 77),
      BlockTrailer(),
      kFiller,
      kFiller,
      BlockHeader(8),
  };
  Decoded d = Decode(block);
  EXPECT_EQ(d.consumed, block.size() - 1);  // at the next block header
  ASSERT_EQ(d.events.size(), 2u);
  const DTARNObjList& first = *d.events.front();
  const DTARNObjList& second = *d.events.back();
  ASSERT_EQ(first.hit_objs.size(), 5u);
  ASSERT_EQ(second.hit_objs.size(), 2u);

  const auto* tt = Of<Df250TriggerTime>(first).at(0);
  EXPECT_EQ(tt->time, 0x123456u + (2ull << 24));
  EXPECT_EQ(tt->channel, 0u);
  const auto* raw = Of<Df250PulseRawData>(first).at(0);
  EXPECT_EQ(raw->samples, (std::vector<uint16_t>{100, 101, 102, 103}));
  EXPECT_EQ(raw->first_sample_number, 10u);
  const auto* pi = Of<Df250PulseIntegral>(first).at(0);
  EXPECT_EQ(*pi, DDAQAddress(12, 7, 3, 41));
  EXPECT_EQ(pi->pulse_number, 1u);
  EXPECT_EQ(pi->quality_factor, 2u);
  EXPECT_EQ(pi->integral, 5000u);
  EXPECT_EQ(pi->nsamples_integral, 0u);
  EXPECT_EQ(pi->nsamples_pedestal, 1u);
  const auto* pp = Of<Df250PulsePedestal>(first).at(0);
  EXPECT_EQ(pp->pedestal, 99u);
  EXPECT_EQ(pp->pulse_peak, 900u);

  // Raw data is linked both ways with the pulse results of its pulse; every
  // object of the module gets its trigger's time; results are not linked among themselves.
  EXPECT_TRUE(raw->IsAssociated(pi));
  EXPECT_TRUE(pi->IsAssociated(raw));
  EXPECT_TRUE(Of<Df250PulseTime>(first).at(0)->IsAssociated(raw));
  EXPECT_TRUE(pp->IsAssociated(raw));
  EXPECT_TRUE(pi->IsAssociated(tt));
  EXPECT_FALSE(tt->IsAssociated(pi));
  EXPECT_FALSE(pi->IsAssociated(pp));
  const auto* tt2 = Of<Df250TriggerTime>(second).at(0);
  EXPECT_TRUE(Of<Df250PulseIntegral>(second).at(0)->IsAssociated(tt2));
  EXPECT_FALSE(Of<Df250PulseIntegral>(second).at(0)->IsAssociated(tt));

  DTARNParseSettings one_event;
  one_event.ENABLE_DISENTANGLING = false;
  Decoded whole = Decode(block, one_event);
  ASSERT_EQ(whole.events.size(), 1u);
  EXPECT_EQ(whole.events.front()->hit_objs.size(), 7u);
}

TEST(f250Decoder, KeepsOneRecordForARepeatedHeaderAndNoneBeforeTheFirst) {
  Decoded d = Decode({BlockHeader(2), WindowRaw(1, 4), Samples(1, 2), Samples(3, 4),
                      WindowSum(1, 10, false), EventHeader(5), PulseIntegral(0, 0, 0, 1),
                      EventHeader(5), PulseIntegral(1, 0, 0, 2), BlockTrailer()});
  ASSERT_EQ(d.events.size(), 1u);
  // The window read before any event header made nothing, and its sample words were consumed.
  EXPECT_EQ(d.events.front()->hit_objs.size(), 2u);
  EXPECT_EQ(Of<Df250PulseIntegral>(*d.events.front()).size(), 2u);

  EXPECT_TRUE(Decode({BlockHeader(2), PulseIntegral(0, 0, 0, 1), BlockTrailer()}).events.empty());
}

TEST(f250Decoder, ReadsSampleWindows) {
  struct Case {
    const char* what;
    std::vector<uint32_t> record;
    std::vector<uint16_t> samples;
    bool invalid;
    bool overflow;
  };
  const Case cases[] = {
      {"width 0 reads no word", {WindowRaw(0, 0)}, {}, false, false},
      {"width 6, all valid",
       {WindowRaw(0, 6), Samples(1, 2), Samples(3, 4), Samples(5, 6)},
       {1, 2, 3, 4, 5, 6},
       false,
       false},
      {"width 5: the last half-word is padding",
       {WindowRaw(0, 5), Samples(1, 2), Samples(3, 4), Samples(5, 0, false, true)},
       {1, 2, 3, 4, 5},
       false,
       false},
      {"a sample not valid is 0",
       {WindowRaw(0, 4), Samples(1, 2), Samples(3, 4, true, false)},
       {1, 2, 0, 4},
       true,
       false},
      {"an overflow keeps its bit",
       {WindowRaw(0, 2), Samples(0x1005, 7)},
       {0x1005, 7},
       false,
       true},
      {"a window cut by the next record", {WindowRaw(0, 8), Samples(1, 2)}, {1, 2}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> block = {BlockHeader(1), EventHeader(1)};
    block.insert(block.end(), c.record.begin(), c.record.end());
    block.push_back(WindowSum(0, 3, false));  // decoded in its own right after the window
    Decoded d = Decode(block);                // no trailer: decoded up to the end of the bank
    EXPECT_EQ(d.consumed, block.size());
    ASSERT_EQ(d.events.size(), 1u);
    const auto windows = Of<Df250WindowRawData>(*d.events.front());
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0]->samples, c.samples);
    EXPECT_EQ(windows[0]->invalid_samples, c.invalid);
    EXPECT_EQ(windows[0]->overflow, c.overflow);
    ASSERT_EQ(Of<Df250WindowSum>(*d.events.front()).size(), 1u);
    EXPECT_TRUE(Of<Df250WindowSum>(*d.events.front())[0]->IsAssociated(windows[0]));
  }
}

TEST(f250Decoder, PulseRawDataStopsAtAThousandSamples) {
  std::vector<uint32_t> block = {BlockHeader(1), EventHeader(1), PulseRaw(2, 0, 0)};
  for (uint32_t i = 0; i < 600; ++i)
    block.push_back(Samples(i & 0xFFF, 1));
  block.push_back(PulseIntegral(2, 0, 0, 9));
  Decoded d = Decode(block);
  const auto raws = Of<Df250PulseRawData>(*d.events.front());
  ASSERT_EQ(raws.size(), 1u);
  EXPECT_EQ(raws[0]->samples.size(), 1000u);
  EXPECT_EQ(Of<Df250PulseIntegral>(*d.events.front()).size(), 1u);

  // An odd number of samples: the last half-word, flagged not valid, is not stored.
  Decoded odd = Decode({BlockHeader(1), EventHeader(1), PulseRaw(2, 0, 0), Samples(5, 6),
                        Samples(7, 0, false, true), PulseTime(2, 0, 0, 1)});
  EXPECT_EQ(Of<Df250PulseRawData>(*odd.events.front())[0]->samples,
            (std::vector<uint16_t>{5, 6, 7}));
  EXPECT_EQ(Of<Df250PulseTime>(*odd.events.front()).size(), 1u);
}

TEST(f250Decoder, FiltersAndEmulationModesDropFirmwareResults) {
  const std::vector<uint32_t> block = {BlockHeader(1),
                                       EventHeader(1),
                                       PulseIntegral(0, 2, 0, 5),
                                       PulseTime(0, 2, 0, 5),
                                       PulsePedestal(0, 2, 1, 1),
                                       PulseIntegral(0, 1, 0, 5),
                                       BlockTrailer()};
  DTARNParseSettings filter;
  filter.F250PULSE_NUMBER_FILTER = 2;
  EXPECT_EQ(Decode(block, filter).events.front()->hit_objs.size(), 1u);
  EXPECT_EQ(Decode(block).events.front()->hit_objs.size(), 4u);
  DTARNParseSettings emulate;
  emulate.F250_PT_EMULATION_MODE = DTARNParseSettings::kEmulationAlways;
  emulate.F250_PP_EMULATION_MODE = DTARNParseSettings::kEmulationAlways;
  const Decoded d = Decode(block, emulate);
  EXPECT_EQ(Of<Df250PulseIntegral>(*d.events.front()).size(), 2u);
  EXPECT_EQ(d.events.front()->hit_objs.size(), 2u);

  DTARNParseSettings off;
  off.PARSE_F250 = false;
  const Decoded none = Decode(block, off);
  EXPECT_TRUE(none.events.empty());
  EXPECT_EQ(none.consumed, block.size());
}

TEST(f250Decoder, ReportsWordsAboveVerbosity7) {
  DTARNParseSettings verbose;
  verbose.VERBOSE = 8;
  const Decoded d = Decode({BlockHeader(3), EventHeader(9), TriggerTime(5), kDefining | 11u << 27,
                            PulsePedestal(1, 0, 2, 3), kFiller, BlockTrailer()},
                           verbose);
  EXPECT_NE(d.log.find("      FADC250 Block Header: slot=3\n"), std::string::npos);
  EXPECT_NE(d.log.find("      FADC250 Event Header: itrigger=9 (objs=0x0, last_itrigger=4294967294"
                       ", rocid=12, slot=3)\n"),
            std::string::npos)
      << d.log;
  EXPECT_NE(d.log.find("      FADC250 Trigger Time: t=5\n"), std::string::npos);
  EXPECT_NE(
      d.log.find("      FADC250 Pulse Pedestal chan=1 pulse_number=0 pedestal=2 pulse_peak=3"),
      std::string::npos);
  EXPECT_NE(d.log.find("      FADC250 Event Trailer, Data not Valid, or Filler word (15)"),
            std::string::npos);
  EXPECT_EQ(d.log.find("(11)"), std::string::npos);  // unassigned types are silent
  EXPECT_EQ(std::count(d.log.begin(), d.log.end(), '\n'), 6);
  EXPECT_NE(d.log.find("      FADC250 Block Trailer\n"), std::string::npos);
}

// Flash-125 words: a 7-bit channel in bits 26-20, a 26-bit trigger number.
uint32_t BlockHeader125(uint32_t slot) {
  return kDefining | slot << 22 | 2u << 18;
}
uint32_t WindowRaw125(uint32_t ch, uint32_t width) {
  return kDefining | 4u << 27 | ch << 20 | width;
}
uint32_t Integral125(uint32_t ch, uint32_t integral) {
  return kDefining | 7u << 27 | ch << 20 | integral;
}
uint32_t Time125(uint32_t ch, uint32_t pn, uint32_t t) {
  return kDefining | 8u << 27 | ch << 20 | pn << 18 | t;
}
uint32_t Pedestal125(uint32_t pn, uint32_t ped, uint32_t peak) {
  return kDefining | 10u << 27 | pn << 21 | ped << 12 | peak;
}

Decoded Decode125(const std::vector<uint32_t>& words, const DTARNParseSettings& settings = {}) {
  return banktest::Decode(words, settings, &DTARNBankDecoder::Parsef125Bank);
}

TEST(f125Decoder, NumbersPulsesAndLinksIntegralTimeAndPedestal) {
  const std::vector<uint32_t> block = {
      BlockHeader125(3),
      EventHeader(0x3C00001),  // bits 25-22 belong to the trigger number
      TriggerTime(0x10),
      0x1FF,                    // time bits from 24 up: beyond 32 bits
      Integral125(70, 1000),    // pulse 0
      Time125(70, 0, 0x30005),  // bits 17-16 are not part of the time
      Pedestal125(0, 50, 400),  // channel of the time word before it
      Integral125(70, 900),     // pulse 1
      Integral125(70, 800),     // a third one is pulse 1 too
      BlockTrailer(),
      kFiller,
  };
  Decoded d = Decode125(block);
  EXPECT_EQ(d.consumed, block.size());
  ASSERT_EQ(d.events.size(), 1u);
  const DTARNObjList& objs = *d.events.front();
  const auto tt = Of<Df125TriggerTime>(objs).at(0);
  EXPECT_EQ(tt->itrigger, 0x3C00001u);
  EXPECT_EQ(tt->time, 0x10u + (0x1FFull << 24));
  const auto integrals = Of<Df125PulseIntegral>(objs);
  ASSERT_EQ(integrals.size(), 3u);
  EXPECT_EQ(integrals[0]->pulse_number, 0u);
  EXPECT_EQ(integrals[1]->pulse_number, 1u);
  EXPECT_EQ(integrals[2]->pulse_number, 1u);
  EXPECT_EQ(integrals[0]->channel, 70u);
  const auto* time = Of<Df125PulseTime>(objs).at(0);
  EXPECT_EQ(time->time, 5u);
  const auto* pedestal = Of<Df125PulsePedestal>(objs).at(0);
  EXPECT_EQ(pedestal->channel, 70u);
  EXPECT_EQ(pedestal->pedestal, 50u);
  EXPECT_EQ(pedestal->pulse_peak, 400u);
  EXPECT_TRUE(integrals[0]->IsAssociated(time));
  EXPECT_TRUE(integrals[0]->IsAssociated(pedestal));
  EXPECT_TRUE(time->IsAssociated(pedestal));
  EXPECT_TRUE(pedestal->IsAssociated(time));
  EXPECT_FALSE(integrals[1]->IsAssociated(time));
  EXPECT_TRUE(integrals[1]->IsAssociated(tt));

  DTARNParseSettings first_pulse_only;
  first_pulse_only.F125PULSE_NUMBER_FILTER = 1;
  EXPECT_EQ(Of<Df125PulseIntegral>(*Decode125(block, first_pulse_only).events.front()).size(), 1u);
}

TEST(f125Decoder, EachTriggerNumbersItsPulsesAfresh) {
  // The last integral of one trigger and the first of the next, same slot and
  // channel: the second is the next trigger's pulse 0 and keeps its time.
  Decoded d = Decode125({BlockHeader125(3), EventHeader(1), Integral125(9, 10), Time125(9, 0, 7),
                         EventHeader(2), Integral125(9, 20), Time125(9, 0, 8), BlockTrailer()});
  ASSERT_EQ(d.events.size(), 2u);
  const auto* second = Of<Df125PulseIntegral>(*d.events.back()).at(0);
  EXPECT_EQ(second->pulse_number, 0u);
  EXPECT_TRUE(second->IsAssociated(Of<Df125PulseTime>(*d.events.back()).at(0)));
}

TEST(f125Decoder, PedestalsBorrowTheChannelEvenWhenTimesAreEmulated) {
  const std::vector<uint32_t> block = {BlockHeader125(1),    EventHeader(1),
                                       Pedestal125(0, 1, 2), Time125(12, 0, 3),
                                       Pedestal125(0, 4, 5), BlockTrailer()};
  const Decoded d = Decode125(block);
  const auto pedestals = Of<Df125PulsePedestal>(*d.events.front());
  ASSERT_EQ(pedestals.size(), 2u);
  EXPECT_EQ(pedestals[0]->channel, 0u);
  EXPECT_EQ(pedestals[1]->channel, 12u);

  DTARNParseSettings emulate_times;
  emulate_times.F125_PT_EMULATION_MODE = DTARNParseSettings::kEmulationAlways;
  const Decoded t = Decode125(block, emulate_times);
  EXPECT_TRUE(Of<Df125PulseTime>(*t.events.front()).empty());
  EXPECT_EQ(Of<Df125PulsePedestal>(*t.events.front()).at(1)->channel, 12u);

  DTARNParseSettings emulate_pedestals;
  emulate_pedestals.F125_PP_EMULATION_MODE = DTARNParseSettings::kEmulationAlways;
  const Decoded p = Decode125(block, emulate_pedestals);
  EXPECT_TRUE(Of<Df125PulsePedestal>(*p.events.front()).empty());
  EXPECT_EQ(Of<Df125PulseTime>(*p.events.front()).size(), 1u);
}

TEST(f125Decoder, AWindowCutShortLetsTheNextHeaderOpenItsTrigger) {
  DTARNParseSettings verbose;
  verbose.VERBOSE = 8;
  const Decoded d =
      Decode125({BlockHeader125(1), EventHeader(1), WindowRaw125(100, 4), Samples(11, 12),
                 EventHeader(2), WindowSum(0, 1, false), BlockTrailer()},
                verbose);
  ASSERT_EQ(d.events.size(), 2u);
  const auto windows = Of<Df125WindowRawData>(*d.events.front());
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->channel, 100u);
  EXPECT_EQ(windows[0]->samples, (std::vector<uint16_t>{11, 12}));
  EXPECT_TRUE(d.events.back()->hit_objs.empty());
  EXPECT_NE(d.log.find("    Entering Parsef125Bank for rocid=12...\n"), std::string::npos);
  EXPECT_NE(d.log.find("      FADC125   - 2 samples\n"), std::string::npos);
  EXPECT_NE(d.log.find("      FADC125 ignored data type: 5\n"), std::string::npos);
  EXPECT_NE(d.log.find("    Leaving Parsef125Bank\n"), std::string::npos);

  DTARNParseSettings off = verbose;
  off.PARSE_F125 = false;
  const Decoded none = Decode125({BlockHeader125(1), EventHeader(1)}, off);
  EXPECT_TRUE(none.events.empty());
  EXPECT_EQ(none.consumed, 2u);
  EXPECT_EQ(none.log, "");
}

}  // namespace
