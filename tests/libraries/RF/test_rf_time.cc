// The event's RF time: the choice of system, the folding of times onto one bunch, the weighted
// mean and its variance, and the stepping of times by whole periods.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DF1TDCHit.h>
#include <DAQ/DRFTDCDigiTime.h>
#include <RF/DRFTime.h>
#include <RF/DRFTime_factory.h>
#include <RF/RF_init.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using hit_test::Source;

/// Period 4 ns; offsets TOF 0.25, TAGH 0.5, PSC 0 ns; offset variances TOF 0.1, TAGH 0.5,
/// PSC 0.2; squared resolutions TOF 0.3, TAGH 0.5, PSC 0.3 (none for TAGM, which has an offset).
void WriteCalibration(const hit_test::Calibration& calib, const char* period = "4") {
  calib.Write("PHOTON_BEAM/RF/rf_period", std::string("%columns rf_period\n") + period + "\n");
  calib.Write("PHOTON_BEAM/RF/time_offset", "%keyvalue\nTOF 0.25\nTAGH 0.5\nPSC 0\nTAGM 0\n");
  calib.Write("PHOTON_BEAM/RF/time_offset_var", "%keyvalue\nTOF 0.1\nTAGH 0.5\nPSC 0.2\n");
  calib.Write("PHOTON_BEAM/RF/time_resolution_sq", "%keyvalue\nTOF 0.3\nTAGH 0.5\nPSC 0.3\n");
}

/// An RF time of `system` recorded by an F1 TDC at `ns` (a multiple of 1/16 ns); without the
/// module hit it cannot be converted.
void AddTime(Source& source, DetectorSystem_t system, double ns, bool with_module_hit = true) {
  const auto count = static_cast<uint32_t>(std::lround(ns / Source::kF1Scale));
  const auto* module_hit =
      with_module_hit ? source.Keep<DF1TDCHit>(Source::kCrate + 1, 5, 0, 0, 0, count) : nullptr;
  source.Add("DRFTDCDigiTime", [=] {
    auto* digitime = new DRFTDCDigiTime;
    digitime->dSystem = system;
    digitime->dIsCAENTDCFlag = false;
    digitime->time = count;
    if (module_hit) digitime->AddAssociatedObject(module_hit);
    return digitime;
  });
}

class RFTime : public ::testing::Test {
 protected:
  explicit RFTime(std::vector<std::string> args = {}) : loop({RF_init}, std::move(args)) {
    WriteCalibration(calib);
  }
  std::vector<const DRFTime*> Times() {
    loop.Event(1, ++event_);
    return loop.Get<DRFTime>();
  }
  const DRFTime_factory& Factory() {
    return dynamic_cast<DRFTime_factory&>(*loop.loop->GetFactory("DRFTime"));
  }
  hit_test::Calibration calib;
  hit_test::Loop loop;
  uint64_t event_ = 0;
};

// Times t0 + nP of one system give t0 modulo P, with the variance D / N.
TEST_F(RFTime, TimesWholePeriodsApartGiveTheirBunchTime) {
  for (double t0 : {1.6875, 0.5, 3.9375}) {
    SCOPED_TRACE(t0);
    loop.source.Clear();
    const int periods[] = {7, 2, 12, 40, 3};
    for (int n : periods)
      AddTime(loop.source, SYS_PSC, t0 + 4.0 * n);
    const auto times = Times();
    ASSERT_EQ(times.size(), 1u);
    const double folded = std::fmod(times[0]->dTime - t0 + 400.0, 4.0);
    EXPECT_NEAR(std::min(folded, 4.0 - folded), 0.0, 1e-9);
    EXPECT_NEAR(std::fabs(times[0]->dTime), std::fabs(t0 - 4.0 * std::round(t0 / 4.0)), 1e-9);
    EXPECT_NEAR(times[0]->dTimeVariance, (0.3 + 0.2) / 5, 1e-12);
  }
}

TEST_F(RFTime, TimesFoldOntoTheFirstTimesBunchAndLoseTheirOffset) {
  // TAGH times 1.5, 5.5 and 9.5 less the 0.5 ns offset: 1, 5 and 9, all on the bunch at 1.
  for (double t : {1.5, 5.5, 9.5})
    AddTime(loop.source, SYS_TAGH, t);
  const auto times = Times();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0]->dTime, 1.0, 1e-12);
  EXPECT_NEAR(times[0]->dTimeVariance, 1.0 / 3.0, 1e-12);
}

TEST_F(RFTime, OneSystemAloneGivesTheTime) {
  struct Case {
    const char* what;
    std::vector<std::pair<DetectorSystem_t, double>> times;
    bool made;
    double expected;
  };
  const Case cases[] = {
      {"the smaller resolution wins", {{SYS_TAGH, 2.5}, {SYS_TOF, 1.25}}, true, 1.0},
      {"equal resolutions: the lower system", {{SYS_PSC, 2.0}, {SYS_TOF, 1.25}}, true, 1.0},
      {"a system without resolution is never chosen", {{SYS_TAGM, 1.0}}, false, 0},
      {"a system without offset is ignored", {{SYS_TAGH, 2.25}, {SYS_FCAL, 1.0}}, true, 1.75},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    for (const auto& [system, t] : test.times)
      AddTime(loop.source, system, t);
    const auto times = Times();
    ASSERT_EQ(times.size(), test.made ? 1u : 0u);
    if (test.made) {
      EXPECT_NEAR(times[0]->dTime, test.expected, 1e-12);
    }
  }
}

// A time whose module hit is missing would make the mean NaN.
TEST_F(RFTime, UnconvertibleTimeIsLeftOut) {
  AddTime(loop.source, SYS_PSC, 1.0);
  AddTime(loop.source, SYS_PSC, 3.0, false);
  const auto times = Times();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0]->dTime, 1.0, 1e-12);
  EXPECT_NEAR(times[0]->dTimeVariance, 0.5, 1e-12);
}

TEST_F(RFTime, WithoutAPositivePeriodNoTimeIsMade) {
  for (const char* period : {"0", "-4"}) {
    SCOPED_TRACE(period);
    hit_test::Loop other({RF_init});
    WriteCalibration(calib, period);
    AddTime(other.source, SYS_PSC, 1.0);
    AddTime(other.source, SYS_PSC, 100.0);
    other.Event();
    EXPECT_TRUE(other.Get<DRFTime>().empty());
  }
}

TEST_F(RFTime, StepsByWholePeriods) {
  Times();  // runs brun: period 4
  const DRFTime_factory& factory = Factory();
  struct Case {
    double t, to, period, stepped;
  };
  const Case cases[] = {
      {0, 2, 4, 4},  // half a period moves to the far side
      {10.1, 0, 4, -1.9}, {0, -2, 4, -4}, {1, 1.5, 4, 1}, {1, 100, 0, 1},
  };
  for (const Case& test : cases)
    EXPECT_NEAR(factory.Step_TimeToNearInputTime(test.t, test.to, test.period), test.stepped,
                1e-12);
  EXPECT_NEAR(factory.Step_TimeToNearInputTime(10.1, 0), -1.9, 1e-12);
}

class ForcedRFSystem : public RFTime {
 protected:
  ForcedRFSystem() : RFTime({"-PRF:SOURCE_SYSTEM=TAGH"}) {}
};

TEST_F(ForcedRFSystem, ForcedSystemWinsWhileItHasTimes) {
  AddTime(loop.source, SYS_TAGH, 2.25);
  AddTime(loop.source, SYS_TOF, 1.25);
  auto times = Times();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0]->dTime, 1.75, 1e-12);

  // Without TAGH times the best resolution decides; the time lies within half a period of 0.
  loop.source.Clear();
  AddTime(loop.source, SYS_PSC, 3.0);
  times = Times();
  ASSERT_EQ(times.size(), 1u);
  EXPECT_NEAR(times[0]->dTime, -1.0, 1e-12);
}

}  // namespace
