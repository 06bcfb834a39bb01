#include <gtest/gtest.h>

#include "G4IntersectingCone.hh"

namespace {

G4IntersectingCone Edge(double r0, double z0, double r1, double z1) {
  const double r[2] = {r0, r1};
  const double z[2] = {z0, z1};
  return G4IntersectingCone(r, z);
}

TEST(IntersectingCone, CylinderAndPlaneForms) {
  G4IntersectingCone cylinder = Edge(10, -5, 10, 5);
  double s1 = -1, s2 = -1;
  EXPECT_EQ(cylinder.LineHitsCone(G4ThreeVector(3, 0, 0), G4ThreeVector(0, 0, 1), &s1, &s2), 0);
  EXPECT_EQ(cylinder.LineHitsCone(G4ThreeVector(-20, 0, 0), G4ThreeVector(1, 0, 0), &s1, &s2), 2);
  EXPECT_NEAR(s1, 10, 1e-12);
  EXPECT_NEAR(s2, 30, 1e-12);

  G4IntersectingCone plane = Edge(5, 3, 15, 3);
  EXPECT_EQ(plane.LineHitsCone(G4ThreeVector(0, 0, 1), G4ThreeVector(0.8, 0, 0.5), &s1, &s2), 1);
  EXPECT_DOUBLE_EQ(s1, 4);
  EXPECT_EQ(plane.LineHitsCone(G4ThreeVector(0, 0, 1), G4ThreeVector(1, 0, 0), &s1, &s2), 0);
}

TEST(IntersectingCone, FortyFiveDegreesIsTheFlatForm) {
  // z = A + B r with B = 1: a line along x at z = 2 meets r = 2 at x = -2 and 2,
  // while a steep form would have B = 1 too; the radius test tells them apart.
  G4IntersectingCone edge = Edge(0, 0, 10, 10);
  EXPECT_TRUE(edge.HitOn(10 + 0.4e-9, 99));  // only r is tested
  EXPECT_FALSE(edge.HitOn(10 + 1e-6, 5));
}

TEST(IntersectingCone, TwoHitsAndTheMirrorSheet) {
  G4IntersectingCone cone = Edge(5, 0, 10, 10);  // r = 5 + z/2, apex at z = -10
  double s1, s2;
  ASSERT_EQ(cone.LineHitsCone(G4ThreeVector(-20, 0, 0), G4ThreeVector(1, 0, 0), &s1, &s2), 2);
  EXPECT_LT(s1, s2);
  EXPECT_NEAR(s1, 15, 1e-12);
  EXPECT_NEAR(s2, 25, 1e-12);
  // below the apex the line meets only the mirror sheet (negative radius)
  EXPECT_EQ(cone.LineHitsCone(G4ThreeVector(-20, 0, -16), G4ThreeVector(1, 0, 0), &s1, &s2), 0);
}

TEST(IntersectingCone, TangentAwayFromTheAxisMissesThroughTheApexHits) {
  G4IntersectingCone cone = Edge(0, 0, 5, 10);  // r = z/2
  double s1, s2;
  // tangent: the line x = 5 at z = 10, along y
  EXPECT_EQ(cone.LineHitsCone(G4ThreeVector(5, -10, 10), G4ThreeVector(0, 1, 0), &s1, &s2), 0);
  // across the apex: a double root that counts, at s = -b/(2a)
  ASSERT_EQ(cone.LineHitsCone(G4ThreeVector(-3, 0, 0), G4ThreeVector(1, 0, 0), &s1, &s2), 1);
  EXPECT_DOUBLE_EQ(s1, 3);
}

TEST(IntersectingCone, HitOnTestsTheLongCoordinateOnly) {
  G4IntersectingCone steep = Edge(10, -5, 11, 5);
  EXPECT_TRUE(steep.HitOn(1000, 5 + 0.4e-9));
  EXPECT_FALSE(steep.HitOn(10, 5 + 1e-6));
}

}  // namespace
