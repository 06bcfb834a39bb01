// The wire-based track factory in a loop with the least-squares fitter and the default hit
// selector: a candidate near an analytic helix becomes one track per mass hypothesis with its
// own trajectory and the helix's momentum; a second candidate with the same hits is a clone.
#include "NoMatchID.h"
#include "TrackHitsKit.h"

#include <FDC/DFDCPseudo.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/finding/DTrackCandidate.h>
#include <TRACKING/fitting/DTrackFitter_factory.h>
#include <TRACKING/fitting/DTrackHitSelector_factory.h>
#include <TRACKING/fitting/DTrackWireBased_factory.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace {

using namespace fit_test;

constexpr double kPionMass = 0.13957018;
const DVector3 kVertex(0.0, 0.0, 65.0);

struct CandidateEvent {
  explicit CandidateEvent(int copies)
      : app(MakeApplication(2.0,
                            {"-PTRKFIT:MATERIAL_MAP_MODEL=NONE", "-PDEFTAG:DTrackFitter=ALT1"})),
        loop(app.get()) {
    loop.AddFactory(new mota::JFactory<DCDCTrackHit>());
    loop.AddFactory(new mota::JFactory<DFDCPseudo>());
    loop.AddFactory(new mota::JFactory<DTrackCandidate>());
    loop.AddFactory(new DTrackWireBased_factory());
    loop.AddFactory(new DTrackFitter_factory());
    loop.AddFactory(new DTrackFitter_factory_ALT1());
    loop.AddFactory(new DTrackHitSelector_factory());
    loop.AddFactory(new DTrackHitSelector_factory_ALT2());
    loop.AddFactory(new NoMatchIDFactory());
    loop.GetJEvent().SetRunNumber(1);
    loop.PrepareForEvent();

    p_true.SetMagThetaPhi(1.0, 80.0 * M_PI / 180.0, 1.1);
    std::mt19937 rng(21);
    hits = MakeCentralHits(HelixTruth(kVertex, p_true, 1.0, 2.0), kPionMass, rng);
    std::vector<DCDCTrackHit*> cdc;
    for (auto& owned : hits.owned)
      cdc.push_back(new DCDCTrackHit(*owned));
    std::vector<DTrackCandidate*> candidates;
    for (int c = 0; c < copies; ++c) {
      auto* candidate = new DTrackCandidate;
      candidate->setCharge(1.0);
      candidate->setPosition(kVertex);
      DVector3 seed = p_true;
      seed.SetMag(1.02 * p_true.Mag());
      seed.SetPhi(p_true.Phi() + 0.002);
      candidate->setMomentum(seed);
      candidate->Ndof = static_cast<int>(cdc.size()) - 5;
      for (DCDCTrackHit* hit : cdc)
        candidate->AddAssociatedObject(hit);
      candidates.push_back(candidate);
    }
    std::vector<const DCDCTrackHit*> unused_cdc;
    loop.Get(unused_cdc)->CopyTo(cdc);
    std::vector<const DTrackCandidate*> unused;
    loop.Get(unused)->CopyTo(candidates);
  }
  std::vector<const DTrackWireBased*> Tracks() {
    std::vector<const DTrackWireBased*> tracks;
    loop.Get(tracks);
    return tracks;
  }

  std::unique_ptr<DApplication> app;
  mota::JEventLoop loop;
  DVector3 p_true;
  CentralHits hits;
};

TEST(WireBasedFactory, OneTrackPerHypothesisWithTheHelixMomentum) {
  CandidateEvent event(1);
  const auto tracks = event.Tracks();
  ASSERT_EQ(tracks.size(), 3u);  // pion, kaon and proton for a positive candidate
  const double masses[] = {0.13957, 0.493677, 0.938272};
  std::set<const DReferenceTrajectory*> trajectories;
  for (size_t i = 0; i < tracks.size(); ++i) {
    const DTrackWireBased* track = tracks[i];
    EXPECT_NEAR(track->mass(), masses[i], 1e-9);
    EXPECT_EQ(track->candidateid, 1u);
    ASSERT_NE(track->rt, nullptr);
    EXPECT_GT(track->rt->Nswim_steps, 1);
    trajectories.insert(track->rt);
    std::vector<const DCDCTrackHit*> used;
    track->GetT(used);
    EXPECT_EQ(used.size(), event.hits.hits.size());
    EXPECT_EQ(track->dCDCRings, (1u << event.hits.hits.size()) - 1);
  }
  EXPECT_EQ(trajectories.size(), 3u);
  EXPECT_EQ(tracks[0]->PID(), PiPlus);
  EXPECT_EQ(tracks[2]->PID(), Proton);
  // Wire positions only: with errors of 0.45 cm over 45 cm the resolution at 1 GeV/c is 17%,
  // and the stereo straws give z to 4.5 cm a hit.
  EXPECT_NEAR(tracks[0]->momentum().Mag(), 1.0, 0.5);
  EXPECT_NEAR(tracks[0]->momentum().Theta(), event.p_true.Theta(), 0.2);
}

TEST(WireBasedFactory, ACandidateWithTheSameHitsIsAClone) {
  CandidateEvent event(2);
  const auto tracks = event.Tracks();
  ASSERT_EQ(tracks.size(), 3u);
  for (const DTrackWireBased* track : tracks)
    EXPECT_EQ(track->candidateid, 1u);
}

}  // namespace
