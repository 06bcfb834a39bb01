// Calibrated fine and coarse counter hits from each channel's own constants; the joining of the
// coarse counters' TDC times; tables and channels that do not fit.
#include "PSTestKit.h"

#include <MOTA/JException.h>
#include <PAIR_SPECTROMETER/DPSCHit.h>
#include <PAIR_SPECTROMETER/DPSCHit_factory.h>
#include <PAIR_SPECTROMETER/DPSHit.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using ps_test::Pulse;

TEST(PSHits, FineHitsFromEachColumnsOwnConstants) {
  ps_test::Calibration calib;
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  // North column 7 (n = 7, table pedestal 107); south column 140 (n = 340), pedestal from the
  // pulse: 100 * 30 / 4 = 750.
  ps_test::AddFinePulse(ps.source, DPSArms::kNorth, 7, Pulse{2000, 1600});
  ps_test::AddFinePulse(ps.source, DPSArms::kSouth, 140, Pulse{3000, 800, true});
  ps.Event();
  const auto hits = ps.Get<DPSHit>();
  ASSERT_EQ(hits.size(), 2u);
  struct Expected {
    int arm, column, n;
    double integral, time, E;
  };
  const Expected expected[] = {{0, 7, 7, 2000 - 107, 100 - 0.07 + 1, 2.65},
                               {1, 140, 340, 3000 - 750, 50 - 3.4 + 1, 2 + 13.9 + 0.1}};
  for (size_t i = 0; i < 2; ++i) {
    const Expected& e = expected[i];
    EXPECT_EQ(hits[i]->arm, e.arm);
    EXPECT_EQ(hits[i]->column, e.column);
    EXPECT_NEAR(hits[i]->integral, e.integral, 1e-9);
    EXPECT_NEAR(hits[i]->npix_fadc, e.integral * 0.001 * (1 + 0.01 * e.n), 1e-9);
    EXPECT_NEAR(hits[i]->t, e.time, 1e-9);
    EXPECT_NEAR(hits[i]->E, e.E, 1e-9);
  }
}

// The shipped tables: 145 equal columns from 3 to 6 GeV, unit gains, no offsets; every table
// loads.
TEST(PSHits, TheShippedTablesServeBothKindsOfCounter) {
  setenv("MOTA_CALIB_URL", services_test::DefaultCalibURL().c_str(), 1);
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  ps_test::AddFinePulse(ps.source, DPSArms::kSouth, 145, Pulse{3000, 1600, true});
  ps_test::AddCoarsePulse(ps.source, 16, Pulse{3000, 1600, true});
  ps.Event();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto fine = ps.Get<DPSHit>();
  const auto coarse = ps.Get<DPSCHit>();
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("Error")));
  EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("Unable")));
  ASSERT_EQ(fine.size(), 1u);
  ASSERT_EQ(coarse.size(), 1u);
  EXPECT_NEAR(fine[0]->E, 6.0 - 1.5 / 145, 1e-5);
  EXPECT_NEAR(fine[0]->npix_fadc, (3000 - 750) * 0.0001, 1e-9);
  EXPECT_NEAR(coarse[0]->time_fadc, 100.0, 1e-9);
}

TEST(PSHits, FineThresholdAndBadInput) {
  ps_test::Calibration calib;
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  // Column 3's pedestal is 103: 603 is at the threshold of 500, 602 below it.
  ps_test::AddFinePulse(ps.source, DPSArms::kNorth, 3, Pulse{603, 100});
  ps_test::AddFinePulse(ps.source, DPSArms::kNorth, 3, Pulse{602, 100});
  ps.Event();
  EXPECT_EQ(ps.Get<DPSHit>().size(), 1u);

  ps.source.Clear();
  ps_test::AddFinePulse(ps.source, DPSArms::kNorth, 146, Pulse{3000, 100});
  ps.Event(1, 2);
  EXPECT_THROW(ps.Get<DPSHit>(), mota::JException);

  calib.Rows("PHOTON_BEAM/pair_spectrometer/fine/adc_gain_factors@runs=3", "a b c", 145,
             [](size_t) {
               return std::vector<double>{1, 1, 1};
             });
  ps.Event(3);
  ::testing::internal::CaptureStderr();
  try {
    ps.Get<DPSHit>();
    ADD_FAILURE() << "a row of three arms was taken";
  } catch (const mota::JException& e) {
    EXPECT_STREQ(e.what(),
                 "PS table loaded with wrong size! column=0 number of arms=3 (should be 2)");
  }
  ::testing::internal::GetCapturedStderr();
}

TEST(PSCHits, CountersSplitIntoArmsAndModules) {
  struct Case {
    int counter;
    DPSGeometry::Arm arm;
    int module;
  };
  for (const Case& c : {Case{1, DPSGeometry::kNorth, 1}, Case{8, DPSGeometry::kNorth, 8},
                        Case{9, DPSGeometry::kSouth, 1}, Case{16, DPSGeometry::kSouth, 8}}) {
    EXPECT_EQ(DPSCHit_factory::GetArm(c.counter, 8), c.arm) << c.counter;
    EXPECT_EQ(DPSCHit_factory::GetModule(c.counter, 8), c.module) << c.counter;
  }
}

TEST(PSCHits, CoarseHitsFromEachCountersOwnConstants) {
  ps_test::Calibration calib;
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  ps_test::AddCoarsePulse(ps.source, 3, Pulse{2000, 1600});        // table pedestal 53
  ps_test::AddCoarsePulse(ps.source, 12, Pulse{3000, 800, true});  // pulse pedestal 750
  ps.Event();
  const auto hits = ps.Get<DPSCHit>();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0]->arm, DPSGeometry::kNorth);
  EXPECT_EQ(hits[0]->module, 3);
  EXPECT_NEAR(hits[0]->integral, 2000 - 53, 1e-9);
  EXPECT_NEAR(hits[0]->npe_fadc, 1.3 * (2000 - 53) * 0.002, 1e-9);
  EXPECT_NEAR(hits[0]->time_fadc, ps_test::CoarseADCTime(1600, 3), 1e-9);
  EXPECT_EQ(hits[1]->arm, DPSGeometry::kSouth);
  EXPECT_EQ(hits[1]->module, 4);
  EXPECT_NEAR(hits[1]->integral, 3000 - 750, 1e-9);
  EXPECT_NEAR(hits[1]->npe_fadc, 2.2 * 2250 * 0.002, 1e-9);
  EXPECT_TRUE(std::isnan(hits[1]->time_tdc));
}

// TDC times relative to the ADC time of counter 5's first pulse, each case alone.
TEST(PSCHits, ATDCTimeJoinsTheFirstPulseOfItsCounterWithinTheWindow) {
  const double t_adc = ps_test::CoarseADCTime(1600, 5);
  struct Case {
    const char* what;
    std::vector<uint32_t> pulse_times;
    std::vector<double> tdc_after;
    size_t hits;
    int joined;  // -1: the TDC hit stands alone
    double t;    // of the joined hit
  };
  for (const Case& c : {Case{"at the window", {1600}, {4.0}, 1, 0, t_adc + 4},
                        Case{"beyond", {1600}, {4.0625}, 2, -1, 0},
                        Case{"chained", {1600}, {2.0, 5.0}, 1, 0, t_adc + 5},
                        Case{"two pulses", {1600, 1616}, {2.0}, 2, 0, t_adc + 2}}) {
    ps_test::Calibration calib;
    ps_test::Loop ps({PAIR_SPECTROMETER_init});
    for (uint32_t time : c.pulse_times)
      ps_test::AddCoarsePulse(ps.source, 5, Pulse{3000, time});
    for (double dt : c.tdc_after)
      ps_test::AddCoarseTDC(ps.source, 5, t_adc + dt);
    ps.Event();
    const auto hits = ps.Get<DPSCHit>();
    ASSERT_EQ(hits.size(), c.hits) << c.what;
    if (c.joined < 0) {
      EXPECT_FALSE(hits[0]->has_TDC) << c.what;
      EXPECT_FALSE(hits[1]->has_fADC) << c.what;
      EXPECT_TRUE(std::isnan(hits[1]->integral) && std::isnan(hits[1]->npe_fadc) &&
                  std::isnan(hits[1]->time_fadc));
      EXPECT_NEAR(hits[1]->t, t_adc + 4.0625, 1e-9);
      continue;
    }
    EXPECT_TRUE(hits[c.joined]->has_TDC) << c.what;
    EXPECT_NEAR(hits[c.joined]->t, c.t, 1e-9) << c.what;
    EXPECT_EQ(hits[c.joined]->time_tdc, hits[c.joined]->t) << c.what;
    std::vector<const DPSCTDCDigiHit*> tdc_hits;
    hits[c.joined]->Get(tdc_hits);
    EXPECT_EQ(tdc_hits.size(), c.tdc_after.size()) << c.what;
  }
}

TEST(PSCHits, BadCountersAndShortTablesAreRefused) {
  ps_test::Calibration calib;
  calib.List("PHOTON_BEAM/pair_spectrometer/coarse/adc_gain_factors@runs=2", 15,
             [](size_t) { return 1.0; });
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  ps_test::AddCoarsePulse(ps.source, 17, Pulse{3000, 100});
  ps.Event(1);
  try {
    ps.Get<DPSCHit>();
    ADD_FAILURE() << "counter 17 was taken";
  } catch (const mota::JException& e) {
    EXPECT_STREQ(e.what(), "DPSCDigiHit sector out of range! sector=17 (should be 1-16)");
  }

  ps.source.Clear();
  ps_test::AddCoarseTDC(ps.source, 0, 50);
  ps.Event(1, 2);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(ps.Get<DPSCHit>(), mota::JException);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Bad module # requested in DPSCHit_factory::GetConstant()! requested=0 , should be "
            "1-8\n");

  ps.Event(2);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(ps.Get<DPSCHit>(), mota::JException);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("coarse/adc_gain_factors holds 15 values"));
}

}  // namespace
