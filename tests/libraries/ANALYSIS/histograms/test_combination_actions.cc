// The combination-kinematics, identification, fit-result and track-vertex actions on hand-made
// combinations.
#include "HistogramTestKit.h"

#include <ANALYSIS/histograms/DHistogramAction_KinFitResults.h>
#include <ANALYSIS/histograms/DHistogramAction_PID.h>
#include <ANALYSIS/histograms/DHistogramAction_ParticleComboKinematics.h>
#include <ANALYSIS/histograms/DHistogramAction_TrackVertexComparison.h>
#include <ANALYSIS/hypotheses/DMCThrownMatching.h>
#include <FCAL/DFCALShower.h>
#include <KINFITTER/DKinFitConstraint.h>
#include <KINFITTER/DKinFitResults.h>
#include <MCTRUTH/DMCThrown.h>
#include <PID/DChargedTrackHypothesis.h>
#include <PID/DNeutralParticleHypothesis.h>
#include <PID/DParticleID_PID1.h>

#include <TDirectory.h>
#include <TFile.h>
#include <TH2.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

using hist_test::Filled;
using hist_test::kMissing;

/// The names of the objects directly in the directory at `path`, sorted.
std::vector<std::string> Contents(const std::string& path) {
  std::vector<std::string> names;
  auto* directory = dynamic_cast<TDirectory*>(hist_test::OutputFile().Get(path.c_str()));
  if (directory == nullptr) return names;
  for (TObject* object : *directory->GetList())
    names.push_back(object->GetName());
  std::sort(names.begin(), names.end());
  return names;
}

// ---- Combination kinematics

// The beam photon fills once per event, with its time against the RF time carried from the
// target centre to its vertex; a proton shared by two combinations fills once per event.
TEST(ParticleComboKinematics, SharedBeamAndTrackFillOncePerEvent) {
  hist_test::World world;
  DReaction* reaction =
      world.Reaction("kin_pipip", {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}});
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_ParticleComboKinematics action(reaction, false);
  action.Initialize(loop.get());
  const std::string step = reaction->Get_ReactionStep(0)->Get_StepName();
  EXPECT_EQ(Contents("kin_pipip/Hist_ParticleComboKinematics"),
            (std::vector<std::string>{"Beam_Photon", step}));
  EXPECT_EQ(Contents("kin_pipip/Hist_ParticleComboKinematics/" + step),
            (std::vector<std::string>{"Pi+", "Pi-", "Proton"}));
  EXPECT_EQ(Contents("kin_pipip/Hist_ParticleComboKinematics/" + step + "/Proton").size(), 10u);

  // Beam at 10 ns, one light-nanosecond downstream of the target centre; RF at 8 ns: 1 ns.
  const DVector3 beam_vertex(0.0, 0.0, hist_test::TargetZ() + hist_test::kC);
  const auto* beam = world.Beam(6.0, beam_vertex, 10.0);
  const auto* bunch = world.Bunch(8.0);
  const Filled proton = world.Charged(Proton, DVector3(0.1, 0.2, 0.9), beam_vertex);
  const std::vector<const DParticleCombo*> combos = {
      world.Combo(reaction, {beam},
                  {{world.Charged(PiPlus, DVector3(0.3, 0.0, 1.0), beam_vertex),
                    world.Charged(PiMinus, DVector3(-0.3, 0.0, 1.0), beam_vertex), proton}},
                  bunch),
      world.Combo(reaction, {beam},
                  {{world.Charged(PiPlus, DVector3(0.2, 0.1, 2.0), beam_vertex),
                    world.Charged(PiMinus, DVector3(-0.1, 0.0, 2.0), beam_vertex), proton}},
                  bunch)};
  hist_test::Run(action, loop.get(), combos);
  const std::string base = "kin_pipip/Hist_ParticleComboKinematics/";
  TH1* delta_t = hist_test::Hist(base + "Beam_Photon/DeltaTRF");
  ASSERT_NE(delta_t, nullptr);
  EXPECT_EQ(delta_t->GetEntries(), 1.0);
  EXPECT_EQ(delta_t->GetBinContent(delta_t->FindBin(1.0)), 1.0);
  EXPECT_EQ(hist_test::Hist(base + step + "/Proton/Momentum")->GetEntries(), 1.0);
  EXPECT_EQ(hist_test::Hist(base + step + "/Pi+/Momentum")->GetEntries(), 2.0);
  loop.Event(2);
  hist_test::Run(action, loop.get(), combos);
  EXPECT_EQ(delta_t->GetEntries(), 2.0);
  EXPECT_EQ(hist_test::Hist(base + step + "/Proton/Momentum")->GetEntries(), 2.0);
}

// The fitted flavour books and fills the decaying particle, also as a decay step's initial
// particle; the measured flavour books only detected types.
TEST(ParticleComboKinematics, FittedFlavourShowsDecayingParticles) {
  hist_test::World world;
  DReaction* reaction = world.Reaction(
      "kin_pi0", {{Gamma, Proton, {{Pi0, 1}, {Proton}}}, {Pi0, Unknown, {{Gamma}, {Gamma}}}},
      d_P4Fit);
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_ParticleComboKinematics measured(reaction, false);
  DHistogramAction_ParticleComboKinematics fitted(reaction, true, "KinFit");
  measured.Initialize(loop.get());
  fitted.Initialize(loop.get());
  const std::string decay = reaction->Get_ReactionStep(1)->Get_StepName();
  const std::string production = reaction->Get_ReactionStep(0)->Get_StepName();
  EXPECT_EQ(Contents("kin_pi0/Hist_ParticleComboKinematics/" + production),
            (std::vector<std::string>{"Proton"}));
  EXPECT_EQ(Contents("kin_pi0/Hist_ParticleComboKinematics_KinFit/" + production),
            (std::vector<std::string>{"Pi0", "Proton"}));
  EXPECT_EQ(Contents("kin_pi0/Hist_ParticleComboKinematics_KinFit/" + decay),
            (std::vector<std::string>{"Photon", "Pi0"}));
}

// ---- Identification

struct PIDReaction {
  PIDReaction()
      : reaction(world.Reaction(
            "pid", {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}, {Gamma}, {Neutron}}}})) {}
  hist_test::World world;
  DReaction* reaction;
};

// Every detected type gets its directory; charged types the six detector sets, the photon two;
// on simulated data each type's true-type histograms of the same charge.
TEST(PIDHistograms, BookingFollowsTheTypeAndTheData) {
  PIDReaction fixture;
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_PID measured(fixture.reaction);
  measured.Initialize(loop.get());
  const std::string base = "pid/Hist_PID/";
  struct Expected {
    const char* directory;
    size_t count;
  };
  for (const Expected& e : {Expected{"Pi+/SC", 2}, Expected{"Pi+/TOF", 7}, Expected{"Pi+/BCAL", 7},
                            Expected{"Pi+/FCAL", 7}, Expected{"Pi+/CDC", 4}, Expected{"Pi+/FDC", 4},
                            Expected{"Photon/BCAL", 4}, Expected{"Photon/FCAL", 4}}) {
    SCOPED_TRACE(e.directory);
    EXPECT_EQ(Contents(base + e.directory).size(), e.count);
  }
  EXPECT_EQ(Contents(base + "Neutron"),
            (std::vector<std::string>{"PIDConfidenceLevel", "PVsTheta_NaNPIDFOM"}));
  EXPECT_EQ(Contents(base + "Pi+/Throwns").size(), 0u);
  TH1* bcal_beta = hist_test::Hist(base + "Pi+/BCAL/BetaVsP");
  ASSERT_NE(bcal_beta, nullptr);
  EXPECT_EQ(bcal_beta->GetXaxis()->GetXmax(), 3.0);
  EXPECT_STREQ(hist_test::Hist(base + "Photon/FCAL/DeltaTVsShowerE_Photon")->GetTitle(),
               "FCAL #gamma");

  // Simulated data: one generated particle makes the true-type directories.
  DMCThrown thrown;
  loop.source.Set("DMCThrown", std::vector<const mota::JObject*>{&thrown});
  loop.Event(2);
  DHistogramAction_PID simulated(fixture.reaction, "MC");
  simulated.Initialize(loop.get());
  const std::string mc = "pid/Hist_PID_MC/";
  EXPECT_EQ(Contents(mc + "Pi+/Throwns"),
            (std::vector<std::string>{"PIDConfidenceLevel_ForThrownPID_K+",
                                      "PIDConfidenceLevel_ForThrownPID_Pi+",
                                      "PIDConfidenceLevel_ForThrownPID_Proton"}));
  EXPECT_EQ(Contents(mc + "Pi-/Throwns").size(), 2u);
  EXPECT_EQ(Contents(mc + "Neutron/Throwns"),
            (std::vector<std::string>{"PIDConfidenceLevel_ForThrownPID_Neutron",
                                      "PIDConfidenceLevel_ForThrownPID_Photon"}));
}

// A track fills once per event and RF bunch object; a scintillator dE/dx equal to the most
// probable loss per unit path has no deviation; a photon timed in the FCAL fills its four.
TEST(PIDHistograms, ParticlesFillOncePerBunchWithDeviationsPerUnitPath) {
  PIDReaction fixture;
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_PID action(fixture.reaction);
  action.Initialize(loop.get());
  std::vector<const DParticleID*> services;
  loop.get()->Get(services);
  const auto* pid = dynamic_cast<const DParticleID_PID1*>(services.at(0));
  ASSERT_NE(pid, nullptr);

  hist_test::World& world = fixture.world;
  const DVector3 vertex(0.0, 0.0, 65.0);
  const Filled plus = world.Charged(PiPlus, DVector3(0.0, 0.5, 1.0), vertex);
  auto* plus_hypothesis = const_cast<DChargedTrackHypothesis*>(
      static_cast<const DChargedTrackHypothesis*>(plus.particle));
  const double p = plus_hypothesis->momentum().Mag();
  const double path = 5.0;  // cm through the paddle
  double probable_loss = 0.0, width = 0.0;
  pid->GetScintMPdEandSigma(p, ParticleMass(PiPlus), path, probable_loss, width);
  plus_hypothesis->dSCHitMatchParams.dTrack = plus_hypothesis;
  plus_hypothesis->dSCHitMatchParams.dHitEnergy = probable_loss;
  plus_hypothesis->dSCHitMatchParams.dEdx = probable_loss / path;
  plus_hypothesis->dFOM = 0.5;
  plus_hypothesis->dNDF = 1;

  const Filled photon = world.Neutral(Gamma, DVector3(0.0, 0.0, 2.0), vertex, 1.0);
  auto* photon_hypothesis = const_cast<DNeutralParticleHypothesis*>(
      static_cast<const DNeutralParticleHypothesis*>(photon.particle));
  photon_hypothesis->setT0(0.0, 0.1, SYS_RF);
  photon_hypothesis->setT1(5.0, 0.1, SYS_FCAL);
  photon_hypothesis->setPathLength(120.0, 1.0);

  const auto* bunch = world.Bunch(0.0);
  const auto* other_bunch = world.Bunch(0.0);
  const auto Combo = [&](const DEventRFBunch* locBunch) {
    return world.Combo(fixture.reaction, {world.Beam(5.0, vertex)},
                       {{plus, world.Charged(PiMinus, DVector3(0.1, 0.0, 1.0), vertex),
                         world.Charged(Proton, DVector3(0.0, 0.1, 0.5), vertex), photon,
                         world.Neutral(Neutron, DVector3(0.1, 0.1, 1.0), vertex)}},
                       locBunch);
  };
  hist_test::Run(action, loop.get(), {Combo(bunch), Combo(bunch)});
  TH1* plus_fom = hist_test::Hist("pid/Hist_PID/Pi+/PIDConfidenceLevel");
  EXPECT_EQ(plus_fom->GetEntries(), 1.0);
  auto* deviation = dynamic_cast<TH2*>(hist_test::Hist("pid/Hist_PID/Pi+/SC/DeltadEdXVsP"));
  ASSERT_NE(deviation, nullptr);
  EXPECT_EQ(deviation->GetBinContent(deviation->FindBin(p, 0.0)), 1.0);
  auto* loss = dynamic_cast<TH2*>(hist_test::Hist("pid/Hist_PID/Pi+/SC/dEdXVsP"));
  EXPECT_EQ(loss->GetBinContent(loss->FindBin(p, probable_loss / path * 1.0e3)), 1.0);
  for (const char* name : {"BetaVsP", "DeltaTVsShowerE_Photon", "TimePullVsShowerE_Photon",
                           "TimeFOMVsShowerE_Photon"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(hist_test::Hist(std::string("pid/Hist_PID/Photon/FCAL/") + name)->GetEntries(), 1.0);
    EXPECT_EQ(hist_test::Hist(std::string("pid/Hist_PID/Photon/BCAL/") + name)->GetEntries(), 0.0);
  }
  // Each combination brought a neutron of its own shower.
  EXPECT_EQ(hist_test::Hist("pid/Hist_PID/Neutron/PIDConfidenceLevel")->GetEntries(), 2.0);

  // Another bunch object is another key, even at the same time.
  hist_test::Run(action, loop.get(), {Combo(bunch), Combo(other_bunch)});
  EXPECT_EQ(plus_fom->GetEntries(), 3.0);
}

// On simulated data a track fills the histogram of its generated type when that type was
// booked for it: a pi+ made by a K+ fills (pi+, K+), one made by a muon fills nothing.
TEST(PIDHistograms, SimulatedTracksFillTheirGeneratedType) {
  PIDReaction fixture;
  hist_test::Loop loop;
  DMCThrown kaon, muon;
  kaon.type = KPlus;
  muon.type = MuonPlus;
  loop.source.Set("DMCThrown", std::vector<const mota::JObject*>{&kaon, &muon});
  loop.Event(1);
  DHistogramAction_PID action(fixture.reaction, "truth");
  action.Initialize(loop.get());

  hist_test::World& world = fixture.world;
  const DVector3 vertex(0.0, 0.0, 65.0);
  const Filled from_kaon = world.Charged(PiPlus, DVector3(0.1, 0.0, 1.0), vertex);
  const Filled from_muon = world.Charged(PiPlus, DVector3(0.0, 0.1, 2.0), vertex);
  DMCThrownMatching matching;
  matching
      .dChargedHypoToThrownMap[static_cast<const DChargedTrackHypothesis*>(from_kaon.particle)] = {
      &kaon, 0.9};
  matching
      .dChargedHypoToThrownMap[static_cast<const DChargedTrackHypothesis*>(from_muon.particle)] = {
      &muon, 0.9};
  loop.source.Set("DMCThrownMatching", std::vector<const mota::JObject*>{&matching});
  loop.Event(2);
  const auto Combo = [&](const Filled& plus) {
    return world.Combo(fixture.reaction, {world.Beam(5.0, vertex)},
                       {{plus, world.Charged(PiMinus, DVector3(0.1, 0.0, 1.0), vertex),
                         world.Charged(Proton, DVector3(0.0, 0.1, 0.5), vertex),
                         world.Neutral(Gamma, DVector3(0.0, 0.0, 2.0), vertex),
                         world.Neutral(Neutron, DVector3(0.1, 0.1, 1.0), vertex)}},
                       world.Bunch(0.0));
  };
  hist_test::Run(action, loop.get(), {Combo(from_kaon), Combo(from_muon)});
  const std::string throwns = "pid/Hist_PID_truth/Pi+/Throwns/PIDConfidenceLevel_ForThrownPID_";
  EXPECT_EQ(hist_test::Hist(throwns + "K+")->GetEntries(), 1.0);
  EXPECT_EQ(hist_test::Hist(throwns + "Pi+")->GetEntries(), 0.0);
  EXPECT_EQ(hist_test::Hist("pid/Hist_PID_truth/Pi+/PIDConfidenceLevel")->GetEntries(), 2.0);
}

// ---- Kinematic-fit results

// The pull histograms of each particle follow the fit type and the particle's charge.
TEST(KinFitResults, PullSetsFollowTheFitType) {
  struct Case {
    DKinFitType fit;
    const char* name;
    std::vector<std::string> photon;
    std::vector<std::string> beam;
    bool rf;
  };
  const std::vector<std::string> p3 = {"Pull_Px", "Pull_Py", "Pull_Pz"};
  const std::vector<std::string> p3x3 = {"Pull_Px", "Pull_Py", "Pull_Pz",
                                         "Pull_Xx", "Pull_Xy", "Pull_Xz"};
  std::vector<std::string> p3x3t = p3x3;
  p3x3t.push_back("Pull_T");
  const std::vector<std::string> shower = {"Pull_E", "Pull_Xx", "Pull_Xy", "Pull_Xz"};
  std::vector<std::string> shower_t = shower;
  shower_t.push_back("Pull_T");
  const auto Sorted = [](std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
  };
  hist_test::Loop loop;
  loop.Event(1);
  for (const Case& c : {Case{d_P4Fit, "fit_p4", p3, p3, false},
                        Case{d_VertexFit, "fit_vertex", shower, p3x3, false},
                        Case{d_P4AndSpacetimeFit, "fit_spacetime", shower_t, p3x3t, true}}) {
    SCOPED_TRACE(c.name);
    hist_test::World world;
    DReaction* reaction =
        world.Reaction(c.name, {{Gamma, Proton, {{PiPlus}, {Gamma}, {Neutron, kMissing}}}}, c.fit);
    DHistogramAction_KinFitResults action(reaction, 0.0);
    action.Initialize(loop.get());
    const std::string base = std::string(c.name) + "/Hist_KinFitResults/";
    const std::string step = reaction->Get_ReactionStep(0)->Get_StepName();
    EXPECT_EQ(Contents(base + step + "/Photon"), Sorted(c.photon));
    EXPECT_EQ(Contents(base + step + "/Pi+"), c.fit == d_P4Fit ? p3 : Sorted(c.beam));
    EXPECT_EQ(Contents(base + "Beam"), Sorted(c.beam));
    EXPECT_EQ(Contents(base + "RF").size(), c.rf ? 1u : 0u);
  }
}

// The first fit result names the constraints; pulls fill from the cut up, the RF pull with 0
// when the result has none.
TEST(KinFitResults, FirstResultTitlesTheConfidenceLevelAndTheCutGatesPulls) {
  hist_test::World world;
  DReaction* reaction = world.Reaction(
      "fit_fill", {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}}, d_P4AndSpacetimeFit);
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_KinFitResults action(reaction, 0.1);
  action.Initialize(loop.get());
  const DVector3 vertex(0.0, 0.0, 65.0);
  const auto* beam = world.Beam(5.0, vertex);
  const Filled plus = world.Charged(PiPlus, DVector3(0.1, 0.0, 1.0), vertex);
  const Filled minus = world.Charged(PiMinus, DVector3(-0.1, 0.0, 1.0), vertex);
  const Filled proton = world.Charged(Proton, DVector3(0.0, 0.0, 0.5), vertex);
  const DParticleCombo* measured =
      world.Combo(reaction, {beam}, {{plus, minus, proton}}, world.Bunch(0.0));

  DKinFitConstraint_P4 p4;
  p4.Set_ConstraintString("#gammap#rightarrow#pi^{+}#pi^{-}p");
  DKinFitConstraint_P4 unlabelled;
  const auto Results = [&](double confidence_level) {
    auto* results = world.Keep<DKinFitResults>();
    results->Set_ConfidenceLevel(confidence_level);
    results->Set_NumConstraints(5);
    results->Set_NumUnknowns(0);
    results->Set_NDF(5);
    results->Set_KinFitConstraints({&unlabelled, &p4});
    results->Set_Pulls({{beam, {{d_PxPull, 0.5}}},
                        {plus.particle, {{d_PxPull, 1.5}, {d_TPull, -0.5}}},
                        {minus.particle, {{d_PxPull, 1.5}}}});
    return results;
  };
  const auto Fitted = [&](const DKinFitResults* results) {
    return world.FittedCombo(measured, {beam}, {{plus.particle, minus.particle, proton.particle}},
                             results);
  };
  hist_test::Run(action, loop.get(), {Fitted(Results(0.1)), Fitted(Results(0.05))});
  const std::string base = "fit_fill/Hist_KinFitResults/";
  TH1* confidence = hist_test::Hist(base + "ConfidenceLevel");
  ASSERT_NE(confidence, nullptr);
  EXPECT_EQ(confidence->GetEntries(), 2.0);
  EXPECT_STREQ(confidence->GetTitle(),
               "Kinematic Fit Constraints: #gammap#rightarrow#pi^{+}#pi^{-}p");
  EXPECT_STREQ(confidence->GetXaxis()->GetTitle(),
               "Confidence Level (5 Constraints, 0 Unknowns: 5-C Fit)");
  const std::string step = reaction->Get_ReactionStep(0)->Get_StepName();
  // Only the result at the cut fills pulls.
  TH1* plus_px = hist_test::Hist(base + step + "/Pi+/Pull_Px");
  EXPECT_EQ(plus_px->GetEntries(), 1.0);
  EXPECT_EQ(plus_px->GetBinContent(plus_px->FindBin(1.5)), 1.0);
  EXPECT_EQ(hist_test::Hist(base + step + "/Pi+/Pull_T")->GetEntries(), 1.0);
  EXPECT_EQ(hist_test::Hist(base + step + "/Proton/Pull_Px")->GetEntries(), 0.0);
  EXPECT_EQ(hist_test::Hist(base + "Beam/Pull_Px")->GetEntries(), 1.0);
  TH1* rf = hist_test::Hist(base + "RF/Pull_RF_T");
  EXPECT_EQ(rf->GetBinContent(rf->FindBin(0.0)), 1.0);

  // A later result with other counts leaves the titles as they are.
  auto* other = Results(0.9);
  other->Set_NumConstraints(4);
  hist_test::Run(action, loop.get(), {Fitted(other)});
  EXPECT_STREQ(confidence->GetXaxis()->GetTitle(),
               "Confidence Level (5 Constraints, 0 Unknowns: 5-C Fit)");
}

// ---- Track and vertex comparison

// Pairs are keyed heavier type first (list order for equal masses) and fill the heavier
// track's momentum against the time difference; tracks at equal z give no "MaxTrack" entries.
TEST(TrackVertexComparison, PairsAndSeparationsOfTheStepsTracks) {
  hist_test::World world;
  DReaction* reaction =
      world.Reaction("tracks", {{Gamma, Proton, {{PiPlus}, {PiMinus}, {Proton}}}});
  hist_test::Loop loop;
  loop.Event(1);
  DHistogramAction_TrackVertexComparison action(reaction);
  action.Initialize(loop.get());
  const std::string base =
      "tracks/Hist_TrackVertexComparison/" + reaction->Get_ReactionStep(0)->Get_StepName();
  EXPECT_EQ(Contents(base),
            (std::vector<std::string>{
                "MaxTrackDOCA", "MaxTrackDeltaT", "MaxTrackDeltaZ", "TrackDOCAToCommon_Pi+",
                "TrackDOCAToCommon_Pi-", "TrackDOCAToCommon_Proton",
                "TrackDeltaTVsP_Pi+_BeamPhoton", "TrackDeltaTVsP_Pi+_Pi-",
                "TrackDeltaTVsP_Pi-_BeamPhoton", "TrackDeltaTVsP_Proton_BeamPhoton",
                "TrackDeltaTVsP_Proton_Pi+", "TrackDeltaTVsP_Proton_Pi-", "TrackTToCommon_Pi+",
                "TrackTToCommon_Pi-", "TrackTToCommon_Proton", "TrackZToCommon_Pi+",
                "TrackZToCommon_Pi-", "TrackZToCommon_Proton"}));

  const DVector3 at(0.0, 0.0, 65.0);
  const DLorentzVector vertex(0.0, 0.0, 64.0, 0.5);
  const Filled plus = world.Charged(PiPlus, DVector3(0.0, 0.2, 1.0), at, 1.0);
  const Filled minus = world.Charged(PiMinus, DVector3(0.2, 0.0, 1.0), at, 1.5);
  const Filled proton = world.Charged(Proton, DVector3(0.0, 0.0, 0.8), at, 3.0);
  hist_test::Run(action, loop.get(),
                 {world.Combo(reaction, {world.Beam(5.0, at, 0.25)}, {{plus, minus, proton}},
                              nullptr, vertex)});
  auto* proton_plus = dynamic_cast<TH2*>(hist_test::Hist(base + "/TrackDeltaTVsP_Proton_Pi+"));
  ASSERT_NE(proton_plus, nullptr);
  EXPECT_EQ(proton_plus->GetBinContent(proton_plus->FindBin(0.8, 2.0)), 1.0);
  auto* plus_minus = dynamic_cast<TH2*>(hist_test::Hist(base + "/TrackDeltaTVsP_Pi+_Pi-"));
  EXPECT_EQ(plus_minus->GetBinContent(plus_minus->FindBin(plus.particle->momentum().Mag(), -0.5)),
            1.0);
  TH1* z_to_common = hist_test::Hist(base + "/TrackZToCommon_Proton");
  EXPECT_EQ(z_to_common->GetBinContent(z_to_common->FindBin(1.0)), 1.0);
  TH1* t_to_common = hist_test::Hist(base + "/TrackTToCommon_Pi+");
  EXPECT_EQ(t_to_common->GetBinContent(t_to_common->FindBin(0.5)), 1.0);
  auto* beam = dynamic_cast<TH2*>(hist_test::Hist(base + "/TrackDeltaTVsP_Proton_BeamPhoton"));
  EXPECT_EQ(beam->GetBinContent(beam->FindBin(0.8, 2.75)), 1.0);
  EXPECT_EQ(hist_test::Hist(base + "/MaxTrackDeltaZ")->GetEntries(), 0.0);
}

}  // namespace
