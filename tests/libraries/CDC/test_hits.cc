// Calibrated straw hits from digitised pulses, with per-straw constants that differ from straw to
// straw so that a wrong index shows; the run's tables and their failures.
#include "CDCTestKit.h"

#include <CDC/DCDCHit_factory.h>
#include <MOTA/JException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <numeric>

namespace {

using cdc_test::Calibration;
using cdc_test::Loop;
using cdc_test::Pulse;

constexpr size_t kStraws = 3522;

// Hand calculation for straw k: pedestal = 400 * 10 / 4 = 1000 counts,
// q = (integral - 1000) * 2 * (1 + 0.001 k), t = 0.5 * time - 0.01 k + 10 ns.
TEST(CDCHits, ChargeAndTimeFromEachStrawsOwnConstants) {
  Calibration calib(kStraws);
  Loop cdc;
  const std::vector<size_t> rings = cdc_test::RingSizes(*cdc.app);
  ASSERT_EQ(rings.size(), 28u);
  ASSERT_EQ(std::accumulate(rings.begin(), rings.end(), size_t{0}), kStraws);
  const int last_straw = static_cast<int>(rings[27]);

  cdc.source.pulses = {{1, 3, 3000, 400}, {2, 1, 1500, 100}, {28, last_straw, 1000, 2}};
  cdc.Event(1, 1);
  const auto hits = cdc.Get<DCDCHit>();
  ASSERT_EQ(hits.size(), 3u);

  struct Expected {
    int ring, straw;
    double q, t;
  };
  const double k2 = static_cast<double>(rings[0]);  // ring 2, straw 1
  const double klast = kStraws - 1.0;
  const Expected expected[] = {
      {1, 3, 2000 * 2 * 1.002, 200 - 0.02 + 10},
      {2, 1, 500 * 2 * (1 + 0.001 * k2), 50 - 0.01 * k2 + 10},
      {28, last_straw, 0.0, 1 - 0.01 * klast + 10},
  };
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i]->ring, expected[i].ring);
    EXPECT_EQ(hits[i]->straw, expected[i].straw);
    EXPECT_NEAR(hits[i]->q, expected[i].q, 1e-3) << i;
    EXPECT_NEAR(hits[i]->t, expected[i].t, 1e-4) << i;
    EXPECT_EQ(hits[i]->d, 0.0f);
    EXPECT_EQ(hits[i]->itrack, -1);
    EXPECT_EQ(hits[i]->ptype, 0);
    const DCDCDigiHit* digihit = nullptr;
    hits[i]->GetSingle(digihit);
    ASSERT_NE(digihit, nullptr);
    EXPECT_EQ(digihit->straw, expected[i].straw);
  }
}

TEST(CDCHits, PulsesWithoutTimeOrGoodRecordsGiveNoHit) {
  Calibration calib(kStraws);
  Loop cdc;
  auto pulse = [](int straw) { return Pulse{1, straw, 2000, 100}; };
  std::vector<Pulse> pulses;
  pulses.push_back({0, 0, 2000, 0});  // no time: not even the ring is tested
  for (uint32_t number : {0u, 1u, 2u}) {
    Pulse p = pulse(static_cast<int>(10 + number));
    p.pulse_number = number;  // number 1 marks a bad pedestal
    pulses.push_back(p);
  }
  Pulse no_pedestal = pulse(20);
  no_pedestal.with_pedestal = false;
  Pulse no_integral = pulse(21);
  no_integral.with_integral = false;
  Pulse zero_pedestal = pulse(22);
  zero_pedestal.pedestal_record = 0;
  Pulse zero_peak = pulse(23);
  zero_peak.peak = 0;
  Pulse no_pedestal_samples = pulse(24);
  no_pedestal_samples.n_pedestal = 0;
  pulses.insert(pulses.end(),
                {no_pedestal, no_integral, zero_pedestal, zero_peak, no_pedestal_samples});
  cdc.source.pulses = pulses;
  cdc.Event(1, 1);
  std::vector<int> straws;
  for (const DCDCHit* hit : cdc.Get<DCDCHit>())
    straws.push_back(hit->straw);
  EXPECT_EQ(straws, (std::vector<int>{10, 12}));
}

TEST(CDCHits, PulseOutsideTheChamberStopsTheEvent) {
  Calibration calib(kStraws);
  Loop cdc;
  const int ring1 = static_cast<int>(cdc_test::RingSizes(*cdc.app)[0]);
  struct Case {
    int ring, straw;
    std::string text;
  };
  for (const Case& c : {Case{29, 1, "DCDCDigiHit ring out of range! ring=29 (should be 1-28)"},
                        Case{1, ring1 + 1,
                             "DCDCDigiHit straw out of range! straw=" + std::to_string(ring1 + 1) +
                                 " for ring=1 (should be 1-" + std::to_string(ring1) + ")"},
                        Case{1, 0,
                             "DCDCDigiHit straw out of range! straw=0 for ring=1 (should be 1-" +
                                 std::to_string(ring1) + ")"}}) {
    cdc.source.pulses = {{1, 1, 2000, 100}, {c.ring, c.straw, 2000, 100}};
    cdc.Event(1, 1);
    try {
      cdc.Get<DCDCHit>();
      ADD_FAILURE() << "no exception for ring " << c.ring << " straw " << c.straw;
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.text));
    }
  }
}

TEST(CDCHits, AShortPerStrawListStopsTheRunAndExtraValuesAreIgnored) {
  Calibration calib(kStraws);
  calib.dir.Write("CDC/timing_offsets@runs=2",
                  cdc_test::Column("offset", kStraws - 1, [](size_t) { return 0.0; }));
  calib.dir.Write("CDC/wire_gains@runs=3",
                  cdc_test::Column("gain", kStraws + 5, [](size_t) { return 1.0; }));
  calib.dir.Write("CDC/pedestals@runs=4", "%columns pedestal\n");
  Loop cdc;
  const std::string ring28 = std::to_string(cdc_test::RingSizes(*cdc.app)[27]);
  const std::string ring1 = std::to_string(cdc_test::RingSizes(*cdc.app)[0]);
  cdc.source.pulses = {{1, 1, 2000, 100}};

  const std::pair<int, std::string> failing[] = {
      {2, "Bad # of straws for CDC time_offset from KESTO! KESTO=" +
              std::to_string(std::stoi(ring28) - 1) + " , should be " + ring28 + " for ring 28"},
      {4, "Bad # of straws for CDC pedestal from KESTO! KESTO=0 , should be " + ring1 +
              " for ring 1"}};
  for (const auto& [run, text] : failing) {
    cdc.Event(run, 1);
    ::testing::internal::CaptureStderr();
    try {
      cdc.Get<DCDCHit>();
      ADD_FAILURE() << "run " << run << " loaded";
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(text));
    }
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(text));
  }
  cdc.Event(3, 1);
  ASSERT_EQ(cdc.Get<DCDCHit>().size(), 1u);
  EXPECT_NEAR(cdc.Get<DCDCHit>()[0]->q, 1000 * 2 * 1.0, 1e-3);
}

TEST(CDCHits, AScaleMissingInALaterRunKeepsTheEarlierRunsValue) {
  Calibration calib(kStraws);
  calib.dir.Write("CDC/digi_scales@runs=1", "%keyvalue\nCDC_ADC_ASCALE 2\nCDC_ADC_TSCALE 0.25\n");
  calib.dir.Write("CDC/digi_scales@runs=2", "%keyvalue\nCDC_ADC_ASCALE 3\n");
  Loop cdc;
  cdc.source.pulses = {{1, 1, 2000, 100}};
  cdc.Event(1, 1);
  EXPECT_NEAR(cdc.Get<DCDCHit>()[0]->t, 25 + 10, 1e-4);
  cdc.Event(2, 2);
  ::testing::internal::CaptureStderr();
  const auto hits = cdc.Get<DCDCHit>();
  ::testing::internal::GetCapturedStderr();
  EXPECT_NEAR(hits[0]->t, 25 + 10, 1e-4);  // still 0.25 ns a count, not 0.8
  EXPECT_NEAR(hits[0]->q, 1000 * 3, 1e-3);
}

TEST(CDCHits, AChargeAtTheThresholdGivesAHitOneBelowDoesNot) {
  Calibration calib(kStraws);
  Loop cdc({"-PCDC:DIGI_THRESHOLD=3000"});
  // Straw k of ring 1: q = (integral - 1000) * 2 * (1 + 0.001 k).
  cdc.source.pulses = {{1, 1, 2500, 100}, {1, 2, 2498, 100}, {1, 3, 2600, 100}};
  cdc.Event(1, 1);
  std::vector<int> straws;
  for (const DCDCHit* hit : cdc.Get<DCDCHit>())
    straws.push_back(hit->straw);
  EXPECT_EQ(straws, (std::vector<int>{1, 3}));  // 3000 exactly, not 1498 * 2.002, and 1600 * 2.004
}

TEST(CDCHits, EachRunIsAnnouncedOnceWhateverTheLoop) {
  Calibration calib(kStraws);
  Loop cdc;
  mota::JEventLoop second(cdc.app.get());
  CDC_init(&second);
  cdc.source.pulses = {{1, 1, 2000, 100}};
  auto run_event = [&](mota::JEventLoop& loop, int32_t run) {
    loop.GetJEvent().SetJEventSource(&cdc.source);
    loop.GetJEvent().SetRunNumber(run);
    loop.GetJEvent().SetEventNumber(1);
    loop.PrepareForEvent();
    std::vector<const DCDCHit*> hits;
    loop.Get(hits);
  };
  ::testing::internal::CaptureStdout();
  run_event(*cdc.loop, 7);
  run_event(second, 7);
  run_event(second, 8);
  const std::string printed = ::testing::internal::GetCapturedStdout();
  size_t count = 0;
  for (size_t at = printed.find("In DCDCHit_factory, loading constants...");
       at != std::string::npos;
       at = printed.find("In DCDCHit_factory, loading constants...", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);  // runs 7 and 8
}

TEST(CDCHits, GetConstantNamesARequestOutsideTheChamber) {
  Calibration calib(kStraws);
  Loop cdc;
  cdc.source.pulses = {{2, 4, 2000, 100}};
  cdc.Event(1, 1);
  const auto hits = cdc.Get<DCDCHit>();
  auto* factory = dynamic_cast<DCDCHit_factory*>(cdc.loop->GetFactory("DCDCHit"));
  ASSERT_NE(factory, nullptr);
  const double k = static_cast<double>(cdc_test::RingSizes(*cdc.app)[0]) + 3;
  EXPECT_DOUBLE_EQ(factory->GetConstant(factory->gains, hits[0]), 1 + 0.001 * k);
  EXPECT_DOUBLE_EQ(factory->GetConstant(factory->time_offsets, 2, 4), 0.01 * k);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(factory->GetConstant(factory->gains, 29, 1), mota::JException);
  EXPECT_THROW(factory->GetConstant(factory->gains, 1, 0), mota::JException);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(printed,
              ::testing::HasSubstr("Bad ring # requested in DCDCHit_factory::GetConstant()! "
                                   "requested=29 , should be 28d"));
  EXPECT_THAT(printed, ::testing::HasSubstr("Bad straw # requested in "
                                            "DCDCHit_factory::GetConstant()! requested=0"));
}

}  // namespace
