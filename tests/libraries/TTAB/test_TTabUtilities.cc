// TDC counts to nanoseconds: the three F1 methods and their rollover fold, the CAEN trigger-clock
// phase, and the per-event converter's run constants, crate records and reference signal.
#include "TTabTestKit.h"

#include <DAQ/DCAEN1290TDCHit.h>
#include <DAQ/DF1TDCConfig.h>
#include <TTAB/DTTabUtilities.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using ttab_test::Loop;
using ttab_test::Objects;

/// A converter of window `window` ns over `counts` counts, with one crate record (rocid 10).
struct Converter {
  Converter(uint64_t window, uint64_t counts, uint64_t timestamp) {
    crate.rocid = 10;
    crate.timestamp = timestamp;
    utilities.dRolloverTimeWindowLength = window;
    utilities.dNumTDCTicksInRolloverTimeWindow = counts;
    utilities.dMERUROCInfoMap[10] = &crate;
  }
  DMERUROCInfo crate;
  DTTabUtilities utilities;
};

DF1TDCHit F1Hit(uint32_t rocid, uint32_t time, MODULE_TYPE type = DModuleType::F1TDC32) {
  return DF1TDCHit(rocid, 3, 4, 0, 0, time, 0, type);
}

TEST(TTabUtilities, F1TimesAgainstTheCrateClockFoldOnceIntoTheWindow) {
  struct Case {
    const char* name;
    uint64_t window, counts, timestamp;
    uint32_t time;
    MODULE_TYPE type;
    double expected;
  };
  const double run0_scale = 3744.0 / 64466.0;
  const Case cases[] = {
      {"a full window of counts", 3744, 64466, 0, 64466, DModuleType::F1TDC32, 3744.0},
      {"less the crate reference", 3744, 64466, 10, 64466, DModuleType::F1TDC32, 3704.0},
      {"low resolution doubles the scale", 3744, 64466, 0, 1000, DModuleType::F1TDC48,
       2000 * run0_scale},
      {"-5 ns folds to 3739 ns", 3744, 3744, 10, 35, DModuleType::F1TDC32, 3739.0},
      {"exactly 0 stays 0", 3744, 3744, 10, 40, DModuleType::F1TDC32, 0.0},
      {"the reference folds into the window", 3744, 3744, 936 + 10, 50, DModuleType::F1TDC32, 10.0},
  };
  for (const Case& c : cases) {
    Converter converter(c.window, c.counts, c.timestamp);
    const DF1TDCHit hit = F1Hit(10, c.time, c.type);
    EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&hit), c.expected, 1e-9) << c.name;
  }
}

TEST(TTabUtilities, AModuleConfigurationGivesTheWindowAndScaleUnlessItIsIncomplete) {
  Converter converter(1000, 100, 10);  // calibration: 10 ns a count, 1000 ns window
  DF1TDCConfig config(10, 1u << 3);
  config.REFCNT = 115;  // (115 + 2) * 32 = 3744 ns
  config.HSDIV = 2;
  config.REFCLKDIV = 2;  // low resolution 2 * (4/19) / 2 ns a count, high resolution half
  DF1TDCHit high = F1Hit(10, 19000);
  high.AddAssociatedObject(&config);
  DF1TDCHit low = F1Hit(10, 19000, DModuleType::F1TDC48);
  low.AddAssociatedObject(&config);
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&high), 2000.0 - 40.0, 1e-9);
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&low), 4000.0 - 40.0, 1e-9);

  DF1TDCHit early = F1Hit(10, 190);  // 20 ns - 40 ns folds into the 3744 ns window
  early.AddAssociatedObject(&config);
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&early), 3724.0, 1e-9);

  // Configurations ignored by flag, or lacking a setting, or with a divider of 0: calibration.
  const double by_calibration = 190 * 10.0 - 40.0;
  converter.utilities.dHasBadOrNoF1TDCConfigInfoFlag = true;
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&early), by_calibration, 1e-9);
  converter.utilities.dHasBadOrNoF1TDCConfigInfoFlag = false;
  for (uint16_t DF1TDCConfig::*setting :
       {&DF1TDCConfig::REFCNT, &DF1TDCConfig::HSDIV, &DF1TDCConfig::REFCLKDIV}) {
    DF1TDCConfig partial = config;
    partial.*setting = DDAQConfig::kNotReported;
    DF1TDCHit hit = F1Hit(10, 190);
    hit.AddAssociatedObject(&partial);
    EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&hit), by_calibration, 1e-9);
  }
  DF1TDCConfig no_divider = config;
  no_divider.HSDIV = 0;
  DF1TDCHit hit = F1Hit(10, 190);
  hit.AddAssociatedObject(&no_divider);
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&hit), by_calibration, 1e-9);
}

TEST(TTabUtilities, WithoutACrateRecordTheTriggerReferenceServes) {
  Converter converter(1000, 100, 0);
  converter.utilities.dTriggerReferenceSignal = 30;  // 300 ns, or 600 ns at low resolution
  const DF1TDCHit hit = F1Hit(99, 50);
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&hit), 200.0, 1e-9);
  converter.utilities.dTriggerReferenceSignalIsLowResTDC = true;
  EXPECT_NEAR(converter.utilities.Convert_DigiTimeToNs_F1TDC(&hit), 900.0, 1e-9);
}

TEST(TTabUtilities, CAENTimesCorrectTheTriggerClockPhase) {
  struct Case {
    int phase;
    uint64_t timestamp;
    double added_ns;
  };
  const Case cases[] = {{1, 4, 12.0}, {1, 6 * 7 + 1, 0.0}, {1, 0, 4.0}, {3, 5, 16.0}};
  for (const Case& c : cases) {
    Converter converter(0, 0, c.timestamp);
    converter.utilities.dCAENTIPhaseDifference = c.phase;
    const DCAEN1290TDCHit hit(10, 2, 3, 0, 0, 0, 0, 0, 1024);
    EXPECT_DOUBLE_EQ(converter.utilities.Convert_DigiTimeToNs_CAEN1290TDC(&hit), 24.0 + c.added_ns)
        << c.phase << " " << c.timestamp;
  }
  Converter converter(0, 0, 0);
  const DCAEN1290TDCHit elsewhere(11, 2, 3, 0, 0, 0, 0, 0, 1024);
  testing::internal::CaptureStdout();
  EXPECT_TRUE(std::isnan(converter.utilities.Convert_DigiTimeToNs_CAEN1290TDC(&elsewhere)));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST(TTabUtilities, ADigitisedHitIsConvertedThroughItsModuleHitOrGivesNaN) {
  Converter converter(1000, 100, 0);
  DF1TDCHit module_hit = F1Hit(10, 7);
  mota::JObject digihit;
  digihit.AddAssociatedObject(&module_hit);
  EXPECT_DOUBLE_EQ(converter.utilities.Convert_DigiTimeToNs_F1TDC(&digihit), 70.0);

  // The module hit is the first of a depth-first walk: past records without associations, and
  // below an earlier record before a later direct one.
  const mota::JObject leaf;
  DF1TDCHit deep_hit = F1Hit(10, 9);
  mota::JObject record;
  record.AddAssociatedObject(&deep_hit);
  DF1TDCHit later_hit = F1Hit(10, 5);
  mota::JObject layered;
  layered.AddAssociatedObject(&leaf);
  layered.AddAssociatedObject(&record);
  layered.AddAssociatedObject(&later_hit);
  EXPECT_DOUBLE_EQ(converter.utilities.Convert_DigiTimeToNs_F1TDC(&layered), 90.0);

  const mota::JObject bare;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(std::isnan(converter.utilities.Convert_DigiTimeToNs_F1TDC(&bare)));
  EXPECT_TRUE(std::isnan(converter.utilities.Convert_DigiTimeToNs_CAEN1290TDC(&bare)));
  EXPECT_TRUE(std::isnan(
      converter.utilities.Convert_DigiTimeToNs_F1TDC(static_cast<const mota::JObject*>(nullptr))));
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(ttab_test::Count(printed,
                             "ERROR: INCORRECT INPUT OBJECT TO "
                             "DTTabUtilities::Convert_DigiTimeToNs_F1TDC(). RETURNING "
                             "NaN.\n"),
            2u);
  EXPECT_THAT(printed, testing::HasSubstr("ERROR: INCORRECT INPUT OBJECT TO "
                                          "DTTabUtilities::Convert_DigiTimeToNs_CAEN1290TDC(). "
                                          "RETURNING NaN."));
}

TEST(TTabUtilities, AZeroWindowGivesNaNRatherThanADivisionByZero) {
  Converter converter(0, 0, 5);
  const DF1TDCHit hit = F1Hit(10, 7);
  EXPECT_TRUE(std::isnan(converter.utilities.Convert_DigiTimeToNs_F1TDC(&hit)));
  const DF1TDCHit elsewhere = F1Hit(99, 7);
  EXPECT_TRUE(std::isnan(converter.utilities.Convert_DigiTimeToNs_F1TDC(&elsewhere)));
}

// A stand-in for the simulated source's thrown particles, which the converter asks for by name.
class DMCThrown : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMCThrown)
};

const DTTabUtilities* EventConverter(Loop& loop) {
  const DTTabUtilities* converter = nullptr;
  loop.loop->GetSingle(converter);
  return converter;
}

TEST(TTabUtilitiesFactory, RunConstantsFromTheCalibrationAndRunZero) {
  ttab_test::Calibration calib;
  calib.Write("F1TDC/rollover", "%keyvalue\ntframe 1000\ncount 100\n");
  calib.Write("TOF/tdc_shift", "%keyvalue\nTOF_TDC_SHIFT 2.7\n");
  Loop loop;
  loop.Event(5, 1);
  const DTTabUtilities* converter = EventConverter(loop);
  EXPECT_EQ(converter->dRolloverTimeWindowLength, 1000u);
  EXPECT_EQ(converter->dNumTDCTicksInRolloverTimeWindow, 100u);
  EXPECT_EQ(converter->dCAENTIPhaseDifference, 2);
  EXPECT_DOUBLE_EQ(converter->dTScale_CAEN, 0.0234375);

  Loop zero;
  zero.Event(0, 1);
  converter = EventConverter(zero);
  EXPECT_EQ(converter->dRolloverTimeWindowLength, 3744u);
  EXPECT_EQ(converter->dNumTDCTicksInRolloverTimeWindow, 64466u);
}

TEST(TTabUtilitiesFactory, MissingTablesGiveAZeroWindowAndThePhaseOne) {
  ttab_test::Calibration calib;
  Loop loop;
  testing::internal::CaptureStdout();
  loop.Event(5, 1);
  const DTTabUtilities* converter = EventConverter(loop);
  EXPECT_THAT(testing::internal::GetCapturedStdout(),
              testing::HasSubstr("Error loading /F1TDC/rollover !"));
  EXPECT_EQ(converter->dRolloverTimeWindowLength, 0u);
  EXPECT_EQ(converter->dCAENTIPhaseDifference, 1);

  calib.Write("TOF/tdc_shift", "%keyvalue\nOTHER 2\n");
  Loop later;
  later.Event(5, 1);
  EXPECT_EQ(EventConverter(later)->dCAENTIPhaseDifference, 0);
}

TEST(TTabUtilitiesFactory, ConfigurationsAreDistrustedForEarlyRunsAndSimulatedEvents) {
  ttab_test::Calibration calib;
  Loop loop;
  loop.Event(2965, 1);
  EXPECT_TRUE(EventConverter(loop)->dHasBadOrNoF1TDCConfigInfoFlag);
  loop.Event(2966, 2);
  EXPECT_FALSE(EventConverter(loop)->dHasBadOrNoF1TDCConfigInfoFlag);

  loop.loop->AddFactory(new mota::JFactory<DMCThrown>());
  loop.Event(2966, 3);
  EXPECT_FALSE(EventConverter(loop)->dHasBadOrNoF1TDCConfigInfoFlag);
  loop.Event(2966, 4, [](Objects& objects) { objects.Add(new DMCThrown); });
  EXPECT_TRUE(EventConverter(loop)->dHasBadOrNoF1TDCConfigInfoFlag);
}

TEST(TTabUtilitiesFactory, TheLaterCrateRecordAndTheFirstReferenceHitServe) {
  ttab_test::Calibration calib;
  Loop loop;
  const DMERUROCInfo* later = nullptr;
  loop.Event(3000, 1, [&](Objects& objects) {
    objects.Add(new DMERUROCInfo)->rocid = 7;
    later = objects.Add(new DMERUROCInfo);
    const_cast<DMERUROCInfo*>(later)->rocid = 7;
    objects.Add(new DF1TDCHit(51, 17, 7, 0, 0, 111, 0, DModuleType::F1TDC32));
    objects.Add(new DF1TDCHit(51, 17, 8, 0, 0, 222, 0, DModuleType::F1TDC48));
    objects.Add(new DF1TDCHit(51, 17, 8, 0, 0, 333, 0, DModuleType::F1TDC32));
  });
  const DTTabUtilities* converter = EventConverter(loop);
  ASSERT_EQ(converter->dMERUROCInfoMap.size(), 1u);
  EXPECT_EQ(converter->dMERUROCInfoMap.at(7), later);
  EXPECT_EQ(converter->dTriggerReferenceSignal, 222u);
  EXPECT_TRUE(converter->dTriggerReferenceSignalIsLowResTDC);

  loop.Event(3000, 2);
  converter = EventConverter(loop);
  EXPECT_TRUE(converter->dMERUROCInfoMap.empty());
  EXPECT_EQ(converter->dTriggerReferenceSignal, 0u);
  EXPECT_FALSE(converter->dTriggerReferenceSignalIsLowResTDC);
}

}  // namespace
