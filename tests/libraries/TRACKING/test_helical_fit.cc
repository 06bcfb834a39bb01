// The helix fit: circle fits against worked examples and against points of a known helix, the
// sense of rotation for both turning directions, and the failure codes.
#include <TRACKING/finding/DHelicalFit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

/// Transverse momentum of a circle of 1 cm in the fixed field of 2 T: 2 c / 1e11, GeV/c.
constexpr double kPtPerTwoTeslaCm = 2.0 * 0.00299792458;

/// Points of a helix leaving the origin in direction phi with dip tanl, turning with sense h
/// (+1 counterclockwise seen from +z) on a circle of radius r0.
struct HelixPoints {
  double r0, phi, tanl, z_vertex, h;

  double CentreX() const { return r0 * std::cos(phi + h * M_PI_2); }
  double CentreY() const { return r0 * std::sin(phi + h * M_PI_2); }
  /// Point after transverse path s.
  void At(double s, double& x, double& y, double& z) const {
    const double phase = phi - h * M_PI_2 + h * s / r0;
    x = CentreX() + r0 * std::cos(phase);
    y = CentreY() + r0 * std::sin(phase);
    z = z_vertex + s * tanl;
  }
};

void Fill(DHelicalFit& fit, const HelixPoints& helix, int n, double ds, double var) {
  for (int i = 1; i <= n; ++i) {
    double x, y, z;
    helix.At(i * ds, x, y, z);
    fit.AddHitXYZ(x, y, z, var, var, 0.0f, false);
  }
}

}  // namespace

TEST(HelicalFit, CircleThroughTheOriginFromThreePoints) {
  DHelicalFit fit;
  fit.AddHitXYZ(2.0f, 0.0f, 0.0f);
  fit.AddHitXYZ(0.0f, 2.0f, 0.0f);
  fit.AddHitXYZ(2.0f, 2.0f, 0.0f);
  ASSERT_EQ(fit.FitCircle(), NOERROR);
  EXPECT_NEAR(fit.x0, 1.0, 1e-6);
  EXPECT_NEAR(fit.y0, 1.0, 1e-6);
  EXPECT_NEAR(fit.r0, std::sqrt(2.0), 1e-6);
  EXPECT_NEAR(fit.phi, 7.0 * M_PI / 4.0, 1e-6);
  EXPECT_NEAR(fit.chisq, 0.0, 1e-8);
  EXPECT_EQ(fit.ndof, 1);
  EXPECT_EQ(fit.chisq_source, DHelicalFit::CIRCLE);

  DHelicalFit line;
  for (float t : {1.0f, 2.0f, 3.0f})
    line.AddHitXYZ(t, t, 0.0f);
  EXPECT_EQ(line.FitCircle(), UNRECOVERABLE_ERROR);
  EXPECT_EQ(line.ndof, 1);
  EXPECT_EQ(line.chisq_source, DHelicalFit::NOFIT);
  DHelicalFit empty;
  EXPECT_EQ(empty.FitCircle(), UNRECOVERABLE_ERROR);
}

TEST(HelicalFit, StraightTrackScanOnNoPointsTakesTheFirstCircle) {
  DHelicalFit fit;
  ASSERT_EQ(fit.FitCircleStraightTrack(), NOERROR);
  EXPECT_EQ(fit.phi, 0.0f);
  EXPECT_EQ(fit.h, 1.0f);
  EXPECT_NEAR(fit.r0, 0.5 / kPtPerTwoTeslaCm, 1e-3);
  EXPECT_NEAR(fit.x0, 0.0, 1e-4);
  EXPECT_NEAR(fit.y0, 0.5 / kPtPerTwoTeslaCm, 1e-3);
}

TEST(HelicalFit, StraightTrackScanFindsTheSideOfTheBend) {
  // The scanned circles are tangent at the origin to the mean direction of the points; the side
  // of the best one is the side of the bend.
  for (double h : {+1.0, -1.0}) {
    const HelixPoints helix{1.0 / 0.006, 0.4, 0.5, 0.0, h};
    DHelicalFit fit;
    Fill(fit, helix, 12, 4.0, 0.01);
    fit.FitCircleStraightTrack();
    EXPECT_EQ(fit.h, static_cast<float>(h));
    const double centre_azimuth = std::atan2(fit.y0, fit.x0);
    EXPECT_NEAR(std::remainder(centre_azimuth - (fit.phi + h * M_PI_2), 2.0 * M_PI), 0.0, 1e-5);
  }
}

TEST(HelicalFit, RiemannCircleOfTheWorkedExample) {
  DHelicalFit fit;
  const float points[5][2] = {
      {0.1f, 0.0f}, {20.0f, 0.2f}, {10.0f, 10.0f}, {10.0f, -10.0f}, {3.0f, 8.0f}};
  for (const auto& p : points)
    fit.AddHitXYZ(p[0], p[1], 0.0f, 1.0f, 1.0f, 0.0f, false);
  ASSERT_EQ(fit.FitCircleRiemann(0.0f), NOERROR);
  EXPECT_NEAR(fit.x0, 9.98, 0.01);
  EXPECT_NEAR(fit.y0, 0.13, 0.01);
  EXPECT_NEAR(fit.r0, 10.03, 0.01);
  EXPECT_NEAR(fit.phi, 4.73, 0.01);
  EXPECT_EQ(fit.ndof, 2);
  EXPECT_EQ(fit.chisq_source, DHelicalFit::CIRCLE);
}

// Points of a known helix, both senses of rotation and several azimuths: the beam-constrained
// circle, the line along it and the sense of rotation come back.
TEST(HelicalFit, RiemannHelixFitRecoversAKnownHelix) {
  for (double h : {+1.0, -1.0}) {
    for (double phi : {0.3, 2.0, 4.0, 5.9}) {
      SCOPED_TRACE(testing::Message() << "h=" << h << " phi=" << phi);
      const HelixPoints helix{120.0, phi, 0.8, 62.0, h};
      DHelicalFit fit;
      Fill(fit, helix, 20, 2.5, 1e-4);
      ASSERT_EQ(fit.FitCircleRiemann(62.0f, 0.1f), NOERROR);
      EXPECT_EQ(fit.GetNhits(), 21);
      EXPECT_NEAR(fit.x0, helix.CentreX(), 0.05);
      EXPECT_NEAR(fit.y0, helix.CentreY(), 0.05);
      EXPECT_NEAR(fit.r0, helix.r0, 0.05);
      EXPECT_EQ(fit.ndof, 18);
      EXPECT_NEAR(fit.normal.Mag(), 1.0, 1e-9);

      ASSERT_EQ(fit.PruneHit(0), NOERROR);  // the beam point, lowest in z
      ASSERT_EQ(fit.FitLineRiemann(), NOERROR);
      EXPECT_NEAR(fit.tanl, helix.tanl, 1e-3);
      EXPECT_NEAR(fit.z_vertex, helix.z_vertex, 0.02);
      EXPECT_NEAR(fit.theta, M_PI_2 - std::atan(helix.tanl), 1e-3);
      fit.FindSenseOfRotation();
      EXPECT_EQ(fit.h, static_cast<float>(h));
    }
  }
}

// A forward track at 3 degrees (pt 52 MeV/c in 2 T, a circle of 8.7 cm) seen by four packages of
// six planes 2.1 cm apart, each point scattered across the wire pitch (0.29 cm). Points that step
// back and forth along the circle must not lengthen the arc: the dip comes back unbiased, both
// senses of rotation.
TEST(HelicalFit, LineFitOfScatteredPointsKeepsTheDip) {
  for (double h : {+1.0, -1.0}) {
    SCOPED_TRACE(testing::Message() << "h=" << h);
    const HelixPoints helix{8.72, 0.7, 1.0 / std::tan(3.0 * M_PI / 180.0), 65.0, h};
    std::mt19937_64 rng(11);
    std::normal_distribution<double> pitch(0.0, 0.29);
    double sum = 0.0;
    constexpr int kTracks = 50;
    for (int track = 0; track < kTracks; ++track) {
      DHelicalFit fit;
      for (double z_package : {177.0, 236.0, 294.0, 333.0}) {
        for (int plane = 0; plane < 6; ++plane) {
          double x, y, z;
          helix.At((z_package + 2.1 * plane - helix.z_vertex) / helix.tanl, x, y, z);
          fit.AddHitXYZ(x + pitch(rng), y + pitch(rng), z, 0.084f, 0.084f, 0.0f, false);
        }
      }
      ASSERT_EQ(fit.FitTrackRiemann(0.0f), NOERROR);
      sum += fit.tanl / helix.tanl;
    }
    EXPECT_NEAR(sum / kTracks, 1.0, 0.05);
  }
}

TEST(HelicalFit, LineFitNeedsTwoPointsWithZ) {
  DHelicalFit fit;
  EXPECT_EQ(fit.FitLineRiemann(), RESOURCE_UNAVAILABLE);
  const HelixPoints helix{80.0, 1.0, 1.0, 0.0, 1.0};
  for (int i = 1; i <= 5; ++i) {
    double x, y, z;
    helix.At(5.0 * i, x, y, z);
    fit.AddHitXYZ(x, y, z, 0.01f, 0.01f, 0.0f, /*is_axial=*/i != 3);
  }
  ASSERT_EQ(fit.FitCircleRiemann(0.0f), NOERROR);
  EXPECT_EQ(fit.FitLineRiemann(), VALUE_OUT_OF_RANGE);

  DHelicalFit axial;
  for (int i = 1; i <= 4; ++i) {
    double x, y, z;
    helix.At(5.0 * i, x, y, z);
    axial.AddHitXYZ(x, y, z, 0.01f, 0.01f, 0.0f, true);
  }
  ASSERT_EQ(axial.FitCircleRiemann(0.0f), NOERROR);
  EXPECT_EQ(axial.FitLineRiemann(), RESOURCE_UNAVAILABLE);

  // A failed line fit still decides the sense of rotation, with tanl 0: +1.
  axial.h = -1.0f;
  EXPECT_EQ(axial.FitTrackRiemann(0.0f), RESOURCE_UNAVAILABLE);
  EXPECT_EQ(axial.h, 1.0f);
}

// The older helix fit through the origin: circle, then z against turning angle.
TEST(HelicalFit, FitTrackThroughTheOriginRecoversDipAndSense) {
  for (double h : {+1.0, -1.0}) {
    for (double tanl : {0.6, -0.6}) {
      SCOPED_TRACE(testing::Message() << "h=" << h << " tanl=" << tanl);
      const HelixPoints helix{90.0, 2.5, tanl, 0.0, h};
      DHelicalFit fit;
      Fill(fit, helix, 15, 3.0, 1e-4);
      ASSERT_EQ(fit.FitTrack(), NOERROR);
      EXPECT_EQ(fit.chisq_source, DHelicalFit::TRACK);
      EXPECT_NEAR(fit.theta, M_PI_2 - std::atan(tanl), 1e-3);
      EXPECT_NEAR(fit.tanl, tanl, 1e-3);
      EXPECT_NEAR(fit.z_vertex, 0.0, 1e-2);
    }
  }
}

TEST(HelicalFit, PointsAreOwnedCopiedAndPruned) {
  DHelicalFit a;
  a.AddHitXYZ(1.0f, 2.0f, 3.0f);
  DHelicalFit b;
  b.AddHitXYZ(4.0f, 5.0f, 6.0f);
  b.x0 = 7.0f;
  a.Copy(b);
  ASSERT_EQ(a.GetNhits(), 2);
  EXPECT_EQ(a.GetHits()[0]->x, 1.0f);
  EXPECT_EQ(a.GetHits()[1]->x, 4.0f);
  EXPECT_NE(a.GetHits()[1], b.GetHits()[0]);
  EXPECT_EQ(a.x0, 7.0f);

  DHelicalFit one;
  one.AddHitXYZ(0.0f, 0.0f, 0.0f, 2.0f, 3.0f, 0.0f, false);
  EXPECT_EQ(one.GetHits()[0]->covrphi, 3.0);  // at the origin Phi = 0
  EXPECT_EQ(one.GetHits()[0]->covr, 2.0);
  EXPECT_EQ(one.PruneHit(1), VALUE_OUT_OF_RANGE);
  EXPECT_EQ(one.PruneHit(0), NOERROR);
  EXPECT_EQ(one.GetNhits(), 0);
}

TEST(HelicalFit, GuessedChargeNeedsMoreThanHalfThePointsOnTheNegativeSide) {
  DHelicalFit fit;
  fit.x0 = 0.0f;
  fit.y0 = 10.0f;
  fit.phi = 1.0f;
  fit.AddHitXYZ(1.0f, 1.0f, 0.0f);   // x y0 - y x0 > 0
  fit.AddHitXYZ(-1.0f, 1.0f, 0.0f);  // < 0
  fit.GuessChargeFromCircleFit();
  EXPECT_EQ(fit.h, 1.0f);
  fit.AddHitXYZ(-2.0f, 1.0f, 0.0f);
  fit.GuessChargeFromCircleFit();
  EXPECT_EQ(fit.h, -1.0f);
  EXPECT_NEAR(fit.phi, 1.0 + M_PI, 1e-6);
}

TEST(HelicalFit, PrintoutsListTheHelixAndThePoints) {
  DHelicalFit fit;
  fit.AddHitXYZ(2.0f, 0.0f, 0.0f);
  fit.AddHitXYZ(0.0f, 2.0f, 0.0f);
  fit.AddHitXYZ(2.0f, 2.0f, 0.0f);
  fit.FitCircle();
  testing::internal::CaptureStdout();
  fit.PrintChiSqVector();
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Chisq vector from DHelicalFit: (source=CIRCLE)\n----------------------------\n"
            "0  0\n1  0\n2  0\nTotal: 0\n\n");
  testing::internal::CaptureStdout();
  fit.Dump();
  const std::string dump = testing::internal::GetCapturedStdout();
  EXPECT_EQ(dump.rfind("-- DHelicalFit Params ---------------\n          x0 = 1\n", 0), 0u);
  EXPECT_NE(dump.find("chisq_source = CIRCLE\n x=2 y=0 z=0 phi_circle=0 chisq=0\n"),
            std::string::npos);
}
