// Reaction definitions: defaults, the particle-type queries, the refused definitions and the
// labels, on the reactions an analyst writes.
#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

using PIDs = std::deque<Particle_t>;

/// Steps kept alive for the reactions that refer to them.
class StepStore {
 public:
  const DReactionStep* Make(Particle_t initial, Particle_t target, const PIDs& finals,
                            int missing = -1) {
    auto step = std::make_unique<DReactionStep>();
    step->Set_InitialParticleID(initial);
    step->Set_TargetParticleID(target);
    for (size_t i = 0; i < finals.size(); ++i)
      step->Add_FinalParticleID(finals[i], static_cast<int>(i) == missing);
    steps_.push_back(std::move(step));
    return steps_.back().get();
  }

 private:
  std::vector<std::unique_ptr<DReactionStep>> steps_;
};

std::unique_ptr<DReaction> Reaction(const std::vector<const DReactionStep*>& steps) {
  auto reaction = std::make_unique<DReaction>("test");
  for (const DReactionStep* step : steps)
    reaction->Add_ReactionStep(step);
  return reaction;
}

PIDs Detected(const DReaction& reaction, int charge, bool duplicates) {
  PIDs pids;
  reaction.Get_DetectedFinalPIDs(pids, charge, duplicates);
  return pids;
}

TEST(Reaction, StartsWithTheDocumentedSettings) {
  const DReaction reaction("omega");
  EXPECT_EQ(reaction.Get_ReactionName(), "omega");
  EXPECT_EQ(reaction.Get_MinProtonMomentum(), std::make_pair(true, 0.25));
  EXPECT_EQ(reaction.Get_MinChargedPIDFOM(), std::make_pair(false, 5.73303e-07));
  EXPECT_EQ(reaction.Get_MinPhotonPIDFOM(), std::make_pair(false, 5.73303e-07));
  EXPECT_EQ(reaction.Get_MaxPhotonRFDeltaT(), std::make_pair(false, 1.002));
  EXPECT_EQ(reaction.Get_MaxExtraGoodTracks(), std::make_pair(false, size_t{4}));
  EXPECT_EQ(reaction.Get_MaxNumBeamPhotonsInBunch(), std::make_pair(false, size_t{0}));
  EXPECT_EQ(reaction.Get_KinFitType(), d_NoFit);
  EXPECT_FALSE(reaction.Get_EnableTTreeOutputFlag());
  EXPECT_EQ(reaction.Get_TTreeOutputFileName(), "");
  EXPECT_EQ(reaction.Get_MinThrownMatchFOMForROOT(), -1.0);
  EXPECT_EQ(reaction.Get_EventStoreQuery(), std::make_pair(std::string("all"), std::string()));
  EXPECT_EQ(reaction.className(), std::string("DReaction"));

  PIDs pids{Gamma};
  reaction.Get_DetectedFinalPIDs(pids);
  EXPECT_TRUE(pids.empty());
  std::deque<PIDs> per_step{{Gamma}};
  reaction.Get_DetectedFinalPIDs(per_step);
  EXPECT_TRUE(per_step.empty());
  Particle_t missing = Neutron;
  EXPECT_FALSE(reaction.Get_MissingPID(missing));
  EXPECT_EQ(missing, Neutron);
  EXPECT_EQ(reaction.Get_ReactionStep(0), nullptr);
}

TEST(Reaction, InvariantMassWindowKeepsTheLastOneSet) {
  DReaction reaction("windows");
  double low = -1.0;
  double high = -2.0;
  EXPECT_FALSE(reaction.Get_InvariantMassCut(Pi0, low, high));
  EXPECT_EQ(low, -1.0);
  EXPECT_EQ(high, -2.0);
  reaction.Set_InvariantMassCut(Pi0, 0.08, 0.2);
  reaction.Set_InvariantMassCut(Pi0, 0.1, 0.17);
  ASSERT_TRUE(reaction.Get_InvariantMassCut(Pi0, low, high));
  EXPECT_EQ(low, 0.1);
  EXPECT_EQ(high, 0.17);
}

// gamma p -> pi0 pi0 p with two, and with one, pi0 -> gamma gamma step.
TEST(Reaction, DecayingTypesAreThoseThatStartALaterStep) {
  StepStore store;
  const auto* production = store.Make(Gamma, Proton, {Pi0, Pi0, Proton});
  const auto* pi0_decay_1 = store.Make(Pi0, Unknown, {Gamma, Gamma});
  const auto* pi0_decay_2 = store.Make(Pi0, Unknown, {Gamma, Gamma});
  const auto two_decays = Reaction({production, pi0_decay_1, pi0_decay_2});

  EXPECT_EQ(Detected(*two_decays, 0, false), (PIDs{Proton, Gamma}));
  EXPECT_EQ(Detected(*two_decays, 0, true), (PIDs{Proton, Gamma, Gamma, Gamma, Gamma}));
  EXPECT_EQ(Detected(*two_decays, 1, true), (PIDs{Proton}));
  EXPECT_EQ(Detected(*two_decays, 2, false), (PIDs{Gamma}));
  std::deque<PIDs> per_step;
  two_decays->Get_DetectedFinalPIDs(per_step, 0, false);
  EXPECT_EQ(per_step, (std::deque<PIDs>{{Proton}, {Gamma}, {Gamma}}));
  PIDs final_state;
  two_decays->Get_FinalStatePIDs(final_state, true);
  EXPECT_EQ(final_state, (PIDs{Proton, Gamma, Gamma, Gamma, Gamma}));

  // The test is by type: both pi0 of the production step count as decaying.
  const auto one_decay = Reaction({production, pi0_decay_1});
  EXPECT_EQ(Detected(*one_decay, 0, true), (PIDs{Proton, Gamma, Gamma}));
}

TEST(Reaction, MissingParticleIsPartOfTheFinalStateButNotDetected) {
  StepStore store;
  const auto missing_proton = Reaction({store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)});
  EXPECT_EQ(Detected(*missing_proton, 0, true), (PIDs{PiPlus, PiMinus}));
  EXPECT_EQ(Detected(*missing_proton, 3, true), (PIDs{PiPlus}));
  EXPECT_EQ(Detected(*missing_proton, 4, true), (PIDs{PiMinus}));
  EXPECT_EQ(Detected(*missing_proton, 2, true), (PIDs{}));
  PIDs final_state;
  missing_proton->Get_FinalStatePIDs(final_state);
  EXPECT_EQ(final_state, (PIDs{PiPlus, PiMinus, Proton}));
  Particle_t missing = Unknown;
  EXPECT_TRUE(missing_proton->Get_MissingPID(missing));
  EXPECT_EQ(missing, Proton);

  const auto inclusive = Reaction({store.Make(Gamma, Proton, {PiPlus, Unknown}, 1)});
  missing = Proton;
  EXPECT_TRUE(inclusive->Get_MissingPID(missing));
  EXPECT_EQ(missing, Unknown);
  EXPECT_EQ(Detected(*inclusive, 0, true), (PIDs{PiPlus}));
  inclusive->Get_FinalStatePIDs(final_state);
  EXPECT_EQ(final_state, (PIDs{PiPlus, Unknown}));

  // A missing particle in each of two steps: the earlier step's is reported.
  const auto two_missing = Reaction({store.Make(Gamma, Proton, {omega, Proton}, 1),
                                     store.Make(omega, Unknown, {PiPlus, PiMinus, Pi0}, 2)});
  EXPECT_TRUE(two_missing->Get_MissingPID(missing));
  EXPECT_EQ(missing, Proton);
}

TEST(ReactionStep, RefusesDefinitionsTheAnalysisCannotHandle) {
  DReactionStep step;
  const auto resonance = testing::ThrowsMessage<mota::JFatalError>(
      testing::HasSubstr("ERROR: CANNOT SET RESONANCE PID. ABORTING."));
  EXPECT_THAT([&] { step.Add_FinalParticleID(Rho0); }, resonance);
  EXPECT_THAT([&] { step.Add_FinalParticleID(static_cast<Particle_t>(80)); }, resonance);
  EXPECT_THAT([&] { step.Set_InitialParticleID(DeltaPlusPlus); }, resonance);
  EXPECT_THAT([&] { step.Add_FinalParticleID(Unknown); },
              testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr(
                  "ERROR: CANNOT SET UNKNOWN PID AS NON-MISSING FINAL PARTICLE. ABORTING.")));
  step.Add_FinalParticleID(Proton, true);
  EXPECT_THAT([&] { step.Add_FinalParticleID(Neutron, true); },
              testing::ThrowsMessage<mota::JFatalError>(
                  testing::HasSubstr("ERROR: MORE THAN ONE MISSING PARTICLE. ABORTING.")));
  // The resonance test comes before the missing-particle test.
  EXPECT_THAT([&] { step.Add_FinalParticleID(Rho0, true); }, resonance);

  step.Add_FinalParticleID(omega);
  step.Add_FinalParticleID(phiMeson);
  step.Add_FinalParticleID(static_cast<Particle_t>(81));
  EXPECT_EQ(step.Get_NumFinalParticleIDs(), 4u);
  EXPECT_EQ(step.Get_FinalParticleID(4), Unknown);
}

TEST(ReactionStep, ResetRecyclesToTheFreshState) {
  DReactionStep step;
  step.Set_InitialParticleID(Gamma);
  step.Set_TargetParticleID(Proton);
  step.Add_FinalParticleID(Proton, true);
  step.Set_ApplyKinFitMassConstraintOnInitialParticleFlag(false);
  step.Reset();
  EXPECT_EQ(step.Get_InitialParticleID(), Unknown);
  EXPECT_EQ(step.Get_TargetParticleID(), Unknown);
  EXPECT_EQ(step.Get_NumFinalParticleIDs(), 0u);
  EXPECT_EQ(step.Get_MissingParticleIndex(), -1);
  EXPECT_TRUE(step.Get_ApplyKinFitMassConstraintOnInitialParticleFlag());
  step.Add_FinalParticleID(Neutron, true);  // a missing particle is allowed again
  EXPECT_EQ(step.Get_MissingParticleIndex(), 0);
}

TEST(ReactionStep, ParticlesIdenticalIgnoresOrderAndExcusesOnlyAMissingUnknown) {
  struct Case {
    PIDs mine;
    Particle_t other_target;
    PIDs other;
    int other_missing;
    bool flag;
    bool identical;
  };
  const std::vector<Case> cases = {
      {{PiPlus, PiMinus, Proton}, Proton, {Proton, PiMinus, PiPlus}, -1, false, true},
      {{PiPlus, PiPlus}, Proton, {PiPlus, PiMinus}, -1, false, false},
      {{PiPlus, PiMinus, Proton}, Proton, {PiPlus, PiMinus, Proton, Unknown}, 3, false, false},
      {{PiPlus, PiMinus, Proton}, Proton, {PiPlus, PiMinus, Proton, Unknown}, 3, true, true},
      {{PiPlus, PiMinus, Proton}, Unknown, {PiPlus, PiMinus, Proton}, -1, false, false},
      // Only a missing Unknown is excused, and only in the argument.
      {{PiPlus, PiMinus}, Proton, {PiPlus, PiMinus, Proton}, 2, true, false},
  };
  for (const Case& c : cases) {
    StepStore store;
    const auto* mine = store.Make(Gamma, Proton, c.mine);
    const auto* other = store.Make(Gamma, c.other_target, c.other, c.other_missing);
    EXPECT_EQ(mine->Are_ParticlesIdentical(other, c.flag), c.identical)
        << other->Get_StepName() << " flag " << c.flag;
  }
  StepStore store;
  const auto* both_missing = store.Make(Gamma, Proton, {PiPlus, Unknown}, 1);
  EXPECT_FALSE(both_missing->Are_ParticlesIdentical(both_missing, true));
}

TEST(Reaction, StepsAreIdenticalOnlyWhenTheyAreTheSameObjects) {
  StepStore store;
  const auto* a = store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton});
  const auto* b = store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton});
  const auto first = Reaction({a});
  const auto same_objects = Reaction({a});
  const auto equal_content = Reaction({b});
  const auto longer = Reaction({a, b});
  EXPECT_TRUE(first->Check_AreStepsIdentical(first.get()));
  EXPECT_TRUE(first->Check_AreStepsIdentical(same_objects.get()));
  EXPECT_FALSE(first->Check_AreStepsIdentical(equal_content.get()));
  EXPECT_FALSE(first->Check_AreStepsIdentical(longer.get()));
}

class CountedAction : public DAnalysisAction {
 public:
  explicit CountedAction(int& deletions)
      : DAnalysisAction(nullptr, "Counted", false), deletions_(deletions) {}
  ~CountedAction() override { ++deletions_; }
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop*, const DParticleCombo*) override { return true; }

 private:
  int& deletions_;
};

TEST(Reaction, DeletesItsActionsButNotItsSteps) {
  StepStore store;
  const auto* step = store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton});
  int deletions = 0;
  {
    DReaction reaction("owner");
    reaction.Add_ReactionStep(step);
    reaction.Add_AnalysisAction(new CountedAction(deletions));
    reaction.Add_AnalysisAction(new CountedAction(deletions));
    reaction.Add_ComboPreSelectionAction(new CountedAction(deletions));
    EXPECT_EQ(reaction.Get_NumAnalysisActions(), 2u);
    EXPECT_EQ(reaction.Get_AnalysisAction(2), nullptr);
    EXPECT_EQ(reaction.Get_ComboPreSelectionAction(1), nullptr);
  }
  EXPECT_EQ(deletions, 3);
  EXPECT_EQ(step->Get_StepName(), "Photon_Proton_->_Pi+_Pi-_Proton");
}

// R1: gamma p -> pi+ pi- p; R2: the same with the proton missing; R3: gamma p -> omega p,
// omega -> pi+ pi- pi0, pi0 -> gamma gamma.
TEST(ReactionLabels, NameStepsForDirectoriesAndTitles) {
  StepStore store;
  const auto* r1 = store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton});
  EXPECT_EQ(r1->Get_StepName(), "Photon_Proton_->_Pi+_Pi-_Proton");
  EXPECT_EQ(r1->Get_StepROOTName(), "#gammap#rightarrow#pi^{+}#pi^{-}p");
  EXPECT_EQ(r1->Get_InitialParticlesROOTName(), "#gammap");
  EXPECT_EQ(r1->Get_FinalParticlesROOTName(), "#pi^{+}#pi^{-}p");

  const auto* r2 = store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2);
  EXPECT_EQ(r2->Get_StepName(), "Photon_Proton_->_Pi+_Pi-_(Proton)");
  EXPECT_EQ(r2->Get_StepROOTName(), "#gammap#rightarrow#pi^{+}#pi^{-}(p)");
  EXPECT_EQ(Reaction({r2})->Get_DetectedParticlesROOTName(), "#pi^{+}#pi^{-}");

  const auto* missing_first = store.Make(Gamma, Proton, {PiPlus, PiMinus, Proton}, 0);
  EXPECT_EQ(missing_first->Get_StepName(), "Photon_Proton_->_Pi-_Proton_(Pi+)");

  const auto* unknown_initial = store.Make(Unknown, Unknown, {Gamma});
  EXPECT_EQ(unknown_initial->Get_StepName(), "Unknown_->_Photon");
  EXPECT_EQ(unknown_initial->Get_StepROOTName(), "X#rightarrow#gamma");

  const auto* r3_step2 = store.Make(Pi0, Unknown, {Gamma, Gamma});
  EXPECT_EQ(r3_step2->Get_StepName(), "Pi0_->_Photon_Photon");
  EXPECT_EQ(r3_step2->Get_StepROOTName(), "#pi^{0}#rightarrow#gamma#gamma");

  const DReaction empty("empty");
  EXPECT_EQ(empty.Get_DetectedParticlesROOTName(), "");
  EXPECT_EQ(empty.Get_InitialParticlesROOTName(), "");
}

TEST(ReactionLabels, DecayChainsExpandDecayingParticles) {
  StepStore store;
  const auto r3 = Reaction({store.Make(Gamma, Proton, {omega, Proton}),
                            store.Make(omega, Unknown, {PiPlus, PiMinus, Pi0}),
                            store.Make(Pi0, Unknown, {Gamma, Gamma})});
  EXPECT_EQ(r3->Get_DetectedParticlesROOTName(), "p#pi^{+}#pi^{-}#gamma#gamma");
  EXPECT_EQ(r3->Get_InitialParticlesROOTName(), "#gammap");

  struct Case {
    size_t step;
    int up_to;
    PIDs up_through;
    bool kinfit;
    bool expand;
    const char* label;
  };
  const std::vector<Case> cases = {
      {0, -1, {}, false, false, "#pi^{+}#pi^{-}#gamma#gammap"},
      {0, -1, {}, true, false, "#pi^{+}#pi^{-}#pi^{0}p"},  // omega has no fixed mass
      {0, -1, {}, true, true, "#pi^{+}#pi^{-}#gamma#gammap"},
      {0, 1, {PiPlus, Pi0}, false, false, "#pi^{+}#gamma#gammap"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(r3->Get_DecayChainFinalParticlesROOTNames(c.step, c.up_to, c.up_through, c.kinfit,
                                                        c.expand),
              c.label);
  }
  EXPECT_EQ(r3->Get_DecayChainFinalParticlesROOTNames(omega, false), "#pi^{+}#pi^{-}#gamma#gamma");
  EXPECT_EQ(r3->Get_DecayChainFinalParticlesROOTNames(omega, true), "#pi^{+}#pi^{-}#pi^{0}");
  EXPECT_EQ(r3->Get_DecayChainFinalParticlesROOTNames(Proton, false), "");

  // A list entry is taken once: the second pi+ of the up-to step is left out.
  const auto twin = Reaction({store.Make(Gamma, Proton, {PiPlus, PiPlus, Proton})});
  EXPECT_EQ(twin->Get_DecayChainFinalParticlesROOTNames(0, 0, {PiPlus, Proton}, false, false),
            "#pi^{+}p");
}

}  // namespace
