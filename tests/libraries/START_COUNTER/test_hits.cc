// Start-counter hits: which pulses make hits, the TDC time window, the joining of TDC times and
// their walk correction, the channel look-up and the printed rows.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/DF1TDCHit.h>
#include <DAQ/DSCDigiHit.h>
#include <DAQ/DSCTDCDigiHit.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <MOTA/JException.h>
#include <START_COUNTER/DSCHit.h>
#include <START_COUNTER/DSCHit_factory.h>
#include <START_COUNTER/DSCTruthHit.h>
#include <START_COUNTER/START_COUNTER_init.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace {

using hit_test::Source;

/// Sector s (k = s - 1): gain 1 + 0.01 k, ADC offset 0.125 k ns, TDC offset 0.0625 k ns, walk
/// c0 = 0.5 + 0.01 k, c1 = -0.5, c2 = 100, c3 = 500 + k. ADC scale 2e-4, base times 1 ns (ADC)
/// and -100 ns (TDC), so that F1 counts of 1/16 ns reach both ends of the time window.
struct Constants {
  static double Gain(int s) { return 1.0 + 0.01 * (s - 1); }
  static double ADCOffset(int s) { return 0.125 * (s - 1); }
  static double TDCOffset(int s) { return 0.0625 * (s - 1); }
  static double Walk(int s, double A) {
    const double c0 = 0.5 + 0.01 * (s - 1);
    const double c3 = 500.0 + (s - 1);
    return c0 * (std::pow(A / 100.0, -0.5) - std::pow(c3 / 100.0, -0.5));
  }
  /// ADC time of a pulse time count.
  static double ADCTime(int s, uint32_t count) { return count * 0.0625 - ADCOffset(s) + 1.0; }
  /// TDC time of an F1 count.
  static double TDCTime(int s, uint32_t count) { return count * 0.0625 - TDCOffset(s) - 100.0; }
};

void WriteCalibration(const hit_test::Calibration& calib) {
  calib.Write("START_COUNTER/digi_scales", "%keyvalue\nSC_ADC_ASCALE 2e-4\nSC_ADC_TSCALE 0.0625\n");
  calib.Write("START_COUNTER/base_time_offset",
              "%keyvalue\nSC_BASE_TIME_OFFSET 1\nSC_TDC_BASE_TIME_OFFSET -100\n");
  const auto sector = [](size_t k) { return static_cast<int>(k) + 1; };
  calib.List("START_COUNTER/gains", 30, [&](size_t k) { return Constants::Gain(sector(k)); });
  calib.List("START_COUNTER/pedestals", 30, [](size_t) { return 0.0; });
  calib.List("START_COUNTER/adc_timing_offsets", 30,
             [&](size_t k) { return Constants::ADCOffset(sector(k)); });
  calib.List("START_COUNTER/tdc_timing_offsets", 30,
             [&](size_t k) { return Constants::TDCOffset(sector(k)); });
  calib.Rows("START_COUNTER/timewalk_parms", "c0 c1 c2 c3", 30, [](size_t k) {
    return std::vector<double>{0.5 + 0.01 * k, -0.5, 100.0, 500.0 + k};
  });
}

/// A flash-ADC pulse of a sector: integral 3000, pedestal 100 a sample over 4 samples scaled to
/// 10 (so 250), peak 400 over a pedestal of 100 (height 300).
struct Pulse {
  int sector;
  uint32_t pulse_time;
  uint32_t integral = 3000;
  bool pedestal_record = true, integral_record = true;
  uint32_t peak = 400, pedestal = 100;
};

void AddPulse(Source& source, const Pulse& pulse) {
  const auto* pedestal = pulse.pedestal_record ? source.Keep<Df250PulsePedestal>(
                                                     0, 0, 0, 0, 0, pulse.pedestal, pulse.peak)
                                               : nullptr;
  const auto* integral = pulse.integral_record ? source.Keep<Df250PulseIntegral>(
                                                     0, 0, 0, 0, 0, 0, pulse.integral, 100, 10, 4)
                                               : nullptr;
  source.Add("DSCDigiHit", [=] {
    auto* digihit = new DSCDigiHit;
    digihit->sector = pulse.sector;
    digihit->pulse_integral = pulse.integral;
    digihit->pulse_time = pulse.pulse_time;
    if (pedestal) digihit->AddAssociatedObject(pedestal);
    if (integral) digihit->AddAssociatedObject(integral);
    return digihit;
  });
}

/// An F1 TDC hit of a sector; without the module hit its time cannot be converted.
void AddTDC(Source& source, int sector, uint32_t count, bool with_module_hit = true) {
  const auto* module_hit =
      with_module_hit ? source.Keep<DF1TDCHit>(Source::kCrate + 1, 4, 0, 0, 0, count) : nullptr;
  source.Add("DSCTDCDigiHit", [=] {
    auto* digihit = new DSCTDCDigiHit;
    digihit->sector = sector;
    digihit->time = count;
    if (module_hit) digihit->AddAssociatedObject(module_hit);
    return digihit;
  });
}

class SCHits : public ::testing::Test {
 protected:
  SCHits() { WriteCalibration(calib); }
  std::vector<const DSCHit*> Hits() {
    loop.Event(1, ++event_);
    return loop.Get<DSCHit>();
  }
  hit_test::Calibration calib;
  hit_test::Loop loop{{START_COUNTER_init}};
  uint64_t event_ = 0;
};

TEST_F(SCHits, PulseNeedsBothRecordsAndATime) {
  struct Case {
    const char* what;
    Pulse pulse;
    bool hit;
  };
  const Case cases[] = {
      {"complete pulse", {7, 800}, true},
      {"no pedestal record", {7, 800, 3000, false, true}, false},
      {"no integral record", {7, 800, 3000, true, false}, false},
      {"pedestal record with peak 0", {7, 800, 3000, true, true, 0, 100}, false},
      {"pedestal record with pedestal 0", {7, 800, 3000, true, true, 400, 0}, false},
      {"pulse time 0", {7, 0}, false},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    AddPulse(loop.source, test.pulse);
    const auto hits = Hits();
    ASSERT_EQ(hits.size(), test.hit ? 1u : 0u);
    if (!test.hit) continue;
    EXPECT_EQ(hits[0]->sector, 7);
    EXPECT_FLOAT_EQ(hits[0]->dE, static_cast<float>(2e-4 * Constants::Gain(7) * 2750));
    EXPECT_FLOAT_EQ(hits[0]->t_fADC, static_cast<float>(Constants::ADCTime(7, 800)));
    EXPECT_FLOAT_EQ(hits[0]->t, hits[0]->t_fADC);
    EXPECT_FLOAT_EQ(hits[0]->pulse_height, 300.0f);
    EXPECT_TRUE(std::isnan(hits[0]->t_TDC));
  }
}

// With the -100 ns base, sector 1's F1 count n gives T = n / 16 - 100 ns.
TEST_F(SCHits, TDCTimesOutsideTheWindowAreDropped) {
  const std::pair<uint32_t, bool> cases[] = {
      {2560, false},  // +60 ns
      {640, false},   // -60 ns
      {2559, true},   // +59.9375 ns
      {641, true},    // -59.9375 ns
  };
  for (const auto& [count, kept] : cases) {
    SCOPED_TRACE(Constants::TDCTime(1, count));
    loop.source.Clear();
    AddTDC(loop.source, 1, count);
    EXPECT_EQ(Hits().size(), kept ? 1u : 0u);
  }
  loop.source.Clear();
  AddTDC(loop.source, 1, 2000, false);  // no module hit: NaN, dropped like any time outside
  EXPECT_TRUE(Hits().empty());
}

TEST_F(SCHits, TDCTimeJoinsTheClosestHitAndIsWalkCorrected) {
  // Sector 4: TDC count 2000 gives T = 25 - 0.1875 = 24.8125 ns. ADC pulse time counts of 4
  // and 644 are 20 ns from it (before and after); 324 lies 0 ns away.
  const int s = 4;
  const uint32_t count = 2000;
  const double T = Constants::TDCTime(s, count);
  struct Case {
    const char* what;
    std::vector<uint32_t> pulse_times;
    size_t joined;  ///< index of the joined hit in the output, or the output size for none
  };
  const auto pulse_time_at = [&](double t) {
    return static_cast<uint32_t>(std::lround((t + Constants::ADCOffset(s) - 1.0) / 0.0625));
  };
  const Case cases[] = {
      {"exactly 20 ns before", {pulse_time_at(T - 20)}, 0},
      {"20.0625 ns before", {pulse_time_at(T - 20.0625)}, 1},
      {"the closer of two", {pulse_time_at(T - 5), pulse_time_at(T + 2)}, 1},
      {"equally close: the smaller pulse time", {pulse_time_at(T + 3), pulse_time_at(T - 3)}, 0},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    for (uint32_t pulse_time : test.pulse_times)
      AddPulse(loop.source, {s, pulse_time});
    AddTDC(loop.source, s, count);
    const auto hits = Hits();
    ASSERT_EQ(hits.size(), test.pulse_times.size() + (test.joined == test.pulse_times.size()));
    const DSCHit& joined = *hits[test.joined];
    EXPECT_TRUE(joined.has_TDC);
    EXPECT_FLOAT_EQ(joined.t_TDC, static_cast<float>(T));
    if (joined.has_fADC) {
      EXPECT_NEAR(joined.t, T - Constants::Walk(s, 300.0), 1e-5);
    } else {
      EXPECT_EQ(joined.dE, 0.0f);
      EXPECT_TRUE(std::isnan(joined.t_fADC));
      EXPECT_FLOAT_EQ(joined.t, static_cast<float>(T));
    }
  }
}

// A pulse whose peak lies at or below its pedestal has no walk to correct: the time stays.
TEST_F(SCHits, NoPulseHeightNoWalkCorrection) {
  for (uint32_t peak : {100u, 90u}) {
    SCOPED_TRACE(peak);
    loop.source.Clear();
    AddPulse(loop.source, {4, 324, 3000, true, true, peak, 100});
    AddTDC(loop.source, 4, 2000);
    const auto hits = Hits();
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(std::isfinite(hits[0]->t));
    EXPECT_EQ(hits[0]->t, hits[0]->t_TDC);
  }
}

TEST_F(SCHits, ShortTableStopsTheRunNamingIt) {
  calib.Rows("START_COUNTER/timewalk_parms", "c0 c1 c2", 30, [](size_t) {
    return std::vector<double>{0.5, -0.5, 100.0};
  });
  AddPulse(loop.source, {4, 324});
  try {
    Hits();
    FAIL() << "no exception";
  } catch (const mota::JException& error) {
    EXPECT_NE(std::string(error.what()).find("/START_COUNTER/timewalk_parms"), std::string::npos)
        << error.what();
  }
}

TEST(SCHitFactory, ChannelLookUpTestsTheSector) {
  DSCHit_factory factory;
  std::vector<double> table(30);
  for (size_t k = 0; k < table.size(); ++k)
    table[k] = 10.0 + k;
  EXPECT_EQ(factory.GetConstant(table, 1), 10.0);
  EXPECT_EQ(factory.GetConstant(table, 30), 39.0);
  for (int sector : {0, 31, -1}) {
    try {
      factory.GetConstant(table, sector);
      ADD_FAILURE() << "sector " << sector;
    } catch (const mota::JException& error) {
      EXPECT_EQ(std::string(error.what()),
                "Bad sector # requested in DSCHit_factory::GetConstant()! requested=" +
                    std::to_string(sector) + " , should be 30d");
    }
  }
  EXPECT_THROW(factory.GetConstant(std::vector<double>(5), 7), mota::JException);
}

TEST(SCRecords, PrintedRows) {
  DSCHit hit;
  mota::JObject::Row row;
  hit.toStrings(row);
  std::vector<std::string> names;
  for (const auto& column : row)
    names.push_back(column.first);
  EXPECT_EQ(names, (std::vector<std::string>{"sector", "dE", "t", "t_TDC", "t_fADC", "has_fADC",
                                             "has_TDC"}));
  DSCTruthHit truth;
  truth.dEdx = 0.0015f;
  row.clear();
  truth.toStrings(row);
  const std::map<std::string, std::string> columns(row.begin(), row.end());
  EXPECT_EQ(columns.at("dEdx(MeV/cm)"), "1.500");
}

}  // namespace
