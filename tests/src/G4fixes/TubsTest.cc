// The tube segment's own rules: construction, inside, normals, extent, and the
// distance cases where a slip would leave a track stuck or lost.

#include <gtest/gtest.h>

#include <cmath>

#include "ExceptionRecorder.hh"
#include "G4AffineTransform.hh"
#include "G4Tubs.hh"
#include "G4VoxelLimits.hh"

namespace {

constexpr double kPi = M_PI;
constexpr double kTwoPi = 2 * M_PI;

/// Exposes the protected members a test needs to see.
struct OpenTubs : G4Tubs {
  using G4Tubs::CreateRotatedVertices;
  using G4Tubs::G4Tubs;
  double StoredSPhi() const { return fSPhi; }
  double StoredDPhi() const { return fDPhi; }
  bool Full() const { return fPhiFullTube; }
};

TEST(TubsConstruction, PhiIsNormalised) {
  struct Case {
    double sPhi, dPhi, storedSPhi, storedDPhi;
    bool full;
  } cases[] = {
      {-kPi / 2, kPi / 2, 3 * kPi / 2, kPi / 2, false},
      {3 * kPi / 2, kPi, -kPi / 2, kPi, false},  // crosses azimuth 0: negative start
      {1.0, kTwoPi - 0.4e-9, 0, kTwoPi, true},   // within half the angular tolerance
      {1.0, 7.0, 0, kTwoPi, true},
      {7.0, 1.0, 7.0 - kTwoPi, 1.0, false},
  };
  for (const Case& c : cases) {
    OpenTubs t("t", 1, 2, 3, c.sPhi, c.dPhi);
    EXPECT_NEAR(t.StoredSPhi(), c.storedSPhi, 1e-12) << c.sPhi << " " << c.dPhi;
    EXPECT_NEAR(t.StoredDPhi(), c.storedDPhi, 1e-12);
    EXPECT_EQ(t.Full(), c.full);
  }
}

TEST(TubsConstruction, BadDimensionsAreFatalInOrder) {
  ExceptionRecorder recorder;
  EXPECT_THROW(G4Tubs("neg", 1, 2, -1, 0, 1), ExceptionRecorder::FatalRaised);
  EXPECT_EQ(recorder.entries.back().description, "Negative Z half-length (-1) in solid: neg");
  EXPECT_EQ(recorder.entries.back().origin, "G4Tubs::G4Tubs()");
  EXPECT_THROW(G4Tubs("radii", 3, 2, 1, 0, 1), ExceptionRecorder::FatalRaised);
  EXPECT_EQ(recorder.entries.back().description,
            "Invalid values for radii in solid: radii\n        pRMin = 3, pRMax = 2");
  EXPECT_THROW(G4Tubs("dphi", 1, 2, 1, 0, -0.5), ExceptionRecorder::FatalRaised);
  EXPECT_EQ(recorder.entries.back().origin, "G4Tubs::CheckDPhiAngle()");
  EXPECT_EQ(recorder.entries.back().code, "GeomSolids0002");
  EXPECT_EQ(recorder.entries.back().description,
            "Invalid dphi.\nNegative or zero delta-Phi (-0.5), for solid: dphi");
}

TEST(TubsInside, AxisOfASegmentIsSurfaceAndTheSeamAtTwoPiIsInside) {
  const G4Tubs segment("seg", 0, 10, 5, 0.5, 1.0);
  for (double z : {-4.0, 0.0, 4.0})
    EXPECT_EQ(segment.Inside(G4ThreeVector(0, 0, z)), kSurface);
  // A segment ending at 2pi: a point just below azimuth 0 counts as lying at 2pi.
  const G4Tubs toTwoPi("two", 0, 10, 5, kPi, kPi);
  EXPECT_EQ(toTwoPi.Inside(G4ThreeVector(5, 5e-11, 0)), kSurface);
  EXPECT_EQ(toTwoPi.Inside(G4ThreeVector(5, -1e-3, 0)), kInside);
  EXPECT_EQ(toTwoPi.Inside(G4ThreeVector(5, 1e-3, 0)), kOutside);
}

TEST(TubsNormal, EdgeOfCylinderAndCapIsTheNormalisedSum) {
  const G4Tubs t("t", 2, 10, 5, 0, kTwoPi);
  const G4ThreeVector n = t.SurfaceNormal(G4ThreeVector(6, 8, 5));
  EXPECT_NEAR((n - G4ThreeVector(0.6, 0.8, 1).unit()).mag(), 0, 1e-12);
}

TEST(TubsExtent, ChordOfAnUnrotatedFullCylinder) {
  const G4Tubs t("t", 0, 10, 5, 0, kTwoPi);
  const double tol = 1e-9;
  G4VoxelLimits oneSide;
  oneSide.AddLimit(kYAxis, 6, 8);  // both limits above the axis
  double lo, hi;
  ASSERT_TRUE(t.CalculateExtent(kXAxis, oneSide, G4AffineTransform(), lo, hi));
  EXPECT_NEAR(lo, -8 - tol, 1e-12);  // chord at y = 6, the nearer limit
  EXPECT_NEAR(hi, 8 + tol, 1e-12);
  G4VoxelLimits bothSides;
  bothSides.AddLimit(kYAxis, -3, 4);
  ASSERT_TRUE(t.CalculateExtent(kXAxis, bothSides, G4AffineTransform(), lo, hi));
  EXPECT_NEAR(lo, -10 - tol, 1e-12);
  EXPECT_NEAR(hi, 10 + tol, 1e-12);
  G4VoxelLimits apart;
  apart.AddLimit(kYAxis, 11, 12);
  EXPECT_FALSE(t.CalculateExtent(kXAxis, apart, G4AffineTransform(), lo, hi));
}

TEST(TubsExtent, RotatedSegmentClipsItsCrossSections) {
  const G4Tubs t("t", 5, 10, 5, 0, kPi / 2);  // quarter ring in x > 0, y > 0
  G4RotationMatrix rot;
  rot.rotateZ(kPi / 2);  // frame rotation: the ring appears turned by -90 degrees
  const G4AffineTransform tf(rot, G4ThreeVector(100, 0, 0));
  double lo, hi;
  ASSERT_TRUE(t.CalculateExtent(kYAxis, G4VoxelLimits(), tf, lo, hi));
  // the mesh polygon circumscribes the circle: 3 sections, 45 degrees apart
  EXPECT_LE(lo, -10);
  EXPECT_GT(lo, -10.01 / std::cos(kPi / 8));
  EXPECT_NEAR(hi, 0, 0.01);
  ASSERT_TRUE(t.CalculateExtent(kXAxis, G4VoxelLimits(), tf, lo, hi));
  EXPECT_NEAR(lo, 100, 0.01);
  EXPECT_GE(hi, 110);
}

TEST(TubsVertices, SectionCountFollowsTheMeshAngle) {
  const OpenTubs full("f", 1, 2, 3, 0, kTwoPi);
  const OpenTubs narrow("n", 1, 2, 3, 0, 10 * kPi / 180);
  std::unique_ptr<G4ThreeVectorList> a(full.CreateRotatedVertices(G4AffineTransform()));
  std::unique_ptr<G4ThreeVectorList> b(narrow.CreateRotatedVertices(G4AffineTransform()));
  EXPECT_EQ(a->size(), 4u * 9);
  EXPECT_EQ(b->size(), 4u * 3);
}

TEST(TubsSurfacePoints, FullTubeNeverGivesAPhiPlanePoint) {
  const G4Tubs t("t", 3, 10, 5, 0, kTwoPi);
  for (int i = 0; i < 2000; ++i) {
    const G4ThreeVector p = t.GetPointOnSurface();
    EXPECT_EQ(t.Inside(p), kSurface) << p;
    const bool onRadius = std::fabs(p.perp() - 3) < 1e-9 || std::fabs(p.perp() - 10) < 1e-9;
    const bool onCap = std::fabs(std::fabs(p.z()) - 5) < 1e-9;
    EXPECT_TRUE(onRadius || onCap) << p;
  }
}

TEST(TubsDistanceToIn, CasesAtTheSurfaceAndFarAway) {
  const G4Tubs t("t", 0, 10, 5, 0, kTwoPi);
  const double halfRad = 0.5e-9;
  // above +z, moving away or sideways: never enters, whatever the radius
  EXPECT_EQ(t.DistanceToIn(G4ThreeVector(0, 0, 5), G4ThreeVector(1, 0, 0)), kInfinity);
  EXPECT_EQ(t.DistanceToIn(G4ThreeVector(50, 0, 7), G4ThreeVector(0, 0, 1)), kInfinity);
  // on the outer surface, moving in
  EXPECT_EQ(t.DistanceToIn(G4ThreeVector(10, 0, 0), G4ThreeVector(-1, 0, 0)), 0);
  // just outside, within halfRad, moving in: exact distance below halfCar becomes 0
  EXPECT_EQ(t.DistanceToIn(G4ThreeVector(10 + 0.4 * halfRad, 0, 0), G4ThreeVector(-1, 0, 0)), 0);
  // ... and a ray that misses the cylinder from there
  EXPECT_EQ(
      t.DistanceToIn(G4ThreeVector(10 + 0.4 * halfRad, 0, 0), G4ThreeVector(-1e-7, 1, 0).unit()),
      kInfinity);
  // far away: the split keeps the precision of a near start
  const G4ThreeVector v = G4ThreeVector(-1, 3e-6, 0).unit();
  const double far = t.DistanceToIn(G4ThreeVector(1e6, 0, 0), v);
  const double near = t.DistanceToIn(G4ThreeVector(1e6, 0, 0) + (far - 20) * v, v);
  EXPECT_NEAR(far, far - 20 + near, 1e-9);
  EXPECT_EQ(t.Inside(G4ThreeVector(1e6, 0, 0) + far * v), kSurface);
}

TEST(TubsDistanceToIn, PhiPlanesAcceptTheirOwnHalfOnly) {
  const G4Tubs seg("seg", 0, 10, 5, 0, kPi / 2);  // x > 0, y > 0
  // through the start plane (y = 0) from below
  EXPECT_NEAR(seg.DistanceToIn(G4ThreeVector(5, -3, 0), G4ThreeVector(0, 1, 0)), 3, 1e-12);
  // the start plane's other half (x < 0) is no surface
  EXPECT_EQ(seg.DistanceToIn(G4ThreeVector(-5, -3, 0), G4ThreeVector(0, 1, 0)), kInfinity);
  // through the end plane (x = 0) from the left
  EXPECT_NEAR(seg.DistanceToIn(G4ThreeVector(-2, 5, 0), G4ThreeVector(1, 0, 0)), 2, 1e-12);
  EXPECT_EQ(seg.DistanceToIn(G4ThreeVector(-2, -5, 0), G4ThreeVector(1, 0, 0)), kInfinity);
}

TEST(TubsDistanceToOut, ExitNormalsAndValidity) {
  struct Case {
    const char* what;
    double rmin, sphi, dphi;
    G4ThreeVector p, v;
    double distance;
    bool valid;
    G4ThreeVector normal;
  } cases[] = {
      {"on the outer surface, heading out",
       2,
       0,
       kTwoPi,
       {10, 0, 0},
       {1, 0, 0},
       0,
       true,
       {1, 0, 0}},
      {"on the inner surface, towards the axis", 2, 0, kTwoPi, {2, 0, 0}, {-1, 0, 0}, 0, false, {}},
      {"parallel to the axis in a segment",
       0,
       0,
       kPi / 2,
       {3, 3, 0},
       {0, 0, -1},
       5,
       true,
       {0, 0, -1}},
      {"through the outer cylinder",
       0,
       0,
       kTwoPi,
       {0, 0, 0},
       {0.6, 0.8, 0},
       10,
       true,
       {0.6, 0.8, 0}},
      {"phi plane of a narrow segment", 0, 0, kPi / 2, {3, 3, 0}, {0, -1, 0}, 3, true, {0, -1, 0}},
      {"phi plane of a wide segment", 0, 0, 3 * kPi / 2, {3, 3, 0}, {0, -1, 0}, 3, false, {}},
      {"from the axis, out of the segment",
       0,
       0,
       kPi / 2,
       {0, 0, 0},
       {-1, -1, 0},
       0,
       true,
       {0, -1, 0}},
  };
  for (const Case& c : cases) {
    const G4Tubs t("t", c.rmin, 10, 5, c.sphi, c.dphi);
    G4bool valid = !c.valid;
    G4ThreeVector n;
    const double d = t.DistanceToOut(c.p, c.v.unit(), true, &valid, &n);
    EXPECT_NEAR(d, c.distance, 1e-9) << c.what;
    EXPECT_EQ(valid, c.valid) << c.what;
    if (c.valid) {
      EXPECT_NEAR((n - c.normal.unit()).mag(), 0, 1e-12) << c.what << " " << n;
    }
  }
}

TEST(TubsDistanceToOut, PointOnThePlaneOfAPhiFaceInsideAWideSegmentIsNotOnIt) {
  // Azimuth of the point = start + pi: on the start plane's line, but its
  // other half, 50 mm from the face, inside the solid.
  const G4Tubs wide("wide", 0, 50, 40, -2.0, 4.5);
  const G4ThreeVector p = (50 - 1e-7) * G4ThreeVector(std::cos(kPi - 2.0), std::sin(kPi - 2.0), 0);
  const G4ThreeVector v = (-p + G4ThreeVector(0, 0, -10)).unit();
  ASSERT_EQ(wide.Inside(p), kInside);
  EXPECT_GT(wide.DistanceToOut(p, v), 40);
}

TEST(TubsSafety, NeverNegative) {
  const G4Tubs t("t", 2, 10, 5, 0.3, 2.0);
  for (const G4ThreeVector& p : {G4ThreeVector(0, 0, 0), G4ThreeVector(20, 20, 20),
                                 G4ThreeVector(5, 5, 0), G4ThreeVector(-5, -5, 0)}) {
    EXPECT_GE(t.DistanceToIn(p), 0);
    EXPECT_GE(t.DistanceToOut(p), 0);
  }
}

TEST(TubsStreamInfo, DumpsItsParameters) {
  std::ostringstream os;
  G4Tubs("dump", 1, 2, 3, 0, kPi).StreamInfo(os);
  EXPECT_EQ(os.str(), std::string(59, '-') + "\n    *** Dump for solid - dump ***\n    " +
                          std::string(51, '=') +
                          "\n Solid type: G4Tubs\n Parameters: \n    inner radius : 1 mm \n"
                          "    outer radius : 2 mm \n    half length Z: 3 mm \n"
                          "    starting phi : 0 degrees \n    delta phi    : 180 degrees \n" +
                          std::string(59, '-') + "\n");
}

}  // namespace
