// Reaction trees: their particle names and metadata, their branches, and the entries of fitted
// and failed combinations.
#include "Omega3PiEvents.h"
#include "TreeReader.h"

#include <TList.h>
#include <TMap.h>
#include <TObjString.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tree_test;

std::string MapValue(TTree* tree, const char* map_name, const char* key) {
  auto* map = dynamic_cast<TMap*>(tree->GetUserInfo()->FindObject(map_name));
  if (map == nullptr) return "<no map>";
  TObject* value = map->GetValue(key);
  if (value == nullptr) return "<none>";
  if (auto* list = dynamic_cast<TList*>(value)) {
    std::string names;
    for (TObject* name : *list)
      names += std::string(names.empty() ? "" : " ") + name->GetName();
    return names;
  }
  return value->GetName();
}

std::string NameList(TTree* tree) {
  std::string names;
  for (TObject* name : *dynamic_cast<TList*>(tree->GetUserInfo()->FindObject("ParticleNameList")))
    names += std::string(names.empty() ? "" : " ") + name->GetName();
  return names;
}

/// Creates the trees of `reactions` in an event with or without generated particles, and
/// reads the tree of the first back once the writer has closed its file.
class LayoutTest : public testing::Test {
 protected:
  void Create(std::vector<DReaction*> reactions, bool simulated) {
    Reactions() = std::move(reactions);
    CurrentBuilder() = [simulated](EventContent& event, uint64_t) {
      if (simulated) event.Make<DMCThrown>();
    };
    Loop loop;
    loop.Event(1);
    loop.Writer().Create_DataTrees(loop.loop.get());
    loop.Writer().Create_DataTrees(loop.loop.get());  // a second call changes nothing
    loop.End();
    CurrentBuilder() = nullptr;
    Reactions().clear();
  }
  TempDir dir;
};

TEST_F(LayoutTest, TwoPi0DecaysNameEveryParticleAndMapItsPlaceTypeAndDecay) {
  DReactionStep production, decay1, decay2;
  production.Set_InitialParticleID(Gamma);
  production.Set_TargetParticleID(Proton);
  for (Particle_t type : {Pi0, Pi0, Proton})
    production.Add_FinalParticleID(type);
  for (DReactionStep* decay : {&decay1, &decay2}) {
    decay->Set_InitialParticleID(Pi0);
    decay->Add_FinalParticleID(Gamma);
    decay->Add_FinalParticleID(Gamma);
  }
  DReaction reaction("pi0pi0p");
  for (const DReactionStep* step : {&production, &decay1, &decay2})
    reaction.Add_ReactionStep(step);
  reaction.Set_KinFitType(d_P4Fit);
  reaction.Enable_TTreeOutput(FileIn(dir, "layout.root"));
  Create({&reaction}, false);

  TreeReader reader(FileIn(dir, "layout.root"), "pi0pi0p_Tree");
  ASSERT_NE(reader.tree, nullptr);
  TTree* tree = reader.tree;
  EXPECT_EQ(NameList(tree),
            "BeamPhoton TargetProton DecayingPi01 DecayingPi02 Proton Photon1 Photon2 Photon3 "
            "Photon4");
  const std::pair<const char*, const char*> positions[] = {
      {"0_-1", "22"},  {"0_-2", "2212"}, {"0_0", "111"},  {"0_1", "111"},
      {"0_2", "2212"}, {"1_-1", "111"},  {"2_-1", "111"}, {"1_0", "22"},
      {"1_1", "22"},   {"2_0", "22"},    {"2_1", "22"}};
  for (const auto& [key, pdg] : positions)
    EXPECT_EQ(MapValue(tree, "PositionToPIDMap", key), pdg) << key;
  EXPECT_EQ(MapValue(tree, "PositionToNameMap", "2_1"), "Photon4");
  EXPECT_EQ(MapValue(tree, "NameToPositionMap", "TargetProton"), "0_-2");
  EXPECT_EQ(MapValue(tree, "NameToPositionMap", "BeamPhoton"), "<none>");
  EXPECT_EQ(MapValue(tree, "NameToPIDMap", "BeamPhoton"), "22");
  EXPECT_EQ(MapValue(tree, "MiscInfoMap", "KinFitType"), "1");
  EXPECT_EQ(MapValue(tree, "MiscInfoMap", "TargetProton__PID"), "2212");
  EXPECT_EQ(MapValue(tree, "MiscInfoMap", "Target__Mass"), "0.938272");
  EXPECT_EQ(MapValue(tree, "MiscInfoMap", "DecayingPi02__Mass"), "0.134977");
  EXPECT_EQ(MapValue(tree, "DecayProductMap", "DecayingPi01"), "Photon1 Photon2");
  EXPECT_EQ(MapValue(tree, "DecayProductMap", "DecayingPi02"), "Photon3 Photon4");

  // One P4 branch for both decaying pi0s (no X4: the pi0 has no detached vertex); no
  // generated-particle branches without generated particles.
  EXPECT_TRUE(reader.Has("DecayingPi0__P4"));
  EXPECT_FALSE(reader.Has("DecayingPi0__X4"));
  EXPECT_FALSE(reader.Has("DecayingPi01__P4"));
  EXPECT_TRUE(reader.Has("Photon4__P4_KinFit"));
  EXPECT_TRUE(reader.Has("BeamPhoton__X4_KinFit"));
  for (const char* simulated_only : {"RFTime_Thrown", "NumThrown", "Thrown__PID", "MCWeight",
                                     "Proton__MatchID", "Unused__MatchID"})
    EXPECT_FALSE(reader.Has(simulated_only)) << simulated_only;
}

TEST_F(LayoutTest, AMissingParticleOfADecayingTypeKeepsItsBranchesAndDoesNotCount) {
  // gamma p -> pi0 pi0(missing) pi+ pi+ pi- p, pi0 -> gamma gamma; vertex fit only.
  DReactionStep production, decay;
  production.Set_InitialParticleID(Gamma);
  production.Set_TargetParticleID(Proton);
  production.Add_FinalParticleID(Pi0);
  production.Add_FinalParticleID(Pi0, true);
  for (Particle_t type : {PiPlus, PiPlus, PiMinus, Proton})
    production.Add_FinalParticleID(type);
  decay.Set_InitialParticleID(Pi0);
  decay.Add_FinalParticleID(Gamma);
  decay.Add_FinalParticleID(Gamma);
  DReaction reaction("missingpi0");
  reaction.Add_ReactionStep(&production);
  reaction.Add_ReactionStep(&decay);
  reaction.Set_KinFitType(d_VertexFit);
  reaction.Enable_TTreeOutput(FileIn(dir, "missing.root"));
  Create({&reaction}, true);

  TreeReader reader(FileIn(dir, "missing.root"), "missingpi0_Tree");
  ASSERT_NE(reader.tree, nullptr);
  EXPECT_EQ(NameList(reader.tree),
            "BeamPhoton TargetProton DecayingPi0 MissingPi0 PiPlus1 PiPlus2 PiMinus Proton "
            "Photon1 Photon2");
  EXPECT_TRUE(reader.Has("MissingPi0__X4"));
  EXPECT_FALSE(reader.Has("MissingPi0__P4"));  // no four-momentum constraint
  EXPECT_EQ(MapValue(reader.tree, "DecayProductMap", "DecayingPi0"), "Photon1 Photon2");
  EXPECT_EQ(MapValue(reader.tree, "MiscInfoMap", "MissingPi0__Mass"), "0.134977");
  EXPECT_TRUE(reader.Has("PiPlus2__ChiSq_Tracking"));
  EXPECT_TRUE(reader.Has("PiPlus2__MatchID"));
  EXPECT_FALSE(reader.Has("Photon1__ChiSq_Tracking"));
  EXPECT_TRUE(reader.Has("Photon1__ChiSq_Timing_KinFit"));
  EXPECT_TRUE(reader.Has("Thrown__MatchID"));
  EXPECT_EQ(reader.tree->GetListOfBranches()->GetEntries() -
                reader.tree->GetListOfBranches()->IndexOf(reader.tree->GetBranch("NumUnused")),
            1 + 22);
}

TEST_F(LayoutTest, ANestedDecayChainListsItsFinalProductsUnderTheFirstDecayOnly) {
  // gamma p -> eta' p, eta' -> eta pi+ pi-, eta -> gamma gamma.
  DReactionStep production, etaprime_decay, eta_decay;
  production.Set_InitialParticleID(Gamma);
  production.Set_TargetParticleID(Proton);
  production.Add_FinalParticleID(EtaPrime);
  production.Add_FinalParticleID(Proton);
  etaprime_decay.Set_InitialParticleID(EtaPrime);
  for (Particle_t type : {Eta, PiPlus, PiMinus})
    etaprime_decay.Add_FinalParticleID(type);
  eta_decay.Set_InitialParticleID(Eta);
  eta_decay.Add_FinalParticleID(Gamma);
  eta_decay.Add_FinalParticleID(Gamma);
  DReaction reaction("etaprime");
  for (const DReactionStep* step : {&production, &etaprime_decay, &eta_decay})
    reaction.Add_ReactionStep(step);
  reaction.Set_KinFitType(d_P4Fit);
  reaction.Enable_TTreeOutput(FileIn(dir, "etaprime.root"));
  Create({&reaction}, false);

  TreeReader reader(FileIn(dir, "etaprime.root"), "etaprime_Tree");
  ASSERT_NE(reader.tree, nullptr);
  EXPECT_EQ(NameList(reader.tree),
            "BeamPhoton TargetProton DecayingEtaPrime Proton DecayingEta PiPlus PiMinus Photon1 "
            "Photon2");
  EXPECT_EQ(MapValue(reader.tree, "DecayProductMap", "DecayingEtaPrime"),
            "Photon1 Photon2 PiPlus PiMinus");
  EXPECT_EQ(MapValue(reader.tree, "DecayProductMap", "DecayingEta"), "<none>");
  EXPECT_EQ(MapValue(reader.tree, "MiscInfoMap", "DecayingEta__Mass"), "0.547862");
  EXPECT_TRUE(reader.Has("DecayingEtaPrime__P4"));
  EXPECT_TRUE(reader.Has("DecayingEta__P4"));
}

TEST_F(LayoutTest, AReactionThatStartsWithADecayHasNoBeamNoTargetAndDecayingBranches) {
  DReactionStep decay;
  decay.Set_InitialParticleID(KShort);
  decay.Add_FinalParticleID(PiPlus);
  decay.Add_FinalParticleID(PiMinus);
  DReaction reaction("kshort");
  reaction.Add_ReactionStep(&decay);
  reaction.Set_KinFitType(d_P4AndVertexFit);
  reaction.Enable_TTreeOutput(FileIn(dir, "kshort.root"));
  Create({&reaction}, false);

  TreeReader reader(FileIn(dir, "kshort.root"), "kshort_Tree");
  ASSERT_NE(reader.tree, nullptr);
  EXPECT_EQ(NameList(reader.tree), "PiPlus PiMinus");
  EXPECT_EQ(MapValue(reader.tree, "PositionToPIDMap", "0_-1"), "310");
  EXPECT_EQ(MapValue(reader.tree, "PositionToPIDMap", "0_-2"), "<none>");
  EXPECT_EQ(MapValue(reader.tree, "MiscInfoMap", "Target__Mass"), "<none>");
  EXPECT_EQ(MapValue(reader.tree, "MiscInfoMap", "KinFitType"), "4");
  EXPECT_TRUE(reader.Has("DecayingKShort__X4"));
  EXPECT_TRUE(reader.Has("DecayingKShort__P4"));
  EXPECT_FALSE(reader.Has("Production__X4"));
  EXPECT_TRUE(reader.Has("PiMinus__dEdx_ST"));
}

/// Two events of the three-pion reaction through Fill_DataTrees, read back.
class FillTest : public testing::Test {
 protected:
  void SetUp() override {
    definition = std::make_unique<Omega3PiReaction>(FileIn(dir, "pipipi0.root"));
    Reactions() = {&definition->reaction};
    CurrentBuilder() = Omega3PiBuilder(*definition);
    Loop loop;
    for (uint64_t event : {1, 2}) {
      loop.Event(event);
      loop.Writer().Create_DataTrees(loop.loop.get());
      loop.Writer().Fill_DataTrees(loop.loop.get(), "");
    }
    loop.End();
    CurrentBuilder() = nullptr;
    Reactions().clear();
    reader = std::make_unique<TreeReader>(FileIn(dir, "pipipi0.root"), "pipipi0_Tree");
    ASSERT_NE(reader->tree, nullptr);
    ASSERT_EQ(reader->Entries(), 4);  // two combinations per event
  }
  TempDir dir;
  std::unique_ptr<Omega3PiReaction> definition;
  std::unique_ptr<TreeReader> reader;
};

TEST_F(FillTest, AFailedFitAfterAGoodOnePassesItsMeasuredValuesOn) {
  TreeReader& r = *reader;
  EXPECT_FLOAT_EQ(r.Value("ChiSq_KinFit", 0), 3.5f);
  EXPECT_EQ(r.Value("NDF_KinFit", 0), 4);
  EXPECT_FLOAT_EQ(r.Value("ChiSq_KinFit", 1), 0.0f);
  EXPECT_EQ(r.Value("NDF_KinFit", 1), 0);
  EXPECT_FLOAT_EQ(r.Value("RFTime_Measured", 0), 4.008f);
  EXPECT_TRUE(std::isnan(r.Value("RFTime_Measured", 1)));
  EXPECT_TRUE(std::isnan(r.Value("RFTime_KinFit", 1)));

  // The fitted beam is 1% harder; after the failed fit the fitted branches hold the measured
  // beam, not the previous entry's fit.
  EXPECT_NEAR(r.Vector("BeamPhoton__P4_KinFit", 0).Pz(), 8.9 * 1.01, 1e-9);
  EXPECT_NEAR(r.Vector("BeamPhoton__P4_KinFit", 1).Pz(), 8.9, 1e-9);
  EXPECT_NEAR(r.Vector("BeamPhoton__P4_Measured", 0).Pz(), 8.9, 1e-9);
  EXPECT_NEAR(r.Vector("PiPlus__P4_KinFit", 0).Pz(), 2.0 * 1.02, 1e-9);
  EXPECT_NEAR(r.Vector("PiPlus__P4_KinFit", 1).Pz(), 2.0, 1e-9);
  EXPECT_FLOAT_EQ(r.Value("PiPlus__ChiSq_Timing_KinFit", 0), 0.5f);
  EXPECT_FLOAT_EQ(r.Value("PiPlus__ChiSq_Timing_Measured", 0), 1.25f);
  EXPECT_FLOAT_EQ(r.Value("PiPlus__ChiSq_Timing_KinFit", 1), 1.25f);
  EXPECT_FLOAT_EQ(r.Value("Photon1__ChiSq_Timing_KinFit", 0), 0.25f);

  // Decaying and missing four-momenta: fitted, else the measured sums with the nominal mass.
  const double m_pi0 = ParticleMass(Pi0);
  const double m_p = ParticleMass(Proton);
  EXPECT_NEAR(r.Vector("DecayingPi0__P4", 0).E(), std::sqrt(2.4 * 2.4 + m_pi0 * m_pi0), 1e-9);
  EXPECT_NEAR(r.Vector("DecayingPi0__P4", 1).E(), std::sqrt(2.5 * 2.5 + m_pi0 * m_pi0), 1e-9);
  EXPECT_NEAR(r.Vector("MissingProton__P4", 0).Pz(), 0.45, 1e-9);
  const TLorentzVector missing = r.Vector("MissingProton__P4", 1);  // beam + target - detected
  EXPECT_NEAR(missing.Px(), 0.0, 1e-9);
  EXPECT_NEAR(missing.Py(), -0.2, 1e-9);
  EXPECT_NEAR(missing.Pz(), 8.9 - 2.0 - 2.0 - 1.0 - 1.5, 1e-9);
  EXPECT_NEAR(missing.E(), std::sqrt(0.04 + 2.4 * 2.4 + m_p * m_p), 1e-9);
  EXPECT_DOUBLE_EQ(r.Vector("MissingProton__X4", 1).Z(), 65.5);
  EXPECT_DOUBLE_EQ(r.Vector("Production__X4", 1).T(), 1.5);
  EXPECT_FALSE(r.Has("DecayingPi0__X4"));
}

TEST_F(FillTest, IdentifiersMatchesAndDetectorValues) {
  TreeReader& r = *reader;
  // Charged objects by candidate; showers after the largest best candidate (3, 5, or 69 with
  // the unused tracks of odd events).
  EXPECT_EQ(r.Value("PiPlus__ObjectID", 0), 3);
  EXPECT_EQ(r.Value("Photon1__ObjectID", 0), 70);
  EXPECT_EQ(r.Value("Photon2__ObjectID", 0), 71);
  EXPECT_EQ(r.Value("Photon1__ObjectID", 2), 6);
  EXPECT_EQ(r.Value("BeamPhoton__ObjectID", 0), 0);
  // Matches: pi+ at 0.9 to thrown index 0; pi- at 0.01, below the minimum; the first photon to
  // thrown index 2 through its shower; the proton is missing and the pi0 decays.
  EXPECT_EQ(r.Value("PiPlus__MatchID", 0), 0);
  EXPECT_EQ(r.Value("PiMinus__MatchID", 0), -1);
  EXPECT_EQ(r.Value("Photon1__MatchID", 1), 2);
  EXPECT_EQ(r.Value("Photon2__MatchID", 1), -1);
  EXPECT_EQ(r.Value("Thrown__MatchID", 0, 0), 3);
  EXPECT_EQ(r.Value("Thrown__MatchID", 0, 1), -1);
  EXPECT_EQ(r.Value("Thrown__MatchID", 0, 2), 70);
  // Detector values and their placeholders.
  EXPECT_FLOAT_EQ(r.Value("PiPlus__dEdx_CDC", 0), 2.0e-6f);
  EXPECT_FLOAT_EQ(r.Value("PiPlus__dEdx_TOF", 0), 0.0f);
  EXPECT_FLOAT_EQ(r.Value("PiPlus__TrackBCAL_DeltaPhi", 0), 999.0f);
  EXPECT_FLOAT_EQ(r.Value("Photon1__Energy_BCAL", 0), 1.0f);
  EXPECT_FLOAT_EQ(r.Value("Photon1__TrackFCAL_DOCA", 0), 999.0f);
  EXPECT_FLOAT_EQ(r.Value("Photon2__Energy_FCAL", 0), 1.5f);
  EXPECT_FLOAT_EQ(r.Value("Photon2__TrackFCAL_DOCA", 0), 999.0f);  // 1500 is written as 999
  EXPECT_FLOAT_EQ(r.Value("MCWeight", 3), 0.5f);
  EXPECT_EQ(r.Value("RunNumber", 3), 7);
  EXPECT_EQ(r.Value("EventNumber", 3), 2);
}

TEST_F(FillTest, UnusedHypothesesListEveryHypothesisChargedFirst) {
  TreeReader& r = *reader;
  const int unused = 2 * kUnusedTracks + 1;  // the pi+'s kaon hypothesis is used with its track
  EXPECT_EQ(r.Value("NumUnused", 0), unused);
  ASSERT_EQ(r.Length("Unused__PID", 0), unused);
  EXPECT_EQ(r.Value("Unused__PID", 0, 0), 211);
  EXPECT_EQ(r.Value("Unused__PID", 0, 1), 2212);
  EXPECT_EQ(r.Value("Unused__ObjectID", 0, 1), 10);  // both hypotheses of a track share it
  EXPECT_EQ(r.Value("Unused__ObjectID", 0, 119), 69);
  EXPECT_EQ(r.Value("Unused__PID", 0, unused - 1), 22);
  EXPECT_EQ(r.Value("Unused__NDF_Tracking", 0, unused - 1), 0);
  EXPECT_EQ(r.Value("Unused__dEdx_CDC", 0, unused - 1), 0);
  EXPECT_EQ(r.Value("Unused__ObjectID", 0, unused - 1), 72);
  EXPECT_EQ(r.CloneCount("Unused__P4_Measured", 0), unused);
  // The even event has no unused objects: its arrays and clones are empty.
  EXPECT_EQ(r.Value("NumUnused", 2), 0);
  EXPECT_EQ(r.CloneCount("Unused__P4_Measured", 2), 0);
}

/// The event's objects of T under the tag "Probe", made by a factory that takes the ROOT lock
/// as a histogramming factory would: the framework throws when the thread holds it already.
template <class T>
class LockTakingFactory : public mota::JFactory<T> {
 public:
  LockTakingFactory() : mota::JFactory<T>("Probe") {
    this->use_factory = 1;
    this->SetFactoryFlag(mota::JFactory_base::NOT_OBJECT_OWNER);
  }
  jerror_t evnt(mota::JEventLoop* loop, int) override {
    japp->WriteLock("root");
    japp->Unlock("root");
    std::vector<const T*> objects;
    loop->Get(objects);
    for (const T* object : objects)
      this->_data.push_back(const_cast<T*>(object));
    return NOERROR;
  }
};

TEST(ReactionTreeLocking, UnusedObjectsAreRequestedBeforeTheRootLockIsTaken) {
  TempDir dir;
  Omega3PiReaction definition(FileIn(dir, "probe.root"));
  Reactions() = {&definition.reaction};
  CurrentBuilder() = Omega3PiBuilder(definition);
  UnusedTag() = "Probe";
  {
    Loop loop;
    loop.loop->AddFactory(new LockTakingFactory<DChargedTrack>());
    loop.loop->AddFactory(new LockTakingFactory<DNeutralParticle>());
    loop.Event(1);
    loop.Writer().Create_DataTrees(loop.loop.get());
    EXPECT_NO_THROW(loop.Writer().Fill_DataTrees(loop.loop.get(), ""));
    loop.End();
  }
  UnusedTag().clear();
  CurrentBuilder() = nullptr;
  Reactions().clear();
  TreeReader reader(FileIn(dir, "probe.root"), "pipipi0_Tree");
  EXPECT_EQ(reader.Entries(), 2);
  EXPECT_EQ(reader.Value("NumUnused", 0), 2 * kUnusedTracks + 1);
}

TEST(ReactionTreeMessages, RefusalsAndMissingTreesAreReported) {
  TempDir dir;
  Omega3PiReaction definition(FileIn(dir, "never.root"));
  Reactions() = {&definition.reaction};
  CurrentBuilder() = Omega3PiBuilder(definition);
  Loop loop;
  loop.Event(1);
  std::deque<const DParticleCombo*> none;
  DReaction disabled("disabled");
  testing::internal::CaptureStdout();
  loop.Writer().Fill_DataTrees(loop.loop.get(), "Thrown");
  loop.Writer().Fill_DataTree(loop.loop.get(), &disabled, none);
  loop.Writer().Fill_DataTrees(loop.loop.get(), "");  // its tree was never created
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("WARNING: CANNOT FILL THROWN TREE WITH THIS FUNCTION.\n"), std::string::npos);
  EXPECT_NE(out.find("WARNING: ROOT TTREE OUTPUT NOT ENABLED FOR THIS DREACTION (disabled)\n"),
            std::string::npos);
  EXPECT_NE(out.find("ERROR: OUTPUT ROOT TREE FILE NOT CREATED (in "
                     "DEventWriterROOT::Fill_DataTree()). SKIP FILLING. \n"),
            std::string::npos)
      << out;
  loop.End();
  CurrentBuilder() = nullptr;
  Reactions().clear();
}

}  // namespace
