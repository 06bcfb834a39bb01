// Cosmic-ray candidates: straight lines from the top of the central chamber to its bottom, with
// drift times from the drift table and the flight from the top hit, come back with unbiased
// slopes, and the drift-distance variance at its edges.
#include "ForwardTestKit.h"
#include "TrackHitsKit.h"

#include <BCAL/DBCALShower.h>
#include <TRACKING/finding/DTrackCandidate_factory_CDCCOSMIC.h>
#include <TRACKING/finding/DTrackFinder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using forward_test::FinderFactory;
using forward_test::ShippedTable;

/// Drift time (ns) of a distance d (cm) by the shipped table's formula, t = 1131 d^2 + 140.7 d^4.
double DriftTime(double d) {
  return 1131.0 * d * d + 140.7 * d * d * d * d;
}

/// The hits of a straight line x0 + s u crossing every ring twice, on wires passed at a drawn
/// distance (the top hit at none), with drift times from the line's flight, transverse from the
/// top wire, at 29.98 cm/ns.
struct CosmicHits {
  CosmicHits(const DVector3& x0, const DVector3& u, std::mt19937& random) {
    std::uniform_real_distribution<double> distance(0.05, 0.7);
    std::vector<std::pair<DVector3, int>> crossings;
    for (int ring = 1; ring <= 28; ++ring) {
      const double R = fit_test::RingRadius(ring);
      const double a = u.Perp2();
      const double b = 2.0 * (x0.X() * u.X() + x0.Y() * u.Y());
      const double c = x0.Perp2() - R * R;
      const double disc = b * b - 4.0 * a * c;
      if (disc <= 0.0) continue;
      for (double sign : {-1.0, 1.0}) {
        const DVector3 P = x0 + ((-b + sign * std::sqrt(disc)) / (2.0 * a)) * u;
        if (P.Z() > 20.0 && P.Z() < 160.0) crossings.emplace_back(P, ring);
      }
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const auto& p, const auto& q) { return p.first.Y() > q.first.Y(); });
    for (size_t k = 0; k < crossings.size(); ++k) {
      const auto& [P, ring] = crossings[k];
      const DVector3 w = forward_test::StrawDirection(P, ring);
      const DVector3 n = u.Cross(w).Unit();
      const double d = k == 0 ? 0.0 : distance(random);
      const DVector3 through = P + ((random() % 2) ? d : -d) * n;
      DCDCTrackHit& hit = forward_test::AddStrawHit(wires, owned, P, through, w, ring);
      const double flight = (hit.wire->origin - wires.front().origin).Perp() / 29.98;
      hit.tdrift = static_cast<float>(DriftTime(d) + flight + 50.0);
    }
    for (const DCDCTrackHit& hit : owned)
      hits.push_back(&hit);
  }
  std::deque<DCDCWire> wires;
  std::deque<DCDCTrackHit> owned;
  std::vector<const DCDCTrackHit*> hits;
};

}  // namespace

TEST(CosmicCandidates, StraightCosmicsGiveUnbiasedSlopes) {
  forward_test::ForwardLoop loop(-2.0);
  loop.calibration.dir.Write("CDC/cdc_drift_table", ShippedTable("CDC/cdc_drift_table"));
  loop.calibration.dir.Write("CDC/cdc_resolution_parms", ShippedTable("CDC/cdc_resolution_parms"));
  loop.fdc.loop->AddFactory(new mota::JFactory<DCDCTrackHit>());
  loop.fdc.loop->AddFactory(new mota::JFactory<DBCALShower>());
  loop.fdc.loop->AddFactory(new FinderFactory);
  loop.fdc.loop->AddFactory(new DTrackCandidate_factory_CDCCOSMIC);
  forward_test::CentralSource source;
  std::mt19937 random(77);
  std::uniform_real_distribution<double> spread(-0.3, 0.3);

  constexpr int kTracks = 30;
  double sum_dx = 0.0, sum_dy = 0.0;
  int fitted = 0;
  for (int n = 0; n < kTracks; ++n) {
    const DVector3 u = DVector3(spread(random), -1.0, 0.4 + spread(random)).Unit();
    const DVector3 x0(spread(random) * 10.0, 0.0, 90.0 + 30.0 * spread(random));
    const CosmicHits cosmic(x0, u, random);
    source.cdchits = cosmic.hits;
    auto& event = loop.fdc.loop->GetJEvent();
    event.SetJEventSource(&source);
    event.SetRunNumber(1);
    event.SetEventNumber(static_cast<uint64_t>(n + 1));
    loop.fdc.loop->PrepareForEvent();
    std::vector<const DTrackCandidate*> candidates;
    loop.fdc.loop->Get(candidates, "CDCCOSMIC");
    // A refit whose covariance the minimiser reports as not accurate gives no candidate.
    ASSERT_LE(candidates.size(), 1u) << n;
    if (candidates.empty()) continue;
    ++fitted;
    const DTrackCandidate* can = candidates[0];
    EXPECT_EQ(can->momentum().Z(), 1.0);
    EXPECT_EQ(can->Ndof, static_cast<int>(cosmic.hits.size()) - 4);
    EXPECT_EQ(can->pulls.size(), cosmic.hits.size());
    // Slopes relative to the transverse slope |(ux, uy)| / uz of the line.
    const double scale = std::hypot(u.X(), u.Y()) / u.Z();
    const double dx = (can->momentum().X() - u.X() / u.Z()) / scale;
    const double dy = (can->momentum().Y() - u.Y() / u.Z()) / scale;
    EXPECT_LT(std::fabs(dx), 1e-3) << n;
    EXPECT_LT(std::fabs(dy), 1e-3) << n;
    sum_dx += dx;
    sum_dy += dy;
  }
  EXPECT_GE(fitted, kTracks * 9 / 10);
  EXPECT_LT(std::fabs(sum_dx / fitted), 2e-4);
  EXPECT_LT(std::fabs(sum_dy / fitted), 2e-4);
}

TEST(CosmicCandidates, DriftVarianceAtTheEdgesOfTheTable) {
  DTrackCandidate_factory_CDCCOSMIC factory;
  factory.cdc_drift_table = {0.0, 10.0, 20.0};
  factory.cdc_drift_table_max = 20.0;
  factory.CDC_RES_PAR1 = 0.1;
  factory.CDC_RES_PAR2 = 0.01;
  EXPECT_DOUBLE_EQ(factory.CDCDriftVariance(25.0), 0.0507);
  EXPECT_DOUBLE_EQ(factory.CDCDriftVariance(4.0), std::pow(0.1 / 5.0 + 0.01, 2));
  EXPECT_DOUBLE_EQ(factory.CDCDriftVariance(0.0), std::pow(0.1 / 6.0 + 0.01 + 0.5 / 36.0, 2));
  EXPECT_DOUBLE_EQ(factory.CDCDriftDistance(20.0), 0.02);
  EXPECT_DOUBLE_EQ(factory.CDCDriftDistance(20.5), 0.78);
}
