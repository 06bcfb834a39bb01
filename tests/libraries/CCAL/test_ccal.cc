// The compact calorimeter: its block layout, the rows and columns of positions on its face, and
// the containers and geometry that its registration gives each loop.
#include "../FCAL/FCALTestKit.h"

#include <CCAL/CCAL_init.h>
#include <CCAL/DCCALGeometry.h>
#include <CCAL/DCCALHit.h>
#include <CCAL/DCCALTruthShower.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using fcal_test::Dump;

TEST(CCALGeometry, EveryBlockIsActiveAndNumberedRowByRow) {
  const DCCALGeometry ccal;
  EXPECT_EQ(ccal.numActiveBlocks(), 256);
  EXPECT_EQ(ccal.channel(0, 0), 0);
  EXPECT_EQ(ccal.channel(0, 15), 15);
  EXPECT_EQ(ccal.channel(15, 15), 255);
  EXPECT_EQ(ccal.positionOnFace(0, 0).X(), -15.0);
  EXPECT_EQ(ccal.positionOnFace(0, 0).Y(), -15.0);
  EXPECT_EQ(ccal.positionOnFace(15, 15).X(), 15.0);
  EXPECT_EQ(ccal.positionOnFace(17).X(), -13.0);
  EXPECT_EQ(ccal.positionOnFace(17).Y(), -13.0);
  EXPECT_FALSE(ccal.isBlockActive(16, 0));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ccal.channel(-1, 3), -1);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "ERROR: request for channel number of inactive block!\n");
  EXPECT_THAT(Dump(ccal), ::testing::HasSubstr("kCCALBeamHoleSize=2"));
  EXPECT_DOUBLE_EQ(DCCALGeometry::blockSize(), 2.0);
}

TEST(CCALGeometry, PositionOfAChannelOutsideTheWallIsRefused) {
  const DCCALGeometry ccal;
  EXPECT_THAT([&] { ccal.positionOnFace(256); },
              ::testing::ThrowsMessage<mota::JException>(
                  ::testing::HasSubstr("channel >= 0 && channel < m_numActiveBlocks")));
}

TEST(CCALGeometry, RowsOfPositionsTruncateTowardZero) {
  const DCCALGeometry ccal;
  for (auto [x, column] :
       {std::pair{0.0f, 8}, {-15.9f, 0}, {-17.0f, 0}, {16.0f, 16}, {-19.0f, -1}, {15.9f, 15}}) {
    EXPECT_EQ(ccal.column(x), column) << x;
    EXPECT_EQ(ccal.row(x), column) << x;
  }
}

TEST(CCALGeometry, ARowOutsideTheWallIsRefused) {
  const DCCALGeometry ccal;
  EXPECT_THAT(
      [&] { ccal.positionOnFace(16, 0); },
      ::testing::ThrowsMessage<mota::JException>(::testing::HasSubstr("row >= 0 && row < 16")));
  EXPECT_THAT([&] { ccal.positionOnFace(0, -1); },
              ::testing::ThrowsMessage<mota::JException>(
                  ::testing::HasSubstr("column >= 0 && column < 16")));
}

TEST(CCALRegistration, EachRunHasOneGeometryAndTheHitsComeFromTheSource) {
  hit_test::Loop ccal({CCAL_init});
  DCCALHit hit;
  hit.row = 3;
  hit.E = 0.25f;
  ccal.source.Add("DCCALHit:TRUTH", [hit] { return new DCCALHit(hit); });
  DCCALTruthShower shower(7, 1, 2, 1030, 0, 0, 1.5f, 1.5f, 4, true, 1, 1, 2);
  ccal.source.Add("DCCALTruthShower", [shower] { return new DCCALTruthShower(shower); });
  for (int run : {1, 2}) {
    ccal.Event(run);
    EXPECT_EQ(ccal.Get<DCCALGeometry>().size(), 1u) << run;
    EXPECT_TRUE(ccal.Get<DCCALHit>().empty());
    ASSERT_EQ(ccal.Get<DCCALHit>("TRUTH").size(), 1u);
    ASSERT_EQ(ccal.Get<DCCALTruthShower>().size(), 1u);
  }
  const DCCALTruthShower& truth = *ccal.Get<DCCALTruthShower>()[0];
  EXPECT_EQ(truth.id, 7u);
  EXPECT_EQ(truth.itrack(), 2);
  EXPECT_EQ(Dump(truth),
            "x(cm)=1.0 y(cm)=2.0 z(cm)=1030.0 px(MeV/c)=0.0 py(MeV/c)=0.0 pz(MeV/c)=1500.0 "
            "E(MeV)=1500.000 t(ns)=4.0 primary=1 track=1 type=1 itrack=2 ");
  EXPECT_THAT(Dump(*ccal.Get<DCCALHit>("TRUTH")[0]), ::testing::HasSubstr("E(MeV)=250.000"));
}

}  // namespace
