// Forward seed candidates: tracks of both charges in both field directions give one
// pseudo-point seed with their charge, polar angle and vertex in the target; the worked example
// of the circle search on three intersections; the clone test of the combined candidates.
#include "ForwardTestKit.h"

#include <TRACKING/finding/DTrackCandidate_factory_CDC_or_FDCpseudo.h>
#include <TRACKING/finding/DTrackCandidate_factory_FDC.h>
#include <TRACKING/finding/DTrackCandidate_factory_FDCpseudo.h>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using forward_test::ForwardTrack;

/// Publishes given candidates under a tag.
class GivenCandidates : public mota::JFactory<DTrackCandidate> {
 public:
  GivenCandidates(const char* tag, const std::vector<DTrackCandidate>* given)
      : mota::JFactory<DTrackCandidate>(tag), given_(given) {}

 protected:
  jerror_t evnt(mota::JEventLoop*, int) override {
    for (const DTrackCandidate& can : *given_)
      _data.push_back(new DTrackCandidate(can));
    return NOERROR;
  }

 private:
  const std::vector<DTrackCandidate>* given_;
};

DTrackCandidate Candidate(double q, double p, double theta_deg, double phi, double z) {
  DTrackCandidate can;
  DVector3 mom;
  mom.SetMagThetaPhi(p, theta_deg * M_PI / 180.0, phi);
  can.setMomentum(mom);
  can.setPosition(DVector3(0.0, 0.0, z));
  can.setCharge(q);
  return can;
}

/// The seed finder with its hit records given directly: exposes the search.
class SeedSearch : public DTrackCandidate_factory_FDC {
 public:
  SeedSearch() { init(); }
};

}  // namespace

TEST(ForwardSeeds, PseudoPointTracksGiveTheirChargeAngleAndVertex) {
  for (double Bz : {-2.0, 2.0}) {
    forward_test::ForwardLoop forward(Bz);
    forward.fdc.loop->AddFactory(new DTrackCandidate_factory_FDCpseudo);
    struct Case {
      double q, p, theta_deg, phi;
    };
    uint64_t event = 1;
    for (const Case& c : {Case{+1, 1.0, 10.0, 0.5}, Case{-1, 1.5, 8.0, 2.5},
                          Case{+1, 2.0, 12.0, 4.0}, Case{-1, 1.0, 9.0, 5.5}}) {
      const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, forward.target_z, Bz};
      forward.AddTrack(truth, 0.0);
      forward.fdc.source.supply_pseudos = true;
      forward.fdc.Event(1, event++);
      const auto candidates = forward.fdc.Get<DTrackCandidate>("FDCpseudo");
      forward.fdc.source.pseudos.clear();
      const std::string name = "q=" + std::to_string(c.q) + " Bz=" + std::to_string(Bz) +
                               " theta=" + std::to_string(c.theta_deg);
      ASSERT_EQ(candidates.size(), 1u) << name;
      const DTrackCandidate* can = candidates[0];
      EXPECT_EQ(can->charge(), c.q) << name;
      EXPECT_NEAR(can->momentum().Theta(), truth.theta, 1.0 * M_PI / 180.0) << name;
      EXPECT_NEAR(std::remainder(can->momentum().Phi() - c.phi, 2 * M_PI), 0.0, 0.05) << name;
      // The seeds take the transverse momentum of r0 in a 2.1 T field: 5% high in 2 T.
      EXPECT_NEAR(can->momentum().Perp() / truth.Pt(), 1.05, 0.05) << name;
      EXPECT_GE(can->position().Z(), 50.0);
      EXPECT_LE(can->position().Z(), 80.0);
    }
  }
}

TEST(ForwardSeeds, CircleSearchOnThreeIntersections) {
  DFDCWire wire;
  wire.layer = 1;
  std::vector<DFDCIntersection> crossings(3);
  const double xy[3][2] = {{200.0, 0.0}, {100.0, 100.0}, {100.0, -100.0}};
  SeedSearch search;
  for (int i = 0; i < 3; ++i) {
    crossings[static_cast<size_t>(i)].wire2 = &wire;
    crossings[static_cast<size_t>(i)].pos.SetXYZ(xy[i][0], xy[i][1], 180.0 + i);
    auto* record = new SeedSearch::DFDCTrkHit;
    record->hit = &crossings[static_cast<size_t>(i)];
    record->flags = SeedSearch::NONE;
    search.fdctrkhits.push_back(record);
  }
  EXPECT_EQ(search.NumAvailableHits(), 3u);
  std::vector<SeedSearch::DFDCSeed> seeds;
  search.FindSeeds(seeds);
  ASSERT_GE(seeds.size(), 1u);
  EXPECT_NEAR(seeds[0].x0, 100.04, 0.01);
  EXPECT_NEAR(seeds[0].y0, 0.0, 0.01);
  EXPECT_NEAR(seeds[0].r0, 100.04, 0.01);
  EXPECT_NEAR(seeds[0].p_trans, 0.630, 0.001);
  EXPECT_EQ(seeds[0].hits.size(), 3u);
}

TEST(ForwardSeeds, CombinedCandidatesDropCentralClones) {
  struct Case {
    DTrackCandidate central;
    bool kept;
  };
  const DTrackCandidate forward = Candidate(+1, 1.1, 20.0, 1.0, 65.0);
  const Case cases[] = {
      {Candidate(+1, 1.0, 24.9, 1.0, 65.0 + 29.0), false},  // 4.9 degrees, 29 cm: a clone
      {Candidate(+1, 1.0, 25.1, 1.0, 65.0), true},          // 5.1 degrees
      {Candidate(-1, 1.0, 20.0, 1.0, 65.0), true},          // opposite charge
      {Candidate(+1, 1.0, 20.0, 1.0, 65.0 + 30.0), true},   // 30 cm apart
      {Candidate(+1, 1.3, 20.0, 1.0, 65.0), true},          // 1.1 against 1.3: 0.167
  };
  for (const Case& c : cases) {
    forward_test::ForwardLoop loop(-2.0);
    const std::vector<DTrackCandidate> forwards{forward};
    const std::vector<DTrackCandidate> centrals{c.central, c.central};
    loop.fdc.loop->AddFactory(new GivenCandidates("FDCpseudo", &forwards));
    loop.fdc.loop->AddFactory(new GivenCandidates("CDC", &centrals));
    loop.fdc.loop->AddFactory(new DTrackCandidate_factory_CDC_or_FDCpseudo);
    loop.fdc.Event(1, 1);
    const auto combined = loop.fdc.Get<DTrackCandidate>("CDC_or_FDCpseudo");
    // The forward candidate first; of two identical central ones the second is always a clone.
    ASSERT_EQ(combined.size(), c.kept ? 2u : 1u);
    EXPECT_NEAR(combined[0]->momentum().Mag(), 1.1, 1e-12);
  }
}
