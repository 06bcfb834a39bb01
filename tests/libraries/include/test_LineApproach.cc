// Closest approach of two lines against points found by hand.
#include <DLineApproach.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

struct LineCase {
  const char* name;
  DVector3 x1, d1, x2, d2;
  double parallel_limit;
  bool parallel;
  DVector3 p1, p2;  // expected closest points
};

}  // namespace

TEST(LineApproach, ClosestPointsOfSkewParallelAndNullLines) {
  const LineCase cases[] = {
      // The x axis and the line x = 0, z = 3 along y: closest at the origin and at (0, 0, 3);
      // the length and sense of a direction must not move the points.
      {"skew", {5, 0, 0}, {2, 0, 0}, {0, 7, 3}, {0, -0.5, 0}, 0.0, false, {0, 0, 0}, {0, 0, 3}},
      // The line through the origin along (1, 1, 0) and the vertical through (1, 1, 4) cross.
      {"crossing", {0, 0, 0}, {1, 1, 0}, {1, 1, 4}, {0, 0, 1}, 0.0, false, {1, 1, 0}, {1, 1, 0}},
      // Parallel: the second point stays, its foot on the first line is the first point.
      {"parallel", {0, 0, 0}, {0, 0, 1}, {3, 4, 7}, {0, 0, -2}, 0.0, true, {0, 0, 7}, {3, 4, 7}},
      // Nearly parallel within the tolerance: treated as parallel.
      {"near", {0, 0, 0}, {0, 0, 1}, {1, 0, 2}, {1e-7, 0, 1}, 1e-12, true, {0, 0, 2}, {1, 0, 2}},
      // A null first direction: the first point and its foot on the second line.
      {"null first", {1, 2, 5}, {0, 0, 0}, {0, 0, 0}, {0, 0, 3}, 0.0, true, {1, 2, 5}, {0, 0, 5}},
      {"both null", {1, 2, 3}, {0, 0, 0}, {4, 5, 6}, {0, 0, 0}, 0.0, true, {1, 2, 3}, {4, 5, 6}},
  };
  for (const LineCase& c : cases) {
    for (const bool single : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (single ? " in single precision" : ""));
      const DLineApproach approach =
          single ? ClosestApproach<float>(c.x1, c.d1, c.x2, c.d2, c.parallel_limit)
                 : ClosestApproach(c.x1, c.d1, c.x2, c.d2, c.parallel_limit);
      const double tolerance = single ? 1e-5 : 1e-12;
      EXPECT_EQ(approach.parallel, c.parallel);
      const DVector3 p1 = c.x1 + approach.s * c.d1;
      const DVector3 p2 = c.x2 + approach.t * c.d2;
      EXPECT_NEAR((p1 - c.p1).Mag(), 0.0, tolerance);
      EXPECT_NEAR((p2 - c.p2).Mag(), 0.0, tolerance);
    }
  }
}

TEST(LineApproach, DirectionNotANumberGivesNoPoint) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const DLineApproach approach = ClosestApproach({0, 0, 0}, {nan, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0.0);
  EXPECT_TRUE(approach.parallel);
  EXPECT_TRUE(std::isnan(approach.s)) << "a distance from it must not be finite";
}
