// Cathode clusters from strip hits, wire crossings from wire hits, and the library's
// registration.
#include "FDCTestKit.h"

#include <FDC/DFDCCathodeCluster.h>
#include <FDC/DFDCIntersection.h>
#include <FDC/DFDCIntersection_factory.h>
#include <FDC/DFDCSegment.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using fdc_test::Calibration;
using fdc_test::Loop;
using fdc_test::MakeHit;

struct Strip {
  int gLayer, plane, strip;
  float t;
};
/// A cluster as its plane and its members' strip numbers.
struct Cluster {
  int gPlane;
  std::vector<int> strips;
  bool operator==(const Cluster& other) const {
    return gPlane == other.gPlane && strips == other.strips;
  }
};
std::ostream& operator<<(std::ostream& os, const Cluster& c) {
  os << "gPlane " << c.gPlane << ":";
  for (int s : c.strips)
    os << " " << s;
  return os;
}

TEST(FDCClusters, RunsOfConsecutiveStripsInOnePlaneAndTimeSlice) {
  Calibration calib;
  Loop fdc;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Strip> strips;
    std::vector<Cluster> clusters;
  };
  const Case cases[] = {
      {"a single strip", {{1, 1, 5, 0}}, {}},
      {"two neighbours", {{1, 1, 6, 0}, {1, 1, 5, 0}}, {{1, {5, 6}}}},
      {"a gap splits",
       {{1, 1, 5, 0}, {1, 1, 6, 0}, {1, 1, 8, 0}, {1, 1, 9, 0}, {1, 1, 10, 0}},
       {{1, {5, 6}}, {1, {8, 9, 10}}}},
      {"a strip fired twice splits",
       {{1, 3, 5, 0}, {1, 3, 6, 0}, {1, 3, 6, 1}, {1, 3, 7, 0}},
       {{3, {5, 6}}, {3, {6, 7}}}},
      {"10 ns apart stay together", {{2, 1, 20, 0}, {2, 1, 21, 10}}, {{4, {20, 21}}}},
      {"10.5 ns apart do not", {{2, 1, 20, 0}, {2, 1, 21, 10.5f}}, {}},
      {"slices are cut from their first hit",
       {{1, 1, 1, 0}, {1, 1, 2, 6}, {1, 1, 3, 12}, {1, 1, 4, 18}},
       {{1, {1, 2}}, {1, {3, 4}}}},
      {"two chambers never share", {{1, 1, 5, 0}, {2, 1, 6, 0}}, {}},
      {"ordered by plane",
       {{9, 3, 5, 0}, {9, 3, 6, 0}, {2, 1, 5, 0}, {2, 1, 6, 0}, {9, 1, 7, 0}, {9, 1, 8, 0}},
       {{4, {5, 6}}, {25, {7, 8}}, {27, {5, 6}}}},
      {"a strip without a time joins nothing", {{1, 1, 5, 0}, {1, 1, 6, nan}, {1, 1, 7, 0}}, {}},
      {"a strip outside the chambers is passed over",
       {{0, 1, 1, 0}, {1, 1, 5, 0}, {1, 1, 6, 0}},
       {{1, {5, 6}}}},
  };
  for (const Case& c : cases) {
    fdc.source.hits.clear();
    for (const Strip& s : c.strips)
      fdc.source.hits.push_back(MakeHit(s.gLayer, s.plane, s.strip, s.t, 1.5f));
    fdc.source.hits.push_back(MakeHit(1, 2, 5, 0));  // a wire hit joins no cluster
    fdc.source.supply_hits = true;
    fdc.Event(1, 1);
    std::vector<Cluster> found;
    for (const DFDCCathodeCluster* cluster : fdc.Get<DFDCCathodeCluster>()) {
      Cluster made{cluster->gPlane, {}};
      for (const DFDCHit* member : cluster->members)
        made.strips.push_back(member->element);
      EXPECT_FLOAT_EQ(cluster->q_tot, 1.5f * static_cast<float>(cluster->members.size()));
      EXPECT_EQ(cluster->gLayer, (cluster->gPlane - 1) / 3 + 1);
      found.push_back(made);
    }
    EXPECT_EQ(found, c.clusters) << c.name;
  }
}

TEST(FDCClusters, TheSliceWidthIsTheConfiguredValueNotItsFloat) {
  Calibration calib;
  Loop fdc({"-PBFIELD_MAP=Const:-2.0", "-PFDC:CLUSTER_TIME_SLICE=10.3"});
  // 10.3f lies above 10.3, so a second hit 10.3f ns after the first opens a new slice.
  const struct {
    float t;
    size_t clusters;
  } cases[] = {{10.29f, 1}, {10.3f, 0}};
  for (const auto& c : cases) {
    fdc.source.hits = {MakeHit(2, 1, 20, 0.0f, 1.0f), MakeHit(2, 1, 21, c.t, 1.0f)};
    fdc.source.supply_hits = true;
    fdc.Event(1, 1);
    EXPECT_EQ(fdc.Get<DFDCCathodeCluster>().size(), c.clusters) << c.t;
  }
}

TEST(FDCClusters, AFailingHitFactoryLeavesNoClustersAndTheEventGoesOn) {
  Calibration calib;
  Loop fdc;
  fdc.source.wires = {{1, 1, 97, 10}};
  fdc.Event(1, 1);
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(fdc.Get<DFDCCathodeCluster>().empty());
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::HasSubstr("DFDCDigiHit straw out of range! wire=97"));
}

// The wires of one layer cross those of the next once, on both wires; layers of different
// packages, repeated hits and busy events give no crossings.
TEST(FDCIntersections, HitWiresOfNeighbouringLayersCrossOnBothWires) {
  Calibration calib;
  Loop fdc;
  auto crossings_of = [&](const std::vector<DFDCHit>& hits) {
    fdc.source.hits = hits;
    fdc.source.supply_hits = true;
    fdc.Event(1, 1);
    return fdc.Get<DFDCIntersection>();
  };
  const auto crossings =
      crossings_of({MakeHit(1, 2, 40, 0), MakeHit(2, 2, 45, 0), MakeHit(2, 2, 60, 0),
                    MakeHit(6, 2, 50, 0), MakeHit(7, 2, 50, 0), MakeHit(3, 1, 10, 0, 1, 1)});
  ASSERT_EQ(crossings.size(), 2u);  // layers 6 and 7 lie in different packages
  for (const DFDCIntersection* x : crossings) {
    EXPECT_EQ(x->hit1->gLayer, 1);
    EXPECT_EQ(x->hit2->gLayer, 2);
    for (const DFDCWire* wire : {x->wire1, x->wire2}) {
      // Distance of the crossing from the wire line, and its position along the wire.
      const double ex = x->pos.x() - wire->origin.x();
      const double ey = x->pos.y() - wire->origin.y();
      const double along = ex * wire->udir.x() + ey * wire->udir.y();
      EXPECT_NEAR(std::fabs(ex * wire->udir.y() - ey * wire->udir.x()), 0.0, 1e-9);
      EXPECT_LE(std::fabs(along), wire->L / 2);
    }
    EXPECT_DOUBLE_EQ(x->pos.z(), 0.5 * (x->wire1->origin.z() + x->wire2->origin.z()));
  }
  EXPECT_EQ(crossings[0]->hit2->element, 45);
  EXPECT_EQ(crossings[1]->hit2->element, 60);

  EXPECT_EQ(crossings_of({MakeHit(1, 2, 40, 0), MakeHit(1, 2, 40, 5), MakeHit(2, 2, 45, 0)}).size(),
            1u);
  EXPECT_EQ(crossings_of({MakeHit(1, 2, 40, 0), MakeHit(1, 2, 41, 5), MakeHit(1, 2, 40, 9),
                          MakeHit(2, 2, 45, 0)})
                .size(),
            3u);
  std::vector<DFDCHit> busy(1054, MakeHit(20, 1, 5, 0));
  busy.push_back(MakeHit(1, 2, 40, 0));
  busy.push_back(MakeHit(2, 2, 45, 0));
  EXPECT_EQ(crossings_of(busy).size(), 1u);  // 1056 hits, cathode hits included
  busy.push_back(MakeHit(20, 1, 5, 0));
  EXPECT_TRUE(crossings_of(busy).empty());
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(crossings_of({MakeHit(25, 2, 40, 0)}).empty());
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::HasSubstr("FDC gLayer out of range! (25 is not between 1 and 24)"));
}

// Two wires at 60 degrees: the crossing of the worked example, made only when both wires reach
// it; wires with parallel projections never cross. The restricted maker keeps a lone crossing
// and drops the four of two wires crossing two.
TEST(FDCIntersections, CrossingOfTwoWiresAndTheRestrictedMaker) {
  DFDCIntersection_factory factory;
  auto wire = [](double x, double y, double ux, double uy, double L) {
    auto* w = new DFDCWire;
    w->origin.SetXYZ(x, y, 100);
    w->udir.SetXYZ(ux, uy, 0);
    w->L = L;
    return w;
  };
  const double c60 = 0.5, s60 = std::sqrt(3.0) / 2;
  factory.fdcwires = {{wire(0, 5, 1, 0, 5.78), wire(0, 5, 1, 0, 5.77), wire(0, -20, 1, 0, 90),
                       wire(0, -22, 1, 0, 90)},
                      {wire(0, 0, c60, s60, 11.55), wire(0, 0, 1, 0, 100),
                       wire(10, 0, c60, s60, 90), wire(14, 0, c60, s60, 90)}};
  const DFDCHit a1 = MakeHit(1, 2, 1, 0), a2 = MakeHit(1, 2, 2, 0);
  const DFDCHit b1 = MakeHit(2, 2, 1, 0), b2 = MakeHit(2, 2, 2, 0);
  std::vector<DFDCIntersection*> made;
  factory.FindIntersections({&a1, &a2}, {&b1, &b2}, made);
  ASSERT_EQ(made.size(), 1u);  // the second wire is 5.77 cm long: too short; b2 is parallel
  EXPECT_NEAR(made[0]->pos.x(), 5.0 / std::sqrt(3.0), 1e-9);
  EXPECT_NEAR(made[0]->pos.y(), 5.0, 1e-9);
  EXPECT_DOUBLE_EQ(made[0]->pos.z(), 100.0);
  delete made[0];

  auto restricted = [&factory](const DFDCIntersection_factory::Layers& layers) {
    factory.HardReset();
    factory.MakeRestrictedIntersectionPoints(layers);
    std::vector<const DFDCIntersection*> kept;
    factory.CopyFrom(kept);
    return kept.size();
  };
  const DFDCHit a3 = MakeHit(1, 2, 3, 0), a4 = MakeHit(1, 2, 4, 0);
  const DFDCHit b3 = MakeHit(2, 2, 3, 0), b4 = MakeHit(2, 2, 4, 0);
  EXPECT_EQ(restricted({{&a3}, {&b3}}), 1u);
  EXPECT_EQ(restricted({{&a3, &a4}, {&b3, &b4}}), 0u);
}

TEST(FDCRegistration, EveryTypeAndTagOfTheLibraryIsServed) {
  Calibration calib;
  Loop fdc;
  fdc.Event(1, 1);
  EXPECT_TRUE(fdc.Get<DFDCCathodeDigiHit>().empty());
  EXPECT_TRUE(fdc.Get<DFDCWireDigiHit>().empty());
  for (const char* tag : {"", "TRUTH", "CALIB"})
    EXPECT_TRUE(fdc.Get<DFDCHit>(tag).empty()) << tag;
  for (const char* tag : {"", "WIRESONLY"})
    EXPECT_TRUE(fdc.Get<DFDCPseudo>(tag).empty()) << tag;
  EXPECT_TRUE(fdc.Get<DFDCCathodeCluster>().empty());
  EXPECT_TRUE(fdc.Get<DFDCIntersection>().empty());
  EXPECT_TRUE(fdc.Get<DFDCSegment>().empty());
  EXPECT_THROW(fdc.Get<DFDCHit>("OTHER"), mota::JException);
}

}  // namespace
