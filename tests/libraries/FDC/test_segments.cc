// Segments: smeared helices of both senses, some across phi = 0, through the pseudo-points of a
// package give back their radius, dip and sense; the linking rules of the search; the Riemann
// circle solver on its own.
#include "FDCTestKit.h"

#include <DRiemannCircleSolver.h>
#include <FDC/DFDCSegment.h>
#include <FDC/DFDCSegment_factory.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

namespace {

using fdc_test::Calibration;
using fdc_test::Loop;

/// A helix from the beam line at z0: radius R, direction phi_dir at the vertex, sense h (+1 turns
/// counter-clockwise seen from downstream), tanl = dz / ds.
struct Helix {
  double R, phi_dir, h, tanl, z0;

  /// The point at z: s = (z - z0) / tanl along the circle through the origin.
  DVector2 At(double z) const {
    const double s = (z - z0) / tanl;
    const double xc = -h * R * std::sin(phi_dir);
    const double yc = h * R * std::cos(phi_dir);
    const double alpha = std::atan2(-yc, -xc) + h * s / R;
    return DVector2(xc + R * std::cos(alpha), yc + R * std::sin(alpha));
  }
};

double TargetZ(DApplication& app) {
  double z = 0.0;
  app.GetDGeometry(1)->GetTargetZ(z);
  return z;
}

/// The pseudo-point of `helix` in one layer, smeared by `sigma` cm in x and y: on the wire
/// nearest to it, with its position across and along that wire.
DFDCPseudo PointOn(const Helix& helix, const std::vector<DFDCWire*>& layer, std::mt19937& random,
                   double sigma) {
  std::normal_distribution<double> smear(0.0, sigma);
  const double z = layer[0]->origin.z();
  DVector2 xy = helix.At(z);
  xy += DVector2(smear(random), smear(random));
  const double ux = layer[0]->udir.x();
  const double uy = layer[0]->udir.y();
  const double w = xy.X() * uy - xy.Y() * ux;
  const double s = xy.X() * ux + xy.Y() * uy;
  const long wire = std::clamp(std::lround(w + 48.5), 1L, 96L);
  DFDCPseudo point;
  point.wire = layer[static_cast<size_t>(wire - 1)];
  point.w = w;
  point.s = s;
  point.xy = xy;
  point.covxx = 0.08333333333333333 * uy * uy + 0.0075 * ux * ux;
  point.covyy = 0.08333333333333333 * ux * ux + 0.0075 * uy * uy;
  point.covxy = -0.07583333333333334 * ux * uy;
  point.status = 6;
  return point;
}

TEST(FDCSegments, SmearedHelicesGiveTheirRadiusDipAndSense) {
  Calibration calib;
  Loop fdc;  // Bz = -2 T: a counter-clockwise track is positive
  fdc_test::Geometry geometry(*fdc.app);
  const double z0 = TargetZ(*fdc.app);
  std::mt19937 random(20261228);
  struct Case {
    Helix helix;
    int package;
    bool across_zero;  // direction chosen so that the package's hits straddle phi = 0
  };
  Case cases[] = {
      {{60.0, 0.8, +1, 3.0, z0}, 0, false},  {{60.0, 2.5, -1, 3.0, z0}, 0, false},
      {{60.0, 0.0, +1, 3.0, z0}, 0, true},   {{60.0, 0.0, -1, 3.0, z0}, 0, true},
      {{150.0, 0.0, +1, 4.5, z0}, 1, true},  {{150.0, 0.0, -1, 4.5, z0}, 1, true},
      {{90.0, -0.3, +1, 6.0, z0}, 2, false}, {{90.0, 0.3, -1, 6.0, z0}, 2, false},
      {{300.0, 4.0, +1, 6.0, z0}, 3, false}, {{300.0, 1.0, -1, 6.0, z0}, 3, false},
  };
  for (Case& c : cases) {
    if (!c.across_zero) continue;
    // About the origin a circle through it turns by half the angle about its centre.
    const double z_mid =
        0.5 * (geometry.wires[static_cast<size_t>(6 * c.package)][0]->origin.z() +
               geometry.wires[static_cast<size_t>(6 * c.package + 5)][0]->origin.z());
    c.helix.phi_dir = -c.helix.h * (z_mid - z0) / c.helix.tanl / (2.0 * c.helix.R);
  }
  // Exact points give the helix back; smeared by 0.01 cm, the six planes of one package measure
  // the curvature to about 1e-3 per cm.
  struct Precision {
    double sigma, curvature, tanl, z_vertex, D;
  };
  for (const Precision& precision :
       {Precision{0.0, 1e-7, 1e-6, 1e-4, 1e-3}, Precision{0.01, 3e-3, 0.01, 0.5, 1e9}}) {
    for (const Case& c : cases) {
      fdc.source.pseudos.clear();
      for (int layer = 6 * c.package; layer < 6 * c.package + 6; ++layer) {
        fdc.source.pseudos.push_back(
            PointOn(c.helix, geometry.wires[static_cast<size_t>(layer)], random, precision.sigma));
      }
      fdc.source.supply_pseudos = true;
      fdc.Event(1, 1);
      const auto segments = fdc.Get<DFDCSegment>();
      const std::string name =
          "R=" + std::to_string(c.helix.R) + " h=" + std::to_string(c.helix.h) +
          " phi=" + std::to_string(c.helix.phi_dir) + " sigma=" + std::to_string(precision.sigma);
      ASSERT_EQ(segments.size(), 1u) << name;
      const DFDCSegment& segment = *segments[0];
      EXPECT_NEAR(1.0 / segment.rc, 1.0 / c.helix.R, precision.curvature) << name;
      EXPECT_NEAR(segment.tanl, c.helix.tanl, precision.tanl * c.helix.tanl) << name;
      EXPECT_NEAR(segment.z_vertex, z0, precision.z_vertex) << name;
      EXPECT_NEAR(segment.D, 0.0, precision.D) << name;  // every track comes from the beam line
      EXPECT_EQ(segment.q, c.helix.h) << name;
      EXPECT_NEAR(std::remainder(segment.phi0 - c.helix.phi_dir, 2 * M_PI), 0.0, 0.05) << name;
      EXPECT_EQ(segment.hits.size(), 6u);
      EXPECT_EQ(segment.Ndof, 4);
      EXPECT_EQ(segment.package, static_cast<uint32_t>(c.package));
      EXPECT_EQ(segment.hits.front()->wire->layer, 6 * c.package + 6);  // highest layer first
    }
  }
}

TEST(FDCSegments, TwoLoopsOnTwoThreadsFindTheSameSegments) {
  Calibration calib;
  Loop fdc;
  fdc_test::Geometry geometry(*fdc.app);
  const double z0 = TargetZ(*fdc.app);
  std::mt19937 random(5);
  std::vector<DFDCPseudo> points;
  for (const Helix& helix : {Helix{70.0, 0.4, +1, 3.0, z0}, Helix{110.0, 3.0, -1, 3.5, z0}}) {
    for (size_t layer = 0; layer < 24; ++layer)
      points.push_back(PointOn(helix, geometry.wires[layer], random, 0.01));
  }
  auto run = [&](mota::JEventLoop& loop, fdc_test::Source& source, std::vector<double>& radii) {
    source.pseudos = points;
    source.supply_pseudos = true;
    for (uint64_t event = 1; event <= 20; ++event) {
      loop.GetJEvent().SetJEventSource(&source);
      loop.GetJEvent().SetRunNumber(1);
      loop.GetJEvent().SetEventNumber(event);
      loop.PrepareForEvent();
      std::vector<const DFDCSegment*> segments;
      loop.Get(segments);
      for (const DFDCSegment* segment : segments)
        radii.push_back(segment->rc);
    }
  };
  mota::JEventLoop second(fdc.app.get());
  FDC_init(&second);
  fdc_test::Source second_source;
  std::vector<double> first_radii, second_radii;
  std::thread other([&] { run(second, second_source, second_radii); });
  run(*fdc.loop, fdc.source, first_radii);
  other.join();
  EXPECT_EQ(first_radii.size(), 20u * 8u);
  EXPECT_EQ(first_radii, second_radii);
}

TEST(FDCSegments, ThePositiveFieldTurnsTheCharge) {
  Calibration calib;
  Loop fdc({"-PBFIELD_MAP=Const:2.0"});
  fdc_test::Geometry geometry(*fdc.app);
  const double z0 = TargetZ(*fdc.app);
  std::mt19937 random(7);
  for (const double h : {+1.0, -1.0}) {
    fdc.source.pseudos.clear();
    for (size_t layer = 0; layer < 6; ++layer)
      fdc.source.pseudos.push_back(
          PointOn({80.0, 1.0, h, 3.0, z0}, geometry.wires[layer], random, 0.01));
    fdc.source.supply_pseudos = true;
    fdc.Event(1, 1);
    const auto segments = fdc.Get<DFDCSegment>();
    ASSERT_EQ(segments.size(), 1u);
    EXPECT_EQ(segments[0]->q, -h);
  }
}

TEST(FDCSegments, PointsAreLinkedWithin2cmAndUsedOnce) {
  Calibration calib;
  Loop fdc;
  fdc_test::Geometry geometry(*fdc.app);
  std::mt19937 random(3);
  const Helix track{60.0, 0.8, +1, 3.0, TargetZ(*fdc.app)};
  auto on_track = [&](size_t layer) { return PointOn(track, geometry.wires[layer], random, 0.0); };
  auto segments_of = [&](const std::vector<DFDCPseudo>& points) {
    fdc.source.pseudos = points;
    fdc.source.supply_pseudos = true;
    fdc.Event(1, 1);
    std::vector<size_t> sizes;
    for (const DFDCSegment* segment : fdc.Get<DFDCSegment>())
      sizes.push_back(segment->hits.size());
    return sizes;
  };
  EXPECT_EQ(segments_of({on_track(0), on_track(1)}), (std::vector<size_t>{}));
  EXPECT_EQ(segments_of({on_track(0), on_track(1), on_track(2)}), (std::vector<size_t>{3}));
  // A point 2.5 cm off the track in the middle layer is not linked: the chain stops short.
  DFDCPseudo off = on_track(1);
  off.xy += DVector2(2.5, 0.0);
  EXPECT_EQ(segments_of({on_track(0), off, on_track(2)}), (std::vector<size_t>{}));
  // A free point on the next wire of a segment's plane, its y within 0.3 cm, is picked up.
  DFDCPseudo next_wire = on_track(1);
  const DFDCWire* wire = next_wire.wire;
  const double ux = wire->udir.x();
  const double uy = wire->udir.y();
  next_wire.wire = geometry.wires[1][static_cast<size_t>(wire->wire)];  // wire number + 1
  next_wire.xy += DVector2(uy, -ux) + DVector2(ux, uy) * (ux / uy);     // 1 cm across, y kept
  fdc.source.pseudos = {on_track(0), on_track(1), next_wire, on_track(2)};
  fdc.Event(1, 1);
  const auto picked = fdc.Get<DFDCSegment>();
  ASSERT_EQ(picked.size(), 1u);
  ASSERT_EQ(picked[0]->hits.size(), 4u);
  EXPECT_EQ(picked[0]->hits[0]->wire->layer, 3);
  EXPECT_EQ(picked[0]->hits[3]->wire->layer, 1);
  // Points of another package are never linked in.
  EXPECT_EQ(segments_of({on_track(4), on_track(5), on_track(6)}), (std::vector<size_t>{}));
}

TEST(FDCSegments, RotationSenseFollowsTheAzimuthAcrossZeroInBothDirections) {
  DFDCSegment_factory factory;
  // Points on a circle, the azimuth falling through 0 as z grows: clockwise.
  std::vector<DFDCSegment_factory::xyz_t> XYZ(3);
  const double azimuths[] = {0.1, 6.2, 6.1};
  for (size_t k = 0; k < 3; ++k) {
    XYZ[k].xy.SetMagPhi(20.0, azimuths[k]);
    XYZ[k].z = 180.0 + 2.0 * k;
  }
  const std::vector<double> CR(3, 0.01);
  const std::vector<double> CRPhi(3, 0.01);
  EXPECT_EQ(factory.GetRotationSense(3, XYZ, CR, CRPhi), -1.0);
  for (size_t k = 0; k < 3; ++k)
    XYZ[k].xy.SetMagPhi(20.0, azimuths[2 - k]);  // 6.1, 6.2, 0.1: rising through 0
  EXPECT_EQ(factory.GetRotationSense(3, XYZ, CR, CRPhi), 1.0);
}

TEST(FDCSegments, CircleThroughTheOriginFromItsPoints) {
  DFDCSegment_factory factory;
  std::vector<DFDCPseudo> points(4);
  const double xc = 3.0, yc = -4.0;  // radius 5 through the origin
  for (size_t k = 0; k < points.size(); ++k) {
    const double a = 0.4 + 0.7 * k;
    points[k].xy.Set(xc + 5.0 * std::cos(a), yc + 5.0 * std::sin(a));
  }
  std::vector<const DFDCPseudo*> hits;
  for (const DFDCPseudo& p : points)
    hits.push_back(&p);
  ASSERT_EQ(factory.CircleFit(hits), NOERROR);
  EXPECT_NEAR(factory.xc, xc, 1e-9);
  EXPECT_NEAR(factory.yc, yc, 1e-9);
  EXPECT_NEAR(factory.rc, 5.0, 1e-9);
  factory.rc = 42.0;
  EXPECT_EQ(factory.CircleFit({}), UNRECOVERABLE_ERROR);
  EXPECT_EQ(factory.rc, 42.0);
}

TEST(RiemannCircleSolver, WeightedPointsNearACircleGiveItBack) {
  std::mt19937 random(11);
  std::normal_distribution<double> smear(0.0, 0.001);
  DRiemannCircleSolver solver;
  const double xc = 12.0, yc = -7.0, rc = 25.0;
  for (int k = 0; k < 12; ++k) {
    const double a = 0.3 * k;
    solver.Add(xc + rc * std::cos(a) + smear(random), yc + rc * std::sin(a) + smear(random),
               1.0 + 0.1 * k);
  }
  const DRiemannCircleSolver::Result circle = solver.Solve();
  ASSERT_EQ(circle.status, DRiemannCircleSolver::kSolved);
  EXPECT_NEAR(circle.xc, xc, 1e-3);
  EXPECT_NEAR(circle.yc, yc, 1e-3);
  EXPECT_NEAR(circle.rc, rc, 1e-3);
  EXPECT_NEAR(std::hypot(std::hypot(circle.N[0], circle.N[1]), circle.N[2]), 1.0, 1e-12);
  EXPECT_NEAR(circle.var_avg, 1.0 / (12 + 0.1 * 66), 1e-12);

  EXPECT_EQ(DRiemannCircleSolver().Solve().status, DRiemannCircleSolver::kDegenerate);
  DRiemannCircleSolver zero_weight;
  zero_weight.Add(1, 2, 1);
  zero_weight.Add(3, 1, 0.0);
  zero_weight.Add(5, 7, std::numeric_limits<double>::infinity());
  EXPECT_EQ(zero_weight.Solve().status, DRiemannCircleSolver::kDegenerate);
}

}  // namespace
