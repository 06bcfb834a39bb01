// Calibrated time-of-flight end hits: which pulses make hits, how TDC times join them, the
// channel look-up and the constants' checks.
#include "TOFTestKit.h"

#include <DAQ/Df250PulseIntegral.h>
#include <MOTA/JException.h>
#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFHit_factory.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using hit_test::Source;
using tof_test::Constants;

/// An ADC digitised hit of plane 0, bar 1, end 0 (channel 0: pedestal 1000, no time offset).
struct Pulse {
  uint32_t integral = 5000;
  uint32_t pulse_time = 272;  // 17 ns, so t_fADC = 19 ns with the 2 ns base
  bool pedestal_record = false;
  uint32_t record_pedestal = 100, record_peak = 400;
  int bar = 1;
};

void AddPulse(Source& source, const Pulse& pulse) {
  const Df250PulsePedestal* record =
      pulse.pedestal_record
          ? source.Keep<Df250PulsePedestal>(0, 0, 0, 0, 0, pulse.record_pedestal, pulse.record_peak)
          : nullptr;
  source.Add("DTOFDigiHit", [=] {
    auto* digihit = new DTOFDigiHit;
    digihit->plane = 0;
    digihit->bar = pulse.bar;
    digihit->end = 0;
    digihit->pulse_integral = pulse.integral;
    digihit->pulse_time = pulse.pulse_time;
    if (record) digihit->AddAssociatedObject(record);
    return digihit;
  });
}

/// A TDC digitised hit of plane 0, bar 1, end 0 at CAEN count `count` (T = count * 3/128 - 1 ns);
/// without a module hit behind it, its time cannot be converted.
void AddTDC(Source& source, uint32_t count, bool with_module_hit = true) {
  const DCAEN1290TDCHit* module_hit =
      with_module_hit ? source.Keep<DCAEN1290TDCHit>(Source::kCrate, 3, 0, 0, 0, 0, 0, 0, count)
                      : nullptr;
  source.Add("DTOFTDCDigiHit", [=] {
    auto* digihit = new DTOFTDCDigiHit;
    digihit->plane = 0;
    digihit->bar = 1;
    digihit->end = 0;
    digihit->time = count;
    if (module_hit) digihit->AddAssociatedObject(module_hit);
    return digihit;
  });
}

class TOFHits : public ::testing::Test {
 protected:
  TOFHits() { tof_test::WriteCalibration(calib); }
  std::vector<const DTOFHit*> Hits() {
    loop.Event();
    return loop.Get<DTOFHit>();
  }
  hit_test::Calibration calib;
  hit_test::Loop loop{{TOF_init}};
};

TEST_F(TOFHits, PulsesWithABadPedestalRecordOrBelowThePedestalMakeNoHit) {
  struct Case {
    const char* what;
    Pulse pulse;
    int hits;
    double dE_counts;
  };
  const Case cases[] = {
      {"no pedestal record", {}, 1, 4000},
      {"good pedestal record", {5000, 272, true}, 1, 4000},
      {"record with peak 0", {5000, 272, true, 100, 0}, 0, 0},
      {"record with pedestal 0", {5000, 272, true, 0, 400}, 0, 0},
      {"integral below the pedestal", {999}, 0, 0},
      {"integral at the pedestal", {1000}, 1, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    AddPulse(loop.source, test.pulse);
    const auto hits = Hits();
    ASSERT_EQ(hits.size(), static_cast<size_t>(test.hits));
    if (hits.empty()) continue;
    EXPECT_FLOAT_EQ(hits[0]->dE, static_cast<float>(test.dE_counts * Constants::kAScale));
    EXPECT_FLOAT_EQ(hits[0]->t_fADC, 19.0f);
    EXPECT_TRUE(hits[0]->has_fADC);
    EXPECT_FALSE(hits[0]->has_TDC);
    EXPECT_TRUE(std::isnan(hits[0]->t_TDC));
  }
}

TEST_F(TOFHits, PulseIntegralRecordGivesThePedestal) {
  const auto* integral = loop.source.Keep<Df250PulseIntegral>(0, 0, 0, 0, 0, 0, 5000, 100, 20, 4);
  loop.source.Add("DTOFDigiHit", [=] {
    auto* digihit = new DTOFDigiHit;
    digihit->bar = 1;
    digihit->pulse_integral = 5000;
    digihit->pulse_time = 272;
    digihit->AddAssociatedObject(integral);
    return digihit;
  });
  const auto hits = Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits[0]->dE,
                  static_cast<float>(4500 * Constants::kAScale));  // 100 x 20 / 4 = 500
}

// T = count * 3/128 - 1 ns: count 1280 gives 29 ns, 10 ns after the ADC time of 19 ns.
TEST_F(TOFHits, TDCTimeJoinsWithinTheWindowAndIsWalkCorrected) {
  const double walk = Constants::Walk(0, 4000.0);
  struct Case {
    const char* what;
    uint32_t pulse_time;
    size_t hits;
    bool joined;
  };
  const Case cases[] = {
      {"10 ns apart", 272, 1, true},
      {"10.0625 ns apart", 271, 2, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    AddPulse(loop.source, {5000, test.pulse_time});
    AddTDC(loop.source, 1280);
    const auto hits = Hits();
    ASSERT_EQ(hits.size(), test.hits);
    const DTOFHit& with_tdc = *hits.back();
    EXPECT_TRUE(with_tdc.has_TDC);
    EXPECT_FLOAT_EQ(with_tdc.t_TDC, 29.0f);
    EXPECT_EQ(with_tdc.has_fADC, test.joined);
    if (test.joined) {
      EXPECT_NEAR(with_tdc.t, 29.0 - walk, 1e-5);
    } else {
      // A TDC-only hit: no amplitude, no walk correction.
      EXPECT_FLOAT_EQ(with_tdc.t, 29.0f);
      EXPECT_EQ(with_tdc.dE, 0.0f);
      EXPECT_TRUE(std::isnan(with_tdc.t_fADC));
      EXPECT_FALSE(hits.front()->has_TDC);
    }
  }
}

TEST_F(TOFHits, SecondTDCTimeIsComparedWithTheCorrectedTimeAndReplacesIt) {
  AddPulse(loop.source, {5000, 272});
  AddTDC(loop.source, 1280);  // 29 ns
  AddTDC(loop.source, 1536);  // 35 ns: within 10 ns of the first's corrected time
  const auto hits = Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FLOAT_EQ(hits[0]->t_TDC, 35.0f);
  EXPECT_NEAR(hits[0]->t, 35.0 - Constants::Walk(0, 4000.0), 1e-5);
  std::vector<const DTOFTDCDigiHit*> joined;
  hits[0]->Get(joined);
  EXPECT_EQ(joined.size(), 2u);
}

// A TDC time that cannot be converted must not overwrite the ADC hit's time with NaN.
TEST_F(TOFHits, UnconvertibleTDCTimeIsDropped) {
  AddPulse(loop.source, {5000, 272});
  AddTDC(loop.source, 1280, false);
  const auto hits = Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_FALSE(hits[0]->has_TDC);
  EXPECT_FLOAT_EQ(hits[0]->t, 19.0f);
}

// The walk is applied as calibrated: parameters without a finite walk give no usable hit time,
// while the measured TDC time stays.
TEST_F(TOFHits, WalkWithoutAFiniteValueLeavesTheHitTimeUnknown) {
  calib.Rows("TOF/timewalk_parms", "channel C1 C2 A0", 176, [](size_t k) {
    return std::vector<double>{static_cast<double>(k), Constants::C1(k), Constants::C2(k),
                               k == 0 ? -400.0 : Constants::A0(k)};
  });
  AddPulse(loop.source, {5000, 272});
  AddTDC(loop.source, 1280);  // 29 ns
  const auto hits = Hits();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_TRUE(hits[0]->has_TDC);
  EXPECT_FLOAT_EQ(hits[0]->t_TDC, 29.0f);
  EXPECT_TRUE(std::isnan(hits[0]->t));
}

/// Whether a loop in cosmic mode shifts TDC times by 110 ns and takes 55 samples of pedestal.
bool CosmicModeCalibrates() {
  hit_test::Loop cosmic({TOF_init}, {"-PTOF:COSMIC_DATA=1"});
  AddPulse(cosmic.source, {100000, 2192});  // 137 ns + 2 ns base
  AddTDC(cosmic.source, 1280);              // 29 ns, and 110 ns later
  cosmic.Event();
  const auto hits = cosmic.Get<DTOFHit>();
  return hits.size() == 1 && hits[0]->t_TDC == 139.0f &&
         std::fabs(hits[0]->dE - (100000 - 55 * 1000.0) * Constants::kAScale) < 1e-8;
}

// Cosmic mode stays on for the rest of the process: it is looked at in a process of its own.
TEST_F(TOFHits, CosmicModeShiftsTDCTimesAndSubtractsTheWideWindowPedestal) {
  EXPECT_EXIT(std::exit(CosmicModeCalibrates() ? 0 : 1), ::testing::ExitedWithCode(0), "");
}

// However many loops begin a run, its loading line is written once in the process.
TEST_F(TOFHits, EachRunIsAnnouncedOnce) {
  hit_test::Loop second{{TOF_init}};
  AddPulse(loop.source, {});
  AddPulse(second.source, {});
  ::testing::internal::CaptureStdout();
  const std::pair<hit_test::Loop*, int32_t> requests[] = {
      {&loop, 77}, {&second, 77}, {&loop, 78}, {&loop, 77}};
  uint64_t event = 0;
  for (const auto& [which, run] : requests) {
    which->Event(run, ++event);
    which->Get<DTOFHit>();
  }
  const std::string output = ::testing::internal::GetCapturedStdout();
  const std::string line = "In DTOFHit_factory, loading constants...";
  size_t count = 0;
  for (size_t at = output.find(line); at != std::string::npos; at = output.find(line, at + 1))
    ++count;
  EXPECT_EQ(count, 2u) << output;
}

TEST_F(TOFHits, ChannelLookUpTestsPlaneBarAndEnd) {
  DTOFHit_factory factory;
  DTOFGeometry geometry;
  geometry.NLAYERS = 2;
  std::vector<double> values(176);
  for (size_t k = 0; k < values.size(); ++k)
    values[k] = static_cast<double>(k);
  tof_digi_constants_t table;
  factory.FillCalibTable(table, values, geometry);
  EXPECT_EQ(factory.GetConstant(table, 1, 44, 1), 175.0);
  EXPECT_EQ(factory.GetConstant(table, 1, 1, 0), 88.0);
  EXPECT_EQ(factory.GetConstant(table, 0, 3, 1), 46.0);
  for (const auto& [plane, bar, end] : std::vector<std::tuple<int, int, int>>{
           {2, 1, 0}, {-1, 1, 0}, {0, 0, 0}, {0, 45, 0}, {0, 1, 2}, {0, 1, -1}}) {
    EXPECT_THROW(factory.GetConstant(table, plane, bar, end), mota::JException)
        << plane << " " << bar << " " << end;
  }
}

TEST_F(TOFHits, ShortTableStopsTheRunNamingIt) {
  calib.List("TOF/timing_offsets", 100, [](size_t) { return 0.0; });
  AddPulse(loop.source, {});
  loop.Event();
  try {
    loop.Get<DTOFHit>();
    FAIL() << "no exception";
  } catch (const mota::JException& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("/TOF/timing_offsets"));
  }
}

}  // namespace
