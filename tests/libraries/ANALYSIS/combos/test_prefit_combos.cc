// Combinations before the fit: one per blueprint and candidate beam photon, through the
// construction cuts and the pre-selection actions, with shared steps and target records, and
// the construction histograms of every reaction.
#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include "ComboTestKit.h"

#include <ANALYSIS/actions/DAnalysisAction.h>
#include <ANALYSIS/histograms/DHistogramAction_InvariantMass.h>
#include <ANALYSIS/histograms/DHistogramAction_MissingMass.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <MCTRUTH/DMCThrown.h>
#include <gtest/gtest.h>

#include <TH1.h>
#include <TH2.h>
#include <TMemFile.h>
#include <TROOT.h>

#include <cmath>
#include <iostream>
#include <limits>
#include <memory>
#include <set>
#include <thread>

namespace {

using combo_test::kRFTime;
using combo_test::PreFit;
using combo_test::Reactions;

const DVector3 kAlongZ(0.0, 0.0, 1.0);

/// A cut that passes the combinations whose beam photon has the given time.
class CutBeamTime : public DAnalysisAction {
 public:
  CutBeamTime(const DReaction* reaction, double time)
      : DAnalysisAction(reaction, "Cut_BeamTime", false), time_(time) {}
  void Initialize(mota::JEventLoop*) override {}
  bool Perform_Action(mota::JEventLoop*, const DParticleCombo* combo) override {
    return combo->Get_ParticleComboStep(0)->Get_InitialParticle()->time() == time_;
  }

 private:
  double time_;
};

void PiPlusPiMinusMissingProton(Reactions& r) {
  r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)});
}

/// The contents of bins 1..n of a histogram.
std::vector<double> Contents(const TH1* hist) {
  std::vector<double> contents;
  for (int bin = 1; bin <= hist->GetNbinsX(); ++bin)
    contents.push_back(hist->GetBinContent(bin));
  return contents;
}

// One reaction gamma p -> pi+ pi- p with an RF cut of 2 ns and one pre-selection action; beam
// photons at +0.5, -1.2 and +4.0 ns from the bunch. Two photons are candidates; the action keeps
// the first or neither. The histograms count how far the blueprint got.
TEST(PreFitCombos, WorkedExample) {
  for (const bool action_passes : {true, false}) {
    TMemFile file("zt_root.root", "RECREATE");
    PreFit prefit([action_passes](Reactions& r) {
      DReaction* reaction = r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton})});
      reaction->Set_MaxPhotonRFDeltaT(2.0);
      reaction->Add_ComboPreSelectionAction(
          new CutBeamTime(reaction, action_passes ? kRFTime + 0.5 : -1.0));
    });
    prefit.loop.Track({{PiPlus, kAlongZ}});
    prefit.loop.Track({{PiMinus, kAlongZ}});
    prefit.loop.Track({{Proton, kAlongZ}});
    prefit.Beams({0.5, -1.2, 4.0});
    const auto combos = prefit.Run();

    auto* events = file.Get<TH1>("R/Hist_ComboConstruction/NumEventsSurvivedCut");
    auto* blueprints = file.Get<TH2>("R/Hist_ComboConstruction/NumBlueprintsSurvivedCut");
    auto* blueprints1d = file.Get<TH1>("R/Hist_ComboConstruction/NumBlueprintsSurvivedCut1D");
    auto* delta_t = file.Get<TH1>("R/Hist_ComboConstruction/BeamPhotonRFDeltaT");
    auto* beams = file.Get<TH1>("R/Hist_ComboConstruction/NumSurvivingBeamParticles");
    ASSERT_TRUE(events && blueprints && blueprints1d && delta_t && beams);
    EXPECT_EQ(events->GetXaxis()->GetBinLabel(3), std::string("Cut Beam, RF #Deltat"));
    EXPECT_EQ(events->GetXaxis()->GetBinLabel(4), std::string("Cut_BeamTime"));
    EXPECT_EQ(delta_t->GetEntries(), 3);
    EXPECT_EQ(delta_t->GetBinContent(delta_t->FindBin((kRFTime - 1.2) - kRFTime)), 1);
    EXPECT_EQ(beams->GetBinContent(beams->FindBin(2.0)), 1);
    EXPECT_EQ(file.Get<TH1>("R/Hist_ComboConstruction/NumTrueEventsSurvivedCut"), nullptr);

    if (!action_passes) {
      EXPECT_TRUE(combos.empty());
      EXPECT_EQ(Contents(events), (std::vector<double>{1, 1, 1, 0}));
      EXPECT_EQ(Contents(blueprints1d), (std::vector<double>{1, 1, 0}));
      continue;
    }
    ASSERT_EQ(combos.size(), 1u);
    const DParticleCombo* combo = combos[0];
    const DParticleComboStep* step = combo->Get_ParticleComboStep(0);
    EXPECT_EQ(step->Get_InitialParticle()->time(), kRFTime + 0.5);
    EXPECT_EQ(step->Get_TargetParticle()->PID(), Proton);
    EXPECT_EQ(step->Get_TargetParticle()->mass(), ParticleMass(Proton));
    EXPECT_EQ(step->Get_TargetParticle()->momentum().Mag(), 0.0);
    EXPECT_EQ(step->Get_SpacetimeVertex(), combo_test::kVertex);
    ASSERT_EQ(step->Get_NumFinalParticles(), 3u);
    EXPECT_EQ(step->Get_FinalParticle(0)->PID(), PiPlus);
    EXPECT_EQ(step->Get_FinalParticle(2)->PID(), Proton);
    EXPECT_EQ(combo->Get_EventRFBunch()->dTime, kRFTime);
    EXPECT_EQ(combo->Get_KinFitResults(), nullptr);
    const DParticleComboBlueprint* blueprint = nullptr;
    combo->GetSingle(blueprint);
    EXPECT_EQ(blueprint, prefit.loop.Blueprints().at(0));

    EXPECT_EQ(Contents(events), (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(Contents(blueprints1d), (std::vector<double>{1, 1, 1}));
    for (int cut = 1; cut <= 3; ++cut)
      EXPECT_EQ(blueprints->GetBinContent(cut, blueprints->GetYaxis()->FindBin(1.0)), 1) << cut;
  }
}

/// A pre-selection action that needs the fit's results: never run nor initialised before the fit.
class NeedsFitResults : public DAnalysisAction {
 public:
  explicit NeedsFitResults(const DReaction* reaction)
      : DAnalysisAction(reaction, "Cut_NeedsFitResults", true) {}
  void Initialize(mota::JEventLoop*) override { initialized = true; }
  bool Perform_Action(mota::JEventLoop*, const DParticleCombo*) override { return true; }
  bool initialized = false;
};

std::vector<std::string> Labels(const TAxis* axis) {
  std::vector<std::string> labels;
  for (int bin = 1; bin <= axis->GetNbins(); ++bin)
    labels.push_back(axis->GetBinLabel(bin));
  return labels;
}

// The cut bins of the construction histograms follow the effective cuts: a given parameter
// imposes its cut on a reaction that sets none, both PID minimums share one bin, and an action
// that needs the fit is left out with a warning and never initialised.
TEST(PreFitCombos, CutBinsFollowTheEffectiveCuts) {
  const std::string kRF = "Cut Beam, RF #Deltat";
  const std::string kCount = "Cut # Beam Photons";
  const std::string kPID = "Cut Particle PID";
  struct Case {
    const char* name;
    bool reaction_cuts;
    std::vector<std::string> args;
    std::vector<std::string> cut_labels;
  };
  const Case cases[] = {
      {"no cut", false, {}, {}},
      {"a given photon minimum", false, {"-PCOMBO:MIN_PHOTON_PID_FOM=0.1"}, {kPID}},
      {"every cut",
       true,
       {"-PCOMBO:MAX_NUM_BEAM_PHOTONS=3", "-PCOMBO:MIN_PHOTON_PID_FOM=0.1"},
       {kRF, kCount, kPID, "Cut_BeamTime"}},
  };
  for (const Case& c : cases) {
    TMemFile file("zt_root.root", "RECREATE");
    NeedsFitResults* needs_fit = nullptr;
    PreFit prefit(
        [&c, &needs_fit](Reactions& r) {
          DReaction* reaction = r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton}, 2)});
          if (!c.reaction_cuts) return;
          reaction->Set_KinFitType(d_P4Fit);
          reaction->Set_MaxPhotonRFDeltaT(2.0);
          reaction->Set_MinChargedPIDFOM(0.1);
          needs_fit = new NeedsFitResults(reaction);
          reaction->Add_ComboPreSelectionAction(needs_fit);
          reaction->Add_ComboPreSelectionAction(new CutBeamTime(reaction, kRFTime));
        },
        c.args);
    testing::internal::CaptureStdout();
    prefit.Run();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out.find("WARNING: CANNOT PERFORM ACTIONS THAT REQUIRES KINEMATIC FIT RESULTS DURING "
                       "COMBO PRE-SELECTION.") != std::string::npos,
              needs_fit != nullptr)
        << c.name;
    if (needs_fit) {
      EXPECT_FALSE(needs_fit->initialized) << c.name;
    }

    auto* events = file.Get<TH1>("R/Hist_ComboConstruction/NumEventsSurvivedCut");
    auto* blueprints = file.Get<TH2>("R/Hist_ComboConstruction/NumBlueprintsSurvivedCut");
    auto* blueprints1d = file.Get<TH1>("R/Hist_ComboConstruction/NumBlueprintsSurvivedCut1D");
    ASSERT_TRUE(events && blueprints && blueprints1d) << c.name;
    std::vector<std::string> blueprint_labels{"Has Particle Combo Blueprints"};
    blueprint_labels.insert(blueprint_labels.end(), c.cut_labels.begin(), c.cut_labels.end());
    std::vector<std::string> event_labels{"Input"};
    event_labels.insert(event_labels.end(), blueprint_labels.begin(), blueprint_labels.end());
    EXPECT_EQ(Labels(events->GetXaxis()), event_labels) << c.name;
    EXPECT_EQ(Labels(blueprints->GetXaxis()), blueprint_labels) << c.name;
    EXPECT_EQ(Labels(blueprints1d->GetXaxis()), blueprint_labels) << c.name;
    // Blueprint counts: 1, 2, ..., 9, 10, 20, ..., 900000, 1000000.
    const TAxis* counts = blueprints->GetYaxis();
    ASSERT_EQ(counts->GetNbins(), 54) << c.name;
    EXPECT_EQ(counts->GetBinLowEdge(1), 1.0);
    EXPECT_EQ(counts->GetBinLowEdge(10), 10.0);
    EXPECT_EQ(counts->GetBinLowEdge(54), 900000.0);
    EXPECT_EQ(counts->GetBinUpEdge(54), 1000000.0);
    // The event was counted as input; it had no blueprint.
    EXPECT_EQ(events->GetBinContent(1), 1) << c.name;
    EXPECT_EQ(events->GetEntries(), 1) << c.name;
  }
}

// The beam photons of a blueprint: those within the RF cut (strictly), all of them when the cut
// is off or the bunch has no time; then the count cut.
TEST(PreFitCombos, BeamPhotonCuts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double rf_time;
    std::vector<double> offsets;
    std::vector<std::string> args;
    size_t expected;
  };
  const Case cases[] = {
      {"within 2 ns", kRFTime, {0.5, -1.2, 4.0}, {"-PCOMBO:MAX_PHOTON_RF_DELTAT=2"}, 2},
      {"at the edge", kRFTime, {2.0, 0.0}, {"-PCOMBO:MAX_PHOTON_RF_DELTAT=2"}, 1},
      {"bunch without time", nan, {0.5, 4.0, 9.0}, {"-PCOMBO:MAX_PHOTON_RF_DELTAT=2"}, 3},
      {"no cut", kRFTime, {0.5, 9.0}, {}, 2},
      {"none within", kRFTime, {4.0}, {"-PCOMBO:MAX_PHOTON_RF_DELTAT=2"}, 0},
      {"count at the maximum", kRFTime, {0.0, 1.0}, {"-PCOMBO:MAX_NUM_BEAM_PHOTONS=2"}, 2},
      {"count above the maximum", kRFTime, {0.0, 1.0, 2.0}, {"-PCOMBO:MAX_NUM_BEAM_PHOTONS=2"}, 0},
  };
  for (const Case& c : cases) {
    PreFit prefit(PiPlusPiMinusMissingProton, c.args);
    prefit.rf_time = c.rf_time;
    prefit.loop.Track({{PiPlus, kAlongZ}});
    prefit.loop.Track({{PiMinus, kAlongZ}});
    prefit.Beams(c.offsets);
    const auto combos = prefit.Run();
    EXPECT_EQ(combos.size(), c.expected) << c.name;
    std::set<const DKinematicData*> photons;
    for (const DParticleCombo* combo : combos)
      photons.insert(combo->Get_ParticleComboStep(0)->Get_InitialParticle());
    EXPECT_EQ(photons.size(), combos.size()) << c.name << ": one combination per photon";
  }
}

// The PID cut of a parameter applies to every reaction; a hypothesis without degrees of freedom
// passes it, one whose figure of merit is not a number fails it.
TEST(PreFitCombos, PIDCuts) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double fom;
    unsigned ndf;
    std::vector<std::string> args;
    size_t expected;
  };
  const Case cases[] = {
      {"above the minimum", 0.5, 1, {"-PCOMBO:MIN_CHARGED_PID_FOM=0.1"}, 1},
      {"below the minimum", 0.05, 1, {"-PCOMBO:MIN_CHARGED_PID_FOM=0.1"}, 0},
      {"no degrees of freedom", 0.0, 0, {"-PCOMBO:MIN_CHARGED_PID_FOM=0.1"}, 1},
      {"not a number", nan, 1, {"-PCOMBO:MIN_CHARGED_PID_FOM=0.1"}, 0},
      {"cut off", 0.0, 1, {}, 1},
  };
  for (const Case& c : cases) {
    PreFit prefit(PiPlusPiMinusMissingProton, c.args);
    prefit.loop.Track({{PiPlus, kAlongZ, c.fom, c.ndf}});
    prefit.loop.Track({{PiMinus, kAlongZ}});
    prefit.Beams({0.0});
    EXPECT_EQ(prefit.Run().size(), c.expected) << c.name;
  }
  for (const double photon_fom : {0.05, 0.5}) {
    PreFit prefit(
        [](Reactions& r) {
          r.Add("R",
                {r.Step(Gamma, Proton, {Pi0, Proton}, 1), r.Step(Pi0, Unknown, {Gamma, Gamma})});
        },
        {"-PCOMBO:MIN_PHOTON_PID_FOM=0.1"});
    prefit.photon_fom = photon_fom;
    prefit.loop.Photons(2);
    prefit.Beams({0.0});
    EXPECT_EQ(prefit.Run().size(), photon_fom > 0.1 ? 1u : 0u) << photon_fom;
  }
}

// gamma p -> pi0 p with two proton tracks, two photons and two beam photons: two blueprints
// share the pi0 step, so all four combinations hold one pi0 step object, while each has its own
// beam step; the target record is one per event.
TEST(PreFitCombos, StepsAndTargetsAreShared) {
  PreFit prefit([](Reactions& r) {
    r.Add("R", {r.Step(Gamma, Proton, {Pi0, Proton}), r.Step(Pi0, Unknown, {Gamma, Gamma})});
  });
  prefit.loop.Track({{Proton, kAlongZ}});
  prefit.loop.Track({{Proton, kAlongZ}});
  prefit.loop.Photons(2);
  prefit.Beams({0.0, 0.5});
  for (int event = 0; event < 2; ++event) {
    const auto combos = prefit.Run();
    ASSERT_EQ(combos.size(), 4u);
    std::set<const DParticleComboStep*> beam_steps;
    std::set<const DParticleComboStep*> pi0_steps;
    std::set<const DKinematicData*> targets;
    for (const DParticleCombo* combo : combos) {
      beam_steps.insert(combo->Get_ParticleComboStep(0));
      pi0_steps.insert(combo->Get_ParticleComboStep(1));
      targets.insert(combo->Get_ParticleComboStep(0)->Get_TargetParticle());
      EXPECT_EQ(combo->Get_ParticleComboStep(1)->Get_InitialParticle(), nullptr);
      EXPECT_EQ(combo->Get_ParticleComboStep(0)->Get_FinalParticle(0), nullptr);
    }
    EXPECT_EQ(beam_steps.size(), 4u);
    EXPECT_EQ(pi0_steps.size(), 1u);
    EXPECT_EQ(targets.size(), 1u);
  }
  // Steady running keeps its pooled steps: five made (four beam steps and the pi0 step).
  EXPECT_EQ(prefit.factory->Get_ParticleComboStepPoolSize(), 5u);
  EXPECT_EQ(prefit.factory->Get_KinematicDataPoolSize(), 1u);
}

// A run that starts without generated particles books no true-combination histograms; a later
// event with a truth matching fills none.
TEST(PreFitCombos, TruthHistogramsOnlyWhenBooked) {
  TMemFile file("zt_root.root", "RECREATE");
  PreFit prefit(PiPlusPiMinusMissingProton);
  prefit.loop.Track({{PiPlus, kAlongZ}});
  prefit.loop.Track({{PiMinus, kAlongZ}});
  prefit.Beams({0.0});
  EXPECT_EQ(prefit.Run().size(), 1u);
  prefit.loop.loop.source.Add("DMCThrownMatching", [] { return new DMCThrownMatching; });
  EXPECT_EQ(prefit.Run().size(), 1u);
  EXPECT_EQ(file.Get<TH1>("R/Hist_ComboConstruction/PIDConfidenceLevel_TruePi+"), nullptr);
  auto* pid = file.Get<TH1>("R/Hist_ComboConstruction/PIDConfidenceLevel_Pi+");
  ASSERT_NE(pid, nullptr);
  EXPECT_EQ(pid->GetEntries(), 2);
}

// A simulated event of gamma p -> pi+ pi- p whose generated beam photon is the first of two:
// the true-combination histograms count the event, its true combination and its time, and the
// truth-matched figures of merit.
TEST(PreFitCombos, TruthHistogramsOfASimulatedEvent) {
  TMemFile file("zt_root.root", "RECREATE");
  PreFit prefit(
      [](Reactions& r) {
        r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton})})->Set_MaxPhotonRFDeltaT(2.0);
      },
      {}, true);
  const struct {
    int myid;
    Particle_t pid;
    DVector3 momentum;
  } generated[] = {
      {1, PiPlus, {0.3, 0.1, 3.0}}, {2, PiMinus, {-0.2, 0.3, 2.5}}, {3, Proton, {-0.1, -0.4, 2.6}}};
  for (const auto& g : generated) {
    prefit.loop.Track({{g.pid, g.momentum}});
    prefit.loop.loop.source.Add("DMCThrown", [g] {
      auto* thrown = new DMCThrown;
      thrown->setPID(g.pid);
      thrown->setMass(ParticleMass(g.pid));
      thrown->setCharge(ParticleCharge(g.pid));
      thrown->setMomentum(g.momentum);
      thrown->setPosition(combo_test::kVertex.Vect());
      thrown->type = g.pid;
      thrown->myid = g.myid;
      return thrown;
    });
  }
  prefit.loop.loop.source.Add("DMCReaction", [] {
    auto* reaction = new DMCReaction;
    reaction->beam.setPID(Gamma);
    reaction->beam.setMomentum(DVector3(0.0, 0.0, 9.0));
    reaction->beam.setTime(kRFTime);
    reaction->target.setPID(Proton);
    reaction->target.setMass(ParticleMass(Proton));
    return reaction;
  });
  prefit.loop.loop.source.Add("DEventRFBunch:Thrown", [] {
    auto* bunch = new DEventRFBunch;
    bunch->dTime = kRFTime;
    return bunch;
  });
  prefit.loop.loop.source.Add("DBeamPhoton:MCGEN", [] {
    auto* beam = new DBeamPhoton;
    beam->setPID(Gamma);
    beam->setMomentum(DVector3(0.0, 0.0, 9.0));
    beam->setTime(kRFTime);
    return beam;
  });
  prefit.loop.Beam(9.0, kRFTime);
  prefit.loop.Beam(7.0, kRFTime + 0.5);

  ASSERT_EQ(prefit.Run().size(), 2u);
  auto* events = file.Get<TH1>("R/Hist_ComboConstruction/NumTrueEventsSurvivedCut");
  auto* delta_t = file.Get<TH1>("R/Hist_ComboConstruction/BeamPhotonRFDeltaT_TrueCombo");
  auto* fom = file.Get<TH1>("R/Hist_ComboConstruction/PIDConfidenceLevel_TruePi+");
  ASSERT_TRUE(events && delta_t && fom);
  EXPECT_EQ(events->GetXaxis()->GetBinLabel(4), std::string("Has True Combo (Not a Cut)"));
  // Input, has blueprints, RF cut, has a true combination.
  EXPECT_EQ(Contents(events), (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(delta_t->GetEntries(), 1);
  EXPECT_EQ(delta_t->GetBinContent(delta_t->FindBin(0.0)), 1);
  EXPECT_EQ(std::string(delta_t->GetTitle()), "R, True Combo");
  EXPECT_EQ(fom->GetEntries(), 1);
}

// Loops on four threads fill the shared construction histograms as one loop does with all
// their events.
TEST(PreFitCombos, FourThreadsFillAsOne) {
  ROOT::EnableThreadSafety();
  constexpr int kEventsPerLoop = 5;
  const char* const names[] = {"NumEventsSurvivedCut", "NumBlueprintsSurvivedCut1D",
                               "BeamPhotonRFDeltaT", "NumSurvivingBeamParticles",
                               "PIDConfidenceLevel_Pi+"};
  auto Contents_of = [&](int num_loops, int events_per_loop) {
    TMemFile file("zt_root.root", "RECREATE");
    std::vector<std::unique_ptr<PreFit>> loops;
    for (int i = 0; i < num_loops; ++i) {
      loops.push_back(std::make_unique<PreFit>([](Reactions& r) {
        r.Add("R", {r.Step(Gamma, Proton, {PiPlus, PiMinus, Proton})})->Set_MaxPhotonRFDeltaT(2.0);
      }));
      PreFit& prefit = *loops.back();
      prefit.loop.Track({{PiPlus, kAlongZ, 0.3}});
      prefit.loop.Track({{PiMinus, kAlongZ, 0.7}});
      prefit.loop.Track({{Proton, kAlongZ, 0.9}});
      prefit.Beams({0.5, -1.2, 4.0, 1.9});
    }
    std::vector<std::thread> threads;
    for (auto& prefit : loops) {
      threads.emplace_back([&prefit, events_per_loop] {
        for (int event = 0; event < events_per_loop; ++event)
          prefit->Run();
      });
    }
    for (std::thread& thread : threads)
      thread.join();
    std::vector<std::vector<double>> contents;
    for (const char* name : names) {
      auto* hist = file.Get<TH1>((std::string("R/Hist_ComboConstruction/") + name).c_str());
      contents.push_back(hist ? Contents(hist) : std::vector<double>{});
    }
    return contents;
  };
  const auto serial = Contents_of(1, 4 * kEventsPerLoop);
  EXPECT_EQ(serial[0].at(0), 4 * kEventsPerLoop);
  EXPECT_EQ(Contents_of(4, kEventsPerLoop), serial);
}

// Every blueprint has its "Combo" RF bunch; without one the run ends, saying so.
TEST(PreFitCombos, BlueprintWithoutBunch) {
  EXPECT_THAT(
      [] {
        PreFit prefit(PiPlusPiMinusMissingProton);
        prefit.loop.Track({{PiPlus, kAlongZ}});
        prefit.loop.Track({{PiMinus, kAlongZ}});
        prefit.loop.Event();
        // The bunch factory answers with no bunches.
        prefit.loop.loop.loop->GetFactory("DEventRFBunch", "Combo")->Set_evnt_called();
        prefit.loop.loop.Get<DParticleCombo>("PreKinFit");
      },
      testing::ThrowsMessage<mota::JFatalError>(
          testing::HasSubstr("SOMETHING IS VERY WRONG IN DParticleCombo_factory_PreKinFit")));
}

// Unsmeared gamma p -> pi0 (p), pi0 -> gamma gamma: the photon pair's mass and the missing mass
// of the combinations fall in the bins of the pi0 and proton masses.
TEST(PreFitCombos, UnsmearedEventsPeakAtTheTrueMasses) {
  TMemFile file("zt_root.root", "RECREATE");
  PreFit prefit([](Reactions& r) {
    DReaction* reaction =
        r.Add("R", {r.Step(Gamma, Proton, {Pi0, Proton}, 1), r.Step(Pi0, Unknown, {Gamma, Gamma})});
    reaction->Add_ComboPreSelectionAction(
        new DHistogramAction_InvariantMass(reaction, Pi0, false, 200, 0.0, 0.3));
    reaction->Add_ComboPreSelectionAction(
        new DHistogramAction_MissingMass(reaction, false, 200, 0.5, 1.5));
  });
  const double beam_energy = 9.0;
  const double m_p = ParticleMass(Proton);
  const double m_pi0 = ParticleMass(Pi0);
  const TLorentzVector initial(0.0, 0.0, beam_energy, beam_energy + m_p);
  const double s = initial.M2();
  const double q = std::sqrt((s - std::pow(m_p + m_pi0, 2)) * (s - std::pow(m_p - m_pi0, 2))) /
                   (2.0 * std::sqrt(s));
  for (const double cos_theta : {0.9, 0.5, 0.0}) {
    // The pi0 at angle theta in the centre-of-mass frame, boosted to the laboratory.
    const double sin_theta = std::sqrt(1.0 - cos_theta * cos_theta);
    TLorentzVector pi0(q * sin_theta, 0.0, q * cos_theta, std::hypot(q, m_pi0));
    pi0.Boost(initial.BoostVector());
    // Its photons back to back along y in its rest frame.
    TLorentzVector photon1(0.0, m_pi0 / 2, 0.0, m_pi0 / 2);
    TLorentzVector photon2(0.0, -m_pi0 / 2, 0.0, m_pi0 / 2);
    photon1.Boost(pi0.BoostVector());
    photon2.Boost(pi0.BoostVector());
    prefit.loop.Clear();
    prefit.loop.Photon(photon1.Vect());
    prefit.loop.Photon(photon2.Vect());
    prefit.loop.Beam(beam_energy, kRFTime);
    ASSERT_EQ(prefit.Run().size(), 1u) << cos_theta;
  }
  auto* mass = file.Get<TH1>("R/Hist_InvariantMass/InvariantMass");
  auto* missing = file.Get<TH1>("R/Hist_MissingMass/MissingMass");
  ASSERT_TRUE(mass && missing);
  EXPECT_EQ(mass->GetBinContent(mass->FindBin(m_pi0)), 3);
  EXPECT_EQ(missing->GetBinContent(missing->FindBin(m_p)), 3);
}

}  // namespace
