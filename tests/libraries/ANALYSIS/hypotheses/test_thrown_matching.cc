// The truth matching: generated to reconstructed particles one to one within a charge sign, by
// the chi-square probability of their momentum difference, with look-ups that survive the
// copying of tracks and hypotheses.
#include "../../ZTGEOMETRY/HitTestKit.h"

#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching_factory.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralParticle.h>
#include <PID/DNeutralShower.h>
#include <TMath.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr double kSigma = 0.01;  // GeV/c, each momentum component

jerror_t MatchingLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DMCThrown>());
  loop->AddFactory(new mota::JFactory<DChargedTrack>());
  loop->AddFactory(new mota::JFactory<DNeutralParticle>());
  loop->AddFactory(new mota::JFactory<DTOFTruth>());
  loop->AddFactory(new mota::JFactory<DTOFPoint>());
  loop->AddFactory(new DMCThrownMatching_factory());
  return NOERROR;
}

template <class T>
void SetKinematics(T& particle, Particle_t pid, const DVector3& momentum) {
  particle.setPID(pid);
  particle.setMass(ParticleMass(pid));
  particle.setCharge(ParticleCharge(pid));
  particle.setMomentum(momentum);
  DMatrixDSym errors(7);
  for (int i = 0; i < 7; i++)
    errors(i, i) = kSigma * kSigma;
  particle.setErrorMatrix(errors);
}

class ThrownMatching : public ::testing::Test {
 protected:
  ThrownMatching() : loop({MatchingLoop}) {
    for (const char* key :
         {"DMCThrown", "DChargedTrack", "DNeutralParticle", "DTOFTruth", "DTOFPoint"})
      loop.source.Supply(key);
  }

  /// A generated particle in every event; the pointer is the event's object, found by `myid`.
  void Throw(int myid, Particle_t pid, const DVector3& momentum) {
    loop.source.Add("DMCThrown", [=] {
      auto* thrown = new DMCThrown;
      SetKinematics(*thrown, pid, momentum);
      thrown->type = pid;
      thrown->myid = myid;
      return thrown;
    });
  }
  /// A track of one candidate with one hypothesis per type, all of this momentum.
  const DChargedTrack* Track(mota::oid_t candidate, std::vector<Particle_t> types,
                             const DVector3& momentum) {
    auto* track = loop.source.Keep<DChargedTrack>();
    for (Particle_t type : types) {
      auto* hypothesis = loop.source.Keep<DChargedTrackHypothesis>();
      SetKinematics(*hypothesis, type, momentum);
      hypothesis->candidateid = candidate;
      track->dChargedTrackHypotheses.push_back(hypothesis);
    }
    loop.source.Add("DChargedTrack", [track] { return new DChargedTrack(*track); });
    return track;
  }
  const DMCThrownMatching* Event() {
    loop.Event(1, ++event_);
    const auto matchings = loop.Get<DMCThrownMatching>();
    return matchings.empty() ? nullptr : matchings.front();
  }
  const DMCThrown* Thrown(int myid) {
    for (const DMCThrown* thrown : loop.Get<DMCThrown>())
      if (thrown->myid == myid) return thrown;
    return nullptr;
  }
  const DChargedTrack* EventTrack(mota::oid_t candidate) {
    for (const DChargedTrack* track : loop.Get<DChargedTrack>())
      if (track->dChargedTrackHypotheses.front()->candidateid == candidate) return track;
    return nullptr;
  }

  hit_test::Loop loop;
  uint64_t event_ = 0;
};

// Two close pions: track 1 lies between both generated particles and nearer to B, track 2 beyond
// B. Claiming track 1 for its most probable partner (B) would leave A a 3.5 sigma match; the
// joint probability pairs A with track 1 (1.2 sigma) and B with track 2 (1.5 sigma).
TEST_F(ThrownMatching, CloseTracksArePairedToTheGreatestJointProbability) {
  Throw(1, PiPlus, DVector3(0.0, 0.0, 1.000));
  Throw(2, PiPlus, DVector3(0.0, 0.0, 1.020));
  Track(1, {PiPlus, Proton}, DVector3(0.0, 0.0, 1.012));
  Track(2, {PiPlus, Proton}, DVector3(0.0, 0.0, 1.035));
  const DMCThrownMatching* matching = Event();
  ASSERT_NE(matching, nullptr);
  double fom = -1.0;
  EXPECT_EQ(matching->Get_MatchingChargedTrack(Thrown(1), fom), EventTrack(1));
  EXPECT_NEAR(fom, TMath::Prob(1.2 * 1.2, 3), 1e-9);
  EXPECT_EQ(matching->Get_MatchingChargedTrack(Thrown(2), fom), EventTrack(2));
  EXPECT_NEAR(fom, TMath::Prob(1.5 * 1.5, 3), 1e-9);
  // Every hypothesis of a matched track points at its particle; the one of the generated type
  // comes back for the particle.
  for (const DChargedTrackHypothesis* hypothesis : EventTrack(1)->dChargedTrackHypotheses)
    EXPECT_EQ(matching->Get_MatchingMCThrown(hypothesis, fom), Thrown(1));
  EXPECT_EQ(matching->Get_MatchingChargedHypothesis(Thrown(2), fom)->PID(), PiPlus);
}

// Charges never mix, and a particle with no partner of its charge stays unmatched.
TEST_F(ThrownMatching, MatchesStayWithinACharge) {
  Throw(1, PiMinus, DVector3(0.1, 0.0, 1.0));
  Throw(2, PiPlus, DVector3(0.3, 0.0, 1.0));
  Track(1, {PiPlus}, DVector3(0.1, 0.0, 1.0));
  const DMCThrownMatching* matching = Event();
  ASSERT_NE(matching, nullptr);
  double fom = -1.0;
  EXPECT_EQ(matching->Get_MatchingChargedTrack(Thrown(1), fom), nullptr);
  // 20 sigma off in x, yet the only candidate of its charge.
  EXPECT_EQ(matching->Get_MatchingChargedTrack(Thrown(2), fom), EventTrack(1));
  EXPECT_LT(fom, 1e-50);
}

// Pre-selected tracks and per-combination hypotheses are copies: their look-ups go through the
// associated track and then the candidate.
TEST_F(ThrownMatching, CopiesAreFoundThroughTheirCandidate) {
  Throw(1, Proton, DVector3(0.0, 0.2, 0.8));
  Track(7, {PiPlus, Proton}, DVector3(0.0, 0.2, 0.8));
  const DMCThrownMatching* matching = Event();
  ASSERT_NE(matching, nullptr);
  const DChargedTrack* track = EventTrack(7);
  DChargedTrack reduced;
  reduced.dChargedTrackHypotheses = {track->dChargedTrackHypotheses[1]};
  DChargedTrackHypothesis copy(*track->dChargedTrackHypotheses[1]);
  DChargedTrackHypothesis associated(copy);
  associated.AddAssociatedObject(&reduced);
  double fom = -1.0;
  EXPECT_EQ(matching->Get_MatchingMCThrown(&reduced, fom), Thrown(1));
  EXPECT_EQ(matching->Get_MatchingMCThrown(&copy, fom), Thrown(1));
  EXPECT_EQ(matching->Get_MatchingMCThrown(&associated, fom), Thrown(1));
  DChargedTrackHypothesis stranger(copy);
  stranger.candidateid = 8;
  EXPECT_EQ(matching->Get_MatchingMCThrown(&stranger, fom), nullptr);
}

// A photon matches its neutral particle; a copied hypothesis is found through its shower.
TEST_F(ThrownMatching, NeutralsMatchAndCopiesGoThroughTheShower) {
  Throw(1, Gamma, DVector3(0.5, 0.0, 1.5));
  Throw(2, Gamma, DVector3(-0.5, 0.0, 1.5));
  auto* shower = loop.source.Keep<DNeutralShower>();
  auto* photon = loop.source.Keep<DNeutralParticleHypothesis>();
  SetKinematics(*photon, Gamma, DVector3(-0.49, 0.0, 1.5));
  photon->AddAssociatedObject(shower);
  loop.source.Add("DNeutralParticle", [=] {
    auto* particle = new DNeutralParticle;
    particle->dNeutralParticleHypotheses = {photon};
    particle->dNeutralShower = shower;
    particle->AddAssociatedObject(shower);
    return particle;
  });
  const DMCThrownMatching* matching = Event();
  ASSERT_NE(matching, nullptr);
  double fom = -1.0;
  EXPECT_EQ(matching->Get_MatchingMCThrown(photon, fom), Thrown(2));
  EXPECT_NEAR(fom, TMath::Prob(1.0, 3), 1e-9);
  EXPECT_EQ(matching->Get_MatchingNeutralHypothesis(Thrown(2), fom), photon);
  EXPECT_EQ(matching->Get_MatchingNeutralParticle(Thrown(1), fom), nullptr);
  DNeutralParticleHypothesis copy(*photon);
  EXPECT_EQ(matching->Get_MatchingMCThrown(&copy, fom), Thrown(2));
}

// Wall crossings pair with the nearest points in the coordinates a point measures, one to one and
// within 10 cm: a point of a single vertical bar knows x alone.
TEST_F(ThrownMatching, WallCrossingsPairWithTheirPoints) {
  Throw(1, PiPlus, DVector3(0.0, 0.0, 1.0));
  for (double x : {10.0, 50.0, 200.0}) {
    loop.source.Add("DTOFTruth", [x] {
      auto* truth = new DTOFTruth;
      truth->x = static_cast<float>(x);
      return truth;
    });
  }
  struct Point {
    double x, y;
    int vertical_bar, horizontal_bar;
  };
  for (const Point p : {Point{12.0, 0.0, 5, 7}, Point{49.0, 30.0, 9, 0}}) {
    loop.source.Add("DTOFPoint", [p] {
      auto* point = new DTOFPoint;
      point->pos.SetXYZ(p.x, p.y, 600.0);
      point->dVerticalBar = p.vertical_bar;
      point->dHorizontalBar = p.horizontal_bar;
      return point;
    });
  }
  const DMCThrownMatching* matching = Event();
  ASSERT_NE(matching, nullptr);
  const auto truths = loop.Get<DTOFTruth>();
  const auto points = loop.Get<DTOFPoint>();
  double distance = -1.0;
  EXPECT_EQ(matching->Get_MatchingTOFPoint(truths[0], distance), points[0]);
  EXPECT_NEAR(distance, 2.0, 1e-6);
  EXPECT_EQ(matching->Get_MatchingTOFPoint(truths[1], distance), points[1]);
  EXPECT_NEAR(distance, 1.0, 1e-6);
  EXPECT_EQ(matching->Get_MatchingTOFPoint(truths[2], distance), nullptr);
  EXPECT_EQ(matching->Get_MatchingTOFTruth(points[1], distance), truths[1]);
}

// Real data: no generated particles, no matching.
TEST_F(ThrownMatching, RealDataHasNone) {
  Track(1, {PiPlus}, DVector3(0.0, 0.0, 1.0));
  EXPECT_EQ(Event(), nullptr);
}

}  // namespace
