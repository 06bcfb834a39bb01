// Containment of each shape against closed forms evaluated by hand.
#include <TGeoArb8.h>
#include <TGeoBBox.h>
#include <TGeoEltu.h>
#include <TGeoPcon.h>
#include <TGeoPgon.h>
#include <TGeoTube.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr double kDegree = M_PI / 180;

struct Case {
  std::string what;
  double x, y, z;
  bool inside;
};

/// A point at radius r and azimuth phi (degrees).
Case Polar(std::string what, double r, double phiDeg, double z, bool inside) {
  return {std::move(what), r * std::cos(phiDeg * kDegree), r * std::sin(phiDeg * kDegree), z,
          inside};
}

void ExpectCases(const TGeoShape& shape, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const double p[3] = {c.x, c.y, c.z};
    EXPECT_EQ(shape.Contains(p), c.inside)
        << c.what << " at (" << c.x << ", " << c.y << ", " << c.z << ")";
  }
}

std::unique_ptr<TGeoPcon> Sections(std::unique_ptr<TGeoPcon> shape,
                                   const std::vector<std::vector<double>>& zrr) {
  for (size_t i = 0; i < zrr.size(); ++i)
    shape->DefineSection(static_cast<Int_t>(i), zrr[i][0], zrr[i][1], zrr[i][2]);
  return shape;
}

TEST(Shapes, BoxIsThreeSlabs) {
  ExpectCases(TGeoBBox(1, 2, 3), {{"inside a corner", 0.9, -1.9, 2.9, true},
                                  {"on the corner", 1, 2, 3, true},
                                  {"beyond x", 1.1, 0, 0, false},
                                  {"beyond -z", 0, 0, -3.01, false}});
}

TEST(Shapes, TubeHasItsHoleAndEnds) {
  ExpectCases(TGeoTube(1, 2, 3), {{"in the wall", 1.5, 0, 0, true},
                                  {"in the hole", 0.5, 0, 0, false},
                                  {"outside", 0, 2.1, 0, false},
                                  {"diagonal, rho 1.697", 1.2, 1.2, 2.9, true},
                                  {"past the end", 1.5, 0, 3.1, false}});
}

TEST(Shapes, TubeSegmentHoldsOnlyItsAzimuths) {
  ExpectCases(TGeoTubeSeg(1, 2, 3, 30, 120),
              {Polar("mid range", 1.5, 60, 0, true), Polar("below phi1", 1.5, 0, 0, false),
               Polar("above phi2", 1.5, 150, 0, false), Polar("just below phi2", 1.5, 119, 0, true),
               Polar("right azimuth, in hole", 0.9, 60, 0, false)});
  // A segment across the x axis: phi1 300, phi2 60.
  ExpectCases(TGeoTubeSeg(1, 2, 3, 300, 60),
              {Polar("on the x axis", 1.5, 0, 0, true), Polar("opposite", 1.5, 180, 0, false),
               Polar("at -50", 1.5, -50, 0, true), Polar("at 70", 1.5, 70, 0, false)});
}

TEST(Shapes, EllipticalTubeIsAnEllipse) {
  // (x/3)^2 + (y/1)^2: 0.980 at (2.1, 0.7) and 1.028 at (2.2, 0.7).
  ExpectCases(TGeoEltu(3, 1, 2), {{"on the long axis", 2.9, 0, 0, true},
                                  {"sum 0.980", 2.1, 0.7, 0, true},
                                  {"sum 1.028", 2.2, 0.7, 0, false},
                                  {"beyond the short axis", 0, 1.05, 0, false},
                                  {"past the end", 0, 0, 2.1, false}});
}

TEST(Shapes, PolyconeInterpolatesBetweenSectionsAndSteps) {
  // rmax grows 5 -> 10 over z -10..0, steps down to 3 at z = 0 and stays to z = 10.
  auto cone = Sections(std::make_unique<TGeoPcon>(0, 360, 4),
                       {{-10, 1, 5}, {0, 1, 10}, {0, 1, 3}, {10, 1, 3}});
  ExpectCases(*cone, {{"rmax 7.5 at z -5, rho 7.4", 7.4, 0, -5, true},
                      {"rmax 7.5 at z -5, rho 7.6", 0, 7.6, -5, false},
                      {"on the step, wide side", 9, 0, 0, true},
                      {"downstream of the step", 3.5, 0, 5, false},
                      {"downstream, within rmax", 0, -2.9, 5, true},
                      {"inside rmin", 0.5, 0, 5, false},
                      {"past the last section", 2, 0, 10.1, false}});
  auto quarter = Sections(std::make_unique<TGeoPcon>(0, 90, 2), {{-1, 0, 5}, {1, 0, 5}});
  ExpectCases(*quarter,
              {Polar("in the quarter", 2, 45, 0, true), Polar("past dphi", 2, 100, 0, false),
               Polar("below phi", 2, -10, 0, false)});
}

TEST(Shapes, PolygonMeasuresTheFlatSides) {
  // Hexagon, sides 2 from the axis; sector 0 spans 0..60 degrees with its side normal at 30,
  // so a corner (at 0, 60, ...) lies 2 / cos 30 = 2.3094 from the axis.
  auto hexagon = Sections(std::make_unique<TGeoPgon>(0, 360, 6, 2), {{-1, 0, 2}, {1, 0, 2}});
  ExpectCases(*hexagon, {Polar("side centre, inside", 1.99, 30, 0, true),
                         Polar("side centre, outside", 2.01, 30, 0, false),
                         Polar("corner, inside", 2.30, 0, 0, true),
                         Polar("corner, outside", 2.32, 0, 0, false),
                         Polar("corner of sector 5, inside", 2.30, 300, 0, true),
                         Polar("past the end", 1, 90, 1.5, false)});
  // Started at -30: the side normals are at 0, 60, ...; (2.05, 0) is beyond a side.
  auto turned = Sections(std::make_unique<TGeoPgon>(-30, 360, 6, 2), {{-1, 1, 2}, {1, 1, 2}});
  ExpectCases(*turned, {Polar("beyond the side at 0", 2.05, 0, 0, false),
                        Polar("towards the corner at 30", 2.2, 30, 0, true),
                        Polar("inside rmin at a corner", 1.1, 30, 0, false)});
}

TEST(Shapes, TrapezoidCrossSectionsFollowTheVertices) {
  // Right trapezoid, half-width 1.5 + 0.5 y for |y| <= 1, both faces alike.
  ExpectCases(TGeoTrap(2, 0, 0, 1, 1, 2, 0, 1, 1, 2, 0), {{"half-width 1.45", 1.4, -0.1, 0, true},
                                                          {"half-width 1.5", -1.6, 0, 0, false},
                                                          {"half-width 1.95", 1.9, 0.9, 1.9, true},
                                                          {"beyond y", 0, 1.1, 0, false}});
  // Tilted by theta 45 along x: the centre at z is x = z.
  ExpectCases(TGeoTrap(1, 45, 0, 1, 0.5, 0.5, 0, 1, 0.5, 0.5, 0),
              {{"tilted, near face 2", 0.9, 0, 1, true},
               {"tilted, left of face 2", 0.3, 0, 1, false},
               {"tilted, right of face 1", 0.3, 0, -0.9, false},
               {"tilted, near face 1", -0.5, 0, -0.9, true}});
  // Sheared by alpha 45: the centre at y is x = y.
  ExpectCases(TGeoTrap(1, 0, 0, 1, 0.5, 0.5, 45, 1, 0.5, 0.5, 45),
              {{"sheared, inside", 1.2, 0.8, 0, true}, {"sheared, outside", -0.1, 0.8, 0, false}});
  // A frustum: half-sizes 1 at z = -1 and 2 at z = +1, so 1.5 at z = 0.
  ExpectCases(TGeoTrap(1, 0, 0, 1, 1, 1, 0, 2, 2, 2, 0),
              {{"frustum, mid corner", 1.4, 1.4, 0, true},
               {"frustum, mid side", 1.6, 0, 0, false},
               {"frustum, small face", 1.1, 0, -1, false},
               {"frustum, large face", 1.9, -1.9, 1, true}});
}

// As in ROOT's geometry: a section number outside the polycone's is ignored, and sections given
// in decreasing z are put in increasing order once all are given.
TEST(Shapes, PolyconeSectionsFollowRootsGeometry) {
  TGeoPcon cone(0, 360, 2);
  cone.DefineSection(2, 0, 0, 1);
  cone.DefineSection(0, 6, 0, 2);
  EXPECT_THROW(cone.ComputeBBox(), std::logic_error);  // not all sections given yet
  cone.DefineSection(1, 5, 0, 1);
  EXPECT_DOUBLE_EQ(cone.GetZ(0), 5);
  EXPECT_DOUBLE_EQ(cone.GetRmax(0), 1);
  EXPECT_DOUBLE_EQ(cone.GetZ(1), 6);
  EXPECT_DOUBLE_EQ(cone.GetOrigin()[2], 5.5);
  EXPECT_DOUBLE_EQ(cone.GetDZ(), 0.5);
  const double wide[3] = {1.8, 0, 5.9}, narrow[3] = {1.8, 0, 5.1};
  EXPECT_TRUE(cone.Contains(wide));
  EXPECT_FALSE(cone.Contains(narrow));
}

}  // namespace
