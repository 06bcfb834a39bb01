// Time-of-flight points, from digitised bar ends of known crossings back to the crossings, and
// the pairing rules of bar hits.
#include "TOFTestKit.h"

#include <TOF/DTOFGeometry.h>
#include <TOF/DTOFPaddleHit.h>
#include <TOF/DTOFPoint.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

namespace {

using tof_test::Constants;

/// A particle crossing the wall: where, when and what it deposits in each bar it crosses.
struct Crossing {
  const char* what;
  double x, y;  ///< cm
  double t;     ///< ns
  double E;     ///< GeV
};

/// When the light reaches a bar end: exactly, or spread by the end's calibrated resolution.
struct EndTiming {
  std::mt19937* random = nullptr;
  double operator()(int plane, int bar, int end, double arrival) const {
    if (!random) return arrival;
    const double sigma = Constants::Resolution(tof_test::Channel(plane, bar, end));
    return arrival + std::normal_distribution<double>(0.0, sigma)(*random);
  }
};

/// The light of a deposit at `along` (cm from the bar centre, + north) reaching each end of a
/// long bar: delayed by the path to the end, attenuated over it.
void AddLongBar(hit_test::Source& source, int plane, int bar, double along, double t, double E,
                const EndTiming& timing = {}) {
  const double v = Constants::Speed(plane, bar);
  for (int end : {0, 1}) {
    const double path = Constants::kHalfPaddle + (end == 0 ? -along : along);
    const double E_end = E * std::exp(-path / Constants::kAttenuation);
    tof_test::AddEnd(source, {plane, bar, end, E_end / Constants::kAScale,
                              timing(plane, bar, end, t + path / v)});
  }
}

/// The same for a short paddle, read at its outer end only, `path` cm from the crossing.
void AddShortPaddle(hit_test::Source& source, int plane, int bar, int end, double path, double t,
                    double E, const EndTiming& timing = {}) {
  const double v = Constants::Speed(plane, bar);
  const double E_end = E * std::exp(-path / Constants::kAttenuation);
  tof_test::AddEnd(
      source, {plane, bar, end, E_end / Constants::kAScale, timing(plane, bar, end, t + path / v)});
}

/// A crossing, the plane of its point, and the bar ends that it lights.
struct CrossingCase {
  Crossing crossing;
  double z;
  std::function<void(hit_test::Source&, const Crossing&, const EndTiming&)> make;
};

class TOFPoints : public ::testing::Test {
 protected:
  TOFPoints() {
    tof_test::WriteCalibration(calib);
    loop.Event();
    geometry = loop.Get<DTOFGeometry>().front();
  }
  /// The event's points from what the source now holds.
  std::vector<const DTOFPoint*> Points(uint64_t event) {
    loop.Event(1, event);
    return loop.Get<DTOFPoint>();
  }

  /// Four ends of two long bars, and short paddles alone or with a long bar.
  std::vector<CrossingCase> Crossings() const {
    const double mid = 66.0;  // a short paddle's centre from the axis: 6 cm hole edge + 60 cm
    const DTOFGeometry* wall = geometry;
    const auto long_bars = [wall](hit_test::Source& source, const Crossing& c,
                                  const EndTiming& timing) {
      AddLongBar(source, 0, wall->y2bar(c.x), c.y, c.t, c.E, timing);
      AddLongBar(source, 1, wall->y2bar(c.y), c.x, c.t, c.E, timing);
    };
    return {
        {{"two long bars", 37.4, -52.9, 31.25, 0.0062}, wall->CenterMPlane, long_bars},
        {{"two long bars, lower left", -91.3, 80.2, 28.0, 0.0105}, wall->CenterMPlane, long_bars},
        {{"north horizontal paddle alone", mid, wall->YPOS[22], 30.5, 0.0071},
         wall->CenterHPlane,
         [](hit_test::Source& source, const Crossing& c, const EndTiming& timing) {
           AddShortPaddle(source, 1, 22, 0, 60.0, c.t, c.E, timing);
         }},
        {{"south vertical paddle alone", wall->YPOS[23], -mid, 29.5, 0.0058},
         wall->CenterVPlane,
         [](hit_test::Source& source, const Crossing& c, const EndTiming& timing) {
           AddShortPaddle(source, 0, 23, 1, 60.0, c.t, c.E, timing);
         }},
        {{"north horizontal paddle over a long vertical bar", wall->YPOS[35], wall->YPOS[22], 33.0,
          0.0066},
         wall->CenterVPlane,
         [](hit_test::Source& source, const Crossing& c, const EndTiming& timing) {
           AddLongBar(source, 0, 35, c.y, c.t, c.E, timing);
           AddShortPaddle(source, 1, 22, 0, 126.0 - c.x, c.t, c.E, timing);
         }},
    };
  }

  hit_test::Calibration calib;
  hit_test::Loop loop{{TOF_init}};
  const DTOFGeometry* geometry = nullptr;
};

// The crossings come back: position within 0.3 cm, time within 0.03 ns, energy within 1%.
TEST_F(TOFPoints, DigitisedEndsGiveBackTheCrossing) {
  uint64_t event = 1;
  for (const CrossingCase& test : Crossings()) {
    SCOPED_TRACE(test.crossing.what);
    loop.source.Clear();
    test.make(loop.source, test.crossing, {});
    const auto points = Points(++event);
    ASSERT_EQ(points.size(), 1u);
    const DTOFPoint& point = *points.front();
    EXPECT_NEAR(point.pos.X(), test.crossing.x, 0.3);
    EXPECT_NEAR(point.pos.Y(), test.crossing.y, 0.3);
    EXPECT_FLOAT_EQ(point.pos.Z(), test.z);
    EXPECT_NEAR(point.t, test.crossing.t, 0.03);
    EXPECT_NEAR(point.dE, test.crossing.E, 0.01 * test.crossing.E);
  }
}

// With each end's time spread by its calibrated resolution, the points' times scatter about the
// crossing as their errors say: the pull (t - t_crossing) / tErr has an rms of 1 within the
// statistics of 400 crossings (3.5%), both for the ends' mean times and for single ends.
TEST_F(TOFPoints, PointTimeErrorsFollowTheEndResolutions) {
  constexpr int kCrossings = 400;
  std::mt19937 random(7);
  uint64_t event = 1;
  for (const CrossingCase& test : Crossings()) {
    SCOPED_TRACE(test.crossing.what);
    double sum_sq = 0.0;
    int n = 0;
    for (int i = 0; i < kCrossings; ++i) {
      loop.source.Clear();
      test.make(loop.source, test.crossing, EndTiming{&random});
      const auto points = Points(++event);
      ASSERT_EQ(points.size(), 1u);
      ASSERT_GT(points.front()->tErr, 0.0f);
      const double pull = (points.front()->t - test.crossing.t) / points.front()->tErr;
      sum_sq += pull * pull;
      ++n;
    }
    EXPECT_NEAR(std::sqrt(sum_sq / n), 1.0, 0.12);
  }
}

/// A bar hit as the bar-hit factory would make it.
DTOFPaddleHit* BarHit(int orientation, int bar, float t_north, float E_north, float t_south,
                      float E_south, float meantime = std::numeric_limits<float>::quiet_NaN(),
                      float pos = 0.0f, float dE = 0.0f) {
  auto* hit = new DTOFPaddleHit;
  hit->orientation = orientation;
  hit->bar = bar;
  hit->t_north = t_north;
  hit->E_north = E_north;
  hit->t_south = t_south;
  hit->E_south = E_south;
  hit->meantime = meantime;
  hit->pos = pos;
  hit->dE = dE;
  return hit;
}

TEST_F(TOFPoints, LoneBarHitsBecomePointsOfTheirOwn) {
  // A horizontal bar read at both ends: its place and measured position.
  loop.source.Add("DTOFPaddleHit",
                  [] { return BarHit(1, 30, 20, 0.004, 22, 0.003, 12.5, 17.0, 0.0035); });
  // A vertical bar read at its north end only: its place, y = 0, energy back to the middle.
  loop.source.Add("DTOFPaddleHit", [] { return BarHit(0, 5, 25, 0.002, 0, 0); });
  // A vertical bar with both ends below threshold gives nothing.
  loop.source.Add("DTOFPaddleHit", [] { return BarHit(0, 9, 25, 0.0004, 26, 0.0003); });
  const auto points = Points(2);
  ASSERT_EQ(points.size(), 2u);

  const DTOFPoint& both_ends = *points[0];
  EXPECT_FLOAT_EQ(both_ends.pos.X(), 17.0f);
  EXPECT_FLOAT_EQ(both_ends.pos.Y(), geometry->YPOS[30]);
  EXPECT_FLOAT_EQ(both_ends.pos.Z(), geometry->CenterHPlane);
  EXPECT_FLOAT_EQ(both_ends.t, 12.5f);
  EXPECT_FLOAT_EQ(both_ends.dE, 0.0035f);
  EXPECT_EQ(both_ends.dHorizontalBar, 30);
  EXPECT_EQ(both_ends.dHorizontalBarStatus, 3);
  EXPECT_EQ(both_ends.dVerticalBar, 0);
  EXPECT_TRUE(both_ends.Is_XPositionWellDefined());
  EXPECT_TRUE(both_ends.Is_YPositionWellDefined());

  const DTOFPoint& north_only = *points[1];
  EXPECT_FLOAT_EQ(north_only.pos.X(), geometry->YPOS[5]);
  EXPECT_EQ(north_only.pos.Y(), 0.0);
  EXPECT_EQ(north_only.dVerticalBar, 5);
  EXPECT_EQ(north_only.dVerticalBarStatus, 1);
  EXPECT_NEAR(north_only.dE, 0.002 * std::exp(126.0 / 350.0), 1e-8);
  EXPECT_NEAR(north_only.t, 25 - 126.0 / Constants::Speed(0, 5), 1e-5);
  EXPECT_TRUE(north_only.Is_XPositionWellDefined());
  EXPECT_FALSE(north_only.Is_YPositionWellDefined());
}

TEST_F(TOFPoints, PairsWithBothPositionsMeasuredGoFirst) {
  // Vertical bar 30 measured at y = YPOS[20] + 0.5; horizontal bar 20 measured at x = YPOS[30]
  // + 5 (5 cm away), horizontal bar 21 read at one end only (1 cm away in y).
  const float x30 = geometry->YPOS[30];
  const float y20 = geometry->YPOS[20];
  loop.source.Add("DTOFPaddleHit",
                  [=] { return BarHit(0, 30, 20, 0.004, 21, 0.004, 10.0, y20 + 0.5f, 0.004); });
  loop.source.Add("DTOFPaddleHit",
                  [=] { return BarHit(1, 20, 20, 0.004, 21, 0.004, 10.0, x30 + 5.0f, 0.004); });
  loop.source.Add("DTOFPaddleHit", [] { return BarHit(1, 21, 18.4, 0.004, 0, 0); });
  const auto points = Points(2);
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[0]->dVerticalBar, 30);
  EXPECT_EQ(points[0]->dHorizontalBar, 20);
  EXPECT_EQ(points[1]->dVerticalBar, 0);
  EXPECT_EQ(points[1]->dHorizontalBar, 21);
}

TEST_F(TOFPoints, CutsAndShortPaddleSidesDecideWhatMatches) {
  const float x30 = geometry->YPOS[30];
  const float y30 = geometry->YPOS[30];
  struct Case {
    const char* what;
    DTOFPaddleHit horizontal, vertical;
    bool matched;
  };
  const auto hit = [](DTOFPaddleHit* made) {
    DTOFPaddleHit copy(*made);
    delete made;
    return copy;
  };
  const Case cases[] = {
      {"9 cm apart along the horizontal bar",
       hit(BarHit(1, 30, 20, 0.004, 21, 0.004, 10.0, x30 + 9.0f, 0.004)),
       hit(BarHit(0, 30, 20, 0.004, 21, 0.004, 10.0, y30, 0.004)), true},
      {"9.5 cm apart", hit(BarHit(1, 30, 20, 0.004, 21, 0.004, 10.0, x30 + 9.5f, 0.004)),
       hit(BarHit(0, 30, 20, 0.004, 21, 0.004, 10.0, y30, 0.004)), false},
      {"10 ns apart", hit(BarHit(1, 30, 20, 0.004, 21, 0.004, 20.0, x30, 0.004)),
       hit(BarHit(0, 30, 20, 0.004, 21, 0.004, 10.0, y30, 0.004)), true},
      {"10.5 ns apart", hit(BarHit(1, 30, 20, 0.004, 21, 0.004, 20.5, x30, 0.004)),
       hit(BarHit(0, 30, 20, 0.004, 21, 0.004, 10.0, y30, 0.004)), false},
      {"north horizontal paddle over a vertical bar below the short rows",
       hit(BarHit(1, 22, 14.3, 0.004, 0, 0)),
       hit(BarHit(0, 21, 20, 0.004, 21, 0.004, 10.0, geometry->YPOS[22], 0.004)), false},
      {"north horizontal paddle over a vertical bar above them",
       hit(BarHit(1, 22, 14.3, 0.004, 0, 0)),
       hit(BarHit(0, 30, 20, 0.004, 21, 0.004, 10.0, geometry->YPOS[22], 0.004)), true},
      {"two short paddles", hit(BarHit(1, 22, 14.3, 0.004, 0, 0)),
       hit(BarHit(0, 22, 14.3, 0.004, 0, 0)), false},
  };
  uint64_t event = 1;
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    loop.source.Clear();
    loop.source.Add("DTOFPaddleHit", [&] { return new DTOFPaddleHit(test.horizontal); });
    loop.source.Add("DTOFPaddleHit", [&] { return new DTOFPaddleHit(test.vertical); });
    const auto points = Points(++event);
    EXPECT_EQ(points.size(), test.matched ? 1u : 2u);
  }
}

// A short paddle's side is that of the end that saw light, whatever its time.
TEST_F(TOFPoints, SouthPaddleAtTimeZeroStaysSouth) {
  loop.source.Add("DTOFPaddleHit", [] { return BarHit(1, 23, 0, 0, 0.0f, 0.004); });
  const auto points = Points(2);
  ASSERT_EQ(points.size(), 1u);
  EXPECT_FLOAT_EQ(points[0]->pos.X(), -66.0f);
  EXPECT_FLOAT_EQ(points[0]->pos.Y(), -geometry->YPOS[23]);
  EXPECT_EQ(points[0]->dHorizontalBarStatus, 2);
}

}  // namespace
