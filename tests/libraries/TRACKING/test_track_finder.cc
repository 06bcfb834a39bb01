// The straight-track finder: straight lines through the forward planes and the central chamber
// come back as one track each with their slopes, segments of one line in packages 0, 1 and 3
// are chained and attached, and the line geometry against closed forms.
#include "ForwardTestKit.h"
#include "TrackHitsKit.h"

#include <TRACKING/finding/DTrackFinder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

namespace {

struct Line {
  double x0, y0, tx, ty;  ///< at z = 0, cm
  DVector2 At(double z) const { return DVector2(x0 + tx * z, y0 + ty * z); }
};

/// Pseudo-points of the line in the planes [first, last] (1-based), exact, on the nearest wire.
std::vector<DFDCPseudo> PointsOf(const Line& line, const fdc_test::Geometry& geometry, int first,
                                 int last) {
  std::vector<DFDCPseudo> points;
  for (int layer = first; layer <= last; ++layer) {
    const auto& wires = geometry.wires[static_cast<size_t>(layer - 1)];
    const DVector2 xy = line.At(wires[0]->origin.z());
    const double w = xy.X() * wires[0]->udir.y() - xy.Y() * wires[0]->udir.x();
    const long wire = std::lround(w + 48.5);
    if (wire < 1 || wire > 96) continue;
    DFDCPseudo point;
    point.wire = wires[static_cast<size_t>(wire - 1)];
    point.xy = xy;
    points.push_back(point);
  }
  return points;
}

}  // namespace

TEST(StraightTrackFinder, ForwardLinesComeBackWithTheirSlopes) {
  forward_test::ForwardLoop forward(-2.0);  // for the wires only
  ASSERT_EQ(forward.geometry.wires.size(), 24u);
  DTrackFinder finder(nullptr);
  const Line lines[] = {{1.0, -2.0, 0.05, 0.08}, {-3.0, 4.0, -0.1, 0.02}, {0.5, 0.5, 0.0, -0.12}};
  for (const Line& line : lines) {
    const std::vector<DFDCPseudo> points = PointsOf(line, forward.geometry, 1, 24);
    ASSERT_EQ(points.size(), 24u);
    finder.Reset();
    for (const DFDCPseudo& point : points)
      finder.AddHit(&point);
    ASSERT_TRUE(finder.FindFDCSegments());
    for (int p = 0; p < 4; ++p)
      EXPECT_EQ(finder.fdc_segments[p].size(), 1u) << p;
    finder.LinkFDCSegments();
    ASSERT_EQ(finder.GetFDCTracks().size(), 1u);
    const DTrackFinder::fdc_segment_t& track = finder.GetFDCTracks()[0];
    // The sixth plane of a package lies 10.6 cm from the first, outside the 10 cm window of a
    // segment: each package gives five hits.
    EXPECT_EQ(track.hits.size(), 20u);
    EXPECT_NEAR(track.S[DTrackFinder::state_tx], line.tx, 1e-9);
    EXPECT_NEAR(track.S[DTrackFinder::state_ty], line.ty, 1e-9);
    EXPECT_NEAR(track.S[DTrackFinder::state_x], line.x0, 1e-6);
    EXPECT_NEAR(track.S[DTrackFinder::state_y], line.y0, 1e-6);
  }

  // Packages 0, 1 and 3: the chain ends after package 1, the package-3 segment attaches.
  const Line line = lines[0];
  std::vector<DFDCPseudo> points = PointsOf(line, forward.geometry, 1, 12);
  const std::vector<DFDCPseudo> last = PointsOf(line, forward.geometry, 19, 24);
  points.insert(points.end(), last.begin(), last.end());
  finder.Reset();
  for (const DFDCPseudo& point : points)
    finder.AddHit(&point);
  finder.FindFDCSegments();
  finder.LinkFDCSegments();
  ASSERT_EQ(finder.GetFDCTracks().size(), 1u);
  EXPECT_EQ(finder.GetFDCTracks()[0].hits.size(), 15u);
  EXPECT_EQ(finder.GetFDCTracks()[0].hits.back()->wire->layer / 6, 3);
}

/// Central hits of a straight line from x0 along p: one per ring the line crosses inside the
/// chamber, on a wire through the crossing (axial, or stereo by +-0.1 rad in the rings of
/// fit_test::RingStereo), the wire centre at z = 92 cm.
struct StraightCentralHits {
  StraightCentralHits(const DVector3& x0, const DVector3& p) {
    const DVector3 u_line = p.Unit();
    for (int ring = 1; ring <= 28; ++ring) {
      const double R = fit_test::RingRadius(ring);
      // |x0 + t u|_perp = R, the outgoing root.
      const double a = u_line.Perp2();
      const double b = 2.0 * (x0.X() * u_line.X() + x0.Y() * u_line.Y());
      const double c = x0.Perp2() - R * R;
      const double t = (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
      const DVector3 P = x0 + t * u_line;
      if (P.Z() < 17.0 || P.Z() > 167.0) continue;
      forward_test::AddStrawHit(wires, owned, P, P, forward_test::StrawDirection(P, ring), ring);
    }
    for (const DCDCTrackHit& hit : owned)
      hits.push_back(&hit);
  }
  std::deque<DCDCWire> wires;
  std::deque<DCDCTrackHit> owned;
  std::vector<const DCDCTrackHit*> hits;
};

TEST(StraightTrackFinder, CentralLinesComeBackWithTheirSlopes) {
  for (bool cosmics : {false, true}) {
    DTrackFinder finder(nullptr);
    finder.COSMICS = cosmics;
    struct Case {
      double theta_deg, phi;
    };
    for (const Case& c : {Case{60.0, 0.3}, Case{100.0, 2.0}, Case{75.0, 4.5}}) {
      DVector3 p;
      p.SetMagThetaPhi(1.0, c.theta_deg * M_PI / 180.0, c.phi);
      const StraightCentralHits hits(DVector3(0.5, -0.3, 80.0), p);
      finder.Reset();
      for (const DCDCTrackHit* hit : hits.hits)
        finder.AddHit(hit);
      ASSERT_TRUE(finder.FindAxialSegments());
      ASSERT_TRUE(finder.LinkCDCSegments());
      const std::string name = std::to_string(c.theta_deg) + (cosmics ? " cosmics" : "");
      ASSERT_EQ(finder.GetCDCTracks().size(), 1u) << name;
      const DTrackFinder::cdc_track_t& track = finder.GetCDCTracks()[0];
      EXPECT_EQ(track.axial_hits.size() + track.stereo_hits.size(), hits.hits.size()) << name;
      EXPECT_NEAR(track.S[DTrackFinder::state_tx], p.X() / p.Z(), 1e-6) << name;
      EXPECT_NEAR(track.S[DTrackFinder::state_ty], p.Y() / p.Z(), 1e-6) << name;
      EXPECT_NEAR(std::fabs(track.dir.Dot(DVector3(p.X(), p.Y(), 0.0).Unit())), 1.0, 1e-9);
      // S is the line at track.z.
      const DVector3 at_z = DVector3(0.5, -0.3, 80.0) + ((track.z - 80.0) / p.Z()) * p;
      EXPECT_NEAR(track.S[DTrackFinder::state_x], at_z.X(), 1e-6) << name;
      EXPECT_NEAR(track.S[DTrackFinder::state_y], at_z.Y(), 1e-6) << name;
    }
  }
}

TEST(StraightTrackFinder, LineGeometry) {
  DTrackFinder finder(nullptr);
  DVector3 poca;
  // Two lines crossing at (1, 2, 3).
  EXPECT_NEAR(finder.FindDoca(DVector3(0, 2, 3), DVector3(1, 0, 0), DVector3(1, 0, 3),
                              DVector3(0, 1, 0), &poca),
              0.0, 1e-12);
  EXPECT_NEAR((poca - DVector3(1, 2, 3)).Mag(), 0.0, 1e-12);
  // Skew lines 4 cm apart in z.
  EXPECT_NEAR(
      finder.FindDoca(DVector3(0, 0, 0), DVector3(1, 0, 0), DVector3(0, 0, 4), DVector3(0, 1, 0)),
      4.0, 1e-12);
  DVector3 out(7, 7, 7);
  EXPECT_FALSE(finder.FindIntersectionWithPlane(DVector3(0, 0, 5), DVector3(0, 0, 1),
                                                DVector3(0, 0, 0), DVector3(1, 1, 0), out));
  EXPECT_EQ(out, DVector3(7, 7, 7));
  EXPECT_TRUE(finder.FindIntersectionWithPlane(DVector3(0, 0, 5), DVector3(0, 0, 1),
                                               DVector3(0, 0, 1), DVector3(1, 0, 1), out));
  EXPECT_NEAR((out - DVector3(4, 0, 5)).Mag(), 0.0, 1e-12);
  DVector3 a, b;
  ASSERT_TRUE(
      finder.FindIntersectionsWithCylinder(10.0, DVector3(1, 1, 1), DVector3(0, 0, 2), a, b));
  EXPECT_NEAR(a.Perp(), 10.0, 1e-9);
  EXPECT_NEAR(b.Perp(), 10.0, 1e-9);
  EXPECT_NEAR((a + b - DVector3(0, 0, 4)).Mag(), 0.0, 1e-9);
  EXPECT_FALSE(
      finder.FindIntersectionsWithCylinder(10.0, DVector3(1, 0, 0), DVector3(0, 11, 0), a, b));
}
