// Calibrated fADC and TDC hits and their join into unified hits: each channel's own constants,
// the raw pulse records, the time walk, and the messages of bad channels and short tables.
#include "BCALTestKit.h"

#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALTDCHit.h>
#include <BCAL/DBCALUnifiedHit.h>
#include <MOTA/JException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

using bcal_test::ADCChannel;
using bcal_test::Calibration;
using bcal_test::Constants;
using bcal_test::Loop;
using bcal_test::TDCChannel;

DBCALDigiHit Pulse(int module, int layer, int sector, int end, uint32_t integral, uint32_t time) {
  DBCALDigiHit hit;
  hit.module = module;
  hit.layer = layer;
  hit.sector = sector;
  hit.end = static_cast<DBCALEnds::End>(end);
  hit.pulse_integral = integral;
  hit.pulse_time = time;
  return hit;
}

DBCALTDCDigiHit TDC(uint32_t module, uint32_t layer, uint32_t sector, int end, uint32_t time) {
  DBCALTDCDigiHit hit;
  hit.module = module;
  hit.layer = layer;
  hit.sector = sector;
  hit.end = static_cast<DBCALEnds::End>(end);
  hit.time = time;
  return hit;
}

/// A raw pulse: pedestal 100 over 4 samples, 10 samples integrated; pedestal record with peak.
struct RawPulse {
  DBCALDigiHit digihit;
  std::unique_ptr<Df250PulseIntegral> integral;
  std::unique_ptr<Df250PulsePedestal> pedestal;
  RawPulse(DBCALDigiHit hit, uint32_t peak, uint32_t pedestal_level)
      : digihit(hit),
        integral(
            std::make_unique<Df250PulseIntegral>(0, 0, 0, 0, 0, 0, hit.pulse_integral, 100, 10, 4)),
        pedestal(std::make_unique<Df250PulsePedestal>(0, 0, 0, 0, 0, pedestal_level, peak)) {
    digihit.AddAssociatedObject(integral.get());
    digihit.AddAssociatedObject(pedestal.get());
  }
};

TEST(BCALHits, EachChannelTakesItsOwnGainAndOffsets) {
  Calibration calib;
  Loop bcal;
  RawPulse raw(Pulse(2, 3, 4, 1, 1000, 20000), 300, 90);
  RawPulse dead(Pulse(5, 1, 1, 0, 1000, 20000), 0, 90);  // peak 0: no pulse
  bcal.source.digihits = {raw.digihit, dead.digihit, Pulse(48, 4, 4, 0, 500, 40000),
                          Pulse(7, 1, 2, 0, 0, 100)};
  for (DBCALDigiHit* simulated : {&bcal.source.digihits[2], &bcal.source.digihits[3]})
    simulated->pedestal = simulated->QF = 1;
  bcal.Event(1, 1);
  const auto hits = bcal.Get<DBCALHit>();
  ASSERT_EQ(hits.size(), 3u);
  struct Expected {
    int module, layer, sector, end;
    double E, t;
  };
  // The cell (2, 3, 4) has index 27: its downstream constants are entry 55 of each list.
  const size_t c0 = ADCChannel(2, 3, 4, 1), c1 = ADCChannel(48, 4, 4, 0),
               c2 = ADCChannel(7, 1, 2, 0);
  ASSERT_EQ(c0, 55u);
  const Expected expected[] = {
      {2, 3, 4, 1, Constants::Gain(c0) * (1000 - 250), 2.0 - Constants::ADCOffset(c0) + 2},
      {48, 4, 4, 0, Constants::Gain(c1) * 500, 4.0 - Constants::ADCOffset(c1) + 2},
      {7, 1, 2, 0, 0.0, 0.01 - Constants::ADCOffset(c2) + 2},
  };
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i]->module, expected[i].module);
    EXPECT_EQ(hits[i]->end, expected[i].end);
    EXPECT_NEAR(hits[i]->E, expected[i].E, 1e-9) << i;
    EXPECT_NEAR(hits[i]->t, expected[i].t, 1e-4) << i;
  }
}

TEST(BCALHits, TDCTimesJoinTheClosestAndWalkOnlyPositivePulses) {
  Calibration calib;
  calib.dir.Write(
      "BCAL/timewalk_tdc",
      "%columns m l s e c0 c1 c2 a\n3 1 2 0.6 1.5 4 0.5 100\n3 1 2 0.4 1.5 4 0.5 100\n");
  Loop bcal({"-PBCAL:USE_TDC=1"});
  RawPulse tall(Pulse(3, 1, 2, 0, 1000, 100000), 500, 100);  // height 400
  RawPulse flat(Pulse(3, 1, 2, 1, 1000, 100000), 100, 100);  // height 0
  bcal.source.digihits = {tall.digihit, flat.digihit};
  // TDC times of 8 and 13 ns before their offsets; the ADC times are near 12 ns.
  bcal.source.tdc_digihits = {TDC(3, 1, 2, 0, 5000), TDC(3, 1, 2, 0, 10000),
                              TDC(3, 1, 2, 1, 10000)};
  bcal.Event(1, 1);

  const auto tdc = bcal.Get<DBCALTDCHit>();
  ASSERT_EQ(tdc.size(), 3u);
  const double up = Constants::TDCOffset(TDCChannel(3, 1, 2, 0));
  const double down = Constants::TDCOffset(TDCChannel(3, 1, 2, 1));
  EXPECT_NEAR(tdc[0]->t, 3 + 5.0 - up, 1e-4);
  EXPECT_NEAR(tdc[2]->t, 3 + 10.0 - down, 1e-4);

  const auto unified = bcal.Get<DBCALUnifiedHit>();
  ASSERT_EQ(unified.size(), 2u);
  EXPECT_EQ(unified[0]->end, DBCALGeometry::kUpstream);
  ASSERT_TRUE(unified[0]->has_TDC_hit);
  // Walk: c0 + c1 / (400 / 100)^0.5 = 1.5 + 2 ns.
  EXPECT_NEAR(unified[0]->t, 3 + 10.0 - up - 3.5, 1e-4);
  EXPECT_NEAR(unified[0]->t_TDC, unified[0]->t, 1e-6);
  // No walk is defined for a pulse at its pedestal: the TDC time stays as measured.
  EXPECT_NEAR(unified[1]->t, 3 + 10.0 - down, 1e-4);
  EXPECT_TRUE(std::isfinite(unified[1]->t));
}

TEST(BCALHits, BadChannelsAndShortTablesAreNamed) {
  using ::testing::HasSubstr;
  auto message_of = [](Loop& bcal, auto get) -> std::string {
    try {
      get(bcal);
    } catch (const mota::JException& e) {
      return e.what();
    }
    return "";
  };
  {
    Calibration calib;
    Loop bcal;
    bcal.source.digihits = {Pulse(49, 1, 1, 0, 100, 100)};
    bcal.source.digihits[0].pedestal = bcal.source.digihits[0].QF = 1;
    bcal.Event(1, 1);
    EXPECT_EQ(message_of(bcal, [](Loop& l) { l.Get<DBCALHit>(); }),
              "Bad module # requested in DBCALHit_factory::GetConstant()! requested=49 , "
              "should be 1-48");
  }
  {
    Calibration calib;
    Loop bcal;
    bcal.source.tdc_digihits = {TDC(1, 4, 1, 0, 100)};  // layer 4 has no TDC
    bcal.Event(1, 1);
    EXPECT_EQ(message_of(bcal, [](Loop& l) { l.Get<DBCALTDCHit>(); }),
              "Bad layer # requested in DBCALTDCHit_factory::GetConstant()! requested=4 , "
              "should be 1-3");
  }
  {
    Calibration calib;
    calib.dir.Write("BCAL/ADC_gains", bcal_test::Column("gain", 1535, Constants::Gain));
    Loop bcal;
    bcal.Event(1, 1);
    const std::string text = message_of(bcal, [](Loop& l) { l.Get<DBCALHit>(); });
    EXPECT_THAT(text,
                HasSubstr("Not enough channels for BCAL table! channel=1535 (should be 1536)"));
    EXPECT_THAT(text, HasSubstr("/BCAL/ADC_gains"));
  }
}

}  // namespace
