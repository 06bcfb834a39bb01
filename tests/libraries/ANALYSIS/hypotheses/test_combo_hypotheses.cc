// The per-blueprint ("Combo") objects: each blueprint's RF bunch is voted by its own particles
// under the types it gives them, equal bunches are one object, and the hypotheses of a blueprint's
// particles are timed against its bunch.
#include "../../ZTGEOMETRY/HitTestKit.h"

#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/combos/DParticleComboBlueprint_factory.h>
#include <ANALYSIS/combos/DParticleCombo_factory_PreKinFit.h>
#include <ANALYSIS/hypotheses/DChargedTrackHypothesis_factory_Combo.h>
#include <ANALYSIS/hypotheses/DDetectorMatches_factory_Combo.h>
#include <ANALYSIS/hypotheses/DEventRFBunch_factory_Combo.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching_factory.h>
#include <ANALYSIS/hypotheses/DNeutralParticleHypothesis_factory_Combo.h>
#include <ANALYSIS/hypotheses/DTrackTimeBased_factory_Combo.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <BCAL/DBCALShower.h>
#include <FCAL/DFCALShower.h>
#include <MCTRUTH/DBeamPhoton.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DChargedTrack.h>
#include <PID/DChargedTrackHypothesis_factory.h>
#include <PID/DDetectorMatches.h>
#include <PID/DEventRFBunch_factory.h>
#include <PID/DNeutralParticleHypothesis_factory.h>
#include <PID/DNeutralShower.h>
#include <PID/DParticleID_factory.h>
#include <PID/DVertex_factory.h>
#include <RF/DRFTime.h>
#include <START_COUNTER/DSCHit.h>
#include <TOF/DTOFPoint.h>
#include <TRACKING/finding/DTrackFinder.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>

namespace {

constexpr double kPeriod = 4.008016;  // ns, the shipped period table
constexpr double kC = 29.9792458;     // cm/ns

jerror_t ComboLoop(mota::JEventLoop* loop) {
  loop->AddFactory(new mota::JFactory<DTrackTimeBased>());
  loop->AddFactory(new mota::JFactory<DTrackFinder>());
  loop->AddFactory(new mota::JFactory<DDetectorMatches>());
  loop->AddFactory(new mota::JFactory<DRFTime>());
  loop->AddFactory(new mota::JFactory<DBeamPhoton>());
  loop->AddFactory(new mota::JFactory<DNeutralShower>());
  loop->AddFactory(new mota::JFactory<DSCHit>());
  loop->AddFactory(new mota::JFactory<DTOFPoint>());
  loop->AddFactory(new mota::JFactory<DFCALShower>());
  loop->AddFactory(new mota::JFactory<DBCALShower>());
  loop->AddFactory(new DParticleID_factory());
  loop->AddFactory(new DParticleID_factory_PID1());
  loop->AddFactory(new DEventRFBunch_factory());
  loop->AddFactory(new DVertex_factory());
  loop->AddFactory(new DChargedTrackHypothesis_factory());
  loop->AddFactory(new DNeutralParticleHypothesis_factory());
  loop->AddFactory(new DTrackTimeBased_factory_Combo());
  loop->AddFactory(new DDetectorMatches_factory_Combo());
  loop->AddFactory(new DEventRFBunch_factory_Combo());
  loop->AddFactory(new DChargedTrackHypothesis_factory_Combo());
  loop->AddFactory(new DNeutralParticleHypothesis_factory_Combo());
  return NOERROR;
}

/// A one-step reaction gamma p -> finals.
struct Reaction {
  explicit Reaction(std::vector<Particle_t> finals) : reaction("R") {
    step.Set_InitialParticleID(Gamma);
    step.Set_TargetParticleID(Proton);
    for (Particle_t pid : finals)
      step.Add_FinalParticleID(pid);
    reaction.Add_ReactionStep(&step);
  }
  DReactionStep step;
  DReaction reaction;
};

/// gamma p -> pi+ p, made once for the loop.
class PionProtonReaction : public mota::JFactory<DReaction> {
 public:
  PionProtonReaction() { SetFactoryFlag(PERSISTANT); }
  static constexpr double kMaxPhotonRFDeltaT = 2.0;  // ns

 private:
  jerror_t evnt(mota::JEventLoop*, int) override {
    if (!_data.empty()) return NOERROR;
    step_.Set_InitialParticleID(Gamma);
    step_.Set_TargetParticleID(Proton);
    step_.Add_FinalParticleID(PiPlus);
    step_.Add_FinalParticleID(Proton);
    auto* reaction = new DReaction("pip");
    reaction->Add_ReactionStep(&step_);
    reaction->Set_MaxPhotonRFDeltaT(kMaxPhotonRFDeltaT);
    _data.push_back(reaction);
    return NOERROR;
  }
  DReactionStep step_;
};

/// The loop of the per-blueprint factories over particle identification, with blueprints given
/// by the test or, for `chain`, found from pre-selected tracks of a reaction and followed by the
/// pre-fit combinations.
class ComboHypotheses : public ::testing::Test {
 protected:
  explicit ComboHypotheses(bool chain = false) : loop({ComboLoop}) {
    loop.app->GetDGeometry(1)->GetTargetZ(target_z);
    mota::JEventLoop* l = loop.loop.get();
    if (chain) {
      l->AddFactory(new PionProtonReaction());
      l->AddFactory(new mota::JFactory<DChargedTrack>("PreSelect"));
      l->AddFactory(new mota::JFactory<DNeutralShower>("PreSelect"));
      l->AddFactory(new mota::JFactory<DMCThrown>());
      l->AddFactory(new DMCThrownMatching_factory());
      l->AddFactory(new DAnalysisUtilities_factory());
      l->AddFactory(new DParticleComboBlueprint_factory());
      l->AddFactory(new DParticleCombo_factory_PreKinFit());
      for (const char* key : {"DChargedTrack:PreSelect", "DNeutralShower:PreSelect", "DMCThrown"})
        loop.source.Supply(key);
    } else {
      l->AddFactory(new mota::JFactory<DParticleComboBlueprint>());
      loop.source.Supply("DParticleComboBlueprint");
    }
    for (const char* key : {"DTrackTimeBased", "DTrackFinder", "DBeamPhoton", "DNeutralShower",
                            "DSCHit", "DTOFPoint", "DFCALShower", "DBCALShower"})
      loop.source.Supply(key);
    loop.source.Add("DRFTime", [] {
      auto* rf = new DRFTime;
      rf->dTime = 0.0;
      rf->dTimeVariance = 0.01;
      return rf;
    });
  }

  /// A fit of a candidate under a type, leaving the target centre.
  DTrackTimeBased* Fit(mota::oid_t candidate, Particle_t pid) {
    auto* fit = loop.source.Keep<DTrackTimeBased>();
    fit->candidateid = candidate;
    fit->setPID(pid);
    fit->setMass(ParticleMass(pid));
    fit->setCharge(ParticleCharge(pid));
    fit->setMomentum(DVector3(0.0, 0.3, 1.0));
    fit->setPosition(DVector3(0.0, 0.0, target_z));
    fit->FOM = 0.5;
    return fit;
  }
  /// A track with one hypothesis per fit.
  const DChargedTrack* Track(const std::vector<DTrackTimeBased*>& fits) {
    auto* track = loop.source.Keep<DChargedTrack>();
    for (DTrackTimeBased* fit : fits) {
      auto* hypothesis = loop.source.Keep<DChargedTrackHypothesis>();
      static_cast<DKinematicData&>(*hypothesis) = *fit;
      hypothesis->candidateid = fit->candidateid;
      hypothesis->AddAssociatedObject(fit);
      track->dChargedTrackHypotheses.push_back(hypothesis);
    }
    return track;
  }
  /// A start-counter match putting the fit's departure at the target centre at `t_target`.
  void Match(const DTrackTimeBased* fit, double t_target) { matches_.push_back({fit, t_target}); }
  const DParticleComboBlueprint* Blueprint(const Reaction& reaction,
                                           std::vector<const mota::JObject*> sources) {
    auto* step = new DParticleComboBlueprintStep;
    steps_.emplace_back(step);
    step->Set_ReactionStep(&reaction.step);
    for (const mota::JObject* source : sources)
      step->Add_FinalParticle_SourceObject(source, -2);
    auto* blueprint = loop.source.Keep<DParticleComboBlueprint>();
    blueprint->Set_Reaction(&reaction.reaction);
    blueprint->Prepend_ParticleComboBlueprintStep(step);
    loop.source.Add("DParticleComboBlueprint",
                    [blueprint] { return new DParticleComboBlueprint(*blueprint); });
    return blueprint;
  }
  void Event() {
    const DSCHit* hit = loop.source.Keep<DSCHit>();
    const auto matches = matches_;
    loop.source.Add("DDetectorMatches", [hit, matches] {
      auto* detector_matches = new DDetectorMatches;
      for (const auto& [fit, t_target] : matches) {
        DSCHitMatchParams match;
        match.dTrack = fit;
        match.dSCHit = hit;
        match.dFlightTime = 10.0;
        match.dHitTime = t_target + match.dFlightTime;
        detector_matches->Add_Match(fit, hit, match);
      }
      return detector_matches;
    });
    loop.Event(1, 1);
  }
  /// The event's blueprint made from `kept`: the one with the same first step.
  const DParticleComboBlueprint* EventBlueprint(const DParticleComboBlueprint* kept) {
    for (const auto* blueprint : loop.Get<DParticleComboBlueprint>())
      if (blueprint->Get_ParticleComboBlueprintStep(0) == kept->Get_ParticleComboBlueprintStep(0))
        return blueprint;
    return nullptr;
  }
  const DEventRFBunch* BunchOf(const DParticleComboBlueprint* kept) {
    const DEventRFBunch* found = nullptr;
    for (const auto* bunch : loop.Get<DEventRFBunch>("Combo")) {
      if (!bunch->IsAssociated(EventBlueprint(kept))) continue;
      EXPECT_EQ(found, nullptr) << "a blueprint has two bunches";
      found = bunch;
    }
    return found;
  }

  hit_test::Loop loop;
  double target_z = 65.0;

 private:
  std::vector<std::pair<const DTrackTimeBased*, double>> matches_;
  std::vector<std::unique_ptr<DParticleComboBlueprintStep>> steps_;
};

// One track read as a pion starts in bunch 0 and read as a proton (its flight a period longer) in
// bunch -1; a second pion in bunch 0 shares the first pion's bunch object. Each hypothesis is
// timed against its blueprint's bunch; two showers vote for bunch +1 and their photons start
// there; a positron, which tracking did not fit, gets a copy of the pion fit.
TEST_F(ComboHypotheses, EachBlueprintIsTimedAgainstItsOwnBunch) {
  DTrackTimeBased* pion_1 = Fit(1, PiPlus);
  DTrackTimeBased* proton_1 = Fit(1, Proton);
  DTrackTimeBased* pion_2 = Fit(2, PiPlus);
  Match(pion_1, 0.2);
  Match(proton_1, 0.2 - kPeriod);
  Match(pion_2, -0.3);
  const DChargedTrack* track_1 = Track({pion_1, proton_1});
  const DChargedTrack* track_2 = Track({pion_2});
  auto* shower_a = loop.source.Keep<DNeutralShower>();
  auto* shower_b = loop.source.Keep<DNeutralShower>();
  for (auto [shower, x] : {std::pair{shower_a, 100.0}, std::pair{shower_b, -80.0}}) {
    const DVector3 at(x, 0.0, target_z + 300.0);
    shower->dEnergy = 1.0;
    shower->dSpacetimeVertex.SetVect(at);
    shower->dSpacetimeVertex.SetT(kPeriod + 0.1 + (at - DVector3(0, 0, target_z)).Mag() / kC);
  }
  const Reaction pions({PiPlus}), protons({Proton}), positrons({Positron}), photons({Gamma, Gamma});
  const auto* as_pion = Blueprint(pions, {track_1});
  const auto* as_proton = Blueprint(protons, {track_1});
  const auto* other_pion = Blueprint(pions, {track_2});
  const auto* as_positron = Blueprint(positrons, {track_2});
  const auto* two_photons = Blueprint(photons, {shower_a, shower_b});
  Event();

  const DEventRFBunch* bunch_0 = BunchOf(as_pion);
  const DEventRFBunch* bunch_minus = BunchOf(as_proton);
  const DEventRFBunch* bunch_plus = BunchOf(two_photons);
  ASSERT_TRUE(bunch_0 && bunch_minus && bunch_plus && BunchOf(as_positron));
  EXPECT_EQ(BunchOf(other_pion), bunch_0);
  EXPECT_EQ(loop.Get<DEventRFBunch>("Combo").size(), 4u);
  EXPECT_NEAR(bunch_0->dTime, 0.0, 1e-9);
  EXPECT_NEAR(bunch_minus->dTime, -kPeriod, 1e-9);
  EXPECT_NEAR(bunch_plus->dTime, kPeriod, 1e-9);
  EXPECT_EQ(bunch_0->dTimeSource, SYS_RF);
  EXPECT_EQ(bunch_0->dNumParticleVotes, 1u);
  EXPECT_EQ(bunch_plus->dNumParticleVotes, 2u);
  EXPECT_TRUE(bunch_0->IsAssociated(&pions.reaction));
  EXPECT_FALSE(bunch_0->IsAssociated(&protons.reaction));
  // The positron has no match of its own: its blueprint keeps the event's (empty) bunch.
  EXPECT_TRUE(std::isnan(BunchOf(as_positron)->dTime));

  struct Expected {
    const DChargedTrack* track;
    Particle_t pid;
    const DEventRFBunch* bunch;
  };
  const Expected expected[] = {{track_1, PiPlus, bunch_0},
                               {track_1, Proton, bunch_minus},
                               {track_2, PiPlus, bunch_0},
                               {track_2, Positron, BunchOf(as_positron)}};
  const auto hypotheses = loop.Get<DChargedTrackHypothesis>("Combo");
  ASSERT_EQ(hypotheses.size(), 4u);
  for (size_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const DChargedTrackHypothesis* hypothesis = hypotheses[i];
    EXPECT_EQ(hypothesis->PID(), expected[i].pid);
    EXPECT_TRUE(hypothesis->IsAssociated(expected[i].track));
    EXPECT_TRUE(hypothesis->IsAssociated(expected[i].bunch));
    if (expected[i].pid == Positron) continue;
    EXPECT_NEAR(hypothesis->t0(), expected[i].bunch->dTime, 1e-9);
    EXPECT_EQ(hypothesis->t0_detector(), SYS_RF);
  }
  // The proton's vertex time is its start-counter time, 0.2 ns after its own bunch.
  EXPECT_NEAR(hypotheses[1]->time() - hypotheses[1]->t0(), 0.2, 1e-9);

  const auto copies = loop.Get<DTrackTimeBased>("Combo");
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0]->PID(), Positron);
  EXPECT_DOUBLE_EQ(copies[0]->mass(), ParticleMass(Positron));
  EXPECT_EQ(copies[0]->candidateid, 2u);
  EXPECT_TRUE(copies[0]->IsAssociated(pion_2));

  const auto neutrals = loop.Get<DNeutralParticleHypothesis>("Combo");
  ASSERT_EQ(neutrals.size(), 2u);
  for (const DNeutralParticleHypothesis* photon : neutrals) {
    EXPECT_NEAR(photon->t0(), kPeriod, 1e-9);
    EXPECT_TRUE(photon->IsAssociated(bunch_plus));
  }
}

/// The whole chain to the pre-fit combinations, over pre-selected tracks.
class ComboChain : public ComboHypotheses {
 protected:
  ComboChain() : ComboHypotheses(true) {}
  void PreSelect(const DChargedTrack* track) {
    loop.source.Add("DChargedTrack:PreSelect", [track] { return new DChargedTrack(*track); });
  }
  void Photon(double time) {
    loop.source.Add("DBeamPhoton", [time] {
      auto* photon = new DBeamPhoton;
      photon->setPID(Gamma);
      photon->setMomentum(DVector3(0.0, 0.0, 9.0));
      photon->setTime(time);
      return photon;
    });
  }
};

// Two tracks, each fitted as pi+ and proton: as (pi+, p) they leave in bunch 0, swapped in bunch
// -1. Each blueprint's combination carries its own bunch, the beam photon of that bunch and
// hypotheses that start there.
TEST_F(ComboChain, EachCombinationTakesItsBlueprintsBunchAndPhoton) {
  DTrackTimeBased* pion_1 = Fit(1, PiPlus);
  DTrackTimeBased* proton_1 = Fit(1, Proton);
  DTrackTimeBased* pion_2 = Fit(2, PiPlus);
  DTrackTimeBased* proton_2 = Fit(2, Proton);
  Match(pion_1, 0.1);
  Match(proton_2, -0.1);
  Match(pion_2, 0.1 - kPeriod);
  Match(proton_1, -0.1 - kPeriod);
  PreSelect(Track({pion_1, proton_1}));
  PreSelect(Track({pion_2, proton_2}));
  Photon(0.3);
  Photon(0.3 - kPeriod);
  Event();

  const auto combos = loop.Get<DParticleCombo>("PreKinFit");
  ASSERT_EQ(combos.size(), 2u);
  std::set<double> bunch_times;
  for (const DParticleCombo* combo : combos) {
    const DEventRFBunch* bunch = combo->Get_EventRFBunch();
    ASSERT_NE(bunch, nullptr);
    bunch_times.insert(std::round(bunch->dTime / kPeriod));
    const DParticleComboStep* step = combo->Get_ParticleComboStep(0);
    EXPECT_NEAR(step->Get_InitialParticle()->time(), bunch->dTime + 0.3, 1e-9);
    for (size_t k = 0; k < 2; k++) {
      const DKinematicData* particle = step->Get_FinalParticle(k);
      ASSERT_NE(particle, nullptr);
      EXPECT_EQ(particle->PID(), k == 0 ? PiPlus : Proton);
      EXPECT_NEAR(particle->t0(), bunch->dTime, 1e-9);
    }
  }
  EXPECT_EQ(bunch_times, (std::set<double>{-1.0, 0.0}));
}

// The types that may stand for one tracking does not fit: its charge's fitted types, nearest in
// mass first.
TEST(ComboTracks, SubstitutesAreTheNearestFittedTypesOfTheCharge) {
  const DTrackTimeBased_factory_Combo factory;
  using List = std::deque<Particle_t>;
  EXPECT_EQ(factory.Get_ParticleIDsToTry(Positron), (List{PiPlus, KPlus, Proton}));
  EXPECT_EQ(factory.Get_ParticleIDsToTry(Deuteron), (List{Proton, KPlus, PiPlus}));
  EXPECT_EQ(factory.Get_ParticleIDsToTry(AntiProton), (List{KMinus, PiMinus}));
  EXPECT_TRUE(factory.Get_ParticleIDsToTry(PiPlus).empty());
  EXPECT_TRUE(factory.Get_ParticleIDsToTry(Gamma).empty());
}

}  // namespace
