// Helix geometry of the default candidates: the crossing of a fitted circle with the reference
// circle r^2 = 90 cm^2 and the sense it implies, and the move along a fitted helix to another z
// for both senses of rotation in both field directions.
#include <TRACKING/finding/DHelicalFit.h>
#include <TRACKING/finding/DTrackCandidate_factory.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

DHelicalFit Circle(double x0, double y0, double r0) {
  DHelicalFit fit;
  fit.x0 = static_cast<float>(x0);
  fit.y0 = static_cast<float>(y0);
  fit.r0 = static_cast<float>(r0);
  fit.tanl = 1.0f;
  fit.h = 1.0f;
  return fit;
}

}  // namespace

TEST(CandidateHelix, CrossingOfTheReferenceCircle) {
  DTrackCandidate_factory factory;
  DVector3 pos(7, 7, 7), mom(7, 7, 7);
  DHelicalFit inside = Circle(0.0, 0.0, 5.0);
  EXPECT_EQ(factory.GetPositionAndMomentum(inside, 2.0, DVector3(9, 4, 0), pos, mom),
            VALUE_OUT_OF_RANGE);
  EXPECT_EQ(factory.GetPositionAndMomentum(inside, 2.0, pos, mom), VALUE_OUT_OF_RANGE);
  EXPECT_EQ(pos, DVector3(7, 7, 7));

  struct Case {
    double ref_x, x, h;
  };
  for (const Case& c : {Case{9.0, 8.3516, 1.0}, Case{-9.0, -8.3516, -1.0}}) {
    DHelicalFit fit = Circle(0.0, 10.0, 10.0);
    ASSERT_EQ(factory.GetPositionAndMomentum(fit, 2.0, DVector3(c.ref_x, 4, 0), pos, mom), NOERROR);
    EXPECT_NEAR(pos.X(), c.x, 1e-3) << c.ref_x;
    EXPECT_NEAR(pos.Y(), 4.5, 1e-3) << c.ref_x;
    EXPECT_NEAR(pos.Perp2(), 90.0, 1e-3);
    EXPECT_EQ(fit.h, c.h);
    // The momentum is tangent to the circle, pt = k Bz r0, k = c / 1e11 = 0.00299792458 GeV/c per T
    // cm.
    EXPECT_NEAR(mom.Perp(), 0.00299792458 * 2.0 * 10.0, 1e-6);
    EXPECT_NEAR(mom.Dot(pos - DVector3(0, 10, 0)), 0.0, 1e-4);
  }
}

TEST(CandidateHelix, MovingAlongTheFittedHelixFollowsItsSense) {
  // A helix of radius 20 cm about (0, 20) through the origin; it turns by dz / (tanl r0) per cm
  // of z, counterclockwise for h = +1. The move must not depend on the field's direction.
  for (double factor : {1.0, -1.0}) {
    for (double h : {1.0, -1.0}) {
      DTrackCandidate_factory factory;
      factory.FactorForSenseOfRotation = factor;
      DHelicalFit fit = Circle(0.0, 20.0, 20.0);
      fit.h = static_cast<float>(h);
      fit.tanl = 2.0f;
      DVector3 pos(0.0, 0.0, 100.0), mom;
      factory.GetPositionAndMomentum(140.0, fit, 2.0, pos, mom);
      // 40 cm of z: 20 cm of arc, one radian about the centre.
      const double phi = -M_PI_2 + h * 1.0;
      EXPECT_NEAR(pos.X(), 20.0 * std::cos(phi), 1e-4) << h << " " << factor;
      EXPECT_NEAR(pos.Y(), 20.0 + 20.0 * std::sin(phi), 1e-4) << h << " " << factor;
      EXPECT_NEAR(pos.Z(), 140.0, 1e-12);
      EXPECT_NEAR(mom.Z() / mom.Perp(), 2.0, 1e-6);
    }
  }
}
