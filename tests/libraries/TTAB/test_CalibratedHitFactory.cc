// The calibrated-hit shape through a small member: a four-channel counter read by a flash-250
// ADC and an F1 TDC, whose constants differ from channel to channel so that a wrong index shows.
#include "TTabTestKit.h"

#include <DAQ/DDigiHitPulse.h>
#include <MOTA/JException.h>
#include <TTAB/DCalibratedHitFactory.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <thread>

namespace {

using ttab_test::Loop;
using ttab_test::Objects;

class DToyDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DToyDigiHit)
  int channel = 0;
  DDIGIHIT_PULSE_FIELDS
};

class DToyTDCDigiHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DToyTDCDigiHit)
  int channel = 0;
  uint32_t time = 0;
};

class DToyHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DToyHit)
  int channel = 0;
  double E = 0, t = 0, t_ADC = 0, t_TDC = 0;
  bool has_fADC = false, has_TDC = false;
};

constexpr int kChannels = 4;

class DToyHit_factory
    : public DCalibratedHitFactory<DToyHit_factory, DToyHit, DToyDigiHit, DToyTDCDigiHit> {
 public:
  DToyHit_factory() : DCalibratedHitFactory("DToyHit_factory") {}

  std::vector<double> gains, adc_time_offsets, tdc_time_offsets;
  using DCalibratedHitFactory::join_rule;

  void DefineParameters() {
    a_scale = 0.5;
    RegisterParameter("TOY:DELTA_T_ADC_TDC_MAX", DELTA_T_ADC_TDC_MAX, 10.0,
                      "Maximum difference in ns between a (calibrated) fADC time and F1TDC time "
                      "for them to be matched in a single hit");
  }
  jerror_t LoadConstants(mota::JEventLoop* loop, int32_t) {
    LoadKeyValues(loop, "/TOY/digi_scales",
                  {{"TOY_ADC_ASCALE", &a_scale}, {"TOY_ADC_TSCALE", &t_scale}});
    LoadKeyValues(loop, "/TOY/base_time_offset",
                  {{"TOY_BASE_TIME_OFFSET", &t_base}, {"TOY_TDC_BASE_TIME_OFFSET", &t_tdc_base}});
    std::vector<double> raw;
    LoadTable(loop, "/TOY/gains", raw);
    FillCalibTable(gains, raw);
    LoadTable(loop, "/TOY/adc_timing_offsets", adc_time_offsets);
    LoadTable(loop, "/TOY/tdc_timing_offsets", tdc_time_offsets);
    return NOERROR;
  }
  void FillCalibTable(std::vector<double>& table, const std::vector<double>& raw) {
    CheckCount(raw.size(), kChannels, true,
               "Bad # of channels for TOY gains from KESTO! KESTO=%zu , should be %d", raw.size(),
               kChannels);
    table = raw;
  }
  double GetConstant(const std::vector<double>& table, int channel) const {
    CheckIndex(channel, 1, kChannels,
               "Bad channel # requested in DToyHit_factory::GetConstant()! requested=%d , should "
               "be %ud",
               channel, kChannels);
    return Entry(table, static_cast<size_t>(channel - 1));
  }

  DToyHit* MakeADCHit(const DToyDigiHit& digihit, const DADCPulse& pulse) {
    auto hit = std::make_unique<DToyHit>();  // a look-up that throws leaves nothing behind
    hit->channel = digihit.channel;
    hit->E = ADCEnergy(GetConstant(gains, digihit.channel), pulse);
    hit->t_ADC = ADCTime(digihit.pulse_time, GetConstant(adc_time_offsets, digihit.channel));
    hit->t = hit->t_ADC;
    hit->t_TDC = NaN();
    hit->has_fADC = true;
    return hit.release();
  }
  bool SameChannel(const DToyHit& hit, const DToyTDCDigiHit& digihit) const {
    return hit.channel == digihit.channel;
  }
  double ADCTimeOf(const DToyHit& hit) const { return hit.t_ADC; }
  double TDCOffset(const DToyTDCDigiHit& digihit) const {
    return GetConstant(tdc_time_offsets, digihit.channel);
  }
  DToyHit* MakeTDCOnlyHit(const DToyTDCDigiHit& digihit) {
    auto* hit = new DToyHit;
    hit->channel = digihit.channel;
    hit->E = NaN();
    hit->t_ADC = NaN();
    return hit;
  }
  void SetTDCTime(DToyHit& hit, double T) {
    hit.t_TDC = T;
    hit.has_TDC = true;
    hit.t = T;
  }
};

/// Channel c (1 to 4): gain c, ADC offset c ns, TDC offset 2c ns; ADC scale 2, 0.5 ns a time
/// count, base times 100 ns (ADC) and 50 ns (TDC); F1 TDC counts of 0.1 ns.
void WriteCalibration(ttab_test::Calibration& calib) {
  calib.Write("TOY/digi_scales", "%keyvalue\nTOY_ADC_ASCALE 2\nTOY_ADC_TSCALE 0.5\n");
  calib.Write("TOY/base_time_offset",
              "%keyvalue\nTOY_BASE_TIME_OFFSET 100\nTOY_TDC_BASE_TIME_OFFSET 50\n");
  calib.Write("TOY/gains", "%columns gain\n1\n2\n3\n4\n");
  calib.Write("TOY/adc_timing_offsets", "%columns offset\n1\n2\n3\n4\n");
  calib.Write("TOY/tdc_timing_offsets", "%columns offset\n2\n4\n6\n8\n");
  calib.Write("F1TDC/rollover", "%keyvalue\ntframe 100000\ncount 1000000\n");
}

struct Pulse {
  int channel;
  uint32_t integral, time;
  uint32_t pedestal_sum = 40, n_integral = 10, n_pedestal = 4;  // 100 counts over the window
  bool with_integral = true, with_pedestal = true;
  uint32_t pedestal = 25, peak = 300;
};

void AddPulse(Objects& objects, const Pulse& pulse) {
  auto* digihit = objects.Add(new DToyDigiHit);
  digihit->channel = pulse.channel;
  digihit->pulse_integral = pulse.integral;
  digihit->pulse_time = pulse.time;
  if (pulse.with_integral) {
    digihit->AddAssociatedObject(objects.Add(new Df250PulseIntegral(
        1, 2, 3, 0, 0, 0, pulse.integral, pulse.pedestal_sum, pulse.n_integral, pulse.n_pedestal)));
  }
  if (pulse.with_pedestal) {
    digihit->AddAssociatedObject(
        objects.Add(new Df250PulsePedestal(1, 2, 3, 0, 0, pulse.pedestal, pulse.peak)));
  }
}

/// A TDC digitised hit of `channel` whose F1 count gives `ns` (0.1 ns a count, crate time 0).
const DToyTDCDigiHit* AddTDC(Objects& objects, int channel, double ns) {
  auto* f1 = objects.Add(new DF1TDCHit(1, 5, 0, 0, 0, static_cast<uint32_t>(std::lround(ns * 10)),
                                       0, DModuleType::F1TDC32));
  auto* digihit = objects.Add(new DToyTDCDigiHit);
  digihit->channel = channel;
  digihit->time = f1->time;
  digihit->AddAssociatedObject(f1);
  return digihit;
}

void AddCrate(Objects& objects) {
  objects.Add(new DMERUROCInfo)->rocid = 1;
}

struct Toy : Loop {
  Toy() { AddToyFactories(*loop); }
  static void AddToyFactories(mota::JEventLoop& to) {
    to.AddFactory(new mota::JFactory<DToyDigiHit>());
    to.AddFactory(new mota::JFactory<DToyTDCDigiHit>());
    to.AddFactory(new DToyHit_factory());
  }
  DToyHit_factory& factory() {
    return dynamic_cast<DToyHit_factory&>(*loop->GetFactory("DToyHit"));
  }
};

// Channel c: E = 2 * c * (integral - 100), t_ADC = 0.5 * time - c + 100 ns.
TEST(CalibratedHits, EnergyAndTimeFromThePulseAndItsChannelsConstants) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  Toy toy;
  toy.Event(1, 1, [](Objects& objects) {
    AddPulse(objects, {1, 600, 80});
    AddPulse(objects, {3, 1100, 20, 6, 10, 3});  // pedestal 6 * 10 / 3 = 20 counts
    Pulse bare{4, 400, 10};
    bare.with_integral = false;  // nothing subtracted
    bare.with_pedestal = false;  // passes: the default rule accepts it
    AddPulse(objects, bare);
  });
  const auto hits = toy.Get<DToyHit>();
  ASSERT_EQ(hits.size(), 3u);
  struct Expected {
    int channel;
    double E, t;
  };
  const Expected expected[] = {{1, 2 * 1 * 500.0, 40 - 1 + 100.0},
                               {3, 2 * 3 * 1080.0, 10 - 3 + 100.0},
                               {4, 2 * 4 * 400.0, 5 - 4 + 100.0}};
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i]->channel, expected[i].channel);
    EXPECT_DOUBLE_EQ(hits[i]->E, expected[i].E) << i;
    EXPECT_DOUBLE_EQ(hits[i]->t, expected[i].t) << i;
    EXPECT_TRUE(hits[i]->has_fADC);
    EXPECT_FALSE(hits[i]->has_TDC);
    EXPECT_TRUE(std::isnan(hits[i]->t_TDC));
    const DToyDigiHit* digihit = nullptr;
    hits[i]->GetSingle(digihit);
    ASSERT_NE(digihit, nullptr);
    EXPECT_EQ(digihit->channel, expected[i].channel);
  }
}

TEST(CalibratedHits, APulseWithAZeroPedestalOrPeakMakesNoHit) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  Toy toy;
  toy.Event(1, 1, [](Objects& objects) {
    Pulse zero_pedestal{1, 600, 80};
    zero_pedestal.pedestal = 0;
    Pulse zero_peak{2, 600, 80};
    zero_peak.peak = 0;
    Pulse no_pedestal_samples{3, 600, 80};
    no_pedestal_samples.n_pedestal = 0;  // P unknown: no subtraction, as without the record
    AddPulse(objects, zero_pedestal);
    AddPulse(objects, zero_peak);
    AddPulse(objects, no_pedestal_samples);
  });
  const auto hits = toy.Get<DToyHit>();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->channel, 3);
  EXPECT_DOUBLE_EQ(hits[0]->E, 2 * 3 * 600.0);
}

// ADC hit of channel 2 at 0.5 * 200 - 2 + 100 = 198 ns; TDC times T = F1 - 4 + 50 ns.
TEST(CalibratedHits, TDCTimesJoinTheirChannelsHitWithinTheWindowOrStandAlone) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  Toy toy;
  std::vector<const DToyTDCDigiHit*> tdc;
  toy.Event(1, 1, [&](Objects& objects) {
    AddCrate(objects);
    AddPulse(objects, {2, 600, 200});
    tdc.push_back(AddTDC(objects, 2, 150));  // T = 196
    tdc.push_back(AddTDC(objects, 2, 157));  // T = 203: |203 - 196| of the first join is 7
    tdc.push_back(AddTDC(objects, 2, 300));  // T = 346: outside, stands alone
    tdc.push_back(AddTDC(objects, 1, 150));  // channel 1 has no ADC hit: T = 150 - 2 + 50
  });
  const auto hits = toy.Get<DToyHit>();
  ASSERT_EQ(hits.size(), 3u);

  EXPECT_TRUE(hits[0]->has_fADC && hits[0]->has_TDC);
  EXPECT_NEAR(hits[0]->t_ADC, 198.0, 1e-9);
  EXPECT_NEAR(hits[0]->t_TDC, 203.0, 1e-9);
  EXPECT_NEAR(hits[0]->t, 203.0, 1e-9);
  std::vector<const DToyTDCDigiHit*> joined;
  hits[0]->Get(joined, "", 1);
  EXPECT_EQ(joined, (std::vector<const DToyTDCDigiHit*>{tdc[0], tdc[1]}));

  const double alone[][2] = {{2, 346.0}, {1, 198.0}};
  for (size_t i = 0; i < 2; ++i) {
    const DToyHit& hit = *hits[i + 1];
    EXPECT_EQ(hit.channel, alone[i][0]);
    EXPECT_FALSE(hit.has_fADC);
    EXPECT_TRUE(hit.has_TDC);
    EXPECT_TRUE(std::isnan(hit.t_ADC));
    EXPECT_TRUE(std::isnan(hit.E));
    EXPECT_NEAR(hit.t, alone[i][1], 1e-9);
    EXPECT_NEAR(hit.t_TDC, alone[i][1], 1e-9);
    const DToyTDCDigiHit* digihit = nullptr;
    hit.GetSingle(digihit);
    EXPECT_EQ(digihit, tdc[i + 2]);
  }
}

TEST(CalibratedHits, TheJoinRuleChoosesAmongCandidates) {
  // ADC hits of channel 1 at 99 and 109 ns, a TDC time of 104.5 (window 10): distances 5.5 and
  // 4.5; a window of 5.5 keeps the first only when it is not strict.
  using Winner = DJoinRule::Winner;
  struct Case {
    Winner winner;
    bool strict;
    double window;
    int chosen;  // 0 or 1, -1 for a stand-alone hit
  };
  const Case cases[] = {
      {Winner::kFirst, false, 10, 0},   {Winner::kLast, false, 10, 1},
      {Winner::kClosest, false, 10, 1}, {Winner::kFirst, false, 5.5, 0},
      {Winner::kFirst, true, 5.5, 1},   {Winner::kClosest, true, 4.5, -1},
  };
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  for (const Case& c : cases) {
    Toy toy;
    toy.Event(1, 1);
    toy.Get<DToyHit>();  // init and brun, so that the rule set here stays
    toy.factory().join_rule.winner = c.winner;
    toy.factory().join_rule.strict = c.strict;
    toy.factory().DELTA_T_ADC_TDC_MAX = c.window;
    toy.Event(1, 2, [](Objects& objects) {
      AddCrate(objects);
      AddPulse(objects, {1, 600, 0});   // 0 - 1 + 100 = 99
      AddPulse(objects, {1, 600, 20});  // 10 - 1 + 100 = 109
      AddTDC(objects, 1, 56.5);         // 56.5 - 2 + 50 = 104.5
    });
    const auto hits = toy.Get<DToyHit>();
    const int expected_hits = c.chosen < 0 ? 3 : 2;
    ASSERT_EQ(hits.size(), static_cast<size_t>(expected_hits));
    for (int i = 0; i < 2; ++i)
      EXPECT_EQ(hits[i]->has_TDC, i == c.chosen) << static_cast<int>(c.winner) << c.window;
  }
}

TEST(CalibratedHits, EachRunIsAnnouncedOncePerFactoryClassAcrossLoops) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  Toy toy;
  std::unique_ptr<mota::JEventLoop> second = toy.NewLoop();
  Toy::AddToyFactories(*second);
  testing::internal::CaptureStdout();
  for (int32_t run : {7, 8, 7}) {
    toy.Event(run, 1);
    toy.Get<DToyHit>();
    // A second loop begins the run at the same time.
    std::thread other([&] {
      std::vector<const DToyHit*> hits;
      second->GetJEvent().SetJEventSource(&toy.source);
      second->GetJEvent().SetRunNumber(run);
      second->GetJEvent().SetEventNumber(1);
      second->PrepareForEvent();
      second->Get(hits);
    });
    other.join();
  }
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ttab_test::Count(printed, "In DToyHit_factory, loading constants..."), 2u);
}

TEST(CalibratedHits, MissingKeysKeepTheirValuesAndUnreadableTablesAreEmptied) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  calib.Write("TOY/digi_scales@runs=2", "%keyvalue\nTOY_ADC_ASCALE 3\n");
  calib.Write("TOY/adc_timing_offsets@runs=2", "%columns offset\n1\nx\n");
  Toy toy;
  toy.Event(1, 1);
  toy.Get<DToyHit>();
  toy.factory().t_scale = 0.25;  // as a first run would have left it

  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  toy.Event(2, 1);
  toy.Get<DToyHit>();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(ttab_test::Count(out + err, "Unable to get "), 1u);
  EXPECT_THAT(out + err,
              testing::HasSubstr("Unable to get TOY_ADC_TSCALE from /TOY/digi_scales !"));
  EXPECT_EQ(ttab_test::Count(out, "Error loading "), 1u);
  EXPECT_THAT(out, testing::HasSubstr("Error loading /TOY/adc_timing_offsets !"));
  EXPECT_DOUBLE_EQ(toy.factory().a_scale, 3.0);
  EXPECT_DOUBLE_EQ(toy.factory().t_scale, 0.25);
  EXPECT_TRUE(toy.factory().adc_time_offsets.empty());

  // The emptied table then stops a pulse of the run with an exception, not a stray read.
  toy.Event(2, 2, [](Objects& objects) { AddPulse(objects, {1, 600, 80}); });
  EXPECT_THROW(toy.Get<DToyHit>(), mota::JException);
}

TEST(CalibratedHits, AnIndexOutOfRangeOrATableOfTheWrongSizeIsReportedAndThrown) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  Toy toy;
  toy.Event(1, 1);
  toy.Get<DToyHit>();
  const DToyHit_factory& factory = toy.factory();
  EXPECT_DOUBLE_EQ(factory.GetConstant(factory.gains, 4), 4.0);
  for (int channel : {0, 5}) {
    testing::internal::CaptureStderr();
    std::string thrown;
    try {
      factory.GetConstant(factory.gains, channel);
    } catch (const mota::JException& e) {
      thrown = e.what();
    }
    const std::string expected =
        "Bad channel # requested in DToyHit_factory::GetConstant()! "
        "requested=" +
        std::to_string(channel) + " , should be 4d";
    EXPECT_EQ(thrown, expected);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), expected + "\n");
  }

  calib.Write("TOY/gains@runs=3", "%columns gain\n1\n2\n3\n");
  toy.Event(3, 1);
  testing::internal::CaptureStderr();
  EXPECT_THROW(toy.Get<DToyHit>(), mota::JException);
  EXPECT_THAT(testing::internal::GetCapturedStderr(),
              testing::HasSubstr("Bad # of channels for TOY gains from KESTO! KESTO=3 , should "
                                 "be 4"));
}

TEST(CalibratedHits, WithoutTheEventsConverterNoHitIsMade) {
  ttab_test::Calibration calib;
  WriteCalibration(calib);
  mota::JApplication app;
  mota::JEventLoop loop(&app);
  DAQ_init(&loop);
  Toy::AddToyFactories(loop);
  ttab_test::Source source;
  AddPulse(source.objects, {1, 600, 80});
  loop.GetJEvent().SetJEventSource(&source);
  loop.GetJEvent().SetRunNumber(1);
  loop.PrepareForEvent();
  std::vector<const DToyHit*> hits;
  EXPECT_ANY_THROW(loop.Get(hits));
  EXPECT_TRUE(hits.empty());
}

}  // namespace
