// Triplet-polarimeter hits: order, pedestals, times, the sector tests and the channel look-up.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulsePedestal.h>
#include <MOTA/JException.h>
#include <TPOL/DTPOLHit.h>
#include <TPOL/DTPOLHit_factory.h>
#include <TPOL/TPOL_init.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

namespace {

using hit_test::Source;

/// Sector s: pedestal 100 + s + 0.5 counts, time offset 0.25 s ns; base time 3 ns.
void WriteCalibration(const hit_test::Calibration& calib) {
  calib.Write("TPOL/digi_scales", "%keyvalue\nTPOL_ADC_ASCALE 0.0001\nTPOL_ADC_TSCALE 0.0625\n");
  calib.Write("TPOL/base_time_offset", "%keyvalue\nTPOL_BASE_TIME_OFFSET 3\n");
  calib.List("TPOL/gains", 32, [](size_t k) { return 2.0 + k; });
  calib.List("TPOL/pedestals", 32, [](size_t k) { return 101.5 + k; });
  calib.List("TPOL/adc_timing_offsets", 32, [](size_t k) { return 0.25 * (k + 1); });
}

struct Pulse {
  int sector;
  uint32_t pulse_time = 800;
  uint32_t integral = 600;
  bool integral_record = false;
  uint32_t record_peak = 400;  ///< 0: a bad pulse; with no pedestal record when `record` is false
  bool pedestal_record = false;
};

void AddPulse(Source& source, const Pulse& pulse) {
  const auto* integral = pulse.integral_record ? source.Keep<Df250PulseIntegral>(
                                                     0, 0, 0, 0, 0, 0, pulse.integral, 100, 20, 4)
                                               : nullptr;
  const auto* pedestal =
      pulse.pedestal_record ? source.Keep<Df250PulsePedestal>(0, 0, 0, 0, 0, 100, pulse.record_peak)
                            : nullptr;
  source.Add("DTPOLSectorDigiHit", [=] {
    auto* digihit = new DTPOLSectorDigiHit;
    digihit->sector = pulse.sector;
    digihit->pulse_integral = pulse.integral;
    digihit->pulse_time = pulse.pulse_time;
    if (integral) digihit->AddAssociatedObject(integral);
    if (pedestal) digihit->AddAssociatedObject(pedestal);
    return digihit;
  });
}

class TPOLHits : public ::testing::Test {
 protected:
  TPOLHits() {
    WriteCalibration(calib);
    loop.source.Supply("DTPOLRingDigiHit");
  }
  std::vector<const DTPOLHit*> Hits() {
    loop.Event(1, ++event_);
    return loop.Get<DTPOLHit>();
  }
  hit_test::Calibration calib;
  hit_test::Loop loop{{TPOL_init}};
  uint64_t event_ = 0;
};

TEST_F(TPOLHits, PulsesBecomeHitsInSectorAndTimeOrder) {
  AddPulse(loop.source, {5, 800});
  AddPulse(loop.source, {2, 300});
  AddPulse(loop.source, {2, 100, 900, true});
  AddPulse(loop.source, {7, 0});  // no time: no hit
  const auto hits = Hits();
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0]->sector, 2);
  EXPECT_FLOAT_EQ(hits[0]->dE, 400.0f);  // 900 - 100 x 20 / 4
  EXPECT_FLOAT_EQ(hits[0]->t, 100 * 0.0625 - 0.5 + 3);
  EXPECT_EQ(hits[1]->sector, 2);
  EXPECT_FLOAT_EQ(hits[1]->dE, 600 - 102.5f);  // the table's pedestal of sector 2
  EXPECT_EQ(hits[2]->sector, 5);
  EXPECT_FLOAT_EQ(hits[2]->t_fADC, 800 * 0.0625 - 1.25 + 3);
  EXPECT_EQ(hits[2]->t, hits[2]->t_fADC);
  EXPECT_TRUE(hits[2]->has_sector);
  std::vector<const DTPOLSectorDigiHit*> digihits;
  hits[2]->Get(digihits);
  EXPECT_EQ(digihits.size(), 1u);
}

TEST_F(TPOLHits, SectorIsTestedAfterThePedestalRecordAndBeforeTheTime) {
  struct Case {
    const char* what;
    Pulse pulse;
    bool throws;
  };
  const Case cases[] = {
      {"sector 0 without a time", {0, 0}, true},
      {"sector 33", {33}, true},
      {"sector 40 with a bad pedestal record", {40, 800, 600, false, 0, true}, false},
      {"sector 40 with a pulse integral record", {40, 800, 600, true}, true},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    loop.source.Supply("DTPOLRingDigiHit");
    AddPulse(loop.source, test.pulse);
    if (test.throws) {
      try {
        Hits();
        ADD_FAILURE() << "no exception";
      } catch (const mota::JException& error) {
        EXPECT_EQ(std::string(error.what()), "DTPOLSectorDigiHit sector out of range! sector=" +
                                                 std::to_string(test.pulse.sector) +
                                                 " (should be 1-32)");
      }
    } else {
      EXPECT_TRUE(Hits().empty());
    }
  }
}

TEST_F(TPOLHits, ShortTableStopsTheRunNamingIt) {
  calib.List("TPOL/adc_timing_offsets", 31, [](size_t) { return 0.0; });
  AddPulse(loop.source, {32});
  try {
    Hits();
    FAIL() << "no exception";
  } catch (const mota::JException& error) {
    EXPECT_THAT(error.what(), ::testing::HasSubstr("/TPOL/adc_timing_offsets"));
  }
}

TEST(TPOLHitFactory, ChannelLookUpIndexesSectorsFromOne) {
  DTPOLHit_factory factory;
  std::vector<double> table(32);
  for (size_t k = 0; k < table.size(); ++k)
    table[k] = 10.0 + k;
  EXPECT_EQ(factory.GetConstant(table, 1), 10.0);
  EXPECT_EQ(factory.GetConstant(table, 32), 41.0);
  for (int sector : {0, 33, -1}) {
    EXPECT_THROW(factory.GetConstant(table, sector), mota::JException) << sector;
  }
}

TEST(TPOLRecords, PrintedRow) {
  DTPOLHit hit;
  hit.sector = 3;
  hit.has_sector = true;
  mota::JObject::Row row;
  hit.toStrings(row);
  std::vector<std::string> names;
  for (const auto& column : row)
    names.push_back(column.first);
  EXPECT_EQ(names, (std::vector<std::string>{"sector", "ring", "dE", "t", "t_fADC", "has_sector",
                                             "has_ring"}));
  EXPECT_EQ(row[5].second, "1");
}

}  // namespace
