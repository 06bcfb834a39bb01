// Calibrated wire and strip hits from digitised hits, with constants that differ from plane to
// plane and channel to channel so that a wrong index shows; the run's tables and their failures.
#include "FDCTestKit.h"

#include <FDC/DFDCHit_factory.h>
#include <MOTA/JException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

namespace {

using fdc_test::Calibration;
using fdc_test::Loop;
using fdc_test::StripPulse;
using fdc_test::WirePulse;

// Pedestal over the integral: 400 * 10 / 4 = 1000 counts.
TEST(FDCHits, NumberingChargeAndTimeFromEachChannelsOwnConstants) {
  Calibration calib;
  Loop fdc;
  fdc.source.strips = {{2, 4, 3, 97, 3000, 400}, {4, 6, 1, 192, 1000, 80}};
  fdc.source.wires = {{2, 4, 10, 250}, {1, 1, 96, 40}};
  fdc.Event(1, 1);
  const auto hits = fdc.Get<DFDCHit>();
  ASSERT_EQ(hits.size(), 4u);

  struct Expected {
    int layer, module, element, plane, gPlane, gLayer, type;
    double q, pulse_height, t, r;
  };
  const double g30 = Calibration::Gain(2, 7, 96);
  const double g70 = Calibration::Gain(4, 10, 191);
  const Expected expected[] = {
      // package 2 chamber 4 view 3: strip row 7 of package 2
      {3, 4, 97, 3, 30, 10, 1, 2000 * 0.5 * g30, 400 * g30,
       400 * 0.25 - Calibration::StripOffset(2, 7, 96) + 5, 0.25035},
      // a charge of exactly 0 is a hit
      {1, 8, 192, 1, 70, 24, 1, 0.0, 400 * g70,
       80 * 0.25 - Calibration::StripOffset(4, 10, 191) + 5, 191 * 0.5007 - 47.81685},
      {1, 4, 10, 2, 29, 10, 0, 0.0, 0.0, 250 - Calibration::WireOffset(2, 3, 9) - 3, -38.5},
      {1, 1, 96, 2, 2, 1, 0, 0.0, 0.0, 40 - Calibration::WireOffset(1, 0, 95) - 3, 47.5},
  };
  for (size_t i = 0; i < hits.size(); ++i) {
    const DFDCHit& hit = *hits[i];
    const Expected& e = expected[i];
    EXPECT_EQ(hit.layer, e.layer) << i;
    EXPECT_EQ(hit.module, e.module) << i;
    EXPECT_EQ(hit.element, e.element) << i;
    EXPECT_EQ(hit.plane, e.plane) << i;
    EXPECT_EQ(hit.gPlane, e.gPlane) << i;
    EXPECT_EQ(hit.gLayer, e.gLayer) << i;
    EXPECT_EQ(hit.type, e.type) << i;
    EXPECT_NEAR(hit.q, e.q, 1e-3) << i;
    EXPECT_NEAR(hit.pulse_height, e.pulse_height, 1e-3) << i;
    EXPECT_NEAR(hit.t, e.t, 1e-4) << i;
    EXPECT_NEAR(hit.r, e.r, 1e-5) << i;
    EXPECT_EQ(hit.itrack, -1);
    EXPECT_EQ(hit.d, 0.0f);
    EXPECT_EQ(hit.GetAssociatedObjects().size(), 1u);
  }
}

TEST(FDCHits, StripPulsesWithoutGoodRecordsGiveNoHit) {
  Calibration calib;
  Loop fdc;
  auto pulse = [](uint32_t strip) { return StripPulse{1, 1, 1, strip, 2000, 100}; };
  std::vector<StripPulse> pulses;
  for (uint32_t number : {0u, 1u, 2u}) {
    StripPulse p = pulse(10 + number);
    p.pulse_number = number;  // number 1 marks a bad pedestal
    pulses.push_back(p);
  }
  StripPulse no_pedestal = pulse(20);
  no_pedestal.with_pedestal = false;
  StripPulse no_integral = pulse(21);
  no_integral.with_integral = false;
  StripPulse zero_pedestal = pulse(22);
  zero_pedestal.pedestal_record = 0;
  StripPulse zero_peak = pulse(23);
  zero_peak.peak = 0;
  StripPulse no_pedestal_samples = pulse(24);
  no_pedestal_samples.n_pedestal = 0;
  StripPulse below_pedestal = pulse(25);
  below_pedestal.integral = 999;
  StripPulse peak_below_pedestal = pulse(26);
  peak_below_pedestal.peak = 60;
  pulses.insert(pulses.end(), {no_pedestal, no_integral, zero_pedestal, zero_peak,
                               no_pedestal_samples, below_pedestal, peak_below_pedestal});
  fdc.source.strips = pulses;
  fdc.Event(1, 1);
  std::vector<int> strips;
  for (const DFDCHit* hit : fdc.Get<DFDCHit>())
    strips.push_back(hit->element);
  EXPECT_EQ(strips, (std::vector<int>{10, 12, 26}));
  // A peak below the pulse's pedestal is a negative height, not a wrapped count.
  EXPECT_NEAR(fdc.Get<DFDCHit>()[2]->pulse_height, -40 * Calibration::Gain(1, 0, 25), 1e-3);
}

TEST(FDCHits, HitsOutsideTheChambersStopTheEvent) {
  Calibration calib;
  Loop fdc;
  struct Case {
    std::vector<StripPulse> strips;
    std::vector<WirePulse> wires;
    std::string text;
  };
  const Case cases[] = {
      {{}, {{1, 1, 0, 10}}, "DFDCDigiHit straw out of range! wire=0 for plane=2 (should be 1-96)"},
      {{},
       {{1, 1, 97, 10}},
       "DFDCDigiHit straw out of range! wire=97 for plane=2 (should be 1-96)"},
      {{{1, 2, 1, 0, 2000, 10}}, {}, "DFDCDigiHit straw out of range! strip=0 for plane=4"},
      {{{1, 2, 3, 193, 2000, 10}}, {}, "DFDCDigiHit straw out of range! strip=193 for plane=6"},
      {{}, {{4, 7, 1, 10}}, "DFDCDigiHit plane out of range! gPlane=74 (should be 1-72)"},
      {{}, {{1, 0, 1, 10}}, "DFDCDigiHit plane out of range! gPlane=-1 (should be 1-72)"},
      {{{1, 1, 2, 5, 2000, 10}}, {}, "DFDCDigiHit view out of range! view=2 for plane=2"},
  };
  for (const Case& c : cases) {
    fdc.source.strips = c.strips;
    fdc.source.wires = c.wires;
    fdc.Event(1, 1);
    try {
      fdc.Get<DFDCHit>();
      ADD_FAILURE() << "no exception for " << c.text;
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.text));
    }
  }
}

TEST(FDCHits, ShortOrMissingTablesStopTheRun) {
  Calibration calib;
  calib.dir.Write("FDC/package3/strip_gains@runs=2",
                  fdc_test::Rows(12, 191, [](size_t, size_t) { return 1.0; }));
  calib.dir.Write("FDC/package2/wire_timing_offsets@runs=3",
                  fdc_test::Rows(5, 96, [](size_t, size_t) { return 0.0; }));
  Loop fdc;
  fdc.source.wires = {{1, 1, 1, 10}};
  const std::pair<int, std::string> failing[] = {
      {2, "Bad # of strips for FDC gain from KESTO! KESTO=191 , should be 192"},
      {3, "Bad # of rows in /FDC/package2/wire_timing_offsets from KESTO! KESTO=5 , should be 6"},
  };
  for (const auto& [run, text] : failing) {
    fdc.Event(run, 1);
    ::testing::internal::CaptureStderr();
    try {
      fdc.Get<DFDCHit>();
      ADD_FAILURE() << "run " << run << " loaded";
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(text));
    }
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr(text));
  }
}

TEST(FDCHits, AnUnreadablePackageTableIsReportedOnStandardOutputThenStopsTheRun) {
  Calibration calib;
  std::filesystem::remove(calib.dir.path() / "FDC/package4/strip_timing_offsets");
  Loop fdc;
  fdc.source.wires = {{1, 1, 1, 10}};
  fdc.Event(1, 1);
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(fdc.Get<DFDCHit>(), mota::JException);
  const std::string out = "\n" + ::testing::internal::GetCapturedStdout();
  ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(out, ::testing::HasSubstr("\nError loading /FDC/package4/strip_timing_offsets!\n"));
}

TEST(FDCHits, AScaleMissingInALaterRunKeepsTheEarlierRunsValueAndEachRunIsAnnouncedOnce) {
  Calibration calib;
  calib.dir.Write("FDC/digi_scales@runs=12", "%keyvalue\nFDC_ADC_TSCALE 0.5\n");
  Loop fdc;
  mota::JEventLoop second(fdc.app.get());
  FDC_init(&second);
  second.AddFactory(new mota::JFactory<DTTabUtilities>());
  fdc.source.strips = {{1, 1, 1, 1, 2000, 100}};
  auto charge = [&](mota::JEventLoop& loop, int32_t run) {
    loop.GetJEvent().SetJEventSource(&fdc.source);
    loop.GetJEvent().SetRunNumber(run);
    loop.GetJEvent().SetEventNumber(1);
    loop.PrepareForEvent();
    std::vector<const DFDCHit*> hits;
    loop.Get(hits);
    return hits.at(0)->q;
  };
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  EXPECT_NEAR(charge(*fdc.loop, 11), 1000 * 0.5, 1e-3);
  EXPECT_NEAR(charge(second, 11), 1000 * 0.5, 1e-3);
  EXPECT_NEAR(charge(*fdc.loop, 12), 1000 * 0.5, 1e-3);  // still 0.5, not the default 12/65
  const std::string errors = ::testing::internal::GetCapturedStderr();
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_THAT(errors, ::testing::HasSubstr("Unable to get FDC_ADC_ASCALE from /FDC/digi_scales !"));
  size_t count = 0;
  for (size_t at = printed.find("In DFDCHit_factory, loading constants...");
       at != std::string::npos;
       at = printed.find("In DFDCHit_factory, loading constants...", at + 1))
    ++count;
  EXPECT_EQ(count, 2u);  // runs 11 and 12, once each
}

TEST(FDCHits, TheShippedNominalTablesLoad) {
  setenv("MOTA_CALIB_URL", services_test::DefaultCalibURL().c_str(), 1);
  Loop fdc;
  fdc.source.strips = {{4, 6, 3, 192, 2000, 100}};
  fdc.source.wires = {{4, 6, 96, 500}};
  fdc.Event(1, 1);
  const auto hits = fdc.Get<DFDCHit>();
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_EQ(hits[0]->gPlane, 72);
  EXPECT_GT(hits[0]->q, 0.0f);
  EXPECT_TRUE(std::isfinite(hits[1]->t));
}

TEST(FDCHits, GetConstantChecksPlaneAndElement) {
  DFDCHit_factory factory;
  const fdc_digi_constants_t table = {{1.0, 2.0}, {}, {3.0}};
  EXPECT_EQ(factory.GetConstant(table, 1, 2), 2.0);
  EXPECT_EQ(factory.GetConstant(table, 3, 1), 3.0);
  struct Case {
    int gPlane, element;
    const char* text;
  };
  for (const Case& c :
       {Case{0, 1, "Bad gPlane # requested in DFDCHit_factory::GetConstant()! requested=0"},
        Case{73, 1, "Bad gPlane # requested"}, Case{4, 1, "Bad gPlane # requested"},
        Case{2, 1,
             "Bad element # requested in DFDCHit_factory::GetConstant()! requested=1 , "
             "should be 0"},
        Case{1, 3, "Bad element # requested"}}) {
    ::testing::internal::CaptureStderr();
    try {
      factory.GetConstant(table, c.gPlane, c.element);
      ADD_FAILURE() << c.gPlane << " " << c.element;
    } catch (const mota::JException& e) {
      EXPECT_THAT(e.what(), ::testing::HasSubstr(c.text));
    }
    ::testing::internal::GetCapturedStderr();
  }
}

}  // namespace
