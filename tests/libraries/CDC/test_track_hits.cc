// Track hits: the straw of the run's geometry, drift distances from the run's drift table against
// a hand interpolation, the energy deposit, and the truth match of simulated events.
#include <MOTA/JFatalError.h>
#include "CDCTestKit.h"

#include <CDC/DCDCTrackHit.h>
#include <CDC/DCDCTrackHit_factory.h>
#include <MOTA/JException.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using cdc_test::Calibration;
using cdc_test::Loop;

constexpr size_t kStraws = 3522;

DCDCHit Hit(int ring, int straw, float t, float q = 1000.0f) {
  DCDCHit hit;
  hit.ring = ring;
  hit.straw = straw;
  hit.t = t;
  hit.q = q;
  return hit;
}

// The table holds 0, 20, 50, 90, 140 ns at 0 ... 0.04 cm, then 50 ns more every 0.01 cm to
// 3840 ns at 0.78 cm, and times are scaled by 1 - (0.1 + 2 * 0.05) = 0.8 before the look-up.
TEST(CDCTrackHits, DriftDistanceFromTheScaledTimeAndTheTable) {
  Calibration calib(kStraws);
  Loop cdc;
  struct Case {
    float t;
    double dist;
  };
  const Case cases[] = {
      {60.0f, (1 + 28.0 / 30) * 0.01},   // 48 ns, inside the second interval
      {25.0f, 0.01},                     // 20 ns, on a node
      {0.0f, 0.0},                       // the first entry
      {175.0f, 0.04},                    // 140 ns, on a node
      {-10.0f, -8.0 / 20 * 0.01},        // below the table, along the first interval
      {200.0f, (4 + 20.0 / 50) * 0.01},  // 160 ns, in the interval after 140 ns
      {4800.0f, 0.78},                   // 3840 ns, the last entry: (n - 1) * 0.01
      {4862.5f, 0.79},                   // above it, along the last interval
  };
  for (const Case& c : cases)
    cdc.source.hits.push_back(Hit(3, 7, c.t));
  cdc.Event(1, 1);
  const auto hits = cdc.Get<DCDCTrackHit>();
  ASSERT_EQ(hits.size(), std::size(cases));
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_NEAR(hits[i]->dist, cases[i].dist, 1e-6) << "t = " << cases[i].t;
    EXPECT_EQ(hits[i]->tdrift, cases[i].t);
    EXPECT_NEAR(hits[i]->dE, 1000 * 2.95e-8 / 16.022, 1e-12);
    const DCDCHit* cdchit = nullptr;
    hits[i]->GetSingle(cdchit);
    ASSERT_NE(cdchit, nullptr);
    EXPECT_EQ(cdchit->t, cases[i].t);
  }
}

TEST(CDCTrackHits, TheStrawOfTheGeometryAndItsStereoFlag) {
  Calibration calib(kStraws);
  Loop cdc;
  std::vector<std::vector<DCDCWire*>> wires;
  cdc.app->GetDGeometry(1)->GetCDCWires(wires);
  const int rings[] = {1, 4, 5, 12, 13, 16, 17, 24, 25, 28};
  const bool stereo[] = {false, false, true, true, false, false, true, true, false, false};
  for (int ring : rings)
    cdc.source.hits.push_back(Hit(ring, 2, 50.0f));
  cdc.Event(1, 1);
  const auto hits = cdc.Get<DCDCTrackHit>();
  ASSERT_EQ(hits.size(), std::size(rings));
  for (size_t i = 0; i < hits.size(); ++i) {
    EXPECT_EQ(hits[i]->wire->ring, rings[i]);
    EXPECT_EQ(hits[i]->wire->straw, 2);
    EXPECT_EQ(hits[i]->is_stereo, stereo[i]) << "ring " << rings[i];
    const DCDCWire& expected = *wires[rings[i] - 1][1];
    EXPECT_NEAR((hits[i]->wire->origin - expected.origin).Mag(), 0.0, 1e-12);
    EXPECT_NEAR((hits[i]->wire->udir - expected.udir).Mag(), 0.0, 1e-12);
  }
  for (auto& ring : wires)
    for (DCDCWire* wire : ring)
      delete wire;
}

TEST(CDCTrackHits, HitsOutsideTheChamberAreReportedAndSkipped) {
  Calibration calib(kStraws);
  Loop cdc;
  cdc.source.hits = {Hit(29, 1, 50.0f), Hit(2, 0, 50.0f), Hit(2, 5, 50.0f)};
  cdc.Event(1, 1);
  ::testing::internal::CaptureStderr();
  const auto hits = cdc.Get<DCDCTrackHit>();
  const std::string printed = ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->wire->straw, 5);
  const std::string ring2 = std::to_string(cdc_test::RingSizes(*cdc.app)[1]);
  EXPECT_THAT(printed, ::testing::HasSubstr(" Ring or straw out of range! ring=29 (should be 1-28)"
                                            "  straw=1 (should be 1-"));
  EXPECT_THAT(printed, ::testing::HasSubstr("libraries/CDC/DCDCTrackHit_factory:"));
  EXPECT_THAT(printed, ::testing::HasSubstr(" Ring or straw out of range! ring=2 (should be 1-28)"
                                            "  straw=0 (should be 1-" +
                                            ring2 + ")"));
}

TEST(CDCTrackHits, EachRunUsesItsOwnDriftTable) {
  Calibration calib(kStraws);
  calib.dir.Write("CDC/cdc_drift_table@runs=2", cdc_test::DriftTable({0}, 0.1));
  calib.dir.Write("CDC/cdc_drift_parms@runs=2", "%keyvalue\nbscale_par1 0.0\n");
  Loop cdc;
  cdc.source.hits = {Hit(1, 1, 60.0f)};
  cdc.Event(1, 1);
  EXPECT_NEAR(cdc.Get<DCDCTrackHit>()[0]->dist, (1 + 28.0 / 30) * 0.01, 1e-6);
  cdc.Event(2, 2);  // no scaling (a missing key is 0), 60 ns of 100 in the one interval
  EXPECT_NEAR(cdc.Get<DCDCTrackHit>()[0]->dist, 0.006, 1e-6);
}

TEST(CDCTrackHits, ADriftTableShortOfTheStrawsRadiusIsRefusedByName) {
  Calibration calib(kStraws);
  calib.dir.Write("CDC/cdc_drift_table",
                  cdc_test::Column("t", 40, [](size_t k) { return 0.01 * k; }));
  Loop cdc;
  cdc.source.hits = {Hit(1, 1, 60.0f)};
  try {
    cdc.Event(1, 1);
    cdc.Get<DCDCTrackHit>();
    ADD_FAILURE() << "the outer part of the straw would be extrapolated";
  } catch (const mota::JException& e) {
    EXPECT_THAT(e.what(),
                ::testing::HasSubstr("Calibration table CDC/cdc_drift_table has 40 rows"));
  }
}

TEST(CDCTrackHits, WithoutADriftTableTheRunEnds) {
  Calibration calib(kStraws);
  calib.dir.Write("CDC/cdc_drift_table", "%columns t\n");
  EXPECT_THAT(
      [] {
        Loop cdc;
        cdc.source.hits = {Hit(1, 1, 60.0f)};
        cdc.Event(1, 1);
        cdc.Get<DCDCTrackHit>();
      },
      testing::ThrowsMessage<mota::JFatalError>(
          testing::HasSubstr("No values found for \"CDC/cdc_drift_table\"!")));
}

// A straw hit at time t matches the truth hit whose distance from the straw is nearest to
// 0.0279 sqrt(t) cm.
TEST(CDCTrackHits, MatchedTruthHitsAreAttachedWhenAsked) {
  Calibration calib(kStraws);
  Loop cdc({"-PCDC:MATCH_TRUTH_HITS=1"});
  std::vector<std::vector<DCDCWire*>> wires;
  cdc.app->GetDGeometry(1)->GetCDCWires(wires);
  const DCDCWire& straw = *wires[0][0];
  const double t = 100.0;  // radius 0.279 cm
  const DVector3 across = straw.udir.Orthogonal().Unit();
  auto truth_at = [&](double distance) {
    const DVector3 point = straw.origin + distance * across;
    DMCTrackHit hit;
    hit.r = static_cast<float>(point.Perp());
    hit.phi = static_cast<float>(point.Phi());
    hit.z = static_cast<float>(point.Z());
    hit.system = SYS_CDC;
    hit.track = 1;
    hit.primary = 1;
    return hit;
  };
  cdc.source.truth = {truth_at(0.45), truth_at(0.30)};
  cdc.source.hits = {Hit(1, 1, static_cast<float>(t)), Hit(1, 1, -5.0f)};
  cdc.Event(1, 1);
  const auto hits = cdc.Get<DCDCTrackHit>();
  const auto truth = cdc.Get<DMCTrackHit>();
  ASSERT_EQ(hits.size(), 2u);
  const DMCTrackHit* matched = nullptr;
  hits[0]->GetSingle(matched);
  ASSERT_NE(matched, nullptr);
  EXPECT_EQ(matched, truth[1]);
  hits[1]->GetSingle(matched);  // radius 0: 0.30 cm is outside the window
  EXPECT_EQ(matched, nullptr);
  for (auto& ring : wires)
    for (DCDCWire* wire : ring)
      delete wire;
}

TEST(CDCRegistration, TheLoopAnswersForTheFourCentralChamberFactories) {
  Calibration calib(kStraws);
  Loop cdc;
  EXPECT_NE(dynamic_cast<mota::JFactory<DCDCDigiHit>*>(cdc.loop->GetFactory("DCDCDigiHit")),
            nullptr);
  EXPECT_NE(cdc.loop->GetFactory("DCDCHit"), nullptr);
  EXPECT_NE(cdc.loop->GetFactory("DCDCHit", "TRUTH"), nullptr);
  EXPECT_NE(dynamic_cast<DCDCTrackHit_factory*>(cdc.loop->GetFactory("DCDCTrackHit")), nullptr);
  EXPECT_EQ(cdc.loop->GetFactory("DCDCTrackHit", "TRUTH"), nullptr);
  cdc.source.pulses = {{1, 1, 2000, 100}};
  cdc.Event(1, 1);
  EXPECT_EQ(cdc.Get<DCDCHit>().size(), 1u);
  EXPECT_TRUE(cdc.Get<DCDCHit>("TRUTH").empty());
}

}  // namespace

namespace {

// The shipped drift table is t = 1131 d^2 + 140.7 d^4 (ns, cm) at every h = 0.01 cm: a hit at
// the time of a known distance gives that distance back within the error of interpolating a
// parabola linearly, (h/2)^2 / (2 d_k + h) in the interval from d_k (2.5e-3 cm next to the wire,
// 6e-5 cm at 0.2 cm), a tenth more with the quartic term. The shipped gains and scales give
// q = 40 (I - P).
TEST(CDCDefaultCalibration, KnownDistancesComeBackAndChargesScaleBy40) {
  setenv("MOTA_CALIB_URL", (std::string("file://") + VEXMOOR_CALIB_DIR).c_str(), 1);
  Loop cdc;
  const double distances[] = {0.003, 0.05, 0.205, 0.4321, 0.7};
  for (double d : distances) {
    const double t = 1131 * d * d + 140.7 * d * d * d * d;
    cdc.source.hits.push_back(Hit(10, 3, static_cast<float>(t)));
  }
  cdc.Event(1, 1);
  const auto hits = cdc.Get<DCDCTrackHit>();
  ASSERT_EQ(hits.size(), std::size(distances));
  constexpr double h = 0.01;
  for (size_t i = 0; i < hits.size(); ++i) {
    const double d_k = h * std::floor(distances[i] / h);
    EXPECT_NEAR(hits[i]->dist, distances[i], 0.275 * h * h / (2 * d_k + h)) << distances[i];
  }

  cdc.source.hits.clear();
  cdc.source.pulses = {{10, 3, 2000, 100}};
  cdc.Event(1, 2);
  const auto calibrated = cdc.Get<DCDCHit>();
  ASSERT_EQ(calibrated.size(), 1u);
  EXPECT_NEAR(calibrated[0]->q, 40 * (2000 - 1000), 1e-3);
  // 0.8 ns a count, from the window's start 100 ns before time zero.
  EXPECT_NEAR(calibrated[0]->t, 100 * 0.8 - 100, 1e-4);
}

}  // namespace
