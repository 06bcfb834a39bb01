// Cluster merging rules on points made directly from pairs of end hits, and clump finding on
// given calibrated hits.
#include "BCALTestKit.h"

#include <BCAL/DBCALClump.h>
#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALCluster_factory.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALUnifiedHit.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr double kTargetZ = 65.0;

/// The point of a cell whose ends both see `E` GeV, at the module centre, emitted at t ns
/// (no attenuation).
std::unique_ptr<DBCALPoint> Point(int module, int layer, int sector, float E, float t) {
  DBCALUnifiedHit up;
  up.module = module;
  up.layer = layer;
  up.sector = sector;
  up.end = DBCALGeometry::kUpstream;
  up.E = E;
  up.t = t + 195.0f / 16.75f;
  DBCALUnifiedHit down = up;
  down.end = DBCALGeometry::kDownstream;
  return std::make_unique<DBCALPoint>(up, down, kTargetZ, 1e30);
}

/// The point of a cell whose ends both see `E` GeV with TDC times, `z_local` cm from the module
/// centre, emitted at t ns: its z is known to 1.1 cm / sqrt(E).
std::unique_ptr<DBCALPoint> TimedPoint(int layer, float E, float z_local, float t = 10.0f) {
  DBCALUnifiedHit up;
  up.module = 7;
  up.layer = layer;
  up.sector = 2;
  up.end = DBCALGeometry::kUpstream;
  up.E = E;
  up.has_TDC_hit = true;
  DBCALUnifiedHit down = up;
  down.end = DBCALGeometry::kDownstream;
  up.t = t + (195.0f + z_local) / 16.75f;
  down.t = t + (195.0f - z_local) / 16.75f;
  return std::make_unique<DBCALPoint>(up, down, kTargetZ, 1e30);
}

// A weak point's z, from its ends' time difference, is uncertain by more than two Moliere
// radii: it still joins the shower it may belong to within that uncertainty, and adds its
// energy, where a point known better stays out. A seed of 0.06 GeV at the module centre, and
// points 30 or 80 cm upstream of it along the module, 15 to 19 cm and 40 cm across the line of
// sight; 0.015 GeV is too weak to seed a cluster of its own and is lost if it does not join.
TEST(BCALClusters, AWeakPointJoinsWithinTheUncertaintyOfItsZ) {
  DBCALCluster_factory factory;
  factory.m_z_target_center = kTargetZ;
  struct Case {
    float E, z_local;
    bool joins;
  };
  for (const Case& c :
       {Case{0.015f, -30.0f, true}, Case{0.3f, -30.0f, false}, Case{0.015f, -80.0f, false}}) {
    auto seed = TimedPoint(1, 0.06f, 0.0f);
    auto point = TimedPoint(2, c.E, c.z_local);
    const DBCALCluster cluster(seed.get(), kTargetZ);
    EXPECT_EQ(factory.overlap(cluster, point.get()), c.joins) << c.E << " " << c.z_local;
  }
  auto seed = TimedPoint(1, 0.06f, 0.0f);
  auto weak = TimedPoint(2, 0.015f, -30.0f);
  const std::vector<DBCALCluster*> clusters = factory.clusterize({seed.get(), weak.get()});
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_NEAR(clusters[0]->E(), 0.075, 1e-6);
  delete clusters[0];
}

// A track along the modules leaves its cells one after another: layers 1 to 4 of 0.03 to 0.15 GeV
// over 60 cm and 2.4 ns. Each point's mean end time is known to 1.1 cm / (16.75 cm/ns sqrt(E)),
// so the centroid's is known to that at the shower's energy, (1.1 / 16.75)^2 / E ns^2, however
// far apart its cells are. The cells' energy sampling moves the centroid's time only where they
// differ in time, and adds that to the whole error alone.
TEST(BCALClusters, TheEndsShareOfTheTimeLeavesTheCellsTimesApartOut) {
  constexpr float kEnergies[] = {0.03f, 0.06f, 0.09f, 0.15f};  // GeV
  constexpr double kEnergy = 0.33;                             // GeV
  constexpr double kEndsVariance = (1.1 / 16.75) * (1.1 / 16.75) / kEnergy;
  for (const float spread : {0.0f, 2.4f}) {  // ns from the first cell to the last
    std::vector<std::unique_ptr<DBCALPoint>> points;
    for (int layer = 1; layer <= 4; ++layer) {
      const float share = static_cast<float>(layer - 1) / 3.0f;
      points.push_back(
          TimedPoint(layer, kEnergies[layer - 1], 60.0f * share, 10.0f + spread * share));
    }
    DBCALCluster cluster(points.front().get(), kTargetZ);
    for (size_t i = 1; i < points.size(); ++i)
      cluster.addPoint(points[i].get());
    EXPECT_NEAR(cluster.pulseVarT(), kEndsVariance, 1e-4 * kEndsVariance) << spread;
    const double sharing = cluster.sigT() * cluster.sigT() - cluster.pulseVarT();
    if (spread == 0.0f)
      EXPECT_NEAR(sharing, 0.0, 1e-4 * kEndsVariance);
    else
      EXPECT_GT(sharing, 0.25 * kEndsVariance);
  }
}

// The time test of two clusters is signed: a lower cluster later than the higher one passes by
// any amount, one 8 ns or more earlier fails.
TEST(BCALClusters, MergingTimeWindowIsSigned) {
  DBCALCluster_factory factory;
  factory.m_z_target_center = kTargetZ;
  struct Case {
    float delay;  // ns, lower cluster after the higher one
    bool merges;
  };
  for (const Case& c :
       {Case{9.0f, true}, Case{-9.0f, false}, Case{7.0f, true}, Case{-7.0f, true}}) {
    auto high_point = Point(10, 1, 2, 1.0f, 20.0f);
    auto low_point = Point(10, 1, 3, 0.5f, 20.0f + c.delay);
    DBCALCluster high(high_point.get(), kTargetZ);
    DBCALCluster low(low_point.get(), kTargetZ);
    EXPECT_EQ(factory.overlap(high, low), c.merges) << c.delay;
  }
}

TEST(BCALClusters, SeedThresholdsAndTheOuterLayer) {
  DBCALCluster_factory factory;
  factory.m_z_target_center = kTargetZ;
  struct Case {
    int layer;
    float E;
    size_t clusters;
  };
  // 0.02 GeV seeds at the last threshold (0.015625), 0.012 never; layer 4 only above 0.05.
  for (const Case& c :
       {Case{2, 0.02f, 1}, Case{2, 0.012f, 0}, Case{4, 0.04f, 0}, Case{4, 0.06f, 1}}) {
    auto point = Point(5, c.layer, 1, c.E, 10.0f);
    const std::vector<DBCALCluster*> clusters = factory.clusterize({point.get()});
    EXPECT_EQ(clusters.size(), c.clusters) << c.layer << " " << c.E;
    for (DBCALCluster* cluster : clusters)
      delete cluster;
  }
  // A weak layer-4 point joins the cluster it overlaps and counts where its energy lies: the
  // centroid sits at the E-weighted mean of the layers' radii, 73.3 and 81.235 cm, at the points'
  // common z, 147 cm from the target, and both points' time of 10 ns is the centroid's, quoted
  // at the inner radius along its line at 30 cm/ns.
  auto seed = Point(5, 3, 1, 0.5f, 10.0f);
  auto outer = Point(5, 4, 1, 0.04f, 10.0f);
  const std::vector<DBCALCluster*> clusters = factory.clusterize({seed.get(), outer.get()});
  ASSERT_EQ(clusters.size(), 1u);
  const DBCALCluster& cluster = *clusters[0];
  EXPECT_EQ(cluster.nCells(), 2);
  EXPECT_NEAR(cluster.E(), 0.54, 1e-5);
  const double r = (0.5 * 73.3 + 0.04 * 81.235) / 0.54, z = 212.0 - kTargetZ;
  EXPECT_NEAR(cluster.rho() * std::sin(cluster.theta()), r, 1e-3);
  EXPECT_NEAR(cluster.rho() * std::cos(cluster.theta()), z, 1e-3);
  const double inner_radius = DBCALGeometry::BCALINNERRAD;
  EXPECT_NEAR(cluster.t() + (std::hypot(r, z) - inner_radius * std::hypot(r, z) / r) / 30.0, 10.0,
              1e-4);
  delete clusters[0];
}

/// An event loop with the barrel's factories, its calibrated hits given by the test.
class HitLoop : public hit_test::BasicLoop<hit_test::Source> {
 public:
  HitLoop() : BasicLoop({BCAL_init}, {}) {}
  /// A hit at sector index g = 4 (module - 1) + (sector - 1) and layer index k = layer - 1.
  void AddHit(int g, int k, int end, float E, float t) {
    source.Add("DBCALHit", [=] {
      auto* hit = new DBCALHit;
      hit->module = g / 4 + 1;
      hit->sector = g % 4 + 1;
      hit->layer = k + 1;
      hit->end = static_cast<DBCALGeometry::End>(end);
      hit->E = E;
      hit->t = t;
      return hit;
    });
  }
  void AddPair(int g, int k, float E, float t_up, float t_down) {
    AddHit(g, k, 0, E, t_up);
    AddHit(g, k, 1, E, t_down);
  }
};

// Emission time of a pair with both ends at 20 ns: ((20 + 20) - 390 / 16.75) / 2.
constexpr float kPairMeanTime = static_cast<float>((40.0f - 23.28358208955224) * 0.5);

TEST(BCALClumps, ConnectedSectorsOfCleanHitsAcrossTheRingMakeOneClump) {
  HitLoop bcal;
  // Sectors 190, 191, 0 and 1 around the ring, lit at both ends in the first layer.
  const int sectors[] = {190, 191, 0, 1};
  const float energies[] = {0.8f, 0.6f, 0.4f, 0.2f};
  for (int i = 0; i < 4; ++i)
    bcal.AddPair(sectors[i], 0, energies[i], 20.0f, 20.0f);
  bcal.AddPair(190, 1, 0.5f, 250.0f, 250.0f);  // outside the time window
  bcal.AddPair(191, 1, 0.5f, 0.0f, 30.0f);     // upstream at 0 ns: the downstream end is alone
  bcal.AddPair(0, 2, 0.5f, 10.0f, 10.0f);      // light emitted before the event: both go
  bcal.AddHit(2, 3, 0, 0.5f, 20.0f);           // one end, no neighbour of its end
  bcal.AddPair(76, 0, 0.3f, 20.0f, 20.0f);     // a clump of one pair is dropped
  bcal.Event(1, 1);

  const auto clumps = bcal.Get<DBCALClump>();
  ASSERT_EQ(clumps.size(), 1u);
  const DBCALClump& clump = *clumps[0];
  ASSERT_EQ(clump.HitsU.size(), 4u);
  ASSERT_EQ(clump.HitsD.size(), 4u);
  for (const DBCALHit* hit : clump.HitsU)
    EXPECT_EQ(hit->layer, 1);
  EXPECT_EQ(clump.MeanTime.size(), 4u);
  // Sector 190 is the centre, in bin 20; the ring carries the profile on into bins 21 to 23.
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(clump.ProfileU[20 + i], energies[i]) << i;
    EXPECT_FLOAT_EQ(clump.ProfileD[20 + i], energies[i]) << i;
    EXPECT_FLOAT_EQ(clump.ProfileMT[20 + i], kPairMeanTime) << i;
  }
  EXPECT_EQ(clump.ProfileU[19], 0.0);
  EXPECT_EQ(clump.ProfileU[24], 0.0);
  ASSERT_EQ(clump.ClumpE.size(), 1u);
  EXPECT_NEAR(clump.ClumpE[0], 2.0 / 0.522045776761016, 1e-5);
  EXPECT_FLOAT_EQ(clump.ClumpMT[0], kPairMeanTime);
  EXPECT_FLOAT_EQ(clump.ClumpPos[0], 195.0f);  // equal end times: the module centre
}

TEST(BCALClumps, ASeedWithoutBothEndsInTheInnerLayersEndsTheSearch) {
  struct Case {
    int seed_layer;  // layer index of the strongest sector's only cell
    size_t clumps;
  };
  for (const Case& c : {Case{3, 0}, Case{2, 1}}) {
    HitLoop bcal;
    bcal.AddPair(100, c.seed_layer, 1.0f, 20.0f, 20.0f);  // one pair: never a clump of its own
    bcal.AddPair(50, 0, 0.5f, 20.0f, 20.0f);
    bcal.AddPair(51, 0, 0.4f, 20.0f, 20.0f);
    bcal.Event(1, 1);
    EXPECT_EQ(bcal.Get<DBCALClump>().size(), c.clumps) << c.seed_layer;
  }
}

TEST(BCALClusters, TheSingleFactoryTakesEveryPointWithoutAnEnergyCut) {
  struct Case {
    std::vector<std::pair<int, float>> points;  // module, energy (GeV) of a layer-1 point
    size_t default_clusters;
    float single_E;
  };
  const Case cases[] = {
      {{{5, 0.004f}}, 0, 0.004f},          // too weak to seed, kept whole by "SINGLE"
      {{{5, 0.5f}, {30, 0.3f}}, 2, 0.8f},  // far apart: two clusters, or one of both
  };
  for (const Case& c : cases) {
    HitLoop bcal;
    for (const auto& point : c.points) {
      bcal.source.Add("DBCALPoint",
                      [point] { return Point(point.first, 1, 1, point.second, 10.0f).release(); });
    }
    bcal.Event(1, 1);
    EXPECT_EQ(bcal.Get<DBCALCluster>().size(), c.default_clusters);
    const auto single = bcal.Get<DBCALCluster>("SINGLE");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0]->nCells(), static_cast<int>(c.points.size()));
    EXPECT_NEAR(single[0]->E(), c.single_E, 1e-6);
  }
}

}  // namespace
