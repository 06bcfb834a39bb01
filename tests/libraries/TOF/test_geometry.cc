// The time-of-flight wall from the shipped description, its bar look-ups, the library's
// registration and the records' printed rows.
#include "TOFTestKit.h"

#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFHit.h>
#include <TOF/DTOFPoint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

namespace {

std::map<std::string, std::string> Columns(const mota::JObject& object) {
  mota::JObject::Row row;
  object.toStrings(row);
  return {row.begin(), row.end()};
}

class TOFGeometry : public ::testing::Test {
 protected:
  TOFGeometry() {
    loop.Event();
    geometry = loop.Get<DTOFGeometry>().front();
  }
  hit_test::Loop loop{{TOF_init}};
  const DTOFGeometry* geometry = nullptr;
};

// The shipped wall: 19 bars of 6 cm from -123 cm, two of 3 cm, the short rows at -3 and 3 cm,
// and the same mirrored; the planes 1.29 cm either side of the wall's middle.
TEST_F(TOFGeometry, BarsComeFromTheDescription) {
  const std::map<int, float> expected = {{1, -123}, {19, -15}, {20, -10.5}, {21, -7.5},
                                         {22, -3},  {23, 3},   {24, 7.5},   {25, 10.5},
                                         {26, 15},  {44, 123}, {45, -3},    {46, 3}};
  for (const auto& [bar, y] : expected)
    EXPECT_FLOAT_EQ(geometry->YPOS[bar], y) << "bar " << bar;
  EXPECT_EQ(geometry->FirstShortBar, 22);
  EXPECT_EQ(geometry->LastShortBar, 23);
  EXPECT_NEAR(geometry->CenterVPlane - geometry->CenterHPlane, -2.58, 1e-4);
  EXPECT_FLOAT_EQ(geometry->CenterMPlane, (geometry->CenterVPlane + geometry->CenterHPlane) / 2);

  const auto columns = Columns(*geometry);
  EXPECT_EQ(columns.at("NBARS"), "46");
  EXPECT_EQ(columns.at("SHORTBARLENGTH"), "120.000");
  EXPECT_EQ(columns.at("BARWIDTH"), " 6.000");
}

TEST_F(TOFGeometry, BuiltOnceForTheLoop) {
  loop.Event(2, 5);
  const auto later = loop.Get<DTOFGeometry>();
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later.front(), geometry);
}

TEST_F(TOFGeometry, BarLookUps) {
  EXPECT_EQ(geometry->bar2y(22, 1), -geometry->YPOS[22]);
  EXPECT_EQ(geometry->bar2y(22, 0), geometry->YPOS[22]);
  EXPECT_EQ(geometry->bar2y(21, 1), geometry->YPOS[21]);
  const std::pair<double, int> cases[] = {{200, 44}, {-200, 1}, {-123, 1},  {-119.5, 2},
                                          {-8, 21},  {0.5, 23}, {-0.5, 22}, {100, 40}};
  for (const auto& [y, bar] : cases)
    EXPECT_EQ(geometry->y2bar(y), bar) << "y " << y;
}

TEST_F(TOFGeometry, RegistrationGivesEveryTypeItsFactories) {
  std::map<std::string, int> counts;
  for (mota::JFactory_base* factory : loop.loop->GetFactories())
    ++counts[std::string(factory->GetDataClassName()) + ":" + factory->Tag()];
  const std::map<std::string, int> expected = {
      {"DTOFGeometry:", 1}, {"DTOFDigiHit:", 1},    {"DTOFTDCDigiHit:", 1}, {"DTOFHit:", 1},
      {"DTOFHit:TRUTH", 1}, {"DTOFPaddleHit:", 1},  {"DTOFPoint:", 1},      {"DTOFTruth:", 1},
      {"DTOFHitMC:", 1},    {"DTOFHitMC:TRUTH", 1}, {"DTTabUtilities:", 1}};
  EXPECT_EQ(counts, expected);
}

TEST(TOFRecords, PrintedRows) {
  DTOFHit tdc_only;
  tdc_only.bar = 7;
  tdc_only.t = 12.5f;
  tdc_only.t_TDC = 12.5f;
  auto hit = Columns(tdc_only);
  EXPECT_EQ(hit.at("dE"), "      0.0000");
  EXPECT_EQ(hit.at("t_fADC"), "         nan");

  DTOFPoint point;
  point.dHorizontalBar = 0;
  point.dVerticalBar = 0;
  point.dHorizontalBarStatus = 2;
  EXPECT_TRUE(point.Is_YPositionWellDefined() == false && !point.Is_XPositionWellDefined());
  point.dHorizontalBar = 12;
  EXPECT_TRUE(point.Is_YPositionWellDefined());
  EXPECT_FALSE(point.Is_XPositionWellDefined());
  point.dHorizontalBarStatus = 3;
  EXPECT_TRUE(point.Is_XPositionWellDefined());
  point.pos.SetXYZ(1.5, -2.25, 600.125);
  EXPECT_EQ(Columns(point).at("z"), "600.125");
}

}  // namespace
