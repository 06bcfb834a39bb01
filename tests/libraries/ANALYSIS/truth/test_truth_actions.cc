// The truth histogram actions on events of known truth: smeared events give pulls of mean 0 and
// width 1 and fill every booked histogram; one and four threads fill the same histograms; shared
// particles fill once per event; the timing detectors route the time pulls; fitted combinations
// compare only their detected particles.
#include "TruthTestKit.h"

#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <ANALYSIS/reaction/DParticleCombo.h>
#include <ANALYSIS/reaction/DParticleComboBlueprintStep.h>
#include <ANALYSIS/reaction/DParticleComboStep.h>
#include <ANALYSIS/reaction/DReaction.h>
#include <ANALYSIS/reaction/DReactionStep.h>
#include <ANALYSIS/truth/DGenReconComparison.h>
#include <ANALYSIS/truth/DHistogramActions_Thrown.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DChargedTrack.h>
#include <PID/DEventRFBunch.h>
#include <TOF/DTOFPoint.h>
#include <TOF/DTOFTruth.h>

#include <TDirectory.h>
#include <TFile.h>
#include <TH1.h>
#include <TH2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <thread>

namespace {

using namespace truth_test;

/// Every truth action, for one reaction, with one unique string (so that runs of a test keep
/// their histograms apart).
struct Actions {
  Actions(const DReaction* reaction, const std::string& unique)
      : combo_comparison(reaction, false, unique),
        true_pid(reaction, unique),
        track_comparison(unique),
        thrown(unique),
        reconned(unique),
        tof(unique) {}

  void Initialize(mota::JEventLoop& loop) {
    for (DAnalysisAction* action : All())
      action->Initialize(&loop);
  }
  void Run(Loop& loop) {
    for (DAnalysisAction* action : {static_cast<DAnalysisAction*>(&combo_comparison),
                                    static_cast<DAnalysisAction*>(&true_pid)}) {
      std::set<const DParticleCombo*> combos = loop.Combos();
      (*action)(&loop.loop, combos);
    }
    for (DAnalysisAction* action : EventLevel())
      (*action)(&loop.loop, nullptr);
  }
  /// The actions that run once per event, without combinations.
  std::vector<DAnalysisAction*> EventLevel() {
    return {&track_comparison, &thrown, &reconned, &tof};
  }
  std::vector<DAnalysisAction*> All() {
    return {&combo_comparison, &true_pid, &track_comparison, &thrown, &reconned, &tof};
  }

  DHistogramAction_ParticleComboGenReconComparison combo_comparison;
  DHistogramAction_TruePID true_pid;
  DHistogramAction_GenReconTrackComparison track_comparison;
  DHistogramAction_ThrownParticleKinematics thrown;
  DHistogramAction_ReconnedThrownKinematics reconned;
  DHistogramAction_TOFHitStudy tof;
};

/// The action's directory in the output file.
TDirectory* DirectoryOf(const DAnalysisAction& action) {
  const DReaction* reaction = action.Get_Reaction();
  const std::string top = reaction ? reaction->Get_ReactionName() : "Independent";
  return OutputFile().GetDirectory((top + "/" + action.Get_ActionName()).c_str());
}

const TH1* HistogramOf(const DAnalysisAction& action, const std::string& path) {
  TDirectory* directory = DirectoryOf(action);
  return directory ? dynamic_cast<const TH1*>(directory->Get(path.c_str())) : nullptr;
}

double Entries(const DAnalysisAction& action, const std::string& path) {
  const TH1* hist = HistogramOf(action, path);
  return hist ? hist->GetEntries() : -1.0;
}

/// Runs `events` through one set of actions per thread, event i in thread i % threads.
void RunThreaded(const std::vector<Event>& events, const std::string& unique, size_t threads,
                 size_t num_combos) {
  std::vector<std::unique_ptr<Reaction>> reactions;
  std::vector<std::unique_ptr<Loop>> loops;
  std::vector<std::unique_ptr<Actions>> actions;
  for (size_t t = 0; t < threads; ++t) {
    reactions.push_back(std::make_unique<Reaction>());
    loops.push_back(std::make_unique<Loop>());
    actions.push_back(std::make_unique<Actions>(reactions.back()->reaction.get(), unique));
    actions.back()->Initialize(loops.back()->loop);
  }
  std::vector<std::thread> workers;
  for (size_t t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (size_t i = t; i < events.size(); i += threads) {
        loops[t]->Load(events[i], reactions[t]->reaction.get(), num_combos);
        actions[t]->Run(*loops[t]);
      }
    });
  }
  for (std::thread& worker : workers)
    worker.join();
}

bool IsPullHistogram(const std::string& path, const TH1& hist) {
  if (hist.GetDimension() != 1) return false;
  const std::string name = hist.GetName();
  return path.find("Pulls/") != std::string::npos &&
         (name.find("TimePull_") == 0 || name.rfind("Pull") == name.size() - 4);
}

TEST(TruthActions, SmearedEventsGiveUnitPullsAndFillEveryHistogram) {
  const std::vector<Event> events = MakeEvents(2000, 20261228, 0.05);
  RunThreaded(events, "closure", 1, 2);

  Reaction reaction;
  Actions names(reaction.reaction.get(), "closure");
  size_t num_pulls = 0;
  for (DAnalysisAction* action : names.All()) {
    const auto hists = Histograms(DirectoryOf(*action));
    ASSERT_FALSE(hists.empty()) << action->Get_ActionName();
    for (const auto& [path, hist] : hists) {
      EXPECT_GT(hist->GetEntries(), 0) << action->Get_ActionName() << "/" << path;
      if (!IsPullHistogram(path, *hist)) continue;
      ++num_pulls;
      // Mean and width of a unit normal from a few hundred entries or more.
      const double spread = 5.0 / std::sqrt(hist->GetEntries());
      EXPECT_NEAR(hist->GetMean(), 0.0, spread) << action->Get_ActionName() << "/" << path;
      EXPECT_NEAR(hist->GetStdDev(), 1.0, spread) << action->Get_ActionName() << "/" << path;
    }
  }
  // Both comparisons: 5 charged types with 7 pulls and 5 time pulls, 2 neutral ones with 5
  // pulls and 2 time pulls; the combination comparison has 3 charged and 1 neutral type.
  EXPECT_EQ(num_pulls, size_t(5 * 12 + 2 * 7 + 3 * 12 + 1 * 7));
}

TEST(TruthActions, OneAndFourThreadsFillEqualHistograms) {
  const std::vector<Event> events = MakeEvents(400, 7, 0.1);
  RunThreaded(events, "threads1", 1, 3);
  RunThreaded(events, "threads4", 4, 3);

  Reaction reaction;
  Actions one(reaction.reaction.get(), "threads1");
  Actions four(reaction.reaction.get(), "threads4");
  for (size_t a = 0; a < one.All().size(); ++a) {
    const auto single = Histograms(DirectoryOf(*one.All()[a]));
    const auto threaded = Histograms(DirectoryOf(*four.All()[a]));
    ASSERT_EQ(single.size(), threaded.size());
    ASSERT_FALSE(single.empty());
    for (size_t h = 0; h < single.size(); ++h) {
      const TH1& x = *single[h].second;
      const TH1& y = *threaded[h].second;
      ASSERT_EQ(single[h].first, threaded[h].first);
      ASSERT_EQ(x.GetNcells(), y.GetNcells());
      EXPECT_EQ(x.GetEntries(), y.GetEntries()) << single[h].first;
      for (int bin = 0; bin < x.GetNcells(); ++bin)
        ASSERT_EQ(x.GetBinContent(bin), y.GetBinContent(bin)) << single[h].first << " " << bin;
    }
  }
}

TEST(TruthActions, EventsWithoutTruthFillNothing) {
  Loop loop;
  Reaction reaction;
  Actions actions(reaction.reaction.get(), "realdata");
  for (DAnalysisAction* action : actions.EventLevel())
    action->Initialize(&loop.loop);
  loop.loop.PrepareForEvent();  // every container empty, as in measured data
  for (DAnalysisAction* action : actions.EventLevel()) {
    EXPECT_TRUE((*action)(&loop.loop, nullptr));
    for (const auto& [path, hist] : Histograms(DirectoryOf(*action)))
      EXPECT_EQ(hist->GetEntries(), 0) << path;
  }
}

TEST(ParticleComboGenReconComparison, ParticlesSharedByCombinationsFillOncePerEvent) {
  Reaction reaction;
  Loop loop;
  Actions actions(reaction.reaction.get(), "shared");
  actions.Initialize(loop.loop);
  const std::vector<Event> events = MakeEvents(1, 3);
  for (int repeat = 1; repeat <= 2; ++repeat) {
    loop.Load(events[0], reaction.reaction.get(), 10);
    actions.Run(loop);
    const auto& comparison = actions.combo_comparison;
    EXPECT_EQ(Entries(comparison, "DeltaT_RFBeamBunch"), 10 * repeat);
    EXPECT_EQ(Entries(comparison, "Beam_Photon/DeltaT"), repeat);
    EXPECT_EQ(Entries(comparison, "Photon_Proton_->_Pi+_Pi-_Pi0_Proton/Proton/DeltaPOverP"),
              repeat);
    // Both photons of the decay share one set of histograms.
    EXPECT_EQ(Entries(comparison, "Pi0_->_Photon_Photon/Photon/DeltaPOverP"), 2 * repeat);
    EXPECT_EQ(Entries(actions.true_pid, "Combo_TruePIDStatus"), 10 * repeat);
    EXPECT_EQ(
        Entries(actions.true_pid, "Photon_Proton_->_Pi+_Pi-_Pi0_Proton/Momentum_CorrectID_Proton"),
        repeat);
  }
}

TEST(ParticleComboGenReconComparison, CombinationWithoutRFBunchStillComparesItsParticles) {
  Reaction reaction;
  Loop loop;
  DHistogramAction_ParticleComboGenReconComparison action(reaction.reaction.get(), false, "norf");
  action.Initialize(&loop.loop);
  loop.Load(MakeEvents(1, 13)[0], reaction.reaction.get(), 1);
  std::set<const DParticleCombo*> combos = loop.Combos();
  const_cast<DParticleCombo*>(*combos.begin())->Set_EventRFBunch(nullptr);
  action(&loop.loop, combos);
  EXPECT_EQ(Entries(action, "DeltaT_RFBeamBunch"), 0);
  EXPECT_EQ(Entries(action, "Photon_Proton_->_Pi+_Pi-_Pi0_Proton/Proton/DeltaPOverP"), 1);
}

TEST(TruePID, MismatchedParticleCountsAgainstItsReconstructedType) {
  Reaction reaction;
  Loop loop;
  DHistogramAction_TruePID action(reaction.reaction.get(), "mismatch");
  action.Initialize(&loop.loop);
  loop.Load(MakeEvents(1, 9)[0], reaction.reaction.get(), 1);

  // The pi+ track is matched to the generated pi- instead.
  std::vector<const DMCThrownMatching*> matchings;
  loop.loop.Get(matchings);
  std::vector<const DMCThrown*> thrown;
  loop.loop.Get(thrown);
  std::vector<const DChargedTrack*> tracks;
  loop.loop.Get(tracks);
  auto& matching = const_cast<DMCThrownMatching&>(*matchings.front());
  for (const DChargedTrack* track : tracks) {
    if (track->dChargedTrackHypotheses.front()->PID() == PiPlus)
      matching.Add_Match(thrown[kPiMinus], track, 0.5);
  }

  std::set<const DParticleCombo*> combos = loop.Combos();
  action(&loop.loop, combos);
  const std::string step = "Photon_Proton_->_Pi+_Pi-_Pi0_Proton/";
  EXPECT_EQ(Entries(action, step + "Momentum_IncorrectID_Pi+"), 1);
  EXPECT_EQ(Entries(action, step + "Momentum_CorrectID_Pi+"), 0);
  EXPECT_EQ(Entries(action, step + "PVsTheta_CorrectID_Pi-"), 1);
  const TH1* status = HistogramOf(action, "Combo_TruePIDStatus");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->GetBinContent(1), 1);  // status 0
  EXPECT_EQ(status->GetBinContent(2), 0);  // status 1
}

TEST(ParticleComboGenReconComparison, FittedCombinationsCompareOnlyDetectedParticles) {
  // gamma p -> pi+ pi- (p), fitted: the missing proton has fitted values but no track.
  DReactionStep step;
  step.Set_InitialParticleID(Gamma);
  step.Set_TargetParticleID(Proton);
  step.Add_FinalParticleID(PiPlus);
  step.Add_FinalParticleID(PiMinus);
  step.Add_FinalParticleID(Proton, true);
  DReaction reaction("pipi_missing_p");
  reaction.Add_ReactionStep(&step);
  reaction.Set_KinFitType(d_P4Fit);

  Loop loop;
  DHistogramAction_ParticleComboGenReconComparison action(&reaction, true, "");
  action.Initialize(&loop.loop);
  const std::string step_dir = "Photon_Proton_->_Pi+_Pi-_(Proton)/";
  for (const char* type : {"Pi+", "Pi-", "Proton"})
    EXPECT_EQ(Entries(action, step_dir + type + "/DeltaPOverP"), 0) << type;

  loop.Load(MakeEvents(1, 5)[0]);
  std::vector<const DChargedTrack*> tracks;
  loop.loop.Get(tracks);
  DParticleComboBlueprintStep blueprint;
  blueprint.Set_ReactionStep(&step);
  DParticleComboStep combo_step;
  combo_step.Set_ParticleComboBlueprintStep(&blueprint);
  for (Particle_t pid : {PiPlus, PiMinus}) {
    for (const DChargedTrack* track : tracks) {
      if (track->dChargedTrackHypotheses.front()->PID() != pid) continue;
      blueprint.Add_FinalParticle_SourceObject(track, -2);
      combo_step.Add_FinalParticle(track->Get_Hypothesis(pid));
    }
  }
  DKinematicData missing_proton;
  missing_proton.setPID(Proton);
  missing_proton.setMomentum(DVector3(0.1, 0.2, 1.0));
  blueprint.Add_FinalParticle_SourceObject(nullptr, -1);
  combo_step.Add_FinalParticle(&missing_proton);
  DParticleCombo combo;
  combo.Set_Reaction(&reaction);
  std::vector<const DEventRFBunch*> bunches;
  loop.loop.Get(bunches);
  combo.Set_EventRFBunch(bunches.front());
  combo.Add_ParticleComboStep(&combo_step);

  std::set<const DParticleCombo*> combos{&combo};
  action(&loop.loop, combos);
  EXPECT_EQ(Entries(action, step_dir + "Pi+/DeltaPOverP"), 1);
  EXPECT_EQ(Entries(action, step_dir + "Pi-/DeltaPOverP"), 1);
  EXPECT_EQ(Entries(action, step_dir + "Proton/DeltaPOverP"), 0);

  // Fitted, a decay step lists its initial particle first; the photon beam is listed nowhere.
  Reaction fitted(true);
  DHistogramAction_ParticleComboGenReconComparison omega(fitted.reaction.get(), true, "");
  omega.Initialize(&loop.loop);
  auto subdirectories = [&](const std::string& path) {
    std::vector<std::string> out;
    for (TObject* object : *DirectoryOf(omega)->GetDirectory(path.c_str())->GetList())
      out.push_back(object->GetName());
    return out;
  };
  EXPECT_EQ(subdirectories("Photon_Proton_->_Pi+_Pi-_Pi0_Proton"),
            (std::vector<std::string>{"Pi+", "Pi-", "Pi0", "Proton"}));
  EXPECT_EQ(subdirectories("Pi0_->_Photon_Photon"), (std::vector<std::string>{"Pi0", "Photon"}));
}

/// A one-particle event: particle `index` of a generated event, the only one matched, timed by
/// the given detectors.
Event SingleParticle(size_t index, DetectorSystem_t t0, DetectorSystem_t t1) {
  Event event = MakeEvents(1, 11)[0];
  for (size_t k = 0; k < event.particles.size(); ++k) {
    event.particles[k].measured.matched = k == index;
    event.particles[k].tof_hit = false;
  }
  event.particles[index].measured.t0_detector = t0;
  event.particles[index].measured.t1_detector = t1;
  return event;
}

TEST(GenReconTrackComparison, TimingDetectorsChooseTheTimeHistograms) {
  struct Case {
    size_t particle;
    DetectorSystem_t t0, t1;
    std::set<std::string> filled;
  };
  const Case cases[] = {
      {kPiPlus, SYS_START, SYS_TOF, {"TimePull_ST", "DeltaT_TOF", "TimePull_TOF"}},
      {kPiPlus, SYS_CDC, SYS_CDC, {"TimePull_CDC"}},
      {kPiPlus, SYS_START, SYS_CDC, {"TimePull_ST", "TimePull_CDC"}},
      {kPiPlus, SYS_NULL, SYS_BCAL, {"DeltaT_BCAL", "TimePull_BCAL"}},
      {kPiPlus, SYS_NULL, SYS_FCAL, {"TimePull_FCAL"}},
      {kGamma1, SYS_NULL, SYS_FCAL, {"DeltaT_FCAL", "TimePull_FCAL"}},
      {kGamma1, SYS_NULL, SYS_BCAL, {"DeltaT_BCAL", "TimePull_BCAL"}},
      {kGamma1, SYS_NULL, SYS_TOF, {}},
  };
  const char* const kTimingHists[] = {"DeltaT_BCAL",  "DeltaT_TOF",   "DeltaT_FCAL",
                                      "TimePull_CDC", "TimePull_ST",  "TimePull_BCAL",
                                      "TimePull_TOF", "TimePull_FCAL"};
  int n = 0;
  for (const Case& c : cases) {
    Loop loop;
    DHistogramAction_GenReconTrackComparison action("timing" + std::to_string(n++));
    action.Initialize(&loop.loop);
    loop.Load(SingleParticle(c.particle, c.t0, c.t1));
    action(&loop.loop, nullptr);
    const std::string type = ParticleType(c.particle == kPiPlus ? PiPlus : Gamma);
    for (const char* name : kTimingHists) {
      const std::string path =
          type + (std::string(name).find("Pull") != std::string::npos ? "/Pulls/" : "/") + name;
      const double expected = c.filled.count(name) ? 1.0 : 0.0;
      const double entries = Entries(action, path);
      EXPECT_TRUE(entries == expected || (entries < 0 && expected == 0))
          << type << " " << SystemName(c.t0) << "/" << SystemName(c.t1) << ": " << name;
    }
  }
}

TEST(GenReconTrackComparison, LargeTimeDifferencesNeedALateTimeAndAGoodTrack) {
  struct Case {
    size_t particle;
    double delta_t;  // ns
    double track_fom;
    double entries;
  };
  const Case cases[] = {
      {kProton, 1.002, 0.5, 1},  {kProton, -3.0, 0.5, 0}, {kProton, 2.0, 0.01, 0},
      {kNeutron, 1.002, 0.0, 1}, {kNeutron, 0.5, 0.0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    Event event = SingleParticle(c.particle, SYS_NULL, SYS_BCAL);
    event.particles[c.particle].t = 0.0;
    event.particles[c.particle].measured.t = c.delta_t;
    event.particles[c.particle].measured.track_fom = c.track_fom;
    Loop loop;
    DHistogramAction_GenReconTrackComparison action("late" + std::to_string(n++));
    action.Initialize(&loop.loop);
    loop.Load(event);
    action(&loop.loop, nullptr);
    const std::string type = ParticleType(event.particles[c.particle].type);
    EXPECT_EQ(Entries(action, type + "/PVsTheta_LargeDeltaT"), c.entries)
        << type << " " << c.delta_t << " " << c.track_fom;
    EXPECT_EQ(Entries(action, type + "/MatchFOM"), 1);
  }
}

TEST(GenReconTrackComparison, BooksThePullsThatEachChargeAdmits) {
  Loop loop;
  DHistogramAction_GenReconTrackComparison action("layout");
  action.Initialize(&loop.loop);
  auto names = [&](const std::string& path) {
    std::vector<std::string> out;
    TDirectory* directory = DirectoryOf(action)->GetDirectory(path.c_str());
    for (TObject* object : *directory->GetList())
      out.push_back(object->GetName());
    return out;
  };
  const std::vector<std::string> common_2d = {
      "DeltaPOverPVsP",      "DeltaPOverPVsTheta",   "DeltaThetaVsP", "DeltaThetaVsTheta",
      "DeltaPhiVsP",         "DeltaPhiVsTheta",      "DeltaTVsTheta", "DeltaTVsP",
      "DeltaVertexZVsTheta", "PVsTheta_LargeDeltaT", "Pulls"};
  auto with = [](std::vector<std::string> head, const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
  };
  auto pulls = [](std::initializer_list<const char*> kinds) {
    std::vector<std::string> out;
    for (const char* kind : kinds)
      for (const char* suffix : {"Pull", "PullVsP", "PullVsTheta"})
        out.push_back(std::string(kind) + suffix);
    return out;
  };
  EXPECT_EQ(names("Pi+"), with({"MatchFOM", "DeltaPOverP", "DeltaTheta", "DeltaPhi", "DeltaT",
                                "DeltaT_BCAL", "DeltaT_TOF", "DeltaVertexZ"},
                               common_2d));
  EXPECT_EQ(names("Photon"), with({"MatchFOM", "DeltaPOverP", "DeltaTheta", "DeltaPhi", "DeltaT",
                                   "DeltaT_BCAL", "DeltaT_FCAL", "DeltaVertexZ"},
                                  common_2d));
  EXPECT_EQ(names("Pi+/Pulls"),
            with(pulls({"Px", "Py", "Pz", "Xx", "Xy", "Xz", "T"}),
                 {"TimePull_CDC", "TimePullVsTheta_CDC", "TimePullVsP_CDC", "TimePull_ST",
                  "TimePullVsTheta_ST", "TimePullVsP_ST", "TimePull_BCAL", "TimePullVsTheta_BCAL",
                  "TimePullVsP_BCAL", "TimePull_TOF", "TimePullVsP_TOF", "TimePull_FCAL",
                  "TimePullVsP_FCAL"}));
  EXPECT_EQ(names("Photon/Pulls"), with(pulls({"E", "Xx", "Xy", "Xz", "T"}),
                                        {"TimePull_BCAL", "TimePullVsTheta_BCAL",
                                         "TimePullVsP_BCAL", "TimePull_FCAL", "TimePullVsP_FCAL"}));
  const TH1* hist = HistogramOf(action, "Pi+/Pulls/PxPull");
  ASSERT_NE(hist, nullptr);
  EXPECT_STREQ(hist->GetTitle(), "#pi^{+}");
  EXPECT_STREQ(hist->GetXaxis()->GetTitle(), "#Deltap_{x}/#sigma_{p_{x}} (Reconstructed - Thrown)");
}

TEST(GenReconComparison, DifferencesAndPullsFollowTheirDefinitions) {
  const double target_z = 65.0;
  DMCThrown thrown;
  thrown.setPID(PiPlus);
  thrown.setMass(ParticleMass(PiPlus));
  thrown.setPosition(DVector3(0.0, 0.0, target_z + 29.9792458));  // 1 ns of light downstream
  thrown.setTime(12.0);
  DKinematicData reconstructed;
  reconstructed.setPosition(DVector3(0.0, 0.0, target_z + 29.9792458 + 0.5));
  reconstructed.setTime(12.5);
  reconstructed.setT0(10.6, 0.2, SYS_START);
  DMatrixDSym covariance(7);
  for (int i = 0; i < 7; ++i)
    covariance(i, i) = 0.25;
  reconstructed.setErrorMatrix(covariance);

  // Azimuths on both sides of 180 degrees differ by a few degrees, not by 360.
  const struct {
    double reconstructed_phi, thrown_phi, delta_phi;
  } azimuths[] = {{179, -179, -2}, {-179, 179, 2}, {10, 5, 5}, {-170, 170, 20}};
  for (const auto& a : azimuths) {
    DVector3 p_thrown, p_reconstructed;
    p_thrown.SetMagThetaPhi(1.0, 0.5, a.thrown_phi * M_PI / 180.0);
    p_reconstructed.SetMagThetaPhi(1.1, 0.5, a.reconstructed_phi * M_PI / 180.0);
    thrown.setMomentum(p_thrown);
    reconstructed.setMomentum(p_reconstructed);
    const DGenReconComparison c =
        CompareWithThrown(reconstructed, thrown, true, nullptr, 10.0, target_z);
    EXPECT_NEAR(c.dDeltaPhi, a.delta_phi, 1e-9) << a.reconstructed_phi << " " << a.thrown_phi;
    EXPECT_NEAR(c.dDeltaPOverP, 0.1, 1e-12);
    EXPECT_NEAR(c.dDeltaTheta, 0.0, 1e-9);
  }
  const DGenReconComparison c =
      CompareWithThrown(reconstructed, thrown, true, nullptr, 10.0, target_z);
  // Start time: the RF time 10 ns carried 1 ns downstream, 11 ns.
  EXPECT_NEAR(c.dTimePull, (11.0 - 12.5) / 0.5, 1e-9);
  EXPECT_NEAR(c.dT0Pull, (11.0 - 10.6) / 0.2, 1e-9);
  EXPECT_NEAR(c.dPulls[d_TPull], (12.5 - 12.0) / 0.5, 1e-9);
  EXPECT_NEAR(c.dPulls[d_XzPull], 0.5 / 0.5, 1e-9);
  EXPECT_NEAR(c.dDeltaVertexZ, 0.5, 1e-9);
  EXPECT_NEAR(c.dDeltaT, 0.5, 1e-12);
}

TEST(TOFHitStudy, TruthHitIsCarriedAlongItsMomentumToThePoint) {
  DTOFTruth truth;
  truth.x = 10.0f;
  truth.y = -20.0f;
  truth.z = 600.0f;
  truth.pz = 1.0f;
  truth.E = 1.2f;
  truth.t = 20.0f;
  DTOFPoint point;
  point.pos = DVector3(10.5, -20.25, 602.0);
  point.t = 20.1f;
  point.dE = 0.005f;
  const DTOFHitDifference d = DTOFHitDifference::Of(truth, point);
  const double velocity = 29.9792458 * 1.0 / 1.2;
  EXPECT_NEAR(d.dDeltaX, 0.5, 1e-5);
  EXPECT_NEAR(d.dDeltaY, -0.25, 1e-5);
  EXPECT_NEAR(d.dDeltaT, 20.1 - (20.0 + 2.0 / velocity), 1e-5);
  EXPECT_NEAR(d.ddE_MeV, 5.0, 1e-4);
}

}  // namespace
