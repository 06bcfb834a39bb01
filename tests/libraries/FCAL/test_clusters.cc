// Island clusters of calibrated block hits: seeds, shared hits, the time cut, and showers whose
// profiles overlap.
#include "FCALTestKit.h"

#include <FCAL/DFCALCluster.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using fcal_test::AddHit;

std::vector<const DFCALCluster*> Clusters(fcal_test::Loop& fcal) {
  fcal.Event();
  return fcal.Get<DFCALCluster>();
}

TEST(FCALClusters, TwoNeighbouringHitsMakeOneClusterAtTheirEnergyWeightedCentre) {
  fcal_test::Calibration calib;
  fcal_test::Loop fcal({FCAL_init});
  AddHit(fcal.source, 10, 20, 1.0f);
  AddHit(fcal.source, 10, 21, 0.2f);
  const auto clusters = Clusters(fcal);
  ASSERT_EQ(clusters.size(), 1u);
  const DFCALCluster& cluster = *clusters[0];
  EXPECT_NEAR(cluster.getEnergy(), 1.2, 1e-6);
  EXPECT_NEAR(cluster.getEmax(), 1.0, 1e-6);
  const double seed_x = 4.0 * (20 - 29);
  EXPECT_NEAR(cluster.getCentroid().X(), seed_x + 4.0 / 6, 1e-5);
  EXPECT_NEAR(cluster.getCentroid().Y(), 4.0 * (10 - 29), 1e-5);
  ASSERT_EQ(cluster.GetNHits(), 2u);
  EXPECT_NEAR(cluster.GetHits()[0].E, 1.0, 1e-6);
  EXPECT_NEAR(cluster.GetHits()[1].E, 0.2, 1e-6);
  // Spread in x of 1.0 and 0.2 GeV 4 cm apart: 4 sqrt(1.0 * 0.2) / 1.2 cm.
  EXPECT_NEAR(cluster.getRMS_x(), 4 * std::sqrt(0.2) / 1.2, 1e-4);
  EXPECT_NEAR(cluster.getRMS_y(), 0.0, 1e-6);
}

// A shower's halo reaches blocks where its core expects no energy: they join it within what its
// tail allows (some 8 MeV 20 cm out for a shower of 1 GeV), a stronger hit there does not.
TEST(FCALClusters, TheHaloOfAShowerJoinsItWithinItsTailsAllowance) {
  fcal_test::Calibration calib;
  fcal_test::Loop fcal({FCAL_init});
  AddHit(fcal.source, 10, 20, 1.0f);
  AddHit(fcal.source, 10, 21, 0.2f);
  AddHit(fcal.source, 10, 23, 0.005f);  // 12 cm from the seed
  AddHit(fcal.source, 10, 25, 0.003f);  // 20 cm
  AddHit(fcal.source, 15, 20, 0.03f);   // 20 cm, above the allowance and below a seed's energy
  const auto clusters = Clusters(fcal);
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_NEAR(clusters[0]->getEnergy(), 1.208, 1e-6);
  EXPECT_EQ(clusters[0]->GetNHits(), 4u);
}

TEST(FCALClusters, HitsOutsideTheTimeCutOrBelowSeedEnergyMakeNoCluster) {
  struct Case {
    const char* what;
    float second_time;
    float first_energy;
    size_t clusters;
  };
  for (const Case& c : {Case{"in time", 10.0f, 1.0f, 1}, Case{"20 ns late", 30.0f, 1.0f, 0},
                        Case{"no seed", 10.0f, 0.03f, 0}}) {
    fcal_test::Calibration calib;
    fcal_test::Loop fcal({FCAL_init});
    AddHit(fcal.source, 10, 20, c.first_energy);
    AddHit(fcal.source, 10, 21, 0.02f, c.second_time);
    EXPECT_EQ(Clusters(fcal).size(), c.clusters) << c.what;
  }
}

TEST(FCALClusters, ALoneBlockIsKeptOnlyWhenSingleBlocksAreAllowed) {
  for (unsigned minimum : {2u, 1u}) {
    fcal_test::Calibration calib;
    fcal_test::Loop fcal({FCAL_init},
                         {"-PFCAL:MIN_CLUSTER_BLOCK_COUNT=" + std::to_string(minimum)});
    AddHit(fcal.source, 40, 40, 0.5f);
    AddHit(fcal.source, 10, 10, 0.5f);  // more than 25 cm away
    const auto clusters = Clusters(fcal);
    ASSERT_EQ(clusters.size(), minimum == 1 ? 2u : 0u) << minimum;
    if (minimum == 1) {
      EXPECT_NEAR(clusters[0]->getEnergy(), 0.5, 1e-6);
      EXPECT_NEAR(clusters[0]->getCentroid().X(), 4.0 * 11, 1e-6);
    }
  }
}

TEST(FCALClusters, AHitBetweenTwoSeedsIsSharedInProportionToTheirProfiles) {
  fcal_test::Calibration calib;
  fcal_test::Loop fcal({FCAL_init});
  AddHit(fcal.source, 10, 20, 1.0f);
  AddHit(fcal.source, 10, 22, 0.9f);
  AddHit(fcal.source, 10, 21, 0.3f);
  const auto clusters = Clusters(fcal);
  ASSERT_EQ(clusters.size(), 2u);
  double shared = 0;
  for (const DFCALCluster* cluster : clusters) {
    ASSERT_EQ(cluster->GetNHits(), 2u);
    for (const auto& hit : cluster->GetHits()) {
      if (hit.x == 4.0f * (21 - 29)) shared += hit.E;
    }
  }
  EXPECT_NEAR(shared, 0.3, 1e-6);
  EXPECT_NEAR(clusters[0]->getEnergy() + clusters[1]->getEnergy(), 2.2, 1e-5);
  EXPECT_GT(clusters[0]->getEnergy(), 1.0);
  EXPECT_GT(clusters[1]->getEnergy(), 0.9);
}

// Two showers of known energy 12 cm apart, whose deposits overlap, give two clusters that share
// the blocks between them and add up to the deposited energy, less the far tail (a block where
// no cluster's profile expects energy belongs to none: about 2 % of these showers).
TEST(FCALClusters, OverlappingShowersShareTheirEnergy) {
  fcal_test::Calibration calib;
  fcal_test::Loop fcal({FCAL_init});
  fcal_test::Deposits deposits;
  const double x1 = -41.3, x2 = -29.3, y = 52.7;
  deposits.Shower(1.5, x1, y);
  deposits.Shower(0.7, x2, y);
  deposits.Supply(fcal.source);
  const auto clusters = Clusters(fcal);
  ASSERT_EQ(clusters.size(), 2u);
  const DFCALCluster* first = clusters[0];
  const DFCALCluster* second = clusters[1];
  EXPECT_NEAR(first->getEnergy(), 1.5, 0.05 * 1.5);
  EXPECT_NEAR(second->getEnergy(), 0.7, 0.05 * 0.7);
  EXPECT_NEAR(first->getEnergy() + second->getEnergy(), 2.2, 0.03 * 2.2);
  EXPECT_NEAR(first->getCentroid().X(), x1, 1.0);
  EXPECT_NEAR(second->getCentroid().X(), x2, 1.0);
  // Blocks held by both clusters.
  int shared = 0;
  for (const auto& a : first->GetHits()) {
    for (const auto& b : second->GetHits())
      shared += a.id == b.id;
  }
  EXPECT_GT(shared, 3);
  EXPECT_TRUE(std::isfinite(first->getRMS()) && std::isfinite(second->getRMS()));
}

// The event's hit list has room for one hit a block; beyond it the hits of least energy are left
// out. Hits below the seed energy make no cluster, so only the list is at work here.
TEST(FCALClusters, TheHitListHoldsAtMostOneHitPerBlock) {
  for (int extra : {0, 1}) {
    fcal_test::Calibration calib;
    fcal_test::Loop fcal({FCAL_init});
    const DFCALGeometry geometry;
    for (int channel = 0; channel < 2800 + extra; ++channel) {
      const int block = channel % 2800;
      AddHit(fcal.source, geometry.row(block), geometry.column(block), 0.02f + 1e-6f * channel);
    }
    fcal.Event();
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(fcal.Get<DFCALCluster>().empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "ERROR: FCALCluster_factory: number of hits 2800 larger than 2800\n")
        << extra;
  }
}

TEST(FCALClusters, AnEventWithoutHitsGivesNoCluster) {
  fcal_test::Calibration calib;
  fcal_test::Loop fcal({FCAL_init});
  fcal.source.Supply("DFCALHit");
  EXPECT_TRUE(Clusters(fcal).empty());
}

}  // namespace
