// Straight-line candidates with the field off: smeared straight tracks through the forward
// chambers come back with unbiased slopes, their hits and the degrees of freedom of a
// two-coordinate fit; the drift-distance look-up of the central filter.
#include "ForwardTestKit.h"
#include "NoMatchID.h"

#include <CDC/DCDCTrackHit.h>
#include <TRACKING/finding/DTrackCandidate_factory_StraightLine.h>
#include <TRACKING/finding/DTrackFinder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using forward_test::FinderFactory;
using forward_test::ShippedTable;

/// The loop's one straight-track finder, kept across events.

struct Line {
  double x0, y0, tx, ty;  ///< at z = 0, cm
};

/// The pseudo-point of the line in one plane as the cathodes measure it: the line's position
/// along the wire at its closest approach, seen by strips at phi_u and phi_v, each coordinate
/// smeared by 0.03 cm; the point's xy is smeared by 0.3 cm.
DFDCPseudo Measure(const Line& line, const std::vector<DFDCWire*>& layer, std::mt19937& random) {
  std::normal_distribution<double> smear(0.0, 0.03);
  const double z = layer[0]->origin.z();
  const double x = line.x0 + line.tx * z, y = line.y0 + line.ty * z;
  const double cospsi = layer[0]->udir.y(), sinpsi = layer[0]->udir.x();
  const double w = x * cospsi - y * sinpsi;
  const long number = std::clamp(std::lround(w + 48.5), 1L, 96L);
  const DFDCWire* wire = layer[static_cast<size_t>(number - 1)];
  const double tu = line.tx * cospsi - line.ty * sinpsi;
  const double tv = line.tx * sinpsi + line.ty * cospsi;
  const double alpha = std::atan(tu);
  const double doca = (w - wire->u) * std::cos(alpha);
  const double v = x * sinpsi + y * cospsi - doca * tv * std::sin(alpha);
  DFDCPseudo point;
  point.wire = wire;
  // The finder seeds the fit from xy, smeared more than the cathodes: the filter must do better.
  std::normal_distribution<double> rough(0.0, 0.3);
  point.xy = DVector2(x + rough(random), y + rough(random));
  point.phi_u = 105.0 * M_PI / 180.0;
  point.phi_v = 75.0 * M_PI / 180.0;
  point.u = -(v * std::sin(point.phi_u) + wire->u * std::cos(point.phi_u)) + smear(random);
  point.v = -(v * std::sin(point.phi_v) + wire->u * std::cos(point.phi_v)) + smear(random);
  return point;
}

}  // namespace

TEST(StraightLineCandidates, ForwardLinesGiveUnbiasedSlopes) {
  forward_test::ForwardLoop forward(-2.0);
  forward.calibration.dir.Write("CDC/cdc_drift_table", ShippedTable("CDC/cdc_drift_table"));
  forward.fdc.loop->AddFactory(new mota::JFactory<DCDCTrackHit>());
  forward.fdc.loop->AddFactory(new FinderFactory);
  forward.fdc.loop->AddFactory(new fit_test::NoMatchIDFactory);
  forward.fdc.loop->AddFactory(new DTrackCandidate_factory_StraightLine);
  std::mt19937 random(4242);
  std::uniform_real_distribution<double> slope(-0.12, 0.12);
  std::uniform_real_distribution<double> offset(-2.0, 2.0);

  constexpr int kTracks = 60;
  double sum_dtx = 0.0, sum_dty = 0.0;
  int fitted = 0;
  for (int n = 0; n < kTracks; ++n) {
    const Line line{offset(random), offset(random), slope(random), slope(random)};
    for (const auto& layer : forward.geometry.wires)
      forward.fdc.source.pseudos.push_back(Measure(line, layer, random));
    forward.fdc.source.supply_pseudos = true;
    forward.fdc.Event(1, static_cast<uint64_t>(n + 1));
    const auto candidates = forward.fdc.Get<DTrackCandidate>("StraightLine");
    forward.fdc.source.pseudos.clear();
    ASSERT_EQ(candidates.size(), 1u) << n;
    const DTrackCandidate* can = candidates[0];
    const DVector3 p = can->momentum();
    EXPECT_NEAR(p.Mag(), 10.0, 1e-9);
    EXPECT_GT(p.Z(), 0.0);
    EXPECT_EQ(can->charge(), -1.0);
    std::vector<const DFDCPseudo*> hits;
    can->GetT(hits);
    EXPECT_EQ(can->Ndof, 2 * static_cast<int>(hits.size()) - 4);
    EXPECT_EQ(can->pulls.size(), hits.size());
    unsigned int planes = 0;
    for (const DFDCPseudo* hit : hits)
      planes |= 1u << (hit->wire->layer - 1);
    EXPECT_EQ(can->dFDCPlanes, planes);
    EXPECT_EQ(can->dCDCRings, 0u);
    // 24 planes over 160 cm, 0.03 cm a coordinate: the slopes to about 2e-4.
    const double dtx = p.X() / p.Z() - line.tx;
    const double dty = p.Y() / p.Z() - line.ty;
    EXPECT_LT(std::fabs(dtx), 2e-3) << n;
    EXPECT_LT(std::fabs(dty), 2e-3) << n;
    sum_dtx += dtx;
    sum_dty += dty;
    ++fitted;
  }
  // Unbiased: the mean offsets stay within a few standard errors of 0.
  EXPECT_LT(std::fabs(sum_dtx / fitted), 2e-4);
  EXPECT_LT(std::fabs(sum_dty / fitted), 2e-4);
}

TEST(StraightLineCandidates, DriftDistanceFromTheTable) {
  DTrackCandidate_factory_StraightLine factory;
  // 0, 10, 20, 30 ns at 0, 0.01, 0.02, 0.03 cm.
  factory.cdc_drift_table = {0.0, 10.0, 20.0, 30.0};
  struct Case {
    double t, d;
  };
  for (const Case& c : {Case{-5.0, 0.0}, Case{0.0, 0.0}, Case{5.0, 0.005}, Case{10.0, 0.01},
                        Case{25.0, 0.025}, Case{30.0, 0.03}, Case{30.1, 0.78}})
    EXPECT_NEAR(factory.CDCDriftDistance(c.t), c.d, 1e-12) << c.t;
  std::vector<double> descending = {30.0, 20.0, 10.0, 0.0};
  EXPECT_EQ(factory.Locate(descending, 15.0), 1u);
  EXPECT_EQ(factory.Locate(descending, 0.0), 2u);
}
