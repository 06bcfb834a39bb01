// Calibrated block hits from digitised pulses, with constants that differ from block to block so
// that a wrong index shows; the run's tables and their failures.
#include "FCALTestKit.h"

#include <FCAL/DFCALHit_factory.h>
#include <MOTA/JException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using fcal_test::Pulse;

constexpr int kBlocks = 2800;

// Block of channel k: gain 1 + 0.001 k, pedestal per sample 10 + 0.01 k (0 for channel 1372),
// time offset 0.01 k ns, quality 0; 2 MeV a count, 0.5 ns a time count, base time 5 ns.
struct FCALCalibration : fcal_test::Calibration {
  FCALCalibration() {
    Write("FCAL/digi_scales", "%keyvalue\nFCAL_ADC_ASCALE 0.002\nFCAL_ADC_TSCALE 0.5\n");
    Write("FCAL/base_time_offset", "%keyvalue\nFCAL_BASE_TIME_OFFSET 5\n");
    List("FCAL/gains", kBlocks, [](size_t k) { return 1 + 0.001 * k; });
    List("FCAL/pedestals", kBlocks, [](size_t k) { return k == 1372 ? 0.0 : 10 + 0.01 * k; });
    List("FCAL/timing_offsets", kBlocks, [](size_t k) { return 0.01 * k; });
    List("FCAL/block_quality", kBlocks, [](size_t k) {
      return k == 100 ? 1.7 : k == 101 ? 3.0 : k == 102 ? 2.0 : 0.0;
    });
  }
};

TEST(FCALHits, EnergyTimeAndShapeFromEachBlocksOwnConstants) {
  FCALCalibration calib;
  fcal_test::Loop fcal({FCAL_init});
  // Channel 0 (row 0, column 22), 1372 (29, 0; pedestal from the pulse), 2799 (58, 36).
  for (const Pulse& pulse :
       {Pulse{0, 22, 2000, 100}, Pulse{29, 0, 5000, 40}, Pulse{58, 36, 9000, 8}})
    fcal_test::AddPulse(fcal.source, pulse);
  fcal.Event();
  const auto hits = fcal.Get<DFCALHit>();
  ASSERT_EQ(hits.size(), 3u);

  struct Expected {
    int row, column, channel;
    double pedestal;  // per sample
    int integral;
    int time;
  };
  const Expected expected[] = {{0, 22, 0, 10.0, 2000, 100},
                               {29, 0, 1372, 400.0 / 4, 5000, 40},
                               {58, 36, 2799, 10 + 27.99, 9000, 8}};
  for (size_t i = 0; i < hits.size(); ++i) {
    const Expected& e = expected[i];
    const double above = e.integral - 30 * e.pedestal;
    EXPECT_EQ(hits[i]->row, e.row);
    EXPECT_EQ(hits[i]->column, e.column);
    EXPECT_NEAR(hits[i]->E, 0.002 * (1 + 0.001 * e.channel) * above, 1e-5) << i;
    EXPECT_NEAR(hits[i]->t, 0.5 * e.time - 0.01 * e.channel + 5, 1e-4) << i;
    EXPECT_NEAR(hits[i]->intOverPeak, above / (600 - e.pedestal), 1e-4) << i;
    const DVector2 centre = DFCALGeometry().positionOnFace(e.row, e.column);
    EXPECT_EQ(hits[i]->x, static_cast<float>(centre.X()));
    EXPECT_EQ(hits[i]->y, static_cast<float>(centre.Y()));
    const DFCALDigiHit* digihit = nullptr;
    hits[i]->GetSingle(digihit);
    ASSERT_NE(digihit, nullptr);
    EXPECT_EQ(digihit->column, e.column);
  }
}

// The shipped tables: 0.2 MeV a count, unit gains, the pulse's own pedestal, the window opening
// 100 ns before time zero; every table loads.
TEST(FCALHits, TheShippedTablesCalibrateEveryBlock) {
  setenv("MOTA_CALIB_URL", services_test::DefaultCalibURL().c_str(), 1);
  fcal_test::Loop fcal({FCAL_init});
  fcal_test::AddPulse(fcal.source, Pulse{58, 36, 5000, 1600});
  fcal.Event();
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const auto hits = fcal.Get<DFCALHit>();
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(output, ::testing::Not(::testing::HasSubstr("Error")));
  EXPECT_THAT(errors, ::testing::Not(::testing::HasSubstr("Unable")));
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0]->E, 0.0002 * (5000 - 3000), 1e-7);
  EXPECT_NEAR(hits[0]->t, 1600 * 0.0625 - 100, 1e-5);
}

TEST(FCALHits, PulsesThatGiveNoHit) {
  FCALCalibration calib;
  fcal_test::Loop fcal({FCAL_init});
  const DFCALGeometry geometry;
  auto on = [&](int channel, uint32_t integral = 3000, uint32_t time = 50) {
    return Pulse{geometry.row(channel), geometry.column(channel), integral, time};
  };
  Pulse zero_peak = on(5);
  zero_peak.peak = 0;
  Pulse zero_pedestal = on(6);
  zero_pedestal.pedestal_record = 0;
  Pulse inactive_zero_peak{29, 29, 3000, 50};  // suppressed before its block is looked at
  inactive_zero_peak.peak = 0;
  for (const Pulse& pulse : {zero_peak, zero_pedestal, inactive_zero_peak, on(7, 3000, 0),
                             on(8, 100), on(100), on(101), on(102), on(9)})
    fcal_test::AddPulse(fcal.source, pulse);
  fcal.Event();
  std::vector<int> channels;
  for (const DFCALHit* hit : fcal.Get<DFCALHit>())
    channels.push_back(geometry.channel(hit->row, hit->column));
  // No time (7) or an integral below its pedestal (8) gives no hit, nor a block of quality 1.7
  // or 2 (100, 102); quality 3 passes.
  EXPECT_EQ(channels, (std::vector<int>{101, 9}));
}

TEST(FCALHits, APulseWithoutRecordsIsNotPedestalSubtractedAndHasNoPeak) {
  FCALCalibration calib;
  fcal_test::Loop fcal({FCAL_init});
  Pulse bare{0, 22, 2000, 100};
  bare.with_integral = false;
  bare.with_pedestal = false;
  fcal_test::AddPulse(fcal.source, bare);
  fcal.Event();
  ::testing::internal::CaptureStderr();
  const auto hits = fcal.Get<DFCALHit>();
  const std::string errors = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0]->E, 0.002 * 2000, 1e-5);
  EXPECT_TRUE(std::isinf(hits[0]->intOverPeak));
  EXPECT_THAT(errors, ::testing::HasSubstr("ERROR! no associated FCAL integral object.\n"
                                           "ERROR! no associated FCAL pedestal object."));
}

TEST(FCALHits, BadInputStopsTheRunOrTheEvent) {
  FCALCalibration calib;
  calib.List("FCAL/gains@runs=2", kBlocks - 1, [](size_t) { return 1.0; });
  fcal_test::Loop fcal({FCAL_init});

  fcal_test::AddPulse(fcal.source, Pulse{29, 29, 3000, 50});
  fcal.Event(1);
  EXPECT_THROW(
      {
        try {
          fcal.Get<DFCALHit>();
        } catch (const mota::JException& e) {
          EXPECT_STREQ(e.what(), "DFCALHit corresponds to inactive channel!  row=29, col=29");
          throw;
        }
      },
      mota::JException);

  fcal.Event(2);
  try {
    fcal.Get<DFCALHit>();
    ADD_FAILURE() << "a short gain table was taken";
  } catch (const mota::JException& e) {
    EXPECT_STREQ(e.what(), "FCAL constant table is wrong size! channels=2799 (should be 2800)");
  }

  DFCALHit_factory factory;
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(factory.GetConstant(factory.gains, 59, 0), mota::JException);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Bad row # requested in DFCALHit_factory::GetConstant()! requested=59 , should be "
            "59d\n");
}

}  // namespace
