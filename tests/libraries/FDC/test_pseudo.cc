// Pseudo-points: strip charges made from a known point, with strip planes, cell offsets and
// resolutions that differ from layer to layer, give the point back; the strip centroid fit on
// its own; the wire-only points of wire crossings.
#include "FDCTestKit.h"

#include <FDC/DFDCCathodeCluster.h>
#include <FDC/DFDCGeometry.h>
#include <FDC/DFDCIntersection.h>
#include <FDC/DFDCPseudo_factory.h>

#include <TH2F.h>
#include <TROOT.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using fdc_test::Calibration;
using fdc_test::Loop;
using fdc_test::MakeHit;

/// The strip response the centroid fit assumes: (A/4) [tanh(k (d + 0.4)) - tanh(k (d - 0.4))],
/// d = 2 (x0 - X).
double Response(double A, double k, double x0, double X) {
  const double d = 2.0 * (x0 - X);
  return 0.25 * A * (std::tanh(k * (d + 0.4)) - std::tanh(k * (d - 0.4)));
}

/// Five strip hits of one strip plane around the strip coordinate `x0`, with pulse heights of
/// amplitude A and charges of amplitude Aq from the same response, all at time t.
std::vector<DFDCHit> StripHits(const std::vector<DFDCCathode*>& strips, int gLayer, int plane,
                               double x0, double A, double Aq, double k, float t) {
  size_t nearest = 0;
  for (size_t s = 0; s < strips.size(); ++s) {
    if (std::fabs(strips[s]->u - x0) < std::fabs(strips[nearest]->u - x0)) nearest = s;
  }
  std::vector<DFDCHit> hits;
  for (size_t s = nearest - 2; s <= nearest + 2; ++s) {
    const double X = strips[s]->u;
    hits.push_back(MakeHit(gLayer, plane, static_cast<int>(s) + 1, t,
                           static_cast<float>(Response(Aq, k, x0, X)),
                           static_cast<float>(Response(A, k, x0, X))));
  }
  return hits;
}

/// The strip coordinate of the layer point (x, y) for a strip angle phi: -(x cos phi + y sin phi).
double StripCoordinate(double x, double y, float phi) {
  return -(x * std::cos(phi) + y * std::sin(phi));
}

TEST(FDCPseudo, StripChargesFromAKnownPointGiveItBack) {
  Calibration calib;
  Loop fdc;
  fdc_test::Geometry geometry(*fdc.app);
  struct Case {
    int layer;
    double x, y;  // in the layer's frame: across and along the wires
  };
  const Case cases[] = {{8, 10.3, -7.2}, {1, -30.15, 20.4}, {24, 0.4, 35.05}};
  for (const Case& c : cases) {
    const size_t ilay = static_cast<size_t>(c.layer - 1);
    const float phi_u = geometry.strips[2 * ilay][0]->angle;
    const float phi_v = geometry.strips[2 * ilay + 1][0]->angle;
    const double u_true = StripCoordinate(c.x, c.y, phi_u);
    const double v_true = StripCoordinate(c.x, c.y, phi_v);

    // u clusters (plane 3) are measured on the layer's second strip plane, v clusters (plane 1)
    // on its first.
    fdc.source.hits =
        StripHits(geometry.strips[2 * ilay + 1], c.layer, 3, u_true, 900, 1200, 0.8, 20);
    for (const DFDCHit& hit :
         StripHits(geometry.strips[2 * ilay], c.layer, 1, v_true, 700, 800, 1.3, 26))
      fdc.source.hits.push_back(hit);
    const int wire = static_cast<int>(std::lround(c.x + 48.5));
    fdc.source.hits.push_back(MakeHit(c.layer, 2, wire, 31));
    fdc.source.supply_hits = true;
    const DFDCWire* w = geometry.wires[ilay][static_cast<size_t>(wire - 1)];
    // A truth hit where the point will lie, another of the central chamber at the same place.
    const double ux = w->udir.x();
    const double uy = w->udir.y();
    const double w_expected = w->u - Calibration::XShift(c.layer);
    const double s_expected = c.y - Calibration::YShift(c.layer);
    DMCTrackHit truth;
    truth.system = SYS_FDC;
    truth.r = static_cast<float>(
        std::hypot(uy * w_expected + ux * s_expected, uy * s_expected - ux * w_expected));
    truth.phi = static_cast<float>(
        std::atan2(uy * s_expected - ux * w_expected, uy * w_expected + ux * s_expected));
    truth.z = static_cast<float>(w->origin.z());
    DMCTrackHit other = truth;
    other.system = SYS_CDC;
    fdc.source.truth = {other, truth};

    fdc.Event(1, 1);
    const auto points = fdc.Get<DFDCPseudo>();
    ASSERT_EQ(points.size(), 1u) << c.layer;
    const DFDCPseudo& p = *points[0];
    const double xshift = Calibration::XShift(c.layer);
    const double yshift = Calibration::YShift(c.layer);
    EXPECT_NEAR(p.u, u_true, 1e-3) << c.layer;
    EXPECT_NEAR(p.v, v_true, 1e-3) << c.layer;
    EXPECT_NEAR(p.w_c, c.x - xshift, 1e-3) << c.layer;
    EXPECT_NEAR(p.s, c.y - yshift, 1e-3) << c.layer;
    EXPECT_NEAR(p.w, w->u - xshift, 1e-6);
    EXPECT_EQ(p.wire->layer, c.layer);
    EXPECT_EQ(p.wire->wire, wire);
    EXPECT_FLOAT_EQ(p.phi_u, phi_u);
    EXPECT_FLOAT_EQ(p.phi_v, phi_v);
    EXPECT_DOUBLE_EQ(p.time, 23.0);  // mean of the two centroids; the wire's 31 ns take no part
    EXPECT_EQ(p.status, 6);
    EXPECT_NEAR(p.q, (1200 + 800) / 2.0, 0.5);
    EXPECT_NEAR(p.dE, 2.3561353139433276e-9 * p.q, 1e-15);
    EXPECT_NEAR(p.ds, 0.02 / (0.0005 * (900 + 700)) + 0.01, 1e-5);
    // The point on its wire, at s along it, in the hall.
    EXPECT_NEAR(p.xy.X(), uy * p.w + ux * p.s, 1e-9);
    EXPECT_NEAR(p.xy.Y(), uy * p.s - ux * p.w, 1e-9);
    EXPECT_NEAR(p.covxx + p.covyy, 0.08333333333333333 + 0.0075, 1e-12);
    std::vector<const DFDCCathodeCluster*> clusters;
    p.Get(clusters);
    ASSERT_EQ(clusters.size(), 2u);
    EXPECT_EQ(clusters[0]->plane, 1);  // v first
    EXPECT_EQ(clusters[1]->plane, 3);
    const DMCTrackHit* matched = nullptr;
    p.GetSingle(matched);
    ASSERT_NE(matched, nullptr);
    EXPECT_EQ(matched->system, SYS_FDC);
  }
}

// The whole chain from digitised strip pulses: each strip's own gain and time offset enter, so a
// constant taken from another strip or plane moves the point or its time.
TEST(FDCPseudo, DigitisedStripPulsesThroughTheirOwnConstantsGiveThePointBack) {
  Calibration calib;
  Loop fdc;
  fdc_test::Geometry geometry(*fdc.app);
  const int layer = 15;  // package 3, chamber 3
  const uint32_t package = 3, chamber = 3;
  const size_t ilay = layer - 1;
  const double x = -12.6, y = 17.3;
  const float phi_u = geometry.strips[2 * ilay][0]->angle;
  const float phi_v = geometry.strips[2 * ilay + 1][0]->angle;
  struct Plane {
    uint32_t view;
    size_t strip_plane, row;
    double centre;
    uint32_t time;
  };
  const Plane planes[] = {
      {3, 2 * ilay + 1, 2 * (chamber - 1) + 1, StripCoordinate(x, y, phi_u), 400},
      {1, 2 * ilay, 2 * (chamber - 1), StripCoordinate(x, y, phi_v), 420},
  };
  double peak_times[2] = {0, 0};
  for (size_t i = 0; i < 2; ++i) {
    const Plane& plane = planes[i];
    const auto& strips = geometry.strips[plane.strip_plane];
    size_t nearest = 0;
    for (size_t k = 0; k < strips.size(); ++k) {
      if (std::fabs(strips[k]->u - plane.centre) < std::fabs(strips[nearest]->u - plane.centre))
        nearest = k;
    }
    for (size_t k = nearest - 2; k <= nearest + 2; ++k) {
      const double gain = Calibration::Gain(static_cast<int>(package), plane.row, k);
      const double height = Response(2.0e5, 0.9, plane.centre, strips[k]->u);
      fdc_test::StripPulse pulse{package, chamber,   plane.view, static_cast<uint32_t>(k + 1),
                                 0,       plane.time};
      pulse.peak = pulse.pedestal_record + static_cast<uint32_t>(std::lround(height / gain));
      pulse.integral = 1000 + static_cast<uint32_t>(std::lround(height / (0.5 * gain)));
      fdc.source.strips.push_back(pulse);
    }
    peak_times[i] = plane.time * 0.25 -
                    Calibration::StripOffset(static_cast<int>(package), plane.row, nearest) + 5;
  }
  const int wire = static_cast<int>(std::lround(x + 48.5));
  fdc.source.wires = {{package, chamber, static_cast<uint32_t>(wire), 700}};
  fdc.Event(1, 1);
  const auto points = fdc.Get<DFDCPseudo>();
  ASSERT_EQ(points.size(), 1u);
  EXPECT_NEAR(points[0]->u, planes[0].centre, 1e-3);
  EXPECT_NEAR(points[0]->v, planes[1].centre, 1e-3);
  EXPECT_NEAR(points[0]->w_c, x - Calibration::XShift(layer), 1e-3);
  EXPECT_NEAR(points[0]->s, y - Calibration::YShift(layer), 1e-3);
  EXPECT_NEAR(points[0]->time, 0.5 * (peak_times[0] + peak_times[1]), 1e-4);
  EXPECT_NEAR(points[0]->q, 2.0e5, 2.0e5 * 1e-4);  // the charges carry the same response
}

TEST(FDCPseudo, WireHitsAreMatchedAcrossTheWiresAndCentroidsInTime) {
  Calibration calib;
  fdc_test::Geometry geometry(*Loop().app);
  const size_t ilay = 4;  // layer 5
  const float phi_u = geometry.strips[2 * ilay][0]->angle;
  const float phi_v = geometry.strips[2 * ilay + 1][0]->angle;
  const double x = 5.2;
  const double y = 12.0;
  auto points_for = [&](std::vector<int> wires, float t_u, float t_v,
                        std::vector<std::string> args) {
    args.push_back("-PBFIELD_MAP=Const:-2.0");
    Loop fdc(args);
    fdc.source.hits = StripHits(geometry.strips[2 * ilay + 1], 5, 3, StripCoordinate(x, y, phi_u),
                                900, 900, 1.0, t_u);
    for (const DFDCHit& hit : StripHits(geometry.strips[2 * ilay], 5, 1,
                                        StripCoordinate(x, y, phi_v), 900, 900, 1.0, t_v))
      fdc.source.hits.push_back(hit);
    for (int wire : wires)
      fdc.source.hits.push_back(MakeHit(5, 2, wire, 0));
    fdc.source.supply_hits = true;
    fdc.Event(1, 1);
    std::vector<int> made;
    for (const DFDCPseudo* p : fdc.Get<DFDCPseudo>())
      made.push_back(p->wire->wire);
    return made;
  };
  // Wire 54 lies at 5.5 cm, 0.3 cm from the crossing; 53 and 55 at 0.7 cm.
  EXPECT_EQ(points_for({53, 54, 55}, 0, 10, {}), (std::vector<int>{54}));
  EXPECT_EQ(points_for({54}, 0, 10.5, {}), (std::vector<int>{}));
  // Of consecutive hits on one wire only the first counts; another wire between them resets.
  EXPECT_EQ(points_for({54, 54}, 0, 0, {}), (std::vector<int>{54}));
  EXPECT_EQ(points_for({54, 60, 54}, 0, 0, {}), (std::vector<int>{54, 54}));
  // A wire outside the plane is reported and leaves the previous wire as it was.
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(points_for({54, 97, 54}, 0, 0, {}), (std::vector<int>{54}));
  EXPECT_THAT(::testing::internal::GetCapturedStderr(), ::testing::HasSubstr("Bad wire 97"));
  // r^2 = 5.5^2 + 12^2 = 174.25: outside a fiducial radius of 13 cm.
  EXPECT_EQ(points_for({54}, 0, 0, {"-PFDC:ROUT_FIDUCIAL=13"}), (std::vector<int>{}));
  EXPECT_EQ(points_for({54}, 0, 0, {"-PFDC:MAX_ALLOWED_FDC_HITS=10"}), (std::vector<int>{}));
}

TEST(FDCPseudo, DebuggingHistogramsAreMadeOnceAndFilled) {
  Calibration calib;
  Loop fdc({"-PBFIELD_MAP=Const:-2.0", "-PFDC:DEBUG_HISTS=1"});
  fdc_test::Geometry geometry(*fdc.app);
  const size_t ilay = 6;  // layer 7
  const float phi_u = geometry.strips[2 * ilay][0]->angle;
  const float phi_v = geometry.strips[2 * ilay + 1][0]->angle;
  fdc.source.hits = StripHits(geometry.strips[2 * ilay + 1], 7, 3, StripCoordinate(3.2, 4.0, phi_u),
                              900, 900, 1.0, 0);
  for (const DFDCHit& hit : StripHits(geometry.strips[2 * ilay], 7, 1,
                                      StripCoordinate(3.2, 4.0, phi_v), 900, 900, 1.0, 0))
    fdc.source.hits.push_back(hit);
  fdc.source.hits.push_back(MakeHit(7, 2, 52, 0));
  fdc.source.supply_hits = true;
  for (uint64_t event = 1; event <= 2; ++event) {
    fdc.Event(1, event);
    ASSERT_EQ(fdc.Get<DFDCPseudo>().size(), 1u);
  }
  const auto* hxy = dynamic_cast<TH2F*>(gROOT->FindObject("Hxy6"));
  const auto* dx = dynamic_cast<TH2F*>(gROOT->FindObject("dx_vs_dE"));
  const auto* layer_one = dynamic_cast<TH2F*>(gROOT->FindObject("tv_vs_tu"));
  ASSERT_TRUE(hxy && dx && layer_one);
  EXPECT_EQ(hxy->GetEntries(), 2.0);
  EXPECT_EQ(dx->GetEntries(), 2.0);
  EXPECT_EQ(layer_one->GetEntries(), 0.0);  // filled for layer 1 only
  EXPECT_STREQ(dynamic_cast<TH2F*>(gROOT->FindObject("ut_vs_u"))->GetTitle(), "u time  vs u");
}

/// A factory whose strip table is one plane of strips at 0.5 cm pitch, strip s at 0.5 (s - 1).
class CentroidFit : public ::testing::Test {
 protected:
  CentroidFit() {
    factory.fdccathodes.resize(2);
    for (int s = 1; s <= 192; ++s) {
      auto* strip = new DFDCCathode;
      strip->strip = s;
      strip->u = 0.5f * static_cast<float>(s - 1);
      factory.fdccathodes[0].push_back(strip);
    }
  }
  std::vector<DFDCPseudo_factory::centroid_t> Fit(const std::vector<float>& heights) {
    hits.clear();
    for (size_t i = 0; i < heights.size(); ++i)
      hits.push_back(MakeHit(1, 1, 20 + static_cast<int>(i), 10.0f * i, 1.0f, heights[i]));
    std::vector<const DFDCHit*> members;
    for (const DFDCHit& hit : hits)
      members.push_back(&hit);
    std::vector<DFDCPseudo_factory::centroid_t> centroids;
    for (size_t peak = 0; peak < members.size(); ++peak)
      factory.FindCentroid(members, peak, centroids);
    return centroids;
  }
  DFDCPseudo_factory factory;
  std::vector<DFDCHit> hits;
};

TEST_F(CentroidFit, OnlyStrictMaximaAwayFromTheEdgesGiveCentroids) {
  EXPECT_EQ(Fit({10, 30}).size(), 0u);
  EXPECT_EQ(Fit({10, 30, 30, 10}).size(), 0u);
  const auto symmetric = Fit({10, 30, 10});
  ASSERT_EQ(symmetric.size(), 1u);
  EXPECT_NEAR(symmetric[0].pos, 0.5 * 20, 1e-6);  // strip 21
  EXPECT_EQ(symmetric[0].numstrips, 3);
  EXPECT_FLOAT_EQ(symmetric[0].t, 10.0f);  // the peak strip's time, not the mean
  EXPECT_EQ(symmetric[0].t_rms, 0.0);
  EXPECT_EQ(Fit({10, 40, 10, 30, 10}).size(), 2u);
}

TEST_F(CentroidFit, AStripOutsideTheRunsTableGivesNoCentroid) {
  hits = {MakeHit(1, 1, 191, 0, 1, 10), MakeHit(1, 1, 192, 0, 1, 30), MakeHit(1, 1, 193, 0, 1, 10)};
  std::vector<const DFDCHit*> members{&hits[0], &hits[1], &hits[2]};
  std::vector<DFDCPseudo_factory::centroid_t> centroids;
  testing::internal::CaptureStderr();
  EXPECT_EQ(factory.FindCentroid(members, 1, centroids), VALUE_OUT_OF_RANGE);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("strip 193 of strip plane 1"),
            std::string::npos);
  hits = {MakeHit(3, 1, 10, 0, 1, 10), MakeHit(3, 1, 11, 0, 1, 30), MakeHit(3, 1, 12, 0, 1, 10)};
  testing::internal::CaptureStderr();
  EXPECT_EQ(factory.FindCentroid(members, 1, centroids), VALUE_OUT_OF_RANGE);  // layer 3
  EXPECT_NE(testing::internal::GetCapturedStderr().find("no strip plane for gLayer=3"),
            std::string::npos);
  EXPECT_TRUE(centroids.empty());
}

TEST_F(CentroidFit, ANewtonStepFromASingularMatrixEndsTheFit) {
  const DMatrix3x1 N(10.0, 30.0, 10.0);
  const DMatrix3x1 X(0.0, 0.5, 1.0);
  const DMatrix3x1 F(1.0, 1.0, 1.0);
  const DMatrix3x1 par(0.5, 100.0, 1.0);
  DMatrix3x1 newpar(7.0, 7.0, 7.0);
  EXPECT_EQ(factory.FindNewParmVec(N, X, F, DMatrix3x3(), par, newpar), UNRECOVERABLE_ERROR);
  EXPECT_EQ(newpar(0), 7.0);
  EXPECT_EQ(factory.FindNewParmVec(N, X, DMatrix3x1(), DMatrix3x3(), par, newpar),
            VALUE_OUT_OF_RANGE);
}

TEST(FDCWiresOnly, EachCrossingGivesAPointOnEachOfItsWires) {
  Calibration calib;
  Loop fdc;
  fdc.source.hits = {MakeHit(2, 2, 50, 12.5f), MakeHit(3, 2, 40, 14.0f), MakeHit(3, 2, 60, 16.0f)};
  fdc.source.supply_hits = true;
  fdc.Event(1, 1);
  const auto crossings = fdc.Get<DFDCIntersection>();
  const auto points = fdc.Get<DFDCPseudo>("WIRESONLY");
  ASSERT_EQ(crossings.size(), 2u);
  ASSERT_EQ(points.size(), 4u);
  for (size_t i = 0; i < points.size(); ++i) {
    const DFDCIntersection& crossing = *crossings[i / 2];
    const DFDCPseudo& p = *points[i];
    const DFDCWire* wire = i % 2 == 0 ? crossing.wire1 : crossing.wire2;
    const DFDCHit* hit = i % 2 == 0 ? crossing.hit1 : crossing.hit2;
    EXPECT_EQ(p.wire, wire);
    EXPECT_DOUBLE_EQ(p.time, hit->t);
    EXPECT_EQ(p.status, 1);
    EXPECT_DOUBLE_EQ(p.dw, 0.2886751345948129);
    EXPECT_DOUBLE_EQ(p.xy.X(), crossing.pos.x());
    EXPECT_DOUBLE_EQ(p.xy.Y(), crossing.pos.y());
    // The point is w across and s along its wire, from the wire's centre.
    const double ux = wire->udir.x();
    const double uy = wire->udir.y();
    const double along =
        (crossing.pos.x() - wire->origin.x()) * ux + (crossing.pos.y() - wire->origin.y()) * uy;
    EXPECT_NEAR(p.s, along, 1e-9);
    EXPECT_NEAR(p.w, wire->u, 1e-5);
    EXPECT_NEAR(p.covxx, 1.0 / 12, 1e-7);
    EXPECT_NEAR(p.covyy, 1.0 / 12, 1e-7);
    EXPECT_NEAR(p.covxy, 0.0, 1e-12);
    EXPECT_TRUE(p.GetAssociatedObjects().empty());
  }
}

}  // namespace
