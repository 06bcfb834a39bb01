// The central finder's first stages on a small synthetic chamber: pools, hit intake, ring and
// super-layer seeds, azimuth ranges and the rejection of crowded seeds.
#include "CDCFinderTestKit.h"

#include <TRACKING/finding/DTrackCandidate_factory_CDC.h>

#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

namespace {

using Finder = DTrackCandidate_factory_CDC;
using cdc_finder_test::TestFinder;

/// Axial straws on rings of radius 10 + 1.6 ring cm, straws 1.6 cm apart, straw 1 at phi 0.
struct Chamber {
  static double Radius(int ring) { return 10.0 + 1.6 * ring; }
  static int Straws(int ring) {
    return static_cast<int>(std::lround(2.0 * M_PI * Radius(ring) / 1.6));
  }

  /// The straw of a ring nearest the azimuth phi (rad, in [0, 2 pi)).
  static int At(int ring, double phi) {
    return static_cast<int>(std::lround(phi * Straws(ring) / (2.0 * M_PI))) + 1;
  }

  const DCDCWire* Wire(int ring, int straw) {
    DCDCWire& w = wires.emplace_back();
    w.ring = ring;
    w.straw = straw;
    const double phi = 2.0 * M_PI * (straw - 1) / Straws(ring);
    w.phi = static_cast<float>(phi > M_PI ? phi - 2.0 * M_PI : phi);
    w.origin.SetXYZ(Radius(ring) * std::cos(phi), Radius(ring) * std::sin(phi), 0.0);
    w.udir.SetXYZ(0.0, 0.0, 1.0);
    w.L = 150.0;
    return &w;
  }

  void SetStraws(Finder& finder) {
    for (int ring = 1; ring <= 28; ++ring)
      finder.dNumStrawsPerRing[ring - 1] = Straws(ring);
  }

  std::deque<DCDCWire> wires;
};

/// One event of central hits on (ring, straw) with drift times.
struct Event {
  explicit Event(const std::vector<std::pair<int, int>>& straws, float tdrift = 100.0f) {
    auto* factory = new mota::JFactory<DCDCTrackHit>();
    loop.AddFactory(factory);
    loop.PrepareForEvent();
    std::vector<DCDCTrackHit*> hits;
    for (auto [ring, straw] : straws) {
      hits.push_back(new DCDCTrackHit);
      hits.back()->wire = chamber.Wire(ring, straw);
      hits.back()->tdrift = tdrift;
    }
    factory->CopyTo(hits);
    for (DCDCTrackHit* hit : hits)
      received.push_back(hit);
  }

  Chamber chamber;
  std::vector<DCDCTrackHit*> received;
  mota::JEventLoop loop;
};

std::vector<int> Straws(const std::deque<Finder::DCDCTrkHit*>& hits) {
  std::vector<int> straws;
  for (const auto* hit : hits)
    straws.push_back(hit->hit->wire->straw);
  return straws;
}

}  // namespace

TEST(CDCFinderPools, ReuseLastInFirstOutAndTrimToTheirLimits) {
  TestFinder finder;
  std::vector<Finder::DCDCTrkHit*> made;
  for (int i = 0; i < 250; ++i)
    made.push_back(finder.Get_Resource_CDCTrkHit());
  finder.Reset_Pools();
  EXPECT_EQ(finder.dCDCTrkHitPool_All.size(), 200u);
  EXPECT_EQ(finder.Get_Resource_CDCTrkHit(), made[199]);
  EXPECT_EQ(finder.Get_Resource_CDCTrkHit(), made[198]);

  // A handed-out object is not handed out again until it comes back.
  Finder::DCDCTrackCircle* circle = finder.Get_Resource_CDCTrackCircle();
  EXPECT_NE(finder.Get_Resource_CDCTrackCircle(), circle);
  finder.Recycle_DCDCTrackCircle(circle);
  EXPECT_TRUE(finder.dHelicalFitPool_Available.empty());
  circle = finder.Get_Resource_CDCTrackCircle();
  circle->fit = finder.Get_Resource_HelicalFit();
  circle->fit->AddHitXYZ(1.0f, 2.0f, 3.0f);
  DHelicalFit* fit = circle->fit;
  finder.Recycle_DCDCTrackCircle(circle);
  EXPECT_EQ(circle->fit, nullptr);
  EXPECT_EQ(circle->dSpiralTurnRing, -1);
  DHelicalFit* again = finder.Get_Resource_HelicalFit();
  EXPECT_EQ(again, fit);
  EXPECT_EQ(again->GetNhits(), 0);  // reset when handed out
}

TEST(CDCFinderPools, StereoCopiesReturnWithTheirLastHolder) {
  TestFinder finder;
  Finder::DCDCTrkHit* shared = finder.Get_Resource_CDCTrkHit();
  Finder::DCDCTrkHit* own = finder.Get_Resource_CDCTrkHit();
  finder.dStereoHitNumUsedMap[shared] = 2;
  finder.dStereoHitNumUsedMap[own] = 1;
  Finder::DCDCSuperLayerSeed* seed = finder.Get_Resource_CDCSuperLayerSeed();
  Finder::DCDCRingSeed ring_seed;
  ring_seed.hits = {shared, own};
  seed->dCDCRingSeeds.push_back(ring_seed);
  finder.Recycle_DCDCSuperLayerSeed(seed);
  EXPECT_EQ(finder.dStereoHitNumUsedMap[shared], 1u);
  ASSERT_EQ(finder.dCDCTrkHitPool_Available.size(), 1u);
  EXPECT_EQ(finder.dCDCTrkHitPool_Available.back(), own);
  EXPECT_EQ(finder.dCDCSuperLayerSeedPool_Available.back(), seed);
}

TEST(CDCFinderRecords, TrackCircleKeepsItsSeedsBySuperLayer) {
  Finder::DCDCSuperLayerSeed seeds[7];
  for (unsigned int i = 0; i < 7; ++i) {
    seeds[i].Reset();
    seeds[i].dSuperLayer = i + 1;
  }
  auto S = [&](unsigned int super_layer) { return &seeds[super_layer - 1]; };

  Finder::DCDCTrackCircle empty;
  empty.Reset();
  EXPECT_EQ(empty.Get_LastSuperLayerSeed(), nullptr);

  Finder::DCDCTrackCircle inner_only;
  inner_only.Reset();
  inner_only.Add_LastSuperLayerSeed(S(2));
  inner_only.Add_LastSuperLayerSeed(S(3));
  EXPECT_EQ(inner_only.Get_LastSuperLayerSeed(), S(3));
  // Without a super-layer-4 seed, super layer 5 stays with the inner series.
  inner_only.Add_LastSuperLayerSeed(S(1));
  inner_only.Add_LastSuperLayerSeed(S(5));
  ASSERT_EQ(inner_only.dSuperLayerSeeds_InnerStereo.front().size(), 3u);
  EXPECT_TRUE(inner_only.dSuperLayerSeeds_OuterStereo.empty());
  EXPECT_EQ(inner_only.Get_SuperLayerSeed(5), S(5));

  Finder::DCDCTrackCircle full;
  full.Reset();
  for (unsigned int sl : {1u, 2u, 3u, 4u, 5u, 6u})
    full.Add_LastSuperLayerSeed(S(sl));
  EXPECT_EQ(full.Get_LastSuperLayerSeed(), S(4));
  EXPECT_EQ(full.Get_SuperLayerSeed(6), S(6));
  EXPECT_EQ(full.Get_SuperLayerSeed(7), nullptr);
  std::deque<Finder::DCDCSuperLayerSeed*> stereo;
  full.Get_AllStereoSuperLayerSeeds(stereo);
  EXPECT_EQ(stereo, (std::deque<Finder::DCDCSuperLayerSeed*>{S(5), S(6), S(2), S(3)}));
  full.dSuperLayerSeeds_InnerStereo.push_back({S(2)});  // a second series is not in use
  EXPECT_EQ(full.Get_NumStereoSuperLayerSeeds(), 4u);
}

TEST(CDCFinderHits, RecordsAreSortedBySuperLayerAndFlagged) {
  // Ring 5 straw 10 twice in a row (dropped), then apart (kept); rings 4 and 5 in different
  // super layers; one isolated far hit.
  Event event({{5, 10}, {5, 10}, {8, 3}, {5, 7}, {4, 12}, {5, 10}, {8, 7}, {27, 90}});
  event.received[7]->tdrift = 1000.01f;
  event.received[6]->tdrift = 1000.0f;
  TestFinder finder;
  ASSERT_EQ(finder.Get_CDCHits(&event.loop), NOERROR);
  EXPECT_EQ(finder.dNumCDCHits, 8u);
  ASSERT_EQ(finder.cdctrkhits.size(), 7u);
  EXPECT_EQ(finder.cdctrkhits[0]->index, 0u);
  EXPECT_EQ(finder.cdctrkhits[1]->index, 2u);
  EXPECT_EQ(Straws(finder.cdchits_by_superlayer[0]), std::vector<int>({12}));
  // Super layer 2: ring 8 before ring 5, increasing straw within a ring.
  EXPECT_EQ(Straws(finder.cdchits_by_superlayer[1]), std::vector<int>({3, 7, 7, 10, 10}));
  const Finder::DCDCTrkHit* far_hit = finder.cdctrkhits.back();
  EXPECT_EQ(far_hit->flags, unsigned(Finder::NOISE | Finder::OUT_OF_TIME));
  EXPECT_EQ(finder.cdctrkhits[5]->flags, 0u);  // 1000 ns exactly is in time
}

TEST(CDCFinderHits, NoiseRadiusIsThreeHitDistances) {
  // Two straws of one ring: 12 cm apart is a neighbour (144 cm^2), 12.01 is not.
  for (const double gap : {12.0, 12.01}) {
    Event event({{10, 1}, {10, 2}});
    auto* wire = const_cast<DCDCWire*>(event.received[1]->wire);
    wire->origin = event.received[0]->wire->origin + DVector3(0.0, gap, 0.0);
    TestFinder finder;
    ASSERT_EQ(finder.Get_CDCHits(&event.loop), NOERROR);
    const unsigned int expected = gap <= 12.0 ? 0u : unsigned(Finder::NOISE);
    EXPECT_EQ(finder.cdctrkhits[0]->flags, expected) << gap;
    EXPECT_EQ(finder.cdctrkhits[1]->flags, expected) << gap;
  }
}

TEST(CDCFinderHits, EmptyAndOverfullEventsAreGivenUp) {
  {
    Event event({});
    TestFinder finder;
    EXPECT_EQ(finder.Get_CDCHits(&event.loop), RESOURCE_UNAVAILABLE);
  }
  Event event({{1, 1}, {1, 2}, {1, 3}});
  TestFinder finder;
  finder.MAX_ALLOWED_CDC_HITS = 3;
  EXPECT_EQ(finder.Get_CDCHits(&event.loop), NOERROR);
  finder.MAX_ALLOWED_CDC_HITS = 2;
  testing::internal::CaptureStdout();
  EXPECT_EQ(finder.Get_CDCHits(&event.loop), UNRECOVERABLE_ERROR);
  EXPECT_NE(testing::internal::GetCapturedStdout().find(
                "Too many hits in CDC (3, max = 2)! Track finding in CDC bypassed for event "),
            std::string::npos);
}

namespace {

/// Seeds of one super layer from hits on (ring, straw).
struct SeedFixture {
  explicit SeedFixture(const std::vector<std::pair<int, int>>& straws) : event(straws) {
    event.chamber.SetStraws(finder);
    EXPECT_EQ(finder.Get_CDCHits(&event.loop), NOERROR);
  }
  const std::deque<Finder::DCDCSuperLayerSeed*>& Seeds(unsigned int super_layer) {
    finder.Find_SuperLayerSeeds(finder.cdchits_by_superlayer[super_layer - 1], super_layer);
    return finder.dSuperLayerSeeds[super_layer - 1];
  }
  Event event;
  TestFinder finder;
};

std::vector<int> SeedStraws(const Finder::DCDCSuperLayerSeed* seed) {
  std::deque<Finder::DCDCTrkHit*> hits;
  seed->Get_Hits(hits);
  return Straws(hits);
}

}  // namespace

TEST(CDCFinderSeeds, RunsOfAdjacentStrawsAndTheRingBoundary) {
  SeedFixture gaps({{2, 5}, {2, 6}, {2, 7}, {2, 9}});
  const auto& two = gaps.Seeds(1);
  ASSERT_EQ(two.size(), 1u);  // the one-hit run {9} makes no seed
  EXPECT_EQ(SeedStraws(two[0]), std::vector<int>({5, 6, 7}));
  EXPECT_EQ(two[0]->dSuperLayer, 1u);

  const int n = Chamber::Straws(3);
  SeedFixture across({{3, 1}, {3, 2}, {3, n - 1}, {3, n}});
  const auto& merged = across.Seeds(1);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(SeedStraws(merged[0]), std::vector<int>({n - 1, n, 1, 2}));

  SeedFixture apart({{3, 1}, {3, 2}, {3, n - 2}, {3, n - 1}});
  EXPECT_EQ(apart.Seeds(1).size(), 2u);
}

TEST(CDCFinderSeeds, ChainsGrowInwardsBranchAndStepOverARing) {
  auto at = [](int ring, double phi, int offset = 0) {
    return std::make_pair(ring, Chamber::At(ring, phi) + offset);
  };
  // A radial track through super layer 2 at phi 1.3.
  SeedFixture straight({at(8, 1.3), at(7, 1.3), at(6, 1.3), at(5, 1.3)});
  const auto& one = straight.Seeds(2);
  ASSERT_EQ(one.size(), 1u);
  ASSERT_EQ(one[0]->dCDCRingSeeds.size(), 4u);
  EXPECT_EQ(one[0]->dCDCRingSeeds.front().ring, 5);  // innermost ring first
  EXPECT_EQ(one[0]->dWireOrientation, Finder::WIRE_DIRECTION_STEREOLEFT);
  for (const auto* hit : straight.finder.cdchits_by_superlayer[1])
    EXPECT_TRUE(hit->flags & Finder::USED);

  // Ring 7 empty: rings 8 and 6 link without a skip.
  SeedFixture hole({at(8, 1.3), at(6, 1.3)});
  const auto& linked = hole.Seeds(2);
  ASSERT_EQ(linked.size(), 1u);
  EXPECT_EQ(linked[0]->dCDCRingSeeds.size(), 2u);

  // Ring 7's only seed is far away: the chain steps over it to ring 6 when one ring may be
  // skipped, and ends at ring 8 when none may.
  for (const unsigned int skippable : {1u, 0u}) {
    SeedFixture skip(
        {at(8, 1.3), at(8, 1.3, 1), at(7, 3.0), at(7, 3.0, 1), at(6, 1.3), at(6, 1.3, 1)});
    skip.finder.MAX_NUM_RINGSEED_RINGS_SKIPABLE = skippable;
    const auto& seeds = skip.Seeds(2);
    ASSERT_FALSE(seeds.empty());
    EXPECT_EQ(seeds[0]->dCDCRingSeeds.size(), skippable ? 2u : 1u) << skippable;
  }

  // Two close runs in ring 7 beside one in ring 8: two seeds sharing the ring-8 hits.
  const int left = Chamber::At(7, 1.3) - 1, right = Chamber::At(7, 1.3) + 2;
  SeedFixture branch({at(8, 1.3), at(8, 1.3, 1), {7, left}, {7, right}});
  const auto& branches = branch.Seeds(2);
  ASSERT_EQ(branches.size(), 2u);
  const int s8 = Chamber::At(8, 1.3);
  EXPECT_EQ(SeedStraws(branches[0]), std::vector<int>({left, s8, s8 + 1}));
  EXPECT_EQ(SeedStraws(branches[1]), std::vector<int>({right, s8, s8 + 1}));
}

TEST(CDCFinderSeeds, ASpiralTurnAmongThinRingsBecomesASeedOfItsOwn) {
  // Ring seeds of 1, 8 and 1 hits, outermost first: the 8-hit turn is split off and made first.
  SeedFixture thin(
      {{8, 30}, {7, 26}, {7, 27}, {7, 28}, {7, 29}, {7, 30}, {7, 31}, {7, 32}, {7, 33}, {6, 30}});
  const auto& seeds = thin.Seeds(2);
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(SeedStraws(seeds[0]).size(), 8u);
  EXPECT_EQ(SeedStraws(seeds[1]), std::vector<int>({30, 30}));
  EXPECT_EQ(seeds[1]->dSeedIndex, 1u);

  // With 3, 8 and 3 hits the average of the others is 3: one seed of 14 hits.
  SeedFixture thick({{8, 29},
                     {8, 30},
                     {8, 31},
                     {7, 26},
                     {7, 27},
                     {7, 28},
                     {7, 29},
                     {7, 30},
                     {7, 31},
                     {7, 32},
                     {7, 33},
                     {6, 29},
                     {6, 30},
                     {6, 31}});
  const auto& one = thick.Seeds(2);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(SeedStraws(one[0]).size(), 14u);
}

TEST(CDCFinderDensity, AzimuthRangesOverlapAcrossTheWrap) {
  TestFinder finder;
  struct Case {
    double s1, s2, t1, t2;
    bool overlap;
  };
  const Case cases[] = {
      {1.0, 2.0, 1.5, 2.5, true}, {1.0, 2.0, 2.0, 3.0, false}, {1.0, 2.0, 1.0, 2.0, false},
      {1.0, 2.0, 1.0, 1.5, true}, {1.0, 1.5, 1.0, 2.0, false}, {6.0, 0.2, 6.2, 0.1, true},
      {6.0, 0.2, 0.1, 0.5, true}, {6.0, 0.2, 0.3, 5.9, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finder.Check_IfPhiRangesOverlap(c.s1, c.s2, c.t1, c.t2), c.overlap)
        << c.s1 << " " << c.s2 << " " << c.t1 << " " << c.t2;
  }
}

TEST(CDCFinderDensity, SeedRangesMergeTheirRings) {
  Chamber chamber;
  auto seed_of = [&](std::vector<std::pair<double, double>> ring_ranges) {
    Finder::DCDCSuperLayerSeed seed;
    seed.Reset();
    for (auto [first, last] : ring_ranges) {
      Finder::DCDCRingSeed ring_seed;
      for (double phi : {first, last}) {
        auto* record = new Finder::DCDCTrkHit;
        record->Reset();
        auto* hit = new DCDCTrackHit;
        DCDCWire& wire = chamber.wires.emplace_back();
        wire.phi = static_cast<float>(phi > M_PI ? phi - 2.0 * M_PI : phi);
        hit->wire = &wire;
        record->hit = hit;
        ring_seed.hits.push_back(record);
      }
      seed.dCDCRingSeeds.push_back(ring_seed);
    }
    return seed;
  };
  TestFinder finder;
  struct Case {
    std::vector<std::pair<double, double>> rings;
    double first, last;
  };
  const Case cases[] = {
      {{{0.5, 0.6}, {0.4, 0.55}}, 0.4, 0.6},
      {{{0.05, 0.3}, {6.2, 0.1}}, 6.2, 0.3},
      {{{5.9, 6.1}, {6.2, 0.1}}, 6.2, 6.1},
  };
  for (const Case& c : cases) {
    Finder::DCDCSuperLayerSeed seed = seed_of(c.rings);
    double first, last;
    finder.Calc_SuperLayerPhiRange(&seed, first, last);
    EXPECT_NEAR(first, c.first, 1e-6);
    EXPECT_NEAR(last, c.last, 1e-6);
    for (auto& ring_seed : seed.dCDCRingSeeds) {
      for (auto* record : ring_seed.hits) {
        delete record->hit;
        delete record;
      }
    }
  }
}

TEST(CDCFinderDensity, CrowdedSeedsAreRejectedButTheEdgesOfTheirRegion) {
  // Super layer 1 (rings 1-4): 17 two-straw seeds on ring 4, every second straw from 10 on, so
  // that neighbouring seeds lie within one window of eight straws of each other.
  const int n = Chamber::Straws(4);
  const int seeds_wanted = 16;
  std::vector<std::pair<int, int>> straws;
  for (int k = 0; k < seeds_wanted; ++k) {
    straws.push_back({4, 10 + 3 * k});
    straws.push_back({4, 11 + 3 * k});
  }
  SeedFixture crowd(straws);
  crowd.finder.dNumStrawsPerRing[0] = n;  // the window: 8 straws of ring 4
  crowd.finder.MAX_SEEDS_IN_STRAW_BIN = 2;
  const auto& seeds = crowd.Seeds(1);
  ASSERT_EQ(seeds.size(), static_cast<size_t>(seeds_wanted));
  crowd.finder.Reject_SuperLayerSeeds_HighSeedDensity(1);
  // One region, its first and last seeds kept (they do not overlap each other).
  ASSERT_EQ(seeds.size(), 2u);
  EXPECT_EQ(seeds.front()->dSeedIndex, 0u);
  EXPECT_EQ(seeds.back()->dSeedIndex, static_cast<unsigned>(seeds_wanted - 1));
  EXPECT_EQ(crowd.finder.dCDCSuperLayerSeedPool_Available.size(), 14u);
  ASSERT_EQ(crowd.finder.dRejectedPhiRegions[1].size(), 1u);
  const auto region = crowd.finder.dRejectedPhiRegions[1].front();
  EXPECT_NEAR(region.first, 2.0 * M_PI * 9 / n, 1e-5);
  EXPECT_NEAR(region.second, 2.0 * M_PI * (10 + 3 * (seeds_wanted - 1)) / n, 1e-5);

  // Switched off, or no more seeds than the limit: nothing happens.
  SeedFixture few({{4, 10}, {4, 11}, {4, 13}, {4, 14}});
  few.finder.MAX_SEEDS_IN_STRAW_BIN = 2;
  few.Seeds(1);
  few.finder.Reject_SuperLayerSeeds_HighSeedDensity(1);
  EXPECT_EQ(few.finder.dSuperLayerSeeds[0].size(), 2u);
  EXPECT_TRUE(few.finder.dRejectedPhiRegions.empty());
}
