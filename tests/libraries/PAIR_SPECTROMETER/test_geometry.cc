// Energy ranges of the fine columns for each run, and tables that do not fit.
#include "PSTestKit.h"

#include <PAIR_SPECTROMETER/DPSGeometry.h>
#include <PAIR_SPECTROMETER/DPSGeometry_factory.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

TEST(PSGeometry, EachArmAndColumnHasItsRunsRange) {
  ps_test::Calibration calib;
  calib.Rows("PHOTON_BEAM/pair_spectrometer/fine/energy_range@runs=2",
             "Elow_north Ehigh_north Elow_south", 145, [](size_t i) {
               return std::vector<double>{1.0 + i, 1.5 + i, 7.0};
             });
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  ps.Event(1);
  const DPSGeometry& run1 = *ps.Get<DPSGeometry>()[0];
  EXPECT_DOUBLE_EQ(run1.getElow(DPSGeometry::kNorth, 1), 2.0);
  EXPECT_DOUBLE_EQ(run1.getEhigh(DPSGeometry::kSouth, 145), 2 + 14.4 + 0.15);
  EXPECT_DOUBLE_EQ(run1.getElow(1, 145), 2 + 14.4 + 0.05);
  for (auto [arm, column] : {std::pair{0, 0}, {2, 10}, {-1, 10}, {0, 146}})
    EXPECT_EQ(run1.getElow(arm, column) + run1.getEhigh(arm, column), 0) << arm << " " << column;

  ps.Event(2);  // a new run's table; its rows lack "Ehigh_south"
  const auto geometries = ps.Get<DPSGeometry>();
  ASSERT_EQ(geometries.size(), 1u);
  EXPECT_DOUBLE_EQ(geometries[0]->getElow(0, 3), 3.0);
  EXPECT_DOUBLE_EQ(geometries[0]->getElow(1, 3), 7.0);
  EXPECT_EQ(geometries[0]->getEhigh(1, 3), 0);
}

TEST(PSGeometry, ATableOfAnotherLengthLeavesEveryRangeEmpty) {
  for (size_t rows : {144u, 146u}) {
    ps_test::Calibration calib;
    calib.Rows("PHOTON_BEAM/pair_spectrometer/fine/energy_range", "Elow_north Ehigh_north", rows,
               [](size_t) {
                 return std::vector<double>{1, 2};
               });
    ps_test::Loop ps({PAIR_SPECTROMETER_init});
    ps.Event(10);
    ::testing::internal::CaptureStderr();
    const DPSGeometry& geometry = *ps.Get<DPSGeometry>()[0];
    EXPECT_THAT(::testing::internal::GetCapturedStderr(),
                ::testing::HasSubstr("Error in DPSGeometry constructor: failed to read fine PS "
                                     "energy_range table from calibdb at "
                                     "/PHOTON_BEAM/pair_spectrometer/fine/energy_range:10"));
    EXPECT_EQ(geometry.getElow(0, 1), 0) << rows;
  }
}

TEST(PSGeometry, TheTagIsPartOfTheNamePath) {
  ps_test::Calibration calib;
  calib.Rows("PHOTON_BEAM/pair_spectrometer/fine/energy_range@tag=mc",
             "Elow_north Ehigh_north Elow_south Ehigh_south", 145, [](size_t) {
               return std::vector<double>{4, 5, 6, 7};
             });
  ps_test::Loop ps({PAIR_SPECTROMETER_init});
  ps.loop->AddFactory(new DPSGeometry_factory("mc"));
  ps.Event(10);
  EXPECT_DOUBLE_EQ(ps.Get<DPSGeometry>("mc")[0]->getElow(1, 7), 6.0);
  EXPECT_DOUBLE_EQ(ps.Get<DPSGeometry>()[0]->getElow(1, 7), 2.65);
}

TEST(PSGeometry, RegistrationGivesEachLoopItsOwnFactories) {
  ps_test::Loop first({PAIR_SPECTROMETER_init});
  ps_test::Loop second({PAIR_SPECTROMETER_init});
  for (const char* name : {"DPSGeometry", "DPSHit", "DPSPair", "DPSCPair", "DPSCHit", "DPSDigiHit",
                           "DPSCDigiHit", "DPSCTDCDigiHit", "DPSTruthHit", "DPSCTruthHit"}) {
    EXPECT_NE(first.loop->GetFactory(name), nullptr) << name;
    EXPECT_NE(first.loop->GetFactory(name), second.loop->GetFactory(name)) << name;
  }
  EXPECT_NE(first.loop->GetFactory("DPSCHit", "TRUTH"), nullptr);
  EXPECT_EQ(first.loop->GetFactory("DPSHit", "TRUTH"), nullptr);
}

}  // namespace
