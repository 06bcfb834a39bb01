// Blueprints, combinations and the action base: the index conventions, the measured links of
// fitted steps, the identity tests, and the histogram directories of an action.
#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprint.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <DKinematicData.h>
#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <PID/DChargedTrack.h>
#include <PID/DNeutralShower.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <TDirectory.h>
#include <TH1I.h>
#include <TMemFile.h>

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using Particles = DParticleComboStep::Particles;

DReactionStep MakeStep(Particle_t initial, Particle_t target, const std::deque<Particle_t>& finals,
                       int missing = -1) {
  DReactionStep step;
  step.Set_InitialParticleID(initial);
  step.Set_TargetParticleID(target);
  for (size_t i = 0; i < finals.size(); ++i)
    step.Add_FinalParticleID(finals[i], static_cast<int>(i) == missing);
  return step;
}

TEST(BlueprintStep, IndexConventions) {
  const DReactionStep reaction_step = MakeStep(Gamma, Proton, {PiPlus, Unknown, Pi0, Gamma}, 1);
  mota::JObject track;
  DParticleComboBlueprintStep step;
  step.Set_ReactionStep(&reaction_step);
  step.Add_FinalParticle_SourceObject(&track, -2);
  step.Add_FinalParticle_SourceObject(nullptr, -1);
  step.Add_FinalParticle_SourceObject(nullptr, 1);
  step.Add_FinalParticle_SourceObject(nullptr, -1);
  EXPECT_TRUE(step.Is_FinalParticleDetected(0));
  EXPECT_TRUE(step.Is_FinalParticleDecaying(2));
  EXPECT_EQ(step.Get_MissingParticleIndex(), 1);  // the lower of two
  // Past the end reads as missing.
  EXPECT_EQ(step.Get_DecayStepIndex(4), -1);
  EXPECT_TRUE(step.Is_FinalParticleMissing(4));
  EXPECT_FALSE(step.Is_FinalParticleDetected(4) || step.Is_FinalParticleDecaying(4));
  EXPECT_FALSE(step.Is_FinalParticleCharged(4));
  EXPECT_EQ(step.Get_FinalParticle_SourceObject(4), nullptr);
  EXPECT_EQ(step.Get_FinalParticleID(2), Pi0);

  EXPECT_EQ(step.Pop_FinalParticle_SourceObject(), nullptr);
  EXPECT_EQ(step.Get_NumDecayStepIndices(), 3u);
  step.Pop_FinalParticle_SourceObject();
  step.Pop_FinalParticle_SourceObject();
  EXPECT_EQ(step.Pop_FinalParticle_SourceObject(), &track);
  EXPECT_EQ(step.Pop_FinalParticle_SourceObject(), nullptr);
  EXPECT_EQ(step.Get_NumFinalParticleSourceObjects(), 0u);
  EXPECT_EQ(step.Get_MissingParticleIndex(), -1);
}

TEST(BlueprintStep, ResetStepHasNoTypesAndListsItsObjectsAsNeutral) {
  const DReactionStep reaction_step = MakeStep(Gamma, Proton, {PiPlus});
  DNeutralShower shower;
  DParticleComboBlueprintStep step;
  step.Set_ReactionStep(&reaction_step);
  step.Set_InitialParticleDecayFromStepIndex(3);
  step.Add_FinalParticle_SourceObject(&shower, -2);
  step.Reset();
  EXPECT_EQ(step.Get_ReactionStep(), nullptr);
  EXPECT_EQ(step.Get_InitialParticleDecayFromStepIndex(), -1);
  EXPECT_EQ(step.Get_NumFinalParticleSourceObjects(), 0u);

  step.Add_FinalParticle_SourceObject(&shower, -2);
  EXPECT_EQ(step.Get_InitialParticleID(), Unknown);
  EXPECT_EQ(step.Get_FinalParticleID(0), Unknown);
  std::deque<Particle_t> pids{Proton};
  step.Get_FinalParticleIDs(pids);
  EXPECT_EQ(pids, (std::deque<Particle_t>{Proton}));
  std::deque<std::pair<const DNeutralShower*, Particle_t>> showers;
  step.Get_DetectedNeutralShowerSourceObjects(showers);
  ASSERT_EQ(showers.size(), 1u);
  EXPECT_EQ(showers[0], std::make_pair(static_cast<const DNeutralShower*>(&shower), Unknown));
  std::deque<std::pair<const DChargedTrack*, Particle_t>> tracks;
  step.Get_DetectedChargedTrackSourceObjects(tracks);
  EXPECT_TRUE(tracks.empty());
}

TEST(BlueprintStep, OrderIsAStrictWeakOrderOnTheContents) {
  const DReactionStep reaction_step = MakeStep(Pi0, Unknown, {Gamma, Gamma});
  mota::JObject objects[2];
  auto make = [&](std::vector<std::pair<const mota::JObject*, int>> entries) {
    DParticleComboBlueprintStep step;
    step.Set_ReactionStep(&reaction_step);
    step.Set_InitialParticleDecayFromStepIndex(0);
    for (const auto& entry : entries)
      step.Add_FinalParticle_SourceObject(entry.first, entry.second);
    return step;
  };
  const auto a = make({{&objects[0], -2}, {&objects[1], -2}});
  const auto b = make({{&objects[0], -2}, {&objects[1], -2}});
  EXPECT_FALSE(a < b);
  EXPECT_FALSE(b < a);
  EXPECT_TRUE(a == b);

  // The last decay index decides as a signed value: -2 before -1 before 0.
  const auto detected = make({{&objects[0], -2}, {nullptr, -2}});
  const auto missing = make({{&objects[0], -2}, {nullptr, -1}});
  const auto decaying = make({{&objects[0], -2}, {nullptr, 0}});
  EXPECT_TRUE(detected < missing);
  EXPECT_TRUE(missing < decaying);
  EXPECT_FALSE(decaying < detected);
  EXPECT_TRUE(detected != missing);

  // Fewer entries sort first, whatever they hold.
  const auto shorter = make({{&objects[1], 5}});
  EXPECT_TRUE(shorter < a);
  EXPECT_FALSE(a < shorter);
}

TEST(Blueprint, CopySharesStepsAndPopsFromTheFront) {
  DParticleComboBlueprintStep first;
  DParticleComboBlueprintStep second;
  DParticleComboBlueprint blueprint;
  EXPECT_EQ(blueprint.Pop_ParticleComboBlueprintStep(), nullptr);
  blueprint.Prepend_ParticleComboBlueprintStep(&second);
  blueprint.Prepend_ParticleComboBlueprintStep(&first);
  DParticleComboBlueprint copy(blueprint);
  EXPECT_EQ(copy.Get_ParticleComboBlueprintStep(0), &first);
  EXPECT_EQ(copy.Pop_ParticleComboBlueprintStep(), &first);
  EXPECT_EQ(copy.Get_NumParticleComboBlueprintSteps(), 1u);
  EXPECT_EQ(blueprint.Get_NumParticleComboBlueprintSteps(), 2u);
  EXPECT_EQ(blueprint.Get_ParticleComboBlueprintStep(1), &second);
  EXPECT_EQ(blueprint.Get_ParticleComboBlueprintStep(2), nullptr);
}

TEST(ComboStep, WithoutABlueprintStepNothingIsDetectedMissingOrDecaying) {
  DKinematicData particle;
  DParticleComboStep step;
  step.Add_FinalParticle(&particle);
  EXPECT_EQ(step.Get_InitialParticleID(), Unknown);
  EXPECT_EQ(step.Get_FinalParticleID(0), Unknown);
  EXPECT_EQ(step.Get_DecayStepIndex(0), -3);
  EXPECT_EQ(step.Get_MissingParticleIndex(), -2);
  EXPECT_EQ(step.Get_InitialParticleDecayFromStepIndex(), -2);
  EXPECT_FALSE(step.Is_FinalParticleDetected(0) || step.Is_FinalParticleMissing(0) ||
               step.Is_FinalParticleDecaying(0));
  EXPECT_EQ(step.Get_FinalParticle_SourceObject(0), nullptr);
  EXPECT_EQ(step.Get_FinalParticle(1), nullptr);
  EXPECT_FALSE(step.Is_FinalParticleCharged(1) || step.Is_FinalParticleNeutral(1));
  Particles unknown;
  step.Get_FinalParticles_Measured(Unknown, unknown);
  EXPECT_EQ(unknown, (Particles{&particle}));

  EXPECT_EQ(step.Get_StepName(), "Unknown_->");
  EXPECT_EQ(step.Get_StepROOTName(), "");
  EXPECT_EQ(step.Get_FinalParticlesROOTName(), "");
  std::deque<std::string> names{"stale"};
  step.Get_FinalParticlesROOTName(names);
  EXPECT_TRUE(names.empty());
}

TEST(ComboStep, LabelsComeFromTheReactionStep) {
  const DReactionStep r2 = MakeStep(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2);
  DParticleComboBlueprintStep blueprint;
  blueprint.Set_ReactionStep(&r2);
  for (int index : {-2, -2, -1})
    blueprint.Add_FinalParticle_SourceObject(nullptr, index);
  DParticleComboStep step;
  step.Set_ParticleComboBlueprintStep(&blueprint);
  EXPECT_EQ(step.Get_StepName(), "Photon_Proton_->_Pi+_Pi-_(Proton)");
  EXPECT_EQ(step.Get_FinalDetectedParticlesROOTName(), "#pi^{+}#pi^{-}");
  EXPECT_EQ(step.Get_FinalParticlesROOTName(), "#pi^{+}#pi^{-}(p)");
  std::deque<std::string> names;
  step.Get_FinalParticlesROOTName(names);
  EXPECT_EQ(names, (std::deque<std::string>{"#pi^{+}", "#pi^{-}", "(p)"}));

  const DReactionStep omega_production = MakeStep(Gamma, Proton, {omega, Proton});
  DParticleComboBlueprintStep omega_blueprint;
  omega_blueprint.Set_ReactionStep(&omega_production);
  omega_blueprint.Add_FinalParticle_SourceObject(nullptr, 1);
  omega_blueprint.Add_FinalParticle_SourceObject(nullptr, -2);
  step.Set_ParticleComboBlueprintStep(&omega_blueprint);
  EXPECT_EQ(step.Get_FinalDetectedParticlesROOTName(), "#omegap");  // decaying ones included
}

/// gamma p -> pi0 p, pi0 -> gamma gamma, before and after a fit: the pre-fit steps hold the
/// measured particles, the fitted steps new ones and a link to their pre-fit step.
class FittedCombo : public ::testing::Test {
 protected:
  FittedCombo()
      : production(MakeStep(Gamma, Proton, {Pi0, Proton})),
        decay(MakeStep(Pi0, Unknown, {Gamma, Gamma})) {
    blueprint_production.Set_ReactionStep(&production);
    blueprint_production.Add_FinalParticle_SourceObject(nullptr, 1);
    blueprint_production.Add_FinalParticle_SourceObject(&track, -2);
    blueprint_decay.Set_ReactionStep(&decay);
    blueprint_decay.Set_InitialParticleDecayFromStepIndex(0);
    blueprint_decay.Add_FinalParticle_SourceObject(&showers[0], -2);
    blueprint_decay.Add_FinalParticle_SourceObject(&showers[1], -2);

    Fill(prefit_production, blueprint_production, &beam, {nullptr, &proton});
    prefit_production.Set_TargetParticle(&target);
    Fill(prefit_decay, blueprint_decay, nullptr, {&photons[0], &photons[1]});
    Fill(fitted_production, blueprint_production, &fitted_beam, {&fitted_pi0, &fitted_proton});
    fitted_production.Set_TargetParticle(&target);
    fitted_production.Set_MeasuredParticleComboStep(&prefit_production);
    Fill(fitted_decay, blueprint_decay, &fitted_pi0, {&fitted_photons[0], &fitted_photons[1]});
    fitted_decay.Set_MeasuredParticleComboStep(&prefit_decay);

    prefit.Add_ParticleComboStep(&prefit_production);
    prefit.Add_ParticleComboStep(&prefit_decay);
    fitted.Add_ParticleComboStep(&fitted_production);
    fitted.Add_ParticleComboStep(&fitted_decay);
  }

  static void Fill(DParticleComboStep& step, const DParticleComboBlueprintStep& blueprint,
                   const DKinematicData* initial, const Particles& finals) {
    step.Set_ParticleComboBlueprintStep(&blueprint);
    step.Set_InitialParticle(initial);
    for (const DKinematicData* particle : finals)
      step.Add_FinalParticle(particle);
  }

  DReactionStep production, decay;
  DChargedTrack track;
  DNeutralShower showers[2];
  DKinematicData beam, target, proton, photons[2];
  DKinematicData fitted_beam, fitted_pi0, fitted_proton, fitted_photons[2];
  DParticleComboBlueprintStep blueprint_production, blueprint_decay;
  DParticleComboStep prefit_production, prefit_decay, fitted_production, fitted_decay;
  DParticleCombo prefit, fitted;
};

TEST_F(FittedCombo, MeasuredQueriesAnswerWithThePreFitParticles) {
  Particles particles;
  fitted.Get_DetectedFinalParticles(particles);
  EXPECT_EQ(particles, (Particles{&fitted_proton, &fitted_photons[0], &fitted_photons[1]}));
  fitted.Get_DetectedFinalParticles_Measured(particles);
  EXPECT_EQ(particles, (Particles{&proton, &photons[0], &photons[1]}));
  prefit.Get_DetectedFinalParticles_Measured(particles);
  EXPECT_EQ(particles, (Particles{&proton, &photons[0], &photons[1]}));
  fitted.Get_DetectedFinalChargedParticles_Measured(particles);
  EXPECT_EQ(particles, (Particles{&proton}));
  fitted.Get_FinalParticles_Measured(Pi0, Gamma, particles);
  EXPECT_EQ(particles, (Particles{&photons[0], &photons[1]}));
  EXPECT_EQ(fitted_production.Get_InitialParticle_Measured(), &beam);
  EXPECT_EQ(fitted_decay.Get_InitialParticle_Measured(), nullptr);
  EXPECT_EQ(fitted_production.Get_FinalParticle_Measured(0), nullptr);
  EXPECT_TRUE(fitted_production.Is_InitialParticleDetected());
  EXPECT_TRUE(fitted_production.Is_TargetPresent());
  EXPECT_FALSE(fitted_decay.Is_TargetPresent());

  std::deque<const DParticleComboStep*> pi0_steps;
  fitted.Get_ParticleComboSteps(Pi0, pi0_steps);
  EXPECT_EQ(pi0_steps, (std::deque<const DParticleComboStep*>{&fitted_decay}));
}

TEST_F(FittedCombo, DecayChainListsTheMeasuredParticlesDepthFirst) {
  Particles chain{&target};
  fitted.Get_DecayChainParticles_Measured(0, chain);
  EXPECT_EQ(chain, (Particles{&beam, &photons[0], &photons[1], &proton}));
  // Before the fit a decay step has no initial particle: the list starts with its products.
  prefit.Get_DecayChainParticles_Measured(1, chain);
  EXPECT_EQ(chain, (Particles{&photons[0], &photons[1]}));
  prefit.Get_DecayChainParticles_Measured(-1, chain);
  EXPECT_TRUE(chain.empty());
  prefit.Get_DecayChainParticles_Measured(2, chain);
  EXPECT_TRUE(chain.empty());

  const auto sources = prefit.Get_DecayingParticleSourceObjects(0);
  const std::set<std::pair<const mota::JObject*, Particle_t>> expected = {
      {&track, Proton}, {&showers[0], Gamma}, {&showers[1], Gamma}};
  EXPECT_EQ(sources, expected);

  std::deque<const DChargedTrack*> tracks;
  std::deque<const DNeutralShower*> neutral;
  fitted.Get_DetectedFinalChargedParticles_SourceObjects(tracks);
  fitted.Get_DetectedFinalNeutralParticles_SourceObjects(neutral);
  EXPECT_EQ(tracks, (std::deque<const DChargedTrack*>{&track}));
  EXPECT_EQ(neutral, (std::deque<const DNeutralShower*>{&showers[0], &showers[1]}));
}

TEST_F(FittedCombo, StepEqualityFollowsTheMeasuredLinks) {
  EXPECT_TRUE(prefit_production == prefit_production);
  EXPECT_FALSE(fitted_production == prefit_production);  // one has a measured step
  DParticleComboStep same_fit = fitted_production;
  same_fit.Set_SpacetimeVertex(DLorentzVector(1, 2, 3, 4));  // the vertex is not compared
  EXPECT_TRUE(same_fit == fitted_production);
  DParticleComboStep other_prefit = prefit_production;
  other_prefit.Set_InitialParticle(&fitted_beam);
  same_fit.Set_MeasuredParticleComboStep(&other_prefit);
  EXPECT_TRUE(same_fit != fitted_production);
}

TEST_F(FittedCombo, MeasuredIdentityIgnoresBlueprintsAndReactions) {
  DParticleComboBlueprintStep other_blueprint = blueprint_production;
  DParticleComboStep other_production = prefit_production;
  other_production.Set_ParticleComboBlueprintStep(&other_blueprint);
  DParticleCombo other;
  other.Add_ParticleComboStep(&other_production);
  other.Add_ParticleComboStep(&prefit_decay);
  const DReaction reaction("other");
  other.Set_Reaction(&reaction);
  EXPECT_TRUE(other.Check_AreMeasuredParticlesIdentical(&fitted));
  EXPECT_TRUE(fitted.Check_AreMeasuredParticlesIdentical(&prefit));
  other.Add_ParticleComboStep(&prefit_decay);
  EXPECT_FALSE(other.Check_AreMeasuredParticlesIdentical(&fitted));

  DParticleCombo copy;
  copy = fitted;
  copy.Set_ParticleComboStep(&prefit_decay, 1);
  copy.Set_ParticleComboStep(&prefit_decay, 5);  // past the end: nothing
  EXPECT_EQ(copy.Get_NumParticleComboSteps(), 2u);
  EXPECT_EQ(copy.Get_ParticleComboStep(1), &prefit_decay);
  EXPECT_EQ(fitted.Get_ParticleComboStep(1), &fitted_decay);
  EXPECT_EQ(copy.Get_ParticleComboStep(2), nullptr);
}

/// Passes the combinations of `passing`; books one histogram.
class SelectAction : public DAnalysisAction {
 public:
  SelectAction(const DReaction* reaction, std::string unique,
               std::set<const DParticleCombo*> passing)
      : DAnalysisAction(reaction, "Cut_Select", false, std::move(unique)),
        passing_(std::move(passing)) {}
  void Initialize(mota::JEventLoop*) override {
    CreateAndChangeTo_ActionDirectory();
    histogram = GetOrCreate_Histogram<TH1I>("Seen", "Seen", 10, 0.0, 10.0);
    ChangeTo_BaseDirectory();
  }
  bool Perform_Action(mota::JEventLoop*, const DParticleCombo* combo) override {
    previous_at_call.push_back(Get_NumPreviousParticleCombos());
    return combo == nullptr || passing_.count(combo) != 0;
  }
  TH1I* histogram = nullptr;
  std::vector<size_t> previous_at_call;

 private:
  std::set<const DParticleCombo*> passing_;
};

TEST(AnalysisAction, CutsTheSurvivingCombinations) {
  const DReaction reaction("pi0p");
  DParticleCombo combos[3];
  SelectAction action(&reaction, "tight", {&combos[1]});
  EXPECT_EQ(action.Get_ActionName(), "Cut_Select_tight");
  EXPECT_EQ(SelectAction(&reaction, "", {}).Get_ActionName(), "Cut_Select");
  EXPECT_EQ(action.Get_OutputFileName(), "zt_root.root");

  std::set<const DParticleCombo*> surviving{&combos[0], &combos[1], &combos[2]};
  EXPECT_TRUE(action(nullptr, surviving));
  EXPECT_EQ(surviving, (std::set<const DParticleCombo*>{&combos[1]}));
  EXPECT_EQ(action.previous_at_call, (std::vector<size_t>{0, 1, 2}));
  EXPECT_EQ(action.Get_NumParticleCombos(), 3u);

  action.dPerformAntiCut = true;
  surviving = {&combos[0], &combos[1], &combos[2]};
  action(nullptr, surviving);
  EXPECT_EQ(surviving, (std::set<const DParticleCombo*>{&combos[0], &combos[2]}));
  EXPECT_FALSE(action(nullptr, &combos[1]));
  EXPECT_TRUE(action(nullptr, &combos[0]));
  EXPECT_EQ(action.Get_NumPreviousParticleCombos(), 0u);
  EXPECT_EQ(action.Get_NumParticleCombos(), 1u);

  // Without a reaction the action runs once per event and removes nothing.
  SelectAction independent(nullptr, "", {});
  surviving = {&combos[0], &combos[1]};
  independent(nullptr, surviving);
  EXPECT_EQ(independent.previous_at_call, (std::vector<size_t>{0}));
  EXPECT_EQ(surviving.size(), 2u);
}

TEST(AnalysisAction, ReadsTheOutputFileNameWithoutRegisteringIt) {
  mota::JParameterManager parameters;
  mota::JParameterManager* const saved = gPARMS;
  gPARMS = &parameters;
  EXPECT_EQ(SelectAction(nullptr, "", {}).Get_OutputFileName(), "zt_root.root");
  EXPECT_FALSE(parameters.Exists("OUTPUT_FILENAME"));
  parameters.SetUserParameter("OUTPUT_FILENAME", "omega_hists.root", "-P command line");
  EXPECT_EQ(SelectAction(nullptr, "", {}).Get_OutputFileName(), "omega_hists.root");
  gPARMS = saved;
}

TEST(AnalysisAction, NeedingAFitOnAReactionWithoutOneEndsTheRun) {
  const DReaction reaction("nofit");
  struct FitAction : DAnalysisAction {
    explicit FitAction(const DReaction* r) : DAnalysisAction(r, "Cut_KinFitFOM", true) {}
    void Initialize(mota::JEventLoop*) override {}
    bool Perform_Action(mota::JEventLoop*, const DParticleCombo*) override { return true; }
  };
  EXPECT_THAT([&] { FitAction{&reaction}; },
              testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr(
                  "ERROR: Action Cut_KinFitFOM requires kinematic fit results when "
                  "kinematic fit not enabled. Aborting.")));
  FitAction without_reaction(nullptr);  // no reaction, no check
  DReaction fitted("fit");
  fitted.Set_KinFitType(d_P4Fit);
  FitAction with_fit(&fitted);
  EXPECT_TRUE(with_fit.Get_UseKinFitResultsFlag());
}

TEST(AnalysisAction, InstancesShareOneHistogramInTheActionDirectory) {
  const DReaction reaction("pi0p");
  SelectAction loop1(&reaction, "", {});
  SelectAction loop2(&reaction, "", {});
  EXPECT_THAT([&] { loop1.Initialize(nullptr); },
              testing::ThrowsMessage<mota::JFatalError>(
                  testing::HasSubstr("ERROR: OUTPUT HISTOGRAM FILE zt_root.root NOT FOUND IN "
                                     "DAnalysisAction::ChangeTo_BaseDirectory(). ABORTING.")));
  TMemFile file("zt_root.root", "RECREATE");
  loop1.Initialize(nullptr);
  loop2.Initialize(nullptr);
  ASSERT_NE(loop1.histogram, nullptr);
  EXPECT_EQ(loop1.histogram, loop2.histogram);
  EXPECT_EQ(file.Get("pi0p/Cut_Select/Seen"), loop1.histogram);
  EXPECT_EQ(gDirectory, &file);  // the file's top directory is left current

  SelectAction independent(nullptr, "", {});
  independent.Initialize(nullptr);
  EXPECT_NE(file.Get("Independent/Cut_Select/Seen"), nullptr);
  file.Close();
}

}  // namespace
