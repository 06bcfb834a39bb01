// The older helix fitters: the quick fitter's worked examples and the Riemann-sphere fitter's
// closure on points of a known helix, its vertex choice and its charge sign.
#include <TRACKING/finding/DQuickFit.h>
#include <TRACKING/finding/DRiemannFit.h>

#include <gtest/gtest.h>

#include <cmath>

/// Transverse momentum of a circle of 1 cm in the fixed field of 2 T: 2 c / 1e11, GeV/c.
constexpr double kPtPerCm = 2.0 * 0.00299792458;

TEST(QuickFit, ThreePointMomentumOfTheWorkedExample) {
  DQuickFit fit;
  fit.AddHitXYZ(0.0f, 10.0f, 0.0f);
  fit.AddHitXYZ(1.0f, 5.0f, 0.0f);
  fit.phi = 0.25f;
  fit.QuickPtrans();
  EXPECT_NEAR(fit.x0, -12.0, 1e-5);
  EXPECT_NEAR(fit.y0, 5.0, 1e-5);
  EXPECT_NEAR(fit.r0, 13.0, 1e-5);
  EXPECT_NEAR(fit.p_trans, 13.0 * kPtPerCm, 1e-6);
  EXPECT_EQ(fit.q, 1.0f);
  EXPECT_EQ(fit.phi, 0.25f);

  // A middle point on the line to the outermost one has no finite centre.
  DQuickFit line;
  line.AddHitXYZ(0.0f, 10.0f, 0.0f);
  line.AddHitXYZ(0.0f, 5.0f, 0.0f);
  line.QuickPtrans();
  EXPECT_FALSE(std::isfinite(line.x0) && std::isfinite(line.y0));

  // Without a point strictly nearer than Rmax / 2 to half the radius nothing changes.
  DQuickFit lone;
  lone.AddHitXYZ(0.0f, 10.0f, 0.0f);
  lone.x0 = 3.0f;
  lone.QuickPtrans();
  EXPECT_EQ(lone.x0, 3.0f);
}

TEST(QuickFit, CircleThroughTheOriginGivesMomentumInTheFixedField) {
  DQuickFit fit;
  fit.AddHitXYZ(2.0f, 0.0f, 0.0f);
  fit.AddHitXYZ(0.0f, 2.0f, 0.0f);
  fit.AddHitXYZ(2.0f, 2.0f, 0.0f);
  ASSERT_EQ(fit.FitCircle(), NOERROR);
  EXPECT_NEAR(fit.x0, 1.0, 1e-6);
  EXPECT_NEAR(fit.y0, 1.0, 1e-6);
  EXPECT_NEAR(fit.p_trans, kPtPerCm * std::sqrt(2.0), 1e-7);
  EXPECT_EQ(fit.q, 1.0f);
  EXPECT_NEAR(fit.phi, 7.0 * M_PI / 4.0, 1e-6);
  EXPECT_EQ(fit.GetBzAvg(), -2.0f);

  DQuickFit copy(fit);
  EXPECT_EQ(copy.r0, fit.r0);
  ASSERT_EQ(copy.GetNhits(), 3);
  EXPECT_EQ(copy.GetHits()[2]->y, 2.0f);
}

TEST(QuickFit, TrackThroughTheOriginGivesTheMomentum) {
  // A track of R = 100 cm in the fixed 2 T field; theta = 60 degrees.
  const double R = 100.0, phi0 = 1.2, tanl = 1.0 / std::tan(M_PI / 3.0);
  const double xc = R * std::cos(phi0 + M_PI_2), yc = R * std::sin(phi0 + M_PI_2);
  DQuickFit fit;
  for (int i = 1; i <= 10; ++i) {
    const double s = 5.0 * i;
    const double phase = phi0 - M_PI_2 + s / R;
    fit.AddHitXYZ(xc + R * std::cos(phase), yc + R * std::sin(phase), s * tanl);
  }
  ASSERT_EQ(fit.FitTrack(), NOERROR);
  EXPECT_NEAR(fit.theta, M_PI / 3.0, 1e-3);
  EXPECT_NEAR(fit.p_trans, 100.0 * kPtPerCm, 1e-4);
  EXPECT_NEAR(fit.p, 100.0 * kPtPerCm / std::sin(M_PI / 3.0), 1e-3);
  EXPECT_EQ(fit.chisq_source, DQuickFit::TRACK);
}

namespace {

/// Points of a helix of radius R about (xc, yc) through the origin, z growing along the arc.
void FillHelix(DRiemannFit& fit, double R, double phi0, double h, double tanl, double z0) {
  const double xc = R * std::cos(phi0 + h * M_PI_2), yc = R * std::sin(phi0 + h * M_PI_2);
  for (int i = 1; i <= 12; ++i) {
    const double s = 4.0 * i;
    const double phase = phi0 - h * M_PI_2 + h * s / R;
    fit.AddHit(xc + R * std::cos(phase), yc + R * std::sin(phase), z0 + s * tanl, 0.01, 0.01, 0.0);
  }
}

}  // namespace

TEST(RiemannFit, RecoversAKnownHelixAndItsCharge) {
  for (double h : {+1.0, -1.0}) {
    SCOPED_TRACE(testing::Message() << "h=" << h);
    const double R = 150.0, phi0 = 0.7, tanl = 0.9, z0 = 65.0;
    DRiemannFit fit;
    FillHelix(fit, R, phi0, h, tanl, z0);
    ASSERT_EQ(fit.DoFit(R), NOERROR);
    EXPECT_NEAR(fit.xc, R * std::cos(phi0 + h * M_PI_2), 0.01);
    EXPECT_NEAR(fit.yc, R * std::sin(phi0 + h * M_PI_2), 0.01);
    EXPECT_NEAR(fit.rc, R, 0.01);
    EXPECT_NEAR(fit.tanl, tanl, 1e-3);
    EXPECT_NEAR(fit.zvertex, z0, 0.05);
    // Counterclockwise (h = +1) the azimuth grows with z.
    EXPECT_EQ(fit.q, h);
  }
  DRiemannFit empty;
  EXPECT_EQ(empty.FitCircle(), RESOURCE_UNAVAILABLE);
}

TEST(RiemannFit, VertexTakesTheWayRoundTheCircleNearerTheTarget) {
  // Points of one circle of radius 10 about (10, 0) with a slope chosen so that z_start = 100,
  // s0 = 10 and tanl = 1: the vertex candidates are 90 and 100 - (20 pi - 10).
  const double R = 10.0;
  for (double z_start : {100.0, 80.0}) {
    DRiemannFit fit;
    // Arc length from the origin to the point at phase a about the centre: R (pi - a).
    for (int i = 0; i < 6; ++i) {
      const double s = 10.0 + 0.5 * i;  // the first point, highest in z, at s0 = 10
      const double phase = M_PI - s / R;
      fit.AddHit(R + R * std::cos(phase), R * std::sin(phase), z_start - (s - 10.0), 1e-4, 1e-4,
                 0.0);
    }
    ASSERT_EQ(fit.FitCircle(), NOERROR);
    ASSERT_EQ(fit.FitLine(), NOERROR);
    EXPECT_NEAR(fit.tanl, 1.0, 1e-3);
    const double s0 =
        2.0 * R *
        std::asin(std::hypot(R + R * std::cos(M_PI - 1.0), R * std::sin(M_PI - 1.0)) / (2.0 * R));
    const double near = z_start - s0, far = z_start - (2.0 * M_PI * R - s0);
    const double expected = std::fabs(far - 65.0) < std::fabs(near - 65.0) ? far : near;
    EXPECT_NEAR(fit.zvertex, expected, 0.02) << "z_start " << z_start;
  }
}

TEST(RiemannFit, ChargeFromTheAzimuthAcrossTheWrap) {
  // Azimuths 3.0 ... 3.4 rad cross +-pi; rising with z gives +1, falling -1.
  for (double slope : {+0.05, -0.05}) {
    DRiemannFit fit;
    for (int i = 0; i < 8; ++i) {
      const double z = 10.0 * i;
      const double azimuth = 3.0 + slope * z;
      fit.AddHit(50.0 * std::cos(azimuth), 50.0 * std::sin(azimuth), z, 0.01, 0.01, 0.0);
    }
    EXPECT_EQ(fit.GetCharge(), slope > 0 ? 1.0 : -1.0);
  }
}
