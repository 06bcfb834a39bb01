// Cluster merging rules on points made directly from pairs of end hits.
#include <BCAL/DBCALCluster.h>
#include <BCAL/DBCALCluster_factory.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALUnifiedHit.h>

#include <gtest/gtest.h>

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
  // A weak layer-4 point joins the cluster it overlaps; the averages leave it out.
  auto seed = Point(5, 3, 1, 0.5f, 10.0f);
  auto outer = Point(5, 4, 1, 0.04f, 10.0f);
  const std::vector<DBCALCluster*> clusters = factory.clusterize({seed.get(), outer.get()});
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0]->nCells(), 2);
  EXPECT_NEAR(clusters[0]->E(), 0.54, 1e-5);
  EXPECT_NEAR(clusters[0]->t(), seed->tInnerRadius(), 1e-4);
  delete clusters[0];
}

}  // namespace
