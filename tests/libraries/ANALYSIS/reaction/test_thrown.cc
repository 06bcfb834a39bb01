// The generated reaction and combination, from generated particles handed to an event loop:
// gamma p -> omega p with omega -> pi+ pi- pi0 and pi0 -> gamma gamma, a resonance that is
// skipped, and gamma p -> K+ Lambda with Lambda -> p pi- and a kaon decaying in flight.
#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/reaction/DParticleCombo_factory_Thrown.h>
#include <ANALYSIS/reaction/DReaction_factory_Thrown.h>
#include <MCTRUTH/DMCReaction.h>
#include <MCTRUTH/DMCThrown.h>
#include <MOTA/JEventLoop.h>
#include <PID/DEventRFBunch.h>
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

/// One generated particle: type, identifier, parent identifier (0: from the reaction), z (cm).
struct Thrown {
  Particle_t type;
  int myid;
  int parentid;
  double z = 65.0;
};

/// A generated-reaction record: beam on target, the beam at z = 50 cm and t = 1.5 ns.
struct Record {
  Particle_t beam = Gamma;
  Particle_t target = Proton;
};

class ThrownFactories : public ::testing::Test {
 protected:
  ThrownFactories() {
    loop.AddFactory(new mota::JFactory<DMCThrown>());
    loop.AddFactory(new mota::JFactory<DMCReaction>());
    loop.AddFactory(new mota::JFactory<DEventRFBunch>("Thrown"));
    loop.AddFactory(new DAnalysisUtilities_factory());
    loop.AddFactory(reaction_factory = new DReaction_factory_Thrown());
    loop.AddFactory(combo_factory = new DParticleCombo_factory_Thrown());
  }
  ~ThrownFactories() override { loop.End(); }

  /// The next event, with these generated particles and records (and a true RF bunch when
  /// there are generated particles).
  void Event(const std::vector<Thrown>& thrown, const std::vector<Record>& records = {Record()}) {
    loop.GetJEvent().SetRunNumber(1);
    loop.GetJEvent().SetEventNumber(++event_number);
    loop.PrepareForEvent();
    std::vector<DMCThrown*> particles;
    for (const Thrown& t : thrown) {
      auto* particle = new DMCThrown;
      particle->setPID(t.type);
      particle->type = t.type;
      particle->myid = t.myid;
      particle->parentid = t.parentid;
      particle->setPosition(DVector3(0.0, 0.0, t.z));
      particle->setTime(t.z / 30.0);
      particles.push_back(particle);
    }
    Factory<DMCThrown>("").CopyTo(particles);
    std::vector<DMCReaction*> reactions;
    for (const Record& r : records) {
      auto* record = new DMCReaction;
      record->beam.setPID(r.beam);
      record->beam.setPosition(DVector3(0.0, 0.0, 50.0));
      record->beam.setTime(1.5);
      record->target.setPID(r.target);
      reactions.push_back(record);
    }
    Factory<DMCReaction>("").CopyTo(reactions);
    std::vector<DEventRFBunch*> bunches;
    if (!thrown.empty()) bunches.push_back(new DEventRFBunch);
    Factory<DEventRFBunch>("Thrown").CopyTo(bunches);
  }

  template <class T>
  mota::JFactory<T>& Factory(const char* tag) {
    return dynamic_cast<mota::JFactory<T>&>(*loop.GetFactory(T::static_className(), tag));
  }

  const DReaction* ThrownReaction() {
    std::vector<const DReaction*> reactions;
    loop.Get(reactions, "Thrown");
    EXPECT_EQ(reactions.size(), 1u);
    return reactions.empty() ? nullptr : reactions.front();
  }

  const DParticleCombo* ThrownCombo() {
    std::vector<const DParticleCombo*> combos;
    loop.Get(combos, "Thrown");
    EXPECT_LE(combos.size(), 1u);
    return combos.empty() ? nullptr : combos.front();
  }

  std::vector<std::string> StepNames(const DReaction* reaction) {
    std::vector<std::string> names;
    for (size_t i = 0; i < reaction->Get_NumReactionSteps(); ++i)
      names.push_back(reaction->Get_ReactionStep(i)->Get_StepName());
    return names;
  }

  std::vector<const DMCThrown*> Particles() {
    std::vector<const DMCThrown*> particles;
    loop.Get(particles);
    return particles;
  }

  /// The decay-step indices of a combination step's final particles.
  static std::vector<int> DecayIndices(const DParticleComboStep* step) {
    std::vector<int> indices;
    for (size_t i = 0; i < step->Get_NumFinalParticles(); ++i)
      indices.push_back(step->Get_DecayStepIndex(i));
    return indices;
  }

  mota::JEventLoop loop;
  DReaction_factory_Thrown* reaction_factory = nullptr;
  DParticleCombo_factory_Thrown* combo_factory = nullptr;
  uint64_t event_number = 0;
};

// gamma p -> omega p, omega -> pi+ pi- pi0, pi0 -> gamma gamma; the pi0 decays at z = 66 cm.
const std::vector<Thrown> kOmega = {{omega, 1, 0},   {Proton, 2, 0},    {PiPlus, 3, 1},
                                    {PiMinus, 4, 1}, {Pi0, 5, 1, 66.0}, {Gamma, 6, 5},
                                    {Gamma, 7, 5}};

TEST_F(ThrownFactories, OmegaChainBecomesThreeStepsAndOneCombination) {
  Event(kOmega);
  const DReaction* reaction = ThrownReaction();
  EXPECT_EQ(reaction->Get_ReactionName(), "Thrown");
  EXPECT_EQ(StepNames(reaction),
            (std::vector<std::string>{"Photon_Proton_->_omega_Proton", "omega_->_Pi+_Pi-_Pi0",
                                      "Pi0_->_Photon_Photon"}));
  EXPECT_EQ(reaction->Get_KinFitType(), d_NoFit);

  const DParticleCombo* combo = ThrownCombo();
  ASSERT_NE(combo, nullptr);
  const std::vector<const DMCThrown*> p = Particles();
  EXPECT_EQ(combo->Get_Reaction(), reaction);
  EXPECT_NE(combo->Get_EventRFBunch(), nullptr);
  EXPECT_EQ(combo->Get_KinFitResults(), nullptr);
  ASSERT_EQ(combo->Get_NumParticleComboSteps(), 3u);

  const DParticleComboStep* production = combo->Get_ParticleComboStep(0);
  EXPECT_EQ(production->Get_InitialParticle()->PID(), Gamma);
  EXPECT_EQ(production->Get_TargetParticle()->PID(), Proton);
  EXPECT_EQ(production->Get_SpacetimeVertex(), DLorentzVector(0.0, 0.0, 50.0, 1.5));
  EXPECT_EQ(production->Get_InitialParticleDecayFromStepIndex(), -1);
  EXPECT_EQ(DecayIndices(production), (std::vector<int>{1, -2}));
  EXPECT_EQ(production->Get_FinalParticle(0), p[0]);
  EXPECT_EQ(production->Get_FinalParticle_SourceObject(0), p[0]);  // decaying ones included
  EXPECT_EQ(production->Get_ParticleComboBlueprintStep()->Get_ReactionStep(),
            reaction->Get_ReactionStep(0));

  const DParticleComboStep* omega_decay = combo->Get_ParticleComboStep(1);
  EXPECT_EQ(omega_decay->Get_InitialParticle(), p[0]);
  EXPECT_EQ(omega_decay->Get_TargetParticle(), nullptr);
  EXPECT_EQ(omega_decay->Get_InitialParticleDecayFromStepIndex(), 0);
  EXPECT_EQ(DecayIndices(omega_decay), (std::vector<int>{-2, -2, 2}));

  const DParticleComboStep* pi0_decay = combo->Get_ParticleComboStep(2);
  EXPECT_EQ(pi0_decay->Get_InitialParticle(), p[4]);
  EXPECT_EQ(pi0_decay->Get_InitialParticleDecayFromStepIndex(), 1);  // a decay of a decay
  EXPECT_EQ(pi0_decay->Get_SpacetimeVertex(), DLorentzVector(0.0, 0.0, 66.0, 66.0 / 30.0));
  EXPECT_EQ(DecayIndices(pi0_decay), (std::vector<int>{-2, -2}));
  EXPECT_EQ(pi0_decay->Get_FinalParticle(1), p[6]);
  EXPECT_EQ(pi0_decay->Get_StepName(), "Pi0_->_Photon_Photon");
}

TEST_F(ThrownFactories, ResonancesAndDecaysInFlightLeaveNoTrace) {
  // A Rho0 (resonance) gives its pions to the production step.
  Event({{Rho0, 1, 0}, {PiPlus, 2, 1}, {PiMinus, 3, 1}, {Proton, 4, 0}});
  EXPECT_EQ(StepNames(ThrownReaction()),
            (std::vector<std::string>{"Photon_Proton_->_Pi+_Pi-_Proton"}));
  EXPECT_EQ(DecayIndices(ThrownCombo()->Get_ParticleComboStep(0)), (std::vector<int>{-2, -2, -2}));

  // gamma p -> K+ Lambda, Lambda -> p pi-, and K+ -> mu+ nu in flight, which stays unseen.
  Event({{KPlus, 1, 0},
         {Lambda, 2, 0},
         {Proton, 3, 2},
         {PiMinus, 4, 2},
         {MuonPlus, 5, 1},
         {Neutrino, 6, 1}});
  const DReaction* reaction = ThrownReaction();
  EXPECT_EQ(StepNames(reaction),
            (std::vector<std::string>{"Photon_Proton_->_K+_Lambda", "Lambda_->_Proton_Pi-"}));
  EXPECT_EQ(reaction->Get_ReactionStep(1)->Get_MissingParticleIndex(), -1);
  const DParticleCombo* combo = ThrownCombo();
  EXPECT_EQ(DecayIndices(combo->Get_ParticleComboStep(0)), (std::vector<int>{-2, 1}));
  EXPECT_EQ(combo->Get_ParticleComboStep(1)->Get_InitialParticle()->PID(), Lambda);

  // Photons listed before their pi0 are left out: the pi0 stays a final particle.
  Event({{Gamma, 2, 3}, {Gamma, 3 + 10, 3}, {Pi0, 3, 0}, {Proton, 4, 0}});
  EXPECT_EQ(StepNames(ThrownReaction()), (std::vector<std::string>{"Photon_Proton_->_Pi0_Proton"}));
}

TEST_F(ThrownFactories, RecordsGiveTheBeamAndTarget) {
  // Only the first record counts.
  Event({{PiPlus, 1, 0}, {Neutron, 2, 0}}, {{Electron, Deuteron}, {Gamma, Proton}});
  EXPECT_EQ(StepNames(ThrownReaction()),
            (std::vector<std::string>{"Electron_Deuteron_->_Pi+_Neutron"}));
  EXPECT_EQ(ThrownCombo()->Get_ParticleComboStep(0)->Get_TargetParticle()->PID(), Deuteron);

  // Without a record the reaction reads gamma on a proton, and there is no beam to build the
  // combination from.
  Event({{PiPlus, 1, 0}, {Neutron, 2, 0}}, {});
  EXPECT_EQ(StepNames(ThrownReaction()),
            (std::vector<std::string>{"Photon_Proton_->_Pi+_Neutron"}));
  EXPECT_EQ(ThrownCombo(), nullptr);
}

TEST_F(ThrownFactories, AnEventWithoutGeneratedParticlesHasAnEmptyReactionAndNoCombination) {
  Event({});
  EXPECT_EQ(ThrownCombo(), nullptr);
  EXPECT_EQ(reaction_factory->Get_evnt_called(), 0);  // the reaction was not requested
  const DReaction* reaction = ThrownReaction();
  EXPECT_EQ(reaction->Get_ReactionName(), "Thrown");
  EXPECT_EQ(reaction->Get_NumReactionSteps(), 0u);
}

TEST_F(ThrownFactories, RecycledStepsCarryNothingOver) {
  // Seven steps: six pi0 of which five decay, and a Lambda.
  std::vector<Thrown> many = {{Lambda, 1, 0}, {Proton, 2, 1}, {PiMinus, 3, 1}};
  for (int k = 0; k < 5; ++k) {
    many.push_back({Pi0, 10 + k, 0});
    many.push_back({Gamma, 20 + 2 * k, 10 + k});
    many.push_back({Gamma, 21 + 2 * k, 10 + k});
  }
  Event(many);
  EXPECT_EQ(ThrownReaction()->Get_NumReactionSteps(), 7u);
  EXPECT_EQ(ThrownCombo()->Get_NumParticleComboSteps(), 7u);

  Event(kOmega);
  const DReaction* reaction = ThrownReaction();
  EXPECT_EQ(StepNames(reaction),
            (std::vector<std::string>{"Photon_Proton_->_omega_Proton", "omega_->_Pi+_Pi-_Pi0",
                                      "Pi0_->_Photon_Photon"}));
  const DParticleCombo* combo = ThrownCombo();
  EXPECT_EQ(DecayIndices(combo->Get_ParticleComboStep(1)), (std::vector<int>{-2, -2, 2}));
  EXPECT_EQ(combo->Get_ParticleComboStep(1)->Get_MeasuredParticleComboStep(), nullptr);
  EXPECT_EQ(combo->Get_ParticleComboStep(2)->Get_NumFinalParticles(), 2u);
}

}  // namespace
