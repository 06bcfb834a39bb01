// Calibrated hodoscope and microscope hits: each channel's own constants, the joining of TDC
// times to ADC pulses, quality codes and thresholds, and the photon energies of two runs on two
// threads.
#include "TaggerTestKit.h"

#include <MOTA/JException.h>
#include <TAGGER/DTAGHHit.h>
#include <TAGGER/DTAGMHit.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

using tagger_test::ADCTime;
using tagger_test::F1TimeFor;
using tagger_test::Pulse;

TEST(TaggerHits, HodoscopeHitsFromEachCountersOwnConstants) {
  tagger_test::Calibration calib;
  tagger_test::Loop tagger({TAGGER_init});
  // Counter 20: table pedestal 120; counter 200: pedestal from the pulse, 400 * 20 / 4 = 2000.
  tagger_test::AddCounterPulse(tagger.source, 20, Pulse{3000, 1600});
  tagger_test::AddCounterPulse(tagger.source, 200, Pulse{5000, 800, true});
  tagger.Event();
  const auto hits = tagger.Get<DTAGHHit>();
  ASSERT_EQ(hits.size(), 2u);
  struct Expected {
    int counter;
    double integral, time;
  };
  const Expected expected[] = {{20, 3000 - 120, ADCTime(1600, 20)},
                               {200, 5000 - 2000, ADCTime(800, 200)}};
  for (size_t i = 0; i < 2; ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(hits[i]->counter_id, e.counter);
    EXPECT_NEAR(hits[i]->E, 12 * (1 - 0.002 * e.counter + 0.001), 1e-9);
    EXPECT_NEAR(hits[i]->integral, e.integral, 1e-9);
    EXPECT_NEAR(hits[i]->npe_fadc, e.integral * 1.1 * (1 + 0.01 * e.counter), 1e-6);
    EXPECT_NEAR(hits[i]->time_fadc, e.time, 1e-9);
    EXPECT_EQ(hits[i]->t, hits[i]->time_fadc);
    EXPECT_TRUE(std::isnan(hits[i]->time_tdc));
    EXPECT_TRUE(hits[i]->has_fADC);
    EXPECT_FALSE(hits[i]->has_TDC);
  }
}

// TDC times T relative to the ADC time of counter 40's pulse, each case alone (F1 times in
// steps of 1/16 ns).
TEST(TaggerHits, HodoscopeTDCTimesJoinTheLastPulseStrictlyWithinTheWindow) {
  const double t_adc = ADCTime(1600, 40);
  struct Case {
    const char* what;
    std::vector<double> pulses_at;  // pulse times, counts
    std::vector<double> tdc_after;  // ns after the first pulse's ADC time
    size_t hits;
    int joined;  // index of the hit that takes the TDC times, -1 none
  };
  for (const Case& c :
       {Case{"9.875 ns", {1600}, {9.875}, 1, 0}, Case{"10 ns", {1600}, {10.0}, 2, -1},
        Case{"two pulses", {1600, 1632}, {3.0}, 2, 1},
        Case{"two TDC hits", {1600}, {2.0, 4.0}, 1, 0}}) {
    tagger_test::Calibration calib;
    tagger_test::Loop tagger({TAGGER_init});
    for (double time : c.pulses_at)
      tagger_test::AddCounterPulse(tagger.source, 40, Pulse{3000, static_cast<uint32_t>(time)});
    for (double dt : c.tdc_after)
      tagger_test::AddCounterTDC(tagger.source, 40, F1TimeFor(t_adc + dt, 40));
    tagger.Event();
    const auto hits = tagger.Get<DTAGHHit>();
    ASSERT_EQ(hits.size(), c.hits) << c.what;
    if (c.joined < 0) {
      EXPECT_FALSE(hits[0]->has_TDC) << c.what;
      EXPECT_FALSE(hits[1]->has_fADC) << c.what;
      EXPECT_TRUE(std::isnan(hits[1]->time_fadc) && std::isnan(hits[1]->integral) &&
                  std::isnan(hits[1]->npe_fadc))
          << c.what;
      EXPECT_NEAR(hits[1]->t, t_adc + 10, 1e-9);
      continue;
    }
    const DTAGHHit& hit = *hits[c.joined];
    EXPECT_TRUE(hit.has_TDC) << c.what;
    EXPECT_NEAR(hit.time_tdc, t_adc + c.tdc_after.back(), 1e-9) << c.what;
    EXPECT_EQ(hit.t, hit.time_tdc) << c.what;
    std::vector<const DTAGHTDCDigiHit*> tdc_hits;
    hit.Get(tdc_hits);
    EXPECT_EQ(tdc_hits.size(), c.tdc_after.size()) << c.what;
  }
}

TEST(TaggerHits, BadCountersAndSmallPulsesGiveOnlyTheirTDCHits) {
  tagger_test::Calibration calib;
  calib.Quality({30});
  tagger_test::Loop tagger({TAGGER_init});
  // Counter 50's pedestal is 150: 1150 is exactly at the threshold, 1149 below it.
  tagger_test::AddCounterPulse(tagger.source, 30, Pulse{5000, 1600});
  tagger_test::AddCounterPulse(tagger.source, 50, Pulse{1150, 1600});
  tagger_test::AddCounterPulse(tagger.source, 60, Pulse{1159, 1600});
  tagger_test::AddCounterTDC(tagger.source, 30, 100);
  tagger_test::AddCounterTDC(tagger.source, 60, 100);
  tagger.Event();
  std::vector<std::pair<int, bool>> made;
  for (const DTAGHHit* hit : tagger.Get<DTAGHHit>())
    made.emplace_back(hit->counter_id, hit->has_fADC);
  EXPECT_EQ(made, (std::vector<std::pair<int, bool>>{{50, true}, {30, false}, {60, false}}));
}

// Run 2 has its own gains and qualities, but its ADC time offsets cannot be read: the tables after
// them are not read either, and keep run 1's values.
TEST(TaggerHits, ATableThatCannotBeReadEndsTheRunsLoading) {
  tagger_test::Calibration calib;
  calib.Rows("PHOTON_BEAM/hodoscope/fadc_gains@runs=2", "id gain", 274, [](size_t i) {
    return std::vector<double>{i + 1.0, 2.0};
  });
  calib.Write("PHOTON_BEAM/hodoscope/fadc_time_offsets@runs=2", "%columns id offset\n1\n");
  calib.Rows("PHOTON_BEAM/hodoscope/counter_quality@runs=2", "id code", 274, [](size_t i) {
    return std::vector<double>{i + 1.0, 2.0};
  });
  tagger_test::Loop tagger({TAGGER_init});
  tagger_test::AddCounterPulse(tagger.source, 20, Pulse{3000, 1600});
  tagger.Event(1);
  ASSERT_EQ(tagger.Get<DTAGHHit>().size(), 1u);
  tagger.Event(2);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto hits = tagger.Get<DTAGHHit>();
  const std::string output = ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(output, ::testing::HasSubstr(
                          "Error loading /PHOTON_BEAM/hodoscope/fadc_time_offsets from kesto!"));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0]->npe_fadc, (3000 - 120) * 1.1 * 2.0, 1e-6);
  EXPECT_NEAR(hits[0]->time_fadc, ADCTime(1600, 20), 1e-9);
}

TEST(TaggerHits, MicroscopeChannelsJoinOnlyTheirOwnRowAndColumn) {
  tagger_test::Calibration calib;
  tagger_test::Loop tagger({TAGGER_init});
  // Fibre (3, 30) and (2, 30): n = 60 and 50. A pulse below its pedestal still makes a hit.
  tagger_test::AddFibrePulse(tagger.source, 3, 30, Pulse{100, 1600});
  tagger_test::AddFibreTDC(tagger.source, 2, 30, F1TimeFor(ADCTime(1600, 60), 50));
  tagger.Event();
  const auto hits = tagger.Get<DTAGMHit>();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0]->row, 3);
  EXPECT_NEAR(hits[0]->integral, 100 - 160, 1e-9);
  EXPECT_NEAR(hits[0]->npix_fadc, -60 * 1.1 * 1.6, 1e-9);
  EXPECT_FALSE(hits[0]->has_TDC);
  EXPECT_EQ(hits[1]->row, 2);
  EXPECT_FALSE(hits[1]->has_fADC);
  EXPECT_EQ(hits[1]->time_fadc, 0);
  EXPECT_EQ(hits[1]->integral, 0);
  EXPECT_EQ(hits[1]->npix_fadc, 0);
  EXPECT_EQ(hits[0]->E, hits[1]->E);  // the column gives the energy
  EXPECT_NEAR(hits[1]->E, 12 * (0.5 - 0.03 + 0.0005), 1e-9);
}

// A hit without an ADC pulse has an ADC time of 0 but took no ADC measurement: a later TDC time
// near 0 ns does not join it.
TEST(TaggerHits, MicroscopeTDCTimesNeverJoinAHitWithoutPulse) {
  tagger_test::Calibration calib;
  tagger_test::Loop tagger({TAGGER_init});
  tagger_test::AddFibreTDC(tagger.source, 2, 30, F1TimeFor(3, 50));
  tagger_test::AddFibreTDC(tagger.source, 2, 30, F1TimeFor(-4, 50));
  tagger.Event();
  const auto hits = tagger.Get<DTAGMHit>();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_NEAR(hits[0]->t, 3, 1e-9);
  EXPECT_NEAR(hits[1]->t, -4, 1e-9);
}

TEST(TaggerHits, ChannelsOutsideTheDetectorStopTheEvent) {
  tagger_test::Calibration calib;
  tagger_test::Loop tagger({TAGGER_init});
  tagger_test::AddCounterPulse(tagger.source, 275, Pulse{3000, 100});
  tagger_test::AddFibreTDC(tagger.source, 6, 1, 50);
  tagger.Event();
  EXPECT_THROW(tagger.Get<DTAGHHit>(), mota::JException);
  EXPECT_THROW(tagger.Get<DTAGMHit>(), mota::JException);
}

// The shipped tables: counter 1 tags 0.9678 to 0.97 of the 12 GeV endpoint, column 1 of the
// microscope 0.749 to 0.75 (with 100 equal counters from 0.97 down and 102 equal columns from
// 0.75 down); every table loads, and the ADC time counts from the window's start 100 ns before
// time zero.
TEST(TaggerHits, TheShippedTablesServeBothDetectors) {
  setenv("MOTA_CALIB_URL", services_test::DefaultCalibURL().c_str(), 1);
  tagger_test::Loop tagger({TAGGER_init});
  tagger_test::AddCounterPulse(tagger.source, 1, Pulse{3000, 1600});
  tagger_test::AddFibrePulse(tagger.source, 0, 1, Pulse{3000, 1600});
  tagger.Event();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto hodoscope = tagger.Get<DTAGHHit>();
  const auto microscope = tagger.Get<DTAGMHit>();
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("Error")));
  EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("Unable")));
  ASSERT_EQ(hodoscope.size(), 1u);
  ASSERT_EQ(microscope.size(), 1u);
  EXPECT_NEAR(hodoscope[0]->E, 12 * (0.97 - 0.0011), 1e-5);
  EXPECT_NEAR(microscope[0]->E, 12 * (0.75 - 0.05 / 102), 1e-5);
  EXPECT_NEAR(hodoscope[0]->time_fadc, 1600 * 0.0625 - 100, 1e-9);
}

// Each thread's loop meets runs 1, 2 and 1 again, at the same time as the other's, and takes
// each run's endpoint energy: 12, 11 and 12 GeV.
TEST(TaggerHits, TwoRunsOnTwoThreadsRescaleThePhotonEnergies) {
  tagger_test::Calibration calib;
  // Both loops are made before the threads start: each application's constructor sets the
  // process's one `japp`.
  tagger_test::Loop first_loop({TAGGER_init});
  tagger_test::Loop second_loop({TAGGER_init});
  auto work = [](tagger_test::Loop& tagger, int offset, std::vector<double>& energies) {
    tagger_test::AddCounterPulse(tagger.source, 100, Pulse{4000, 800});
    tagger_test::AddFibrePulse(tagger.source, 1, 10, Pulse{4000, 800});
    const int runs[] = {1, 2, 1};
    for (int i = 0; i < 3; ++i) {
      const int run = runs[(i + offset) % 3];
      tagger.Event(run, 10 + i);
      energies.push_back(tagger.Get<DTAGHHit>()[0]->E);
      energies.push_back(tagger.Get<DTAGMHit>()[0]->E);
    }
  };
  std::vector<double> first, second;
  std::thread a(work, std::ref(first_loop), 0, std::ref(first));
  std::thread b(work, std::ref(second_loop), 1, std::ref(second));
  a.join();
  b.join();
  auto expect = [](const std::vector<double>& energies, std::vector<double> endpoints) {
    ASSERT_EQ(energies.size(), 6u);
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_NEAR(energies[2 * i], endpoints[i] * (1 - 0.2 + 0.001), 1e-9) << i;
      EXPECT_NEAR(energies[2 * i + 1], endpoints[i] * (0.5 - 0.01 + 0.0005), 1e-9) << i;
    }
  };
  expect(first, {12, 11, 12});
  expect(second, {11, 12, 12});
}

}  // namespace
