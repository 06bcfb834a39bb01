// The truth-seeded candidates and tracks of one simulated event: one per charged generated
// particle with its generated kinematics, the hits the default selector finds along the
// generated trajectory, and the chi-square and pulls of those hits against that trajectory
// (not those of the fitter's previous fit), checked against the helix's own distances. The tool
// factories hand out one fitter and one selector per loop.
#include "NoMatchID.h"
#include "TrackHitsKit.h"

#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <TRACKING/fitting/DParticleID.h>
#include <TRACKING/fitting/DTrackCandidate_factory_THROWN.h>
#include <TRACKING/fitting/DTrackFitter_factory.h>
#include <TRACKING/fitting/DTrackHitSelector_factory.h>
#include <TRACKING/fitting/DTrackWireBased_factory_THROWN.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace {

using namespace fit_test;

constexpr double kPionMass = 0.13957018;
const DVector3 kVertex(0.0, 0.0, 65.0);

/// A loop with the tracking tools, the truth-seeded factories and one event: a charged pion
/// whose central hits come from the analytic helix, and a photon.
struct ThrownEvent {
  ThrownEvent() : app(MakeApplication(2.0, {"-PTRKFIT:MATERIAL_MAP_MODEL=NONE"})), loop(app.get()) {
    loop.AddFactory(new mota::JFactory<DMCThrown>());
    loop.AddFactory(new mota::JFactory<DCDCTrackHit>());
    loop.AddFactory(new mota::JFactory<DFDCPseudo>());
    loop.AddFactory(new DTrackCandidate_factory_THROWN());
    loop.AddFactory(new DTrackWireBased_factory_THROWN());
    loop.AddFactory(new DTrackTimeBased_factory_THROWN());
    loop.AddFactory(new DTrackFitter_factory_ALT1());
    loop.AddFactory(new DTrackHitSelector_factory());
    loop.AddFactory(new DTrackHitSelector_factory_ALT2());
    loop.AddFactory(new NoMatchIDFactory());
    loop.GetJEvent().SetRunNumber(1);
    loop.PrepareForEvent();

    p_true.SetMagThetaPhi(1.0, 75.0 * M_PI / 180.0, 0.3);
    std::mt19937 rng(11);
    hits = MakeCentralHits(HelixTruth(kVertex, p_true, 1.0, 2.0), kPionMass, rng, 0.0);
    std::vector<DCDCTrackHit*> cdc;
    for (auto& owned : hits.owned)
      cdc.push_back(new DCDCTrackHit(*owned));
    for (size_t i = 0; i < cdc.size(); ++i)
      doca_of[cdc[i]] = hits.true_doca[i];
    Get<DCDCTrackHit>();  // publish through the container factory
    Factory<DCDCTrackHit>()->CopyTo(cdc);

    auto* pion = new DMCThrown;
    pion->setCharge(1.0);
    pion->setMass(kPionMass);
    pion->setMomentum(p_true);
    pion->setPosition(kVertex);
    pion->myid = 1;
    auto* photon = new DMCThrown;
    photon->setMomentum(DVector3(0.2, 0.1, 1.0));
    photon->setPosition(kVertex);
    photon->myid = 2;
    std::vector<DMCThrown*> throwns{pion, photon};
    Factory<DMCThrown>()->CopyTo(throwns);
  }
  template <class T>
  mota::JFactory<T>* Factory() {
    std::vector<const T*> unused;
    return loop.Get(unused);
  }
  template <class T>
  std::vector<const T*> Get(const char* tag = "") {
    std::vector<const T*> out;
    loop.Get(out, tag);
    return out;
  }

  std::unique_ptr<DApplication> app;
  mota::JEventLoop loop;
  DVector3 p_true;
  CentralHits hits;
  std::map<const DCDCTrackHit*, double> doca_of;
};

TEST(ThrownTracks, ChiSquareAndPullsAreThoseOfTheGeneratedTrajectory) {
  ThrownEvent event;

  // The fitter has just fitted something else: its results must not leak into the tracks.
  auto fitters = event.Get<DTrackFitter>("ALT1");
  ASSERT_EQ(fitters.size(), 1u);
  auto* fitter = const_cast<DTrackFitter*>(fitters[0]);
  fitter->Reset();
  fitter->AddHits(
      std::vector<const DCDCTrackHit*>(event.hits.hits.begin(), event.hits.hits.begin() + 12));
  fitter->FitTrack(kVertex, 1.3 * event.p_true, 1.0, kPionMass, 0.0, SYS_NULL);

  const auto wirebased = event.Get<DTrackWireBased>("THROWN");
  const auto timebased = event.Get<DTrackTimeBased>("THROWN");
  const auto candidates = event.Get<DTrackCandidate>("THROWN");
  ASSERT_EQ(wirebased.size(), 1u);  // the photon gives none
  ASSERT_EQ(timebased.size(), 1u);
  ASSERT_EQ(candidates.size(), 1u);
  const auto throwns = event.Get<DMCThrown>();

  // Every straw the helix passed is found, and the kinematics are the generated ones.
  std::vector<const DCDCTrackHit*> wb_hits;
  wirebased[0]->Get(wb_hits);
  EXPECT_EQ(wb_hits.size(), event.hits.hits.size());
  EXPECT_EQ(wirebased[0]->momentum(), event.p_true);
  EXPECT_EQ(wirebased[0]->candidateid, throwns[0]->id);
  EXPECT_EQ(wirebased[0]->dCDCRings, (1u << event.hits.hits.size()) - 1);

  // Wire positions only: each residual is minus the distance to the wire, error 0.45. The
  // trajectory loses energy in the detector's material, the helix does not: at the outer rings
  // they part by up to 0.02 cm.
  double expected_chisq = 0.0;
  std::vector<double> expected_resi;
  for (const DCDCTrackHit* hit : wb_hits) {
    const double doca = event.doca_of.at(hit);
    expected_chisq += doca * doca / (0.45 * 0.45);
    expected_resi.push_back(-doca);
  }
  EXPECT_NEAR(wirebased[0]->chisq, expected_chisq, 0.03 * expected_chisq);
  EXPECT_EQ(wirebased[0]->Ndof, static_cast<int>(wb_hits.size()) - 5);
  std::vector<double> resi;
  for (const auto& pull : wirebased[0]->pulls)
    resi.push_back(pull.resi);
  std::sort(resi.begin(), resi.end());
  std::sort(expected_resi.begin(), expected_resi.end());
  ASSERT_EQ(resi.size(), expected_resi.size());
  for (size_t i = 0; i < resi.size(); ++i)
    EXPECT_NEAR(resi[i], expected_resi[i], 0.02);

  // Drift times: the measured distances are the helix's, so the residuals are the parting of
  // helix and trajectory alone, which the loss in the chamber's material takes a little past 0.02
  // cm.
  ASSERT_EQ(timebased[0]->pulls.size(), wb_hits.size());
  for (const auto& pull : timebased[0]->pulls)
    EXPECT_LT(std::fabs(pull.resi), 0.025);

  // The same trajectory evaluated again after another fit gives the stored values.
  fitter->Reset();
  fitter->FitTrack(kVertex, 0.7 * event.p_true, 1.0, kPionMass, 0.0, SYS_NULL);
  fitter->Reset();
  fitter->AddHits(wb_hits);
  double again = 0.0;
  int dof = 0;
  std::vector<DTrackFitter::pull_t> pulls;
  fitter->ChiSq(DTrackFitter::kWireBased, const_cast<DReferenceTrajectory*>(wirebased[0]->rt),
                &again, &dof, &pulls);
  EXPECT_FLOAT_EQ(wirebased[0]->chisq, again);
  EXPECT_EQ(wirebased[0]->Ndof, dof);
  EXPECT_EQ(timebased[0]->FOM, 1.0);
  EXPECT_EQ(timebased[0]->dMCThrownMatchMyID, 1);
  EXPECT_EQ(timebased[0]->dNumHitsMatchedToThrown, timebased[0]->Ndof + 5);
  std::vector<const DTrackWireBased*> associated;
  timebased[0]->Get(associated);
  EXPECT_EQ(associated, wirebased);

  // The candidate's trajectory is swum without material: it is the helix, and the drift
  // distances fit it exactly.
  EXPECT_LT(candidates[0]->chisq, 1e-4);
  EXPECT_EQ(candidates[0]->Ndof, timebased[0]->Ndof);
}

TEST(ToolFactories, OneSelectorPerLoopBehindTheEmptyTag) {
  ThrownEvent event;
  const auto first = event.Get<DTrackHitSelector>();
  const auto tagged = event.Get<DTrackHitSelector>("ALT2");
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first, tagged);
  event.loop.GetJEvent().SetRunNumber(2);
  event.loop.PrepareForEvent();
  EXPECT_EQ(event.Get<DTrackHitSelector>(), first);
  EXPECT_EQ(event.Get<DTrackHitSelector>("ALT2"), first);
}

}  // namespace
