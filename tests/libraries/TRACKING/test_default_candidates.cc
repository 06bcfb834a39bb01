// The default candidates: central and forward candidates of one track merged into one with the
// hits of both, forward pieces passed on or joined, the hit-count and candidate-count filters,
// and the ring and plane bit patterns.
#include "ForwardTestKit.h"
#include "NoMatchID.h"
#include "TrackHitsKit.h"

#include <CDC/DCDCTrackHit.h>
#include <TRACKING/finding/DTrackCandidate_factory.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using forward_test::CentralSource;
using forward_test::ForwardTrack;

/// A central candidate over the event's hits [first, first + count).
struct CentralCandidate {
  DVector3 position, momentum;
  double q;
  size_t first, count;
};

/// The "CDC" candidates of the event, made from their descriptions over the event's hits.
class CentralCandidates : public mota::JFactory<DTrackCandidate> {
 public:
  explicit CentralCandidates(const std::vector<CentralCandidate>* wanted)
      : mota::JFactory<DTrackCandidate>("CDC"), wanted_(wanted) {}

 protected:
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    std::vector<const DCDCTrackHit*> hits;
    loop->Get(hits);
    for (const CentralCandidate& c : *wanted_) {
      auto* can = new DTrackCandidate;
      can->setPosition(c.position);
      can->setMomentum(c.momentum);
      can->setCharge(c.q);
      can->chisq = 3.5f;
      can->Ndof = 7;
      for (size_t i = c.first; i < c.first + c.count && i < hits.size(); ++i) {
        can->AddAssociatedObject(hits[i]);
        can->used_cdc_indexes.push_back(static_cast<int>(i));
      }
      _data.push_back(can);
    }
    return NOERROR;
  }

 private:
  const std::vector<CentralCandidate>* wanted_;
};

/// The forward loop with central hits, central candidates and the default candidates.
struct MergeLoop {
  explicit MergeLoop(double Bz, std::vector<std::string> args = {}, bool with_pid = true)
      : forward(Bz, args), Bz(Bz) {
    if (with_pid) forward.fdc.loop->AddFactory(new fit_test::NoMatchIDFactory);
    forward.fdc.loop->AddFactory(new mota::JFactory<DCDCTrackHit>());
    forward.fdc.loop->AddFactory(new CentralCandidates(&central));
    forward.fdc.loop->AddFactory(new DTrackCandidate_factory);
  }
  /// Central hits of the track, and a central candidate at the vertex with the true momentum.
  void AddCentralTrack(const ForwardTrack& t) {
    const DVector3 x0(0.0, 0.0, t.z0);
    DVector3 p0;
    p0.SetMagThetaPhi(t.p, t.theta, t.phi);
    owned.push_back(std::make_unique<fit_test::CentralHits>(
        fit_test::MakeCentralHits(fit_test::HelixTruth(x0, p0, t.q, t.Bz), 0.13957, random)));
    const auto& hits = owned.back()->hits;
    central.push_back({x0, p0, t.q, source.cdchits.size(), hits.size()});
    source.cdchits.insert(source.cdchits.end(), hits.begin(), hits.end());
  }
  std::vector<const DTrackCandidate*> Candidates(uint64_t event) {
    forward.fdc.source.supply_pseudos = true;
    source.pseudos = forward.fdc.source.pseudos;
    source.supply_pseudos = true;
    auto& loop = *forward.fdc.loop;
    loop.GetJEvent().SetJEventSource(&source);
    loop.GetJEvent().SetRunNumber(1);
    loop.GetJEvent().SetEventNumber(event);
    loop.PrepareForEvent();
    std::vector<const DTrackCandidate*> candidates;
    loop.Get(candidates);
    return candidates;
  }
  void Clear() {
    forward.fdc.source.pseudos.clear();
    source.cdchits.clear();
    central.clear();
  }

  forward_test::ForwardLoop forward;
  double Bz;
  CentralSource source;
  std::vector<CentralCandidate> central;
  std::vector<std::unique_ptr<fit_test::CentralHits>> owned;
  std::mt19937 random{7};
};

template <class T>
size_t CountHits(const DTrackCandidate* can) {
  std::vector<const T*> hits;
  can->GetT(hits);
  return hits.size();
}

int BitCount(unsigned int bits) {
  int n = 0;
  for (; bits; bits &= bits - 1)
    ++n;
  return n;
}

}  // namespace

TEST(DefaultCandidates, ForwardTracksArePassedOnWithTheirPlanes) {
  MergeLoop merge(-2.0);
  const ForwardTrack truth{-1, 2.0, 6.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0};
  merge.forward.AddTrack(truth, 0.0);
  const auto candidates = merge.Candidates(1);
  ASSERT_EQ(candidates.size(), 1u);
  EXPECT_EQ(CountHits<DFDCPseudo>(candidates[0]), 24u);
  EXPECT_EQ(candidates[0]->dFDCPlanes, 0xFFFFFFu);
  EXPECT_EQ(candidates[0]->dCDCRings, 0u);
  EXPECT_EQ(candidates[0]->charge(), -1.0);
  EXPECT_NEAR(candidates[0]->momentum().Mag(), 2.0, 0.04);
}

TEST(DefaultCandidates, CentralAndForwardPiecesOfOneTrackBecomeOneCandidate) {
  // Tracks at 13-20 degrees cross the central chamber's end plate into the forward chambers.
  struct Case {
    double q, p, theta_deg, phi, Bz;
  };
  const Case cases[] = {{+1, 1.0, 15.0, 0.4, -2.0},
                        {-1, 1.5, 18.0, 2.5, -2.0},
                        {+1, 2.0, 14.0, 4.0, 2.0},
                        {-1, 1.0, 16.0, 5.5, 2.0}};
  for (const Case& c : cases) {
    MergeLoop merge(c.Bz);
    const ForwardTrack truth{c.q, c.p, c.theta_deg * M_PI / 180.0, c.phi, merge.forward.target_z,
                             c.Bz};
    merge.forward.AddTrack(truth, 0.0);
    merge.AddCentralTrack(truth);
    const size_t n_cdc = merge.source.cdchits.size();
    ASSERT_GE(n_cdc, 6u);
    const auto candidates = merge.Candidates(1);
    const std::string name = "q=" + std::to_string(c.q) + " theta=" + std::to_string(c.theta_deg) +
                             " Bz=" + std::to_string(c.Bz);
    ASSERT_EQ(candidates.size(), 1u) << name;
    const DTrackCandidate* can = candidates[0];
    EXPECT_EQ(CountHits<DCDCTrackHit>(can), n_cdc) << name;
    EXPECT_GT(CountHits<DFDCPseudo>(can), 0u) << name;
    EXPECT_EQ(can->charge(), c.q) << name;
    EXPECT_NEAR(can->momentum().Theta(), truth.theta, 3.0 * M_PI / 180.0) << name;
    EXPECT_NEAR(can->momentum().Mag() / c.p, 1.0, 0.1) << name;
    EXPECT_EQ(BitCount(can->dCDCRings), static_cast<int>(n_cdc)) << name;
    EXPECT_EQ(BitCount(can->dFDCPlanes), static_cast<int>(CountHits<DFDCPseudo>(can))) << name;
  }
}

TEST(DefaultCandidates, FiltersByHitCountAndCandidateCount) {
  MergeLoop merge(-2.0);
  // Eight hits of a central track; candidates over 6 of them pass, over 5 do not.
  merge.AddCentralTrack({+1, 1.0, 70.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0});
  ASSERT_GE(merge.source.cdchits.size(), 6u);
  const CentralCandidate six = merge.central[0];
  merge.central.clear();
  auto with_hits = [&](size_t count, size_t copies) {
    merge.central.assign(copies, six);
    for (auto& c : merge.central)
      c.count = count;
  };
  struct Case {
    size_t hits, copies, published;
  };
  uint64_t event = 1;
  for (const Case& c : {Case{6, 1, 1}, Case{5, 1, 0}, Case{6, 20, 20}, Case{6, 21, 0}}) {
    with_hits(c.hits, c.copies);
    const auto candidates = merge.Candidates(event++);
    ASSERT_EQ(candidates.size(), c.published) << c.hits << " hits, " << c.copies << " copies";
    for (const DTrackCandidate* can : candidates) {
      EXPECT_EQ(can->chisq, 3.5f);
      EXPECT_EQ(can->Ndof, 7);
      EXPECT_EQ(BitCount(can->dCDCRings), static_cast<int>(c.hits));
    }
  }
  MergeLoop unlimited(-2.0, {"-PTRKFIND:MAX_NUM_TRACK_CANDIDATES=-1"});
  unlimited.AddCentralTrack({+1, 1.0, 70.0 * M_PI / 180.0, 1.0, unlimited.forward.target_z, -2.0});
  unlimited.central.assign(21, unlimited.central[0]);
  EXPECT_EQ(unlimited.Candidates(1).size(), 21u);
}

TEST(DefaultCandidates, RunSetupNeedsTheLoopsParticleIdentification) {
  // The bit patterns come from the loop's one identification object; without it the run setup
  // fails instead of publishing candidates without patterns.
  MergeLoop merge(-2.0, {}, false);
  merge.forward.AddTrack({-1, 2.0, 6.0 * M_PI / 180.0, 1.0, merge.forward.target_z, -2.0}, 0.0);
  EXPECT_ANY_THROW(merge.Candidates(1));
}

TEST(DefaultCandidates, ForwardPiecesInDisjointPackagesJoinBySwimsUpstream) {
  // One track's packages 0-1 and 2-3 as two forward candidates; the downstream piece reaches
  // the upstream one only by running backwards, with the opposite charge.
  for (double Bz : {-2.0, 2.0}) {
    forward_test::ForwardLoop upstream(Bz), downstream(Bz);
    const ForwardTrack truth{-1, 1.0, 8.0 * M_PI / 180.0, 0.9, upstream.target_z, Bz};
    upstream.AddTrack(truth, 0.0, 1, 12);
    downstream.AddTrack(truth, 0.0, 13, 24);
    const auto first = upstream.Candidates(1);
    const auto second = downstream.Candidates(1);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);

    DTrackCandidate_factory factory;
    factory.bfield = upstream.fdc.app->GetBfield(1);
    factory.FactorForSenseOfRotation = Bz > 0.0 ? -1.0 : 1.0;
    factory.TARGET_Z = upstream.target_z;
    auto stepper = std::make_unique<DMagneticFieldStepper>(factory.bfield, 1.0);
    stepper->SetStepSize(1.0);
    factory.stepper = stepper.get();
    factory.fdctrackcandidates = {second[0], first[0]};
    std::vector<int> forward_matches(2, 0);
    int remaining = 2;
    ASSERT_TRUE(factory.MatchMethod4(second[0], forward_matches, remaining)) << Bz;
    factory.stepper = nullptr;
    EXPECT_EQ(forward_matches[1], 1);
    EXPECT_EQ(remaining, 1);
    ASSERT_EQ(factory.trackcandidates.size(), 1u);
    std::unique_ptr<DTrackCandidate> joined(factory.trackcandidates[0]);
    factory.trackcandidates.clear();
    EXPECT_EQ(CountHits<DFDCPseudo>(joined.get()), 24u);
    EXPECT_EQ(joined->charge(), truth.q) << Bz;
    EXPECT_NEAR(joined->momentum().Theta(), truth.theta, 0.5 * M_PI / 180.0) << Bz;
  }
}
