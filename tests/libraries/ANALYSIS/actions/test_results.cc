// The results factories run each reaction's actions, those before the first that needs fit
// results on the pre-fit combinations and the rest on the fitted ones; the combinations a
// combination leaves unused; and the one-vertex fit cut.
#include "../../ZTGEOMETRY/HitTestKit.h"
#include "ComboKit.h"

#include <ANALYSIS/actions/DAnalysisResults.h>
#include <ANALYSIS/actions/DAnalysisResults_factory.h>
#include <ANALYSIS/actions/DAnalysisResults_factory_PreKinFit.h>
#include <ANALYSIS/actions/DAnalysisUtilities.h>
#include <ANALYSIS/actions/DAnalysisUtilities_factory.h>
#include <ANALYSIS/actions/DCutAction_OneVertexKinFit.h>
#include <ANALYSIS/actions/DCutActions.h>
#include <KINFITTER/DKinFitResults.h>
#include <PID/DNeutralParticle.h>
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using combo_kit::Kit;

template <class T>
mota::JFactory<T>* Borrowing(const char* tag = "") {
  auto* factory = new mota::JFactory<T>(tag);
  factory->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
  return factory;
}

/// A pre-fit cut that counts its initialisations and rejects the combinations it is told to.
class Rejecting : public DAnalysisAction {
 public:
  Rejecting(const DReaction* reaction, std::set<const DParticleCombo*>* rejected, int* inits)
      : DAnalysisAction(reaction, "Cut_Rejecting", false), rejected_(rejected), inits_(inits) {}
  void Initialize(mota::JEventLoop*) override { ++*inits_; }
  bool Perform_Action(mota::JEventLoop*, const DParticleCombo* combo) override {
    return rejected_->count(combo) == 0;
  }

 private:
  std::set<const DParticleCombo*>* rejected_;
  int* inits_;
};

/// The reactions of a plugin: made once, kept for the loop's life.
class ReactionFactory : public mota::JFactory<DReaction> {
 public:
  ReactionFactory(std::vector<DReaction*> reactions, const char* tag = "")
      : mota::JFactory<DReaction>(tag), reactions_(std::move(reactions)) {}

 private:
  jerror_t evnt(mota::JEventLoop*, int) override {
    SetFactoryFlag(PERSISTANT);
    SetFactoryFlag(NOT_OBJECT_OWNER);
    for (DReaction* reaction : reactions_)
      _data.push_back(reaction);
    return NOERROR;
  }
  std::vector<DReaction*> reactions_;
};

// Reaction "fitted": a pre-fit cut, then the fit-result cut. Reaction "plain": one pre-fit cut.
// The "Thrown" reaction's actions never run.
TEST(AnalysisResults, ActionsRunBeforeAndAfterTheFit) {
  Kit fitted_kit;
  Kit plain_kit;
  Kit thrown_kit;
  DReaction* fitted =
      fitted_kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}}, d_P4Fit);
  DReaction* plain = plain_kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiMinus}}}});
  DReaction* thrown = thrown_kit.Reaction({{Gamma, Proton, {{Proton}}}});
  std::set<const DParticleCombo*> rejected;
  int fitted_inits = 0;
  int plain_inits = 0;
  int thrown_inits = 0;
  fitted->Add_AnalysisAction(new Rejecting(fitted, &rejected, &fitted_inits));
  fitted->Add_AnalysisAction(new DCutAction_KinFitFOM(fitted, 0.1));
  plain->Add_AnalysisAction(new Rejecting(plain, &rejected, &plain_inits));
  thrown->Add_AnalysisAction(new Rejecting(thrown, &rejected, &thrown_inits));

  const auto empty = [](Kit& kit) { return kit.Combo(nullptr, nullptr, {}); };
  DParticleCombo* c1 = empty(fitted_kit);
  DParticleCombo* c2 = empty(fitted_kit);
  DParticleCombo* c3 = empty(fitted_kit);
  DParticleCombo* p1 = empty(plain_kit);
  DParticleCombo* p2 = empty(plain_kit);
  DParticleCombo* f1 = empty(fitted_kit);  // fitted copy of c1
  DParticleCombo* f3 = empty(fitted_kit);  // c3, whose fit failed
  DKinFitResults good_fit;
  good_fit.dConfidenceLevel = 0.5;
  f1->Set_KinFitResults(&good_fit);
  rejected = {c2, p2};

  hit_test::Loop loop({[](mota::JEventLoop*) { return NOERROR; }});
  loop.loop->AddFactory(new ReactionFactory({fitted, plain}));
  loop.loop->AddFactory(new ReactionFactory({thrown}, "Thrown"));
  loop.loop->AddFactory(Borrowing<DParticleCombo>("PreKinFit"));
  loop.loop->AddFactory(Borrowing<DParticleCombo>());
  loop.loop->AddFactory(new DAnalysisResults_factory_PreKinFit());
  loop.loop->AddFactory(new DAnalysisResults_factory());
  loop.source.Supply("DParticleCombo:PreKinFit");
  for (DParticleCombo* combo : {c3, p1, c1, p2, c2})
    loop.source.Add("DParticleCombo:PreKinFit", [combo] { return combo; });
  loop.source.Supply("DParticleCombo");
  for (DParticleCombo* combo : {p1, f3, f1})
    loop.source.Add("DParticleCombo", [combo] { return combo; });

  const auto passed = [](const DAnalysisResults* results) {
    std::deque<const DParticleCombo*> combos;
    results->Get_PassedParticleCombos(combos);
    return combos;
  };
  for (uint64_t event = 1; event <= 2; ++event) {
    loop.Event(1, event);
    const auto pre_fit = loop.Get<DAnalysisResults>("PreKinFit");
    ASSERT_EQ(pre_fit.size(), 2u);
    EXPECT_EQ(pre_fit[0]->Get_Reaction(), fitted);
    EXPECT_EQ(passed(pre_fit[0]), (std::deque<const DParticleCombo*>{c3, c1}));
    EXPECT_EQ(passed(pre_fit[1]), (std::deque<const DParticleCombo*>{p1}));
    const auto final_results = loop.Get<DAnalysisResults>();
    ASSERT_EQ(final_results.size(), 2u);
    EXPECT_EQ(passed(final_results[0]), (std::deque<const DParticleCombo*>{f1}));
    EXPECT_EQ(passed(final_results[1]), (std::deque<const DParticleCombo*>{p1}));
  }
  EXPECT_EQ(fitted_inits, 1);
  EXPECT_EQ(plain_inits, 1);
  loop.Event(2, 3);
  loop.Get<DAnalysisResults>();
  EXPECT_EQ(fitted_inits, 2);
  EXPECT_EQ(thrown_inits, 0);
}

// The event's pre-selected tracks and neutral particles less those the combination uses: by
// object, by a copied track of the same candidate, and by shower.
TEST(AnalysisUtilities, UnusedTracksAndNeutralParticles) {
  Kit kit;
  kit.Reaction({{Gamma, Proton, {{PiPlus}, {Gamma}}}});
  const auto used_pion = kit.Charged(PiPlus, {0, 0, 1});
  const auto spare_pion = kit.Charged(PiMinus, {0, 0, 1});
  auto* copy = kit.Keep<DChargedTrack>();
  *copy = *static_cast<const DChargedTrack*>(used_pion.source);
  const auto used_photon = kit.Photon({0, 0, 1});
  const auto spare_photon = kit.Photon({0, 1, 1});
  auto* used_neutral = kit.Keep<DNeutralParticle>();
  used_neutral->dNeutralShower = static_cast<const DNeutralShower*>(used_photon.source);
  auto* spare_neutral = kit.Keep<DNeutralParticle>();
  spare_neutral->dNeutralShower = static_cast<const DNeutralShower*>(spare_photon.source);
  const DParticleCombo* combo = kit.Combo(kit.Beam(9), kit.Target(), {{used_pion, used_photon}});

  hit_test::Loop loop({[](mota::JEventLoop* l) {
    l->AddFactory(Borrowing<DChargedTrack>("PreSelect"));
    l->AddFactory(Borrowing<DNeutralParticle>("PreSelect"));
    l->AddFactory(new DAnalysisUtilities_factory());
    return NOERROR;
  }});
  auto* spare_track = const_cast<mota::JObject*>(spare_pion.source);
  auto* used_track = const_cast<mota::JObject*>(used_pion.source);
  loop.source.Supply("DChargedTrack:PreSelect");
  for (mota::JObject* track : {spare_track, used_track, static_cast<mota::JObject*>(copy)})
    loop.source.Add("DChargedTrack:PreSelect", [track] { return track; });
  loop.source.Supply("DNeutralParticle:PreSelect");
  for (DNeutralParticle* neutral : {used_neutral, spare_neutral})
    loop.source.Add("DNeutralParticle:PreSelect", [neutral] { return neutral; });
  loop.Event();
  const auto utilities = loop.Get<DAnalysisUtilities>();
  ASSERT_EQ(utilities.size(), 1u);
  std::deque<const DChargedTrack*> tracks;
  utilities[0]->Get_UnusedChargedTracks(loop.loop.get(), combo, tracks);
  EXPECT_EQ(
      tracks,
      (std::deque<const DChargedTrack*>{static_cast<const DChargedTrack*>(spare_pion.source)}));
  std::deque<const DNeutralParticle*> neutrals;
  utilities[0]->Get_UnusedNeutralParticles(loop.loop.get(), combo, neutrals);
  EXPECT_EQ(neutrals, (std::deque<const DNeutralParticle*>{spare_neutral}));
  // The one utilities object serves every later event and run of the loop.
  loop.Event(2, 7);
  EXPECT_EQ(loop.Get<DAnalysisUtilities>(), utilities);
}

// Without field: three straight tracks from one point fit one vertex and pass; one of them moved
// 1 cm (100 of its 0.1 cm errors) fails a confidence level of 1e-3. A single track passes.
TEST(OneVertexKinFit, CutsOnTheVertexFitConfidenceLevel) {
  const DVector3 origin(0.5, -0.3, 60.0);
  const DVector3 momenta[] = {{0.2, 0.1, 1.0}, {-0.3, 0.05, 0.8}, {0.05, -0.4, 1.2}};
  for (double offset : {0.0, 1.0}) {
    Kit kit;
    kit.Reaction({{Gamma, Proton, {{PiPlus}, {PiPlus}, {PiPlus}}}});
    std::vector<combo_kit::Filled> tracks;
    for (int i = 0; i < 3; ++i) {
      const DVector3 shift = i == 0 ? DVector3(0, offset, 0) : DVector3();
      auto filled = kit.Charged(PiPlus, momenta[i], origin + shift + 3.0 * momenta[i].Unit());
      DMatrixDSym errors(7);
      for (int k = 0; k < 3; ++k)
        errors(k, k) = 1e-4;
      for (int k = 3; k < 6; ++k)
        errors(k, k) = 0.01;
      errors(6, 6) = 1.0;
      const_cast<DKinematicData*>(filled.particle)->setErrorMatrix(errors);
      tracks.push_back(filled);
    }
    hit_test::Loop loop({[](mota::JEventLoop* l) {
                          l->AddFactory(new DAnalysisUtilities_factory());
                          return NOERROR;
                        }},
                        {"-PBFIELD_MAP=NoField"});
    loop.Event();
    DCutAction_OneVertexKinFit cut(kit.reaction(), 1e-3);
    cut.Initialize(loop.loop.get());
    EXPECT_EQ(cut(loop.loop.get(), kit.Combo(kit.Beam(9), kit.Target(), {tracks})), offset == 0.0)
        << offset;
    Kit single;
    single.Reaction({{Gamma, Proton, {{PiPlus}}}});
    EXPECT_TRUE(cut(loop.loop.get(), single.Combo(single.Beam(9), single.Target(),
                                                  {{single.Charged(PiPlus, momenta[0])}})));
  }
}

}  // namespace
