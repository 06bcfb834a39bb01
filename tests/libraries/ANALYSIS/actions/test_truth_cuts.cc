// The truth cuts: the generated topology against reactions, and the true identity, beam and
// combination of gamma p -> pi+ pi- p in a simulated event whose generated particles, truth
// matching, beam photons and generated combination the test hands to the loop.
#include "../../ZTGEOMETRY/HitTestKit.h"
#include "ComboKit.h"

#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/actions/DCutAction_TrueCombo.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <MCTRUTH/DMCThrown.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using combo_kit::Filled;
using combo_kit::Kit;
using combo_kit::kMissing;
using combo_kit::StepTypes;

/// Containers that hand out the test's own objects (they own nothing).
template <class T>
mota::JFactory<T>* Borrowing(const char* tag = "") {
  auto* factory = new mota::JFactory<T>(tag);
  factory->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
  return factory;
}

jerror_t TruthLoop(mota::JEventLoop* loop) {
  loop->AddFactory(Borrowing<DMCThrown>());
  loop->AddFactory(Borrowing<DMCThrownMatching>());
  loop->AddFactory(Borrowing<DParticleCombo>("Thrown"));
  loop->AddFactory(Borrowing<DBeamPhoton>());
  loop->AddFactory(Borrowing<DBeamPhoton>("MCGEN"));
  loop->AddFactory(new DAnalysisUtilities_factory());
  return NOERROR;
}

/// The generated combination of the steps, filled with new generated particles (myid in
/// order; the parents' follow the steps' decays).
const DParticleCombo* ThrownCombo(Kit& kit, const std::vector<StepTypes>& steps,
                                  std::vector<DMCThrown*>* made = nullptr) {
  kit.Reaction(steps);
  std::vector<std::vector<Filled>> finals(steps.size());
  std::vector<DMCThrown*> parents(steps.size(), nullptr);
  int myid = 0;
  for (size_t s = 0; s < steps.size(); ++s) {
    for (const auto& final : steps[s].finals) {
      auto* thrown = kit.Keep<DMCThrown>();
      combo_kit::SetKinematics(*thrown, final.type, DVector3(0, 0, 1));
      thrown->myid = ++myid;
      thrown->parentid = parents[s] ? parents[s]->myid : 0;
      if (final.decay >= 0) parents[final.decay] = thrown;
      finals[s].push_back({thrown, thrown});
      if (made) made->push_back(thrown);
    }
  }
  return kit.Combo(kit.Beam(9.0), kit.Target(), finals);
}

class Truth : public ::testing::Test {
 public:
  Truth() : loop({TruthLoop}) {}

  /// Hands `objects` out under `key` in every later event.
  template <class T>
  void Hand(const std::string& key, const std::vector<T*>& objects) {
    loop.source.Supply(key);
    for (T* object : objects)
      loop.source.Add(key, [object] { return object; });
  }
  void Event() { loop.Event(1, ++event_number_); }

  hit_test::Loop loop;
  uint64_t event_number_ = 0;
};

// The generated topology against reactions: steps matched through their decays whatever their
// order, the reaction's missing particle counted, further generated decays allowed unless the
// match is exclusive.
TEST_F(Truth, GeneratedTopologyAgainstReactions) {
  const std::vector<StepTypes> omega_chain = {{Gamma, Proton, {{omega, 1}, {Proton}}},
                                              {omega, Unknown, {{PiPlus}, {PiMinus}, {Pi0, 2}}},
                                              {Pi0, Unknown, {{Gamma}, {Gamma}}}};
  struct Case {
    const char* name;
    std::vector<StepTypes> thrown;
    std::vector<StepTypes> reaction;
    bool inclusive_match;
    bool exclusive_match;
  };
  const std::vector<Case> cases = {
      {"the same omega chain", omega_chain, omega_chain, true, true},
      {"the pi0 decay left out",
       omega_chain,
       {{Gamma, Proton, {{omega, 1}, {Proton}}}, {omega, Unknown, {{PiPlus}, {PiMinus}, {Pi0}}}},
       true,
       false},
      {"the proton missing",
       omega_chain,
       {{Gamma, Proton, {{Proton, kMissing}, {omega, 1}}},
        {omega, Unknown, {{Pi0, 2}, {PiPlus}, {PiMinus}}},
        {Pi0, Unknown, {{Gamma}, {Gamma}}}},
       true,
       true},
      {"pi+ pi- p is not omega p",
       omega_chain,
       {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}},
       false,
       false},
      {"K+ Lambda with the decay steps swapped",
       {{Gamma, Proton, {{KPlus}, {Lambda, 1}, {KShort, 2}}},
        {Lambda, Unknown, {{Proton}, {PiMinus}}},
        {KShort, Unknown, {{PiPlus}, {PiMinus}}}},
       {{Gamma, Proton, {{KShort, 1}, {KPlus}, {Lambda, 2}}},
        {KShort, Unknown, {{PiPlus}, {PiMinus}}},
        {Lambda, Unknown, {{PiMinus}, {Proton}}}},
       true,
       true},
      {"a Lambda that decays into the wrong products",
       {{Gamma, Proton, {{KPlus}, {Lambda, 1}}}, {Lambda, Unknown, {{Neutron}, {Pi0}}}},
       {{Gamma, Proton, {{KPlus}, {Lambda, 1}}}, {Lambda, Unknown, {{Proton}, {PiMinus}}}},
       false,
       false},
  };
  DAnalysisUtilities utilities;
  for (const Case& c : cases) {
    Kit thrown_kit;
    Kit reaction_kit;
    const DParticleCombo* thrown = ThrownCombo(thrown_kit, c.thrown);
    const DReaction* reaction = reaction_kit.Reaction(c.reaction);
    Hand<DParticleCombo>("DParticleCombo:Thrown", {const_cast<DParticleCombo*>(thrown)});
    Event();
    EXPECT_EQ(utilities.Check_ThrownsMatchReaction(loop.loop.get(), reaction, false),
              c.inclusive_match)
        << c.name;
    EXPECT_EQ(utilities.Check_ThrownsMatchReaction(loop.loop.get(), reaction, true),
              c.exclusive_match)
        << c.name;
    loop.source.Clear();
  }
  // Real data: no generated combination, no match.
  Kit reaction_kit;
  const DReaction* reaction = reaction_kit.Reaction(omega_chain);
  loop.source.Supply("DParticleCombo:Thrown");
  Event();
  EXPECT_FALSE(utilities.Check_ThrownsMatchReaction(loop.loop.get(), reaction, false));
}

/// A simulated gamma p -> pi+ pi- p (with a pi0 too when `with_pi0`) and its reconstruction:
/// three tracks matched to their generated particles, two beam photons, 9.0 and 8.5 GeV, for a
/// generated 9.01 GeV photon.
struct SimulatedEvent {
  SimulatedEvent(Truth& test, bool with_pi0) {
    std::vector<StepTypes> generated = {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}};
    if (with_pi0) generated[0].finals.push_back({Pi0});
    thrown_combo = ThrownCombo(thrown_kit, generated, &thrown);
    reaction = kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}});
    for (Particle_t type : {PiPlus, PiMinus, Proton})
      tracks.push_back(kit.Charged(type, DVector3(0, 0, 1)));
    for (size_t k = 0; k < tracks.size(); ++k)
      matching.Add_Match(thrown[k], static_cast<const DChargedTrack*>(tracks[k].source), 0.9);
    true_beam = kit.Beam(9.0);
    other_beam = kit.Beam(8.5);
    generated_beam = kit.Beam(9.01);
    test.Hand<DMCThrown>("DMCThrown", thrown);
    test.Hand<DMCThrownMatching>("DMCThrownMatching", {&matching});
    test.Hand<DParticleCombo>("DParticleCombo:Thrown", {const_cast<DParticleCombo*>(thrown_combo)});
    test.Hand<DBeamPhoton>("DBeamPhoton", {true_beam, other_beam});
    test.Hand<DBeamPhoton>("DBeamPhoton:MCGEN", {generated_beam});
  }
  const DParticleCombo* Combo(const DBeamPhoton* beam) {
    return kit.Combo(beam, kit.Target(), {tracks});
  }

  Kit thrown_kit;
  Kit kit;
  std::vector<DMCThrown*> thrown;
  const DParticleCombo* thrown_combo;
  const DReaction* reaction;
  std::vector<Filled> tracks;
  DMCThrownMatching matching;
  DBeamPhoton* true_beam;
  DBeamPhoton* other_beam;
  DBeamPhoton* generated_beam;
};

TEST_F(Truth, TrueIdentitiesBeamAndCombination) {
  struct Case {
    const char* name;
    bool with_pi0;
    std::function<void(SimulatedEvent&)> change;
    bool use_true_beam;
    std::function<std::unique_ptr<DAnalysisAction>(const DReaction*)> cut;
    bool passes;
  };
  const auto none = [](SimulatedEvent&) {};
  const auto pim_as_pip = [](SimulatedEvent& e) {
    e.matching = DMCThrownMatching();
    e.matching.Add_Match(e.thrown[0], static_cast<const DChargedTrack*>(e.tracks[0].source), 0.9);
    e.matching.Add_Match(e.thrown[0], static_cast<const DChargedTrack*>(e.tracks[1].source), 0.9);
    e.matching.Add_Match(e.thrown[2], static_cast<const DChargedTrack*>(e.tracks[2].source), 0.9);
  };
  const auto weak_proton = [](SimulatedEvent& e) {
    e.matching = DMCThrownMatching();
    for (size_t k = 0; k < 3; ++k)
      e.matching.Add_Match(e.thrown[k], static_cast<const DChargedTrack*>(e.tracks[k].source),
                           k == 2 ? 0.1 : 0.9);
  };
  const auto all_true = [](const DReaction* r) {
    return std::make_unique<DCutAction_AllTruePID>(r, 0.5);
  };
  const auto true_pip = [](const DReaction* r) {
    return std::make_unique<DCutAction_TruePID>(r, PiPlus, Unknown, 0.5);
  };
  const auto true_beam = [](const DReaction* r) {
    return std::make_unique<DCutAction_TrueBeamParticle>(r);
  };
  const auto true_combo = [](const DReaction* r) {
    return std::make_unique<DCutAction_TrueCombo>(r, 0.5, false);
  };
  const auto bdt_inclusive = [](const DReaction* r) {
    return std::make_unique<DCutAction_BDTSignalCombo>(r, 0.5, false, true);
  };
  const auto bdt_exact = [](const DReaction* r) {
    return std::make_unique<DCutAction_BDTSignalCombo>(r, 0.5, false, false);
  };
  const auto topology = [](const DReaction* r) {
    return std::make_unique<DCutAction_ThrownTopology>(r, true);
  };
  const std::vector<Case> cases = {
      {"all true identities", false, none, true, all_true, true},
      {"two tracks of one generated pi+", false, pim_as_pip, true, all_true, false},
      {"a match below the figure of merit", false, weak_proton, true, all_true, false},
      {"true pi+", false, none, true, true_pip, true},
      {"pi+ of the pi+ passes while the pi- is wrong", false, pim_as_pip, true, true_pip, true},
      {"the beam nearest the generated energy", false, none, true, true_beam, true},
      {"another beam photon", false, none, false, true_beam, false},
      {"the true combination", false, none, true, true_combo, true},
      {"not with another beam", false, none, false, true_combo, false},
      {"not with a generated pi0 besides", true, none, true, true_combo, false},
      {"not with a wrong identity", false, pim_as_pip, true, true_combo, false},
      {"topology, exclusive", false, none, true, topology, true},
      {"topology with a pi0 besides", true, none, true, topology, false},
      {"signal for training, intermediate states allowed", true, none, true, bdt_inclusive, true},
      {"signal for training, exact", true, none, true, bdt_exact, false},
  };
  for (const Case& c : cases) {
    loop.source.Clear();
    SimulatedEvent event(*this, c.with_pi0);
    c.change(event);
    Event();
    std::unique_ptr<DAnalysisAction> cut = c.cut(event.reaction);
    cut->Initialize(loop.loop.get());
    const DParticleCombo* combo = event.Combo(c.use_true_beam ? event.true_beam : event.other_beam);
    EXPECT_EQ((*cut)(loop.loop.get(), combo), c.passes) << c.name;
  }
  // Real data has no truth: the true-combination cut fails.
  loop.source.Clear();
  for (const char* key : {"DMCThrown", "DMCThrownMatching", "DParticleCombo:Thrown", "DBeamPhoton",
                          "DBeamPhoton:MCGEN"})
    loop.source.Supply(key);
  Kit kit;
  const DReaction* reaction = kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}});
  Event();
  DCutAction_TrueCombo cut(reaction, 0.5, false);
  cut.Initialize(loop.loop.get());
  const DParticleCombo* combo =
      kit.Combo(kit.Beam(9.0), kit.Target(),
                {{kit.Charged(PiPlus, {0, 0, 1}), kit.Charged(PiMinus, {0, 0, 1}),
                  kit.Charged(Proton, {0, 0, 1})}});
  EXPECT_FALSE(cut(loop.loop.get(), combo));
}

}  // namespace
