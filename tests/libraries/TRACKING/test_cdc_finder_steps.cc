// The central finder's later steps on hand-made records: stereo positions on a circle, and on a
// curling circle the crossing on its line, theta and z from stereo points, the link allowance of
// stereo wires, the spiral-turn link rule, the axial clone filter, the filter of circles that run
// on from a first turn's seed along a later turn, the joining of a slowing looper's returning half
// to its outgoing half, truncation of stereo series, and the stereo hits handed to the theta-z fit.
#include "CDCFinderTestKit.h"

#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

namespace {

using Finder = DTrackCandidate_factory_CDC;
using cdc_finder_test::TestFinder;

/// Wires, chamber hits and per-hit records that live as long as the fixture.
struct Records {
  DCDCWire* Wire(int ring, int straw, const DVector3& origin, const DVector3& udir,
                 float stereo = 0.0f, double length = 150.0) {
    wires.push_back(std::make_unique<DCDCWire>());
    DCDCWire* w = wires.back().get();
    w->ring = ring;
    w->straw = straw;
    w->origin = origin;
    w->udir = udir.Unit();
    w->stereo = stereo;
    w->L = length;
    w->phi = static_cast<float>(origin.Phi());
    return w;
  }
  Finder::DCDCTrkHit* Hit(const DCDCWire* wire, unsigned int index = 0) {
    chamber_hits.push_back(std::make_unique<DCDCTrackHit>());
    chamber_hits.back()->wire = wire;
    records.push_back(std::make_unique<Finder::DCDCTrkHit>());
    Finder::DCDCTrkHit* record = records.back().get();
    record->Reset();
    record->hit = chamber_hits.back().get();
    record->index = index;
    return record;
  }
  std::vector<std::unique_ptr<DCDCWire>> wires;
  std::vector<std::unique_ptr<DCDCTrackHit>> chamber_hits;
  std::vector<std::unique_ptr<Finder::DCDCTrkHit>> records;
};

DHelicalFit CircleFit(float x0, float y0, float r0, float h) {
  DHelicalFit fit;
  fit.x0 = x0;
  fit.y0 = y0;
  fit.r0 = r0;
  fit.h = h;
  return fit;
}

}  // namespace

TEST(CDCFinderStereo, PositionOnTheCircleAndItsTurningAngle) {
  TestFinder finder;
  Records r;
  // A wire through (10, 10) at a stereo angle of 0.1 rad, crossing the circle about (10, 0) of
  // radius 10 cm there (z = 0 at the wire's centre).
  const float stereo = 0.1f;
  const DCDCWire* wire = r.Wire(10, 1, DVector3(10.0, 10.0, 0.0),
                                DVector3(std::sin(stereo), 0.0, std::cos(stereo)), stereo);
  for (const float h : {1.0f, -1.0f}) {
    const DHelicalFit fit = CircleFit(10.0f, 0.0f, 10.0f, h);
    DVector3 pos;
    double var_z = 0.0, phi_stereo = 0.0;
    ASSERT_TRUE(finder.Calc_StereoPosition(wire, &fit, pos, var_z, phi_stereo, 0.0));
    EXPECT_NEAR(pos.X(), 10.0, 1e-9);
    EXPECT_NEAR(pos.Y(), 10.0, 1e-9);
    EXPECT_NEAR(pos.Z(), 0.0, 1e-9);
    // Along the circle's tangent the wire fixes no z: only its length bounds it.
    EXPECT_NEAR(var_z, 150.0 * 150.0 / 12.0, 1e-9);
    EXPECT_NEAR(phi_stereo, h > 0 ? 1.5 * M_PI : -0.5 * M_PI, 1e-9);
  }
  // A wire outside the circle misses it and leaves the outputs alone.
  const DCDCWire* far = r.Wire(20, 1, DVector3(40.0, 0.0, 0.0), DVector3(0.0, 0.1, 1.0), 0.1f);
  const DHelicalFit fit = CircleFit(10.0f, 0.0f, 10.0f, 1.0f);
  DVector3 pos(1.0, 2.0, 3.0);
  double var_z = 9.9e9, phi_stereo = 0.0;
  EXPECT_FALSE(finder.Calc_StereoPosition(far, &fit, pos, var_z, phi_stereo, 0.0));
  EXPECT_EQ(pos, DVector3(1.0, 2.0, 3.0));
  EXPECT_EQ(var_z, 9.9e9);
}

// A wire whose projection crosses the circle at an angle beta to its tangent places the hit's z
// within the straw's width over sin(beta) tan(stereo): the variance grows as 1 / sin^2(beta)
// where a curling track crosses the rings at a grazing angle.
TEST(CDCFinderStereo, ZVarianceGrowsAsTheWireCrossesTheCircleObliquely) {
  TestFinder finder;
  Records r;
  const float stereo = 0.1f;
  const double straight = std::pow(1.6 / std::sin(stereo), 2) / 12.0;
  const DHelicalFit fit = CircleFit(10.0f, 0.0f, 10.0f, 1.0f);
  for (const double beta_deg : {90.0, 30.0, 10.0}) {
    // Through (20, 0), where the tangent runs along y, turned by beta from it.
    const double beta = beta_deg * M_PI / 180.0;
    const DVector3 across(std::sin(beta), std::cos(beta), 0.0);
    const DCDCWire* wire = r.Wire(10, 1, DVector3(20.0, 0.0, 0.0),
                                  std::tan(stereo) * across + DVector3(0.0, 0.0, 1.0), stereo);
    DVector3 pos;
    double var_z = 0.0, phi_stereo = 0.0;
    ASSERT_TRUE(finder.Calc_StereoPosition(wire, &fit, pos, var_z, phi_stereo, 0.0));
    EXPECT_NEAR(pos.Perp(), 20.0, 1e-9);
    EXPECT_NEAR(var_z, straight / std::pow(std::sin(beta), 2), 1e-6 * var_z) << beta_deg;
  }
}

// Near its turning radius a curling circle meets a stereo wire twice within the wire's length, on
// the way out and on the way back. A track of tan(lambda) = sqrt(3) from z = 65 cm on the circle
// about (0, 12) of radius 12 cm passes the wire at the turning angle 2.9 rad, 0.24 rad before its
// turn; the wire's other crossing, at 3.3 rad, lies at the wire's centre, which is the one the
// rule of the nearer crossing takes. Told the circle's line, the finder takes the track's own.
TEST(CDCFinderStereo, ACurlingCirclesStereoHitLiesAtTheCrossingOnItsLine) {
  struct ChamberFinder : TestFinder {
    ChamberFinder() { dOuterRingRadius = 57.0; }
  } finder;
  Records r;
  const double rc = 12.0, tanl = std::sqrt(3.0), z_vertex = 65.0;
  auto on_circle = [rc](double phi) {
    return DVector3(rc * std::sin(phi), rc - rc * std::cos(phi), 0.0);
  };
  const double phi_track = 2.9, phi_ghost = 3.3;
  const DVector3 track =
      on_circle(phi_track) + DVector3(0.0, 0.0, z_vertex + rc * phi_track * tanl);
  const DVector3 ghost_xy = on_circle(phi_ghost);
  const float stereo = 0.1f;
  const DVector3 across = (ghost_xy - DVector3(track.X(), track.Y(), 0.0)).Unit();
  const DVector3 along = std::tan(stereo) * across + DVector3(0.0, 0.0, 1.0);
  const double reach = (ghost_xy - DVector3(track.X(), track.Y(), 0.0)).Mag() / std::tan(stereo);
  const DCDCWire* wire = r.Wire(9, 1, track + reach * along, along, stereo);

  DHelicalFit fit = CircleFit(0.0f, static_cast<float>(rc), static_cast<float>(rc), 1.0f);
  Finder::DCDCTrackCircle circle;
  circle.Reset();
  circle.fit = &fit;
  circle.dTheta = static_cast<float>(M_PI_2 - std::atan(tanl));
  circle.dVertexZ = static_cast<float>(z_vertex);
  ASSERT_TRUE(finder.Curls(fit));

  DVector3 pos;
  double var_z = 0.0, phi_stereo = 0.0;
  ASSERT_TRUE(finder.Calc_StereoPosition(wire, &fit, pos, var_z, phi_stereo, 0.0));
  EXPECT_NEAR(phi_stereo, phi_ghost, 1e-4);
  ASSERT_TRUE(finder.Take_CrossingNearerLine(wire, &circle, pos, phi_stereo));
  EXPECT_NEAR(phi_stereo, phi_track, 1e-4);
  EXPECT_NEAR((pos - track).Mag(), 0.0, 1e-3);
  // Taken, the track's crossing stays: the other one lies farther from the line.
  EXPECT_FALSE(finder.Take_CrossingNearerLine(wire, &circle, pos, phi_stereo));
}

// Points on the circle about (0, 50) through the beam line with z = 65 + 0.5 s.
TEST(CDCFinderThetaZ, RegressionRecoversTheLineThroughStereoPoints) {
  TestFinder finder;
  Records r;
  DHelicalFit fit = CircleFit(0.0f, 50.0f, 50.0f, 1.0f);
  fit.normal.SetXYZ(0.0, 0.0, 1.0);  // as a Riemann fit leaves it
  std::deque<Finder::DCDCTrkHit*> hits;
  const DCDCWire* wire = r.Wire(6, 1, DVector3(), DVector3(0.0, 0.0, 1.0), 0.07f);
  for (int k = 1; k <= 8; ++k) {
    const double s = 3.0 * k + 10.0;
    const double phase = -M_PI_2 + s / 50.0;
    Finder::DCDCTrkHit* hit = r.Hit(wire);
    hit->dStereoHitPos.SetXYZ(50.0 * std::cos(phase), 50.0 + 50.0 * std::sin(phase),
                              65.0 + 0.5 * s);
    hit->var_z = 1.0f;
    hit->dPhiStereo = static_cast<float>(s / 50.0);
    hit->dValidStereoHitPosFlag = true;
    hits.push_back(hit);
  }
  double theta = 0.0, z = 0.0, chisq = 0.0;
  ASSERT_TRUE(finder.Find_ThetaZ(&fit, hits, theta, z, chisq));
  EXPECT_NEAR(theta, M_PI_2 - std::atan(0.5), 2e-3);
  EXPECT_NEAR(z, 65.0, 0.05);
  EXPECT_LT(chisq, 1e-3);

  // Without a Riemann plane the histograms answer, with their chi-square: theta is the middle
  // of the range that every hit allows for vertices in [-100, 200] cm.
  fit.normal.SetXYZ(0.0, 0.0, 0.0);
  ASSERT_TRUE(finder.Find_ThetaZ(&fit, hits, theta, z, chisq));
  EXPECT_TRUE(chisq == 990000.0 || chisq == 9.9e8) << chisq;
  const double first_s = 13.0, last_s = 34.0, first_z = 65.0 + 0.5 * 13.0, last_z = 65.0 + 17.0;
  const double widest_lo = std::atan2(last_s, last_z + 100.0);
  const double narrowest_hi = std::atan2(first_s, first_z - 200.0);
  EXPECT_GT(theta, widest_lo);
  EXPECT_LT(theta, narrowest_hi);
}

TEST(CDCFinderLinking, StereoWiresWidenTheLinkAllowanceByTheirReach) {
  TestFinder finder;
  Records r;
  // Inner axial run at (20, 0); outer stereo run displaced across by d at radius 22.
  const DCDCWire* axial = r.Wire(4, 1, DVector3(20.0, 0.0, 0.0), DVector3(0.0, 0.0, 1.0));
  const float stereo = 0.1f;
  const double allowance = std::pow(4.0 + 75.0 * std::sin(stereo), 2);  // about 131.96 cm^2
  for (const double d2 : {allowance - 1.0, allowance + 1.0}) {
    const double d = std::sqrt(d2);
    const double phi = 2.0 * std::asin(0.5 * d / 22.0);  // chord d at radius 22
    const DCDCWire* outer = r.Wire(5, 1, DVector3(22.0 * std::cos(phi), 22.0 * std::sin(phi), 0.0),
                                   DVector3(0.0, std::sin(stereo), std::cos(stereo)), stereo);
    Finder::DCDCRingSeed inner_seed, outer_seed;
    inner_seed.hits = {r.Hit(axial)};
    outer_seed.hits = {r.Hit(outer)};
    // The distance between the two wires' centres, less their radial gap squared.
    const double transverse2 = (outer->origin - axial->origin).Mag2() - 4.0;
    EXPECT_EQ(finder.Attempt_SeedLink(inner_seed, outer_seed, Finder::WIRE_DIRECTION_AXIAL,
                                      Finder::WIRE_DIRECTION_STEREOLEFT),
              transverse2 < allowance)
        << transverse2;
    // Two stereo runs of the same orientation allow MAX_HIT_DIST2 only.
    EXPECT_FALSE(finder.Attempt_SeedLink(inner_seed, outer_seed, Finder::WIRE_DIRECTION_STEREORIGHT,
                                         Finder::WIRE_DIRECTION_STEREORIGHT));
  }
}

TEST(CDCFinderLinking, DefiniteSpiralTurnsLinkOnlyAlongTheirArm) {
  TestFinder finder;
  struct Case {
    std::vector<std::pair<int, int>> entries;  // (seed index, definite flag); seed is index 3
    bool as_inner, as_outer;
  };
  const Case cases[] = {
      {{{5, 1}}, false, true},          // definite +1 with another seed
      {{{3, 1}}, true, false},          // self entry, definite +1
      {{{5, 1}, {6, -1}}, true, true},  // both signs
      {{{5, 0}}, true, true},           // nothing definite
      {{{5, -1}}, true, false},         // definite -1 with another seed
  };
  for (const Case& c : cases) {
    Finder::DCDCSuperLayerSeed seed;
    seed.Reset();
    seed.dSeedIndex = 3;
    for (auto [index, definite] : c.entries)
      seed.dSpiralLinkParams[index] = Finder::DSpiralParams_t{1, definite, 10};
    EXPECT_EQ(finder.Check_IfShouldAttemptLink(&seed, true), c.as_inner);
    EXPECT_EQ(finder.Check_IfShouldAttemptLink(&seed, false), c.as_outer);
  }
}

TEST(CDCFinderFilter, ACircleSharingMoreThanTheCommonFractionWithALaterOneGoes) {
  for (const int shared : {3, 4}) {
    TestFinder finder;
    Records r;
    finder.dNumCDCHits = 40;
    // Circle V has 8 axial hits; circle W, after it, shares `shared` of them.
    auto seed_of = [&](std::vector<unsigned int> indices) {
      Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
      seed->dSuperLayer = 1;
      Finder::DCDCRingSeed ring_seed;
      const DCDCWire* w = r.Wire(1, 1, DVector3(10.0, 0.0, 0.0), DVector3(0.0, 0.0, 1.0));
      for (unsigned int index : indices)
        ring_seed.hits.push_back(r.Hit(w, index));
      seed->dCDCRingSeeds.push_back(ring_seed);
      return seed;
    };
    std::vector<unsigned int> v_hits{0, 1, 2, 3, 4, 5, 6, 7};
    std::vector<unsigned int> w_hits{30, 31, 32, 33};
    for (int k = 0; k < shared; ++k)
      w_hits.push_back(v_hits[k]);
    std::deque<Finder::DCDCTrackCircle*> circles{finder.Get_Resource_CDCTrackCircle(),
                                                 finder.Get_Resource_CDCTrackCircle()};
    circles[0]->Add_LastSuperLayerSeed(seed_of(v_hits));
    circles[1]->Add_LastSuperLayerSeed(seed_of(w_hits));
    Finder::DCDCTrackCircle* W = circles[1];
    finder.Set_HitBitPattern_Axial(circles);
    EXPECT_EQ(circles[0]->HitBitPattern.size(), 2u);  // 40 / 32 + 1 words
    finder.Filter_TrackCircles_Axial(circles);
    // 4 of 8 is above 0.49; 3 of 8 is not. The later circle always stays.
    ASSERT_EQ(circles.size(), shared == 4 ? 1u : 2u) << shared;
    EXPECT_EQ(circles.back(), W);
  }
}

// A slow pion at 90 degrees in 2 T turns first on a circle of 24 cm radius through the beam line,
// then, slowed down, on one of 19.5 cm that leaves from nearly the same point: 30-36 cm from the
// beam line the second turn runs some 6 cm inside the first. A circle that goes from the first
// turn's super-layer-1 seed on to the second turn's super-layer-4 seed follows the later turn
// and goes; one that stays on the first turn stays, and so does a circle inside the first turn
// that starts on a seed of its own (another track, or a later turn the later-turn filter judges).
TEST(CDCFinderFilter, ACircleThatRunsFromAFirstTurnsSeedOntoItsNextTurnGoes) {
  // The chamber's outermost ring, cm, which the run set-up reads from the geometry.
  struct ChamberFinder : TestFinder {
    ChamberFinder() { dOuterRingRadius = 57.0; }
  };
  constexpr double kFirstRadius = 24.0, kNextRadius = 19.5;
  // The point at distance rho from the beam line of a circle through it about (radius, 0).
  auto on_circle = [](double radius, double rho) {
    const double alpha = std::acos(rho / (2.0 * radius));
    return DVector3(rho * std::cos(alpha), rho * std::sin(alpha), 65.0);
  };
  struct Case {
    bool own_first_seed;
    double outer_radius;  // of the circle the super-layer-4 wires lie on
    bool kept;
  };
  for (const Case c : {Case{false, kNextRadius, false}, Case{false, kFirstRadius, true},
                       Case{true, kNextRadius, true}}) {
    ChamberFinder finder;
    Records r;
    auto axial_seed = [&](unsigned int super_layer, double radius, std::vector<double> distances) {
      Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
      seed->dSuperLayer = super_layer;
      for (double rho : distances) {
        Finder::DCDCRingSeed ring_seed;
        ring_seed.hits.push_back(
            r.Hit(r.Wire(1, 1, on_circle(radius, rho), DVector3(0.0, 0.0, 1.0))));
        seed->dCDCRingSeeds.push_back(ring_seed);
      }
      return seed;
    };
    auto circle = [&](std::deque<Finder::DCDCSuperLayerSeed*> axial, double radius) {
      Finder::DCDCTrackCircle* made = finder.Get_Resource_CDCTrackCircle();
      made->dSuperLayerSeeds_Axial = axial;
      made->fit = finder.Get_Resource_HelicalFit();
      made->fit->x0 = static_cast<float>(radius);
      made->fit->y0 = 0.0f;
      made->fit->r0 = static_cast<float>(radius);
      made->fit->h = 1.0f;
      return made;
    };
    const std::vector<double> inner{10.5, 12.2, 13.9, 15.6}, outer{30.8, 32.5, 34.2, 35.9};
    Finder::DCDCSuperLayerSeed* first_seed = axial_seed(1, kFirstRadius, inner);
    Finder::DCDCTrackCircle* first =
        circle({first_seed, axial_seed(4, kFirstRadius, outer)}, kFirstRadius);
    Finder::DCDCTrackCircle* other =
        circle({c.own_first_seed ? axial_seed(1, kNextRadius, inner) : first_seed,
                axial_seed(4, c.outer_radius, outer)},
               c.outer_radius);
    std::deque<Finder::DCDCTrackCircle*> circles{other, first};
    finder.Filter_TrackCircles_NestedTurns(circles);
    EXPECT_EQ(circles.size(), c.kept ? 2u : 1u) << c.own_first_seed << " " << c.outer_radius;
    EXPECT_EQ(circles.back(), first);
  }
}

// A slow pion at 90 degrees in 2 T leaves the beam line on a circle of 24 cm radius about
// (24, 0) and turns back 48 cm out, in super layer 6, slowed down to a circle of 22.5 cm that
// touches the first one there: its returning half runs about (25.5, 0) and misses the beam line
// by 3 cm. Near the turn the outgoing half's stereo seed went to a circle of better stereo fit,
// so its own circle now ends in super layer 4; the returning half, read from the beam line as a
// track of the other charge and fitted through it, ends on the seed that the turn joins to the
// one the outgoing half gave up, and comes out on a wider circle: one that would leave the
// chamber, or one that curls at the same z as the outgoing half with a better fit. Either way
// the returning half goes and the outgoing half stays. A circle that ends at that turn as well
// but whose wires, fitted free of the beam line, miss it by 8 cm is another track, from a
// vertex of its own, and stays; so do both halves when nothing records the seed given up.
TEST(CDCFinderFilter, TheReturningHalfOfASlowingLooperGoesBesideItsOutgoingHalf) {
  struct ChamberFinder : TestFinder {
    ChamberFinder() { dOuterRingRadius = 57.0; }
  };
  constexpr double kOutgoingRadius = 24.0, kTurn = 2.0 * kOutgoingRadius;
  // The point at distance rho from the beam line of the circle of radius `radius` that touches
  // the outgoing circle at the turn, on the side `side` of the x axis.
  auto on_circle = [](double radius, double rho, double side) {
    const double xc = kTurn - radius;
    const double x = (rho * rho + xc * xc - radius * radius) / (2.0 * xc);
    return DVector3(x, side * std::sqrt(rho * rho - x * x), 65.0);
  };
  struct Case {
    double returning_radius;  // of the circle the returning circle's wires lie on
    bool given_up_recorded;
    bool returning_curls;  // the returning circle's own fit
    bool merged;
  };
  // Wires on a circle of 22.5 cm about (25.5, 0) miss the beam line by 3 cm; on one of 20 cm
  // about (28, 0), by 8 cm.
  for (const Case c : {Case{22.5, true, false, true}, Case{22.5, true, true, true},
                       Case{20.0, true, false, false}, Case{22.5, false, false, false}}) {
    ChamberFinder finder;
    Records r;
    auto axial_seed = [&](unsigned int super_layer, double radius, double side) {
      Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
      seed->dSuperLayer = super_layer;
      const double first = super_layer == 1 ? 10.5 : 25.0;
      for (int ring = 0; ring < 4; ++ring) {
        Finder::DCDCRingSeed ring_seed;
        ring_seed.hits.push_back(r.Hit(r.Wire(
            ring + 1, 1, on_circle(radius, first + 1.7 * ring, side), DVector3(0.0, 0.0, 1.0))));
        seed->dCDCRingSeeds.push_back(ring_seed);
      }
      return seed;
    };
    auto turn_seed = [&](unsigned int index) {
      Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
      seed->dSuperLayer = 6;
      seed->dSeedIndex = index;
      seed->dSpiralLinkParams[static_cast<int>(1 - index)] = {1, 1, 24};
      return seed;
    };
    auto circle = [&](std::deque<Finder::DCDCSuperLayerSeed*> axial, float x0, float y0, float r0,
                      float h, float chisq) {
      Finder::DCDCTrackCircle* made = finder.Get_Resource_CDCTrackCircle();
      made->dSuperLayerSeeds_Axial = axial;
      made->fit = finder.Get_Resource_HelicalFit();
      made->fit->x0 = x0;
      made->fit->y0 = y0;
      made->fit->r0 = r0;
      made->fit->h = h;
      made->dVertexZ = 65.0f;
      made->dWeightedChiSqPerDF = chisq;
      return made;
    };
    Finder::DCDCTrackCircle* outgoing =
        circle({axial_seed(1, kOutgoingRadius, 1.0), axial_seed(4, kOutgoingRadius, 1.0)},
               kOutgoingRadius, 0.0f, kOutgoingRadius, 1.0f, 2.0f);
    if (c.given_up_recorded) outgoing->dStrippedStereoSeeds.push_back(turn_seed(0));
    // Through the beam line and near the turn: 26 cm about (24, -10), which curls, or 32 cm
    // about (24, -21.2), which would leave the chamber.
    Finder::DCDCTrackCircle* returning = circle(
        {axial_seed(1, c.returning_radius, -1.0), axial_seed(4, c.returning_radius, -1.0)}, 24.0f,
        c.returning_curls ? -10.0f : -21.17f, c.returning_curls ? 26.0f : 32.0f, -1.0f, 1.0f);
    returning->dSuperLayerSeeds_OuterStereo = {{turn_seed(1)}};
    ASSERT_EQ(finder.Curls(*returning->fit), c.returning_curls);
    ASSERT_TRUE(finder.Curls(*outgoing->fit));
    std::deque<Finder::DCDCTrackCircle*> circles{returning, outgoing};
    finder.Filter_TrackCircles_CurlingArms(circles);
    EXPECT_EQ(circles.size(), c.merged ? 1u : 2u)
        << c.returning_radius << " " << c.given_up_recorded << " " << c.returning_curls;
    EXPECT_NE(std::find(circles.begin(), circles.end(), outgoing), circles.end())
        << c.returning_radius << " " << c.given_up_recorded << " " << c.returning_curls;
  }
}

// A slow pion at 90 degrees in 2 T turns first on a circle of 24 cm radius about (24, 0), then,
// slowed down, on circles about nearly that centre that no longer reach the beam line. A circle
// held at the beam line that takes the first turn's returning half in super layers 1 and 4 (on
// 22 cm about (24, 0)) and the next turn's in super layer 2 (on 16 cm) comes out so wide that it
// would leave the chamber, though none of its wires lies outside the first turn's circle; fitted
// free of the beam line its wires lie on no one circle, the farthest 2.1 cm off the best one,
// more than a straw's diameter, and they give a centre far from the first turn's. It is the pion's
// and goes. Held at the beam line on a circle that curls it is judged by its centre alone, and
// stays; so does a track of its own from a vertex inside the pion's circle (on 14 cm about (5,
// 20)), whose fit would leave as well.
TEST(CDCFinderFilter, ACircleOfALoopersTurnsMixedThatWouldLeaveTheChamberGoes) {
  struct ChamberFinder : TestFinder {
    ChamberFinder() { dOuterRingRadius = 57.0; }
  };
  constexpr double kFirstRadius = 24.0;
  // The point at distance rho from the beam line of the circle of radius `radius` about
  // (kFirstRadius, 0).
  auto about_first_centre = [](double radius, double rho) {
    const double x =
        (rho * rho + kFirstRadius * kFirstRadius - radius * radius) / (2.0 * kFirstRadius);
    return DVector3(x, std::sqrt(rho * rho - x * x), 65.0);
  };
  // The point at distance rho from the beam line of the circle of 14 cm about (5, 20).
  auto of_its_own = [](double, double rho) {
    const double xc = 5.0, yc = 20.0, radius = 14.0, d = std::hypot(xc, yc);
    const double along = (rho * rho - radius * radius + d * d) / (2.0 * d);
    const double across = std::sqrt(rho * rho - along * along);
    return DVector3((along * xc - across * yc) / d, (along * yc + across * xc) / d, 65.0);
  };
  struct Arc {
    unsigned int super_layer;
    double radius;
  };
  struct Case {
    bool of_the_looper;  // the wires: of the pion's turns mixed, or of a track of its own
    bool runs_out;       // the circle's own fit, held at the beam line
    bool kept;
  };
  for (const Case c : {Case{true, true, false}, Case{true, false, true}, Case{false, true, true}}) {
    ChamberFinder finder;
    Records r;
    auto seed_on = [&](auto&& point, Arc arc) {
      Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
      seed->dSuperLayer = arc.super_layer;
      const double first = arc.super_layer == 1 ? 10.5 : arc.super_layer == 2 ? 20.0 : 30.8;
      for (int ring = 0; ring < 3; ++ring) {
        Finder::DCDCRingSeed ring_seed;
        ring_seed.hits.push_back(r.Hit(
            r.Wire(ring + 1, 1, point(arc.radius, first + 1.7 * ring), DVector3(0.0, 0.0, 1.0))));
        seed->dCDCRingSeeds.push_back(ring_seed);
      }
      return seed;
    };
    auto circle = [&](std::deque<Finder::DCDCSuperLayerSeed*> axial, float x0, float y0) {
      Finder::DCDCTrackCircle* made = finder.Get_Resource_CDCTrackCircle();
      made->dSuperLayerSeeds_Axial = axial;
      made->fit = finder.Get_Resource_HelicalFit();
      made->fit->x0 = x0;
      made->fit->y0 = y0;
      made->fit->r0 = std::hypot(x0, y0);
      made->fit->h = -1.0f;
      return made;
    };
    Finder::DCDCTrackCircle* first = circle({seed_on(about_first_centre, {1, kFirstRadius}),
                                             seed_on(about_first_centre, {4, kFirstRadius})},
                                            static_cast<float>(kFirstRadius), 0.0f);
    // Through the beam line: 77 cm about (60, 48), which would leave, or 26 cm about (24, 10).
    const float x0 = c.runs_out ? 60.0f : 24.0f, y0 = c.runs_out ? 48.0f : 10.0f;
    Finder::DCDCTrackCircle* other =
        c.of_the_looper
            ? circle(
                  {seed_on(about_first_centre, {1, 22.0}), seed_on(about_first_centre, {2, 16.0}),
                   seed_on(about_first_centre, {4, 22.0})},
                  x0, y0)
            : circle({seed_on(of_its_own, {1, 0.0}), seed_on(of_its_own, {2, 0.0})}, x0, y0);
    ASSERT_EQ(finder.Curls(*other->fit), !c.runs_out);
    ASSERT_TRUE(finder.Curls(*first->fit));
    std::deque<Finder::DCDCTrackCircle*> circles{other, first};
    finder.Filter_TrackCircles_LaterTurns(circles);
    EXPECT_EQ(circles.size(), c.kept ? 2u : 1u) << c.of_the_looper << " " << c.runs_out;
    EXPECT_EQ(circles.back(), first) << c.of_the_looper << " " << c.runs_out;
  }
}

TEST(CDCFinderTruncation, ClippedSeriesThatRepeatAnotherAreRemoved) {
  Finder::DCDCSuperLayerSeed seeds[7];
  for (unsigned int i = 0; i < 7; ++i) {
    seeds[i].Reset();
    seeds[i].dSuperLayer = i + 1;
  }
  Finder::DCDCTrackCircle circle;
  circle.Reset();
  circle.dSuperLayerSeeds_Axial = {&seeds[0], &seeds[3]};
  circle.dSuperLayerSeeds_InnerStereo = {{&seeds[1], &seeds[2]}, {&seeds[1]}};
  circle.dSuperLayerSeeds_OuterStereo = {{&seeds[4]}};
  circle.dHasNonTruncatedSeedsFlag_InnerStereo = true;
  circle.Truncate_Circle(2);
  EXPECT_EQ(circle.dSuperLayerSeeds_Axial.size(), 1u);
  ASSERT_EQ(circle.dSuperLayerSeeds_InnerStereo.size(), 1u);
  EXPECT_EQ(circle.dSuperLayerSeeds_InnerStereo[0].size(), 1u);
  EXPECT_TRUE(circle.dSuperLayerSeeds_OuterStereo.empty());
  // The second series kept all its seeds, so the region still has untruncated seeds.
  EXPECT_TRUE(circle.dHasNonTruncatedSeedsFlag_InnerStereo);

  // The truncated circle is a subset of a circle with the same super-layer-1 seed and more.
  Finder::DCDCTrackCircle full;
  full.Reset();
  full.dSuperLayerSeeds_Axial = {&seeds[0], &seeds[3], &seeds[6]};
  EXPECT_TRUE(full.Check_IfInputIsSubset(&circle));
  EXPECT_FALSE(circle.Check_IfInputIsSubset(&full));
}

// A stray hit that the unused-hit step adds to a super layer the circle already has joins the
// hits of that super layer in the theta-z fit instead of replacing them.
TEST(CDCFinderStereo, AStrayHitJoinsTheSeedsOfItsSuperLayer) {
  TestFinder finder;
  Records r;
  const DCDCWire* wire = r.Wire(6, 1, DVector3(20.0, 0.0, 0.0), DVector3(0.0, 0.1, 1.0), 0.1f);
  auto stereo_seed = [&](int hits) {
    Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
    seed->dSuperLayer = 2;
    Finder::DCDCRingSeed ring_seed;
    for (int k = 0; k < hits; ++k) {
      Finder::DCDCTrkHit* hit = r.Hit(wire);
      hit->dValidStereoHitPosFlag = true;
      ring_seed.hits.push_back(hit);
    }
    seed->dCDCRingSeeds.push_back(ring_seed);
    return seed;
  };
  Finder::DCDCTrackCircle* circle = finder.Get_Resource_CDCTrackCircle();
  circle->dSuperLayerSeeds_InnerStereo = {{stereo_seed(4), stereo_seed(1)}};
  std::deque<Finder::DCDCTrkHit*> combo;
  finder.Select_ThetaZStereoHits(circle, 0, -1, false, combo);
  EXPECT_EQ(combo.size(), 5u);
}
