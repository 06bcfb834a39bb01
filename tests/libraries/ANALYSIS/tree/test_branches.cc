// The branch primitives, the name conversion, the particle multiplex identifier and the writers'
// shared file handling.
#include "Omega3PiEvents.h"
#include "TreeReader.h"

#include <ANALYSIS/tree/DThrownBlock.h>
#include <TROOT.h>
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cmath>
#include <csignal>

namespace {

using tree_test::FileIn;
using tree_test::Loop;
using tree_test::TempDir;
using tree_test::TreeReader;

/// Opens the primitives to the test, as a derived writer uses them.
class OpenWriter : public DEventWriterROOT {
 public:
  using DEventWriterROOT::Build_BranchName;
  using DEventWriterROOT::Calc_ParticleMultiplexID;
  using DEventWriterROOT::Convert_ToBranchName;
  using DEventWriterROOT::Create_Branch_ClonesArray;
  using DEventWriterROOT::Create_Branch_Fundamental;
  using DEventWriterROOT::Create_Branch_FundamentalArray;
  using DEventWriterROOT::Create_Branch_NoSplitTObject;
  using DEventWriterROOT::DEventWriterROOT;
  using DEventWriterROOT::Fill_ClonesData;
  using DEventWriterROOT::Fill_FundamentalData;
  using DEventWriterROOT::Fill_TObjectData;
};

TEST(TreeBranches, ArraysGrowToTheIndexAndScalarsKeepTheirValue) {
  TempDir dir;
  Loop loop;
  loop.Event(1);
  OpenWriter writer(loop.loop.get());
  const std::string path = FileIn(dir, "branches.root");
  {
    TFile file(path.c_str(), "RECREATE");
    TTree tree("t", "t");
    writer.Create_Branch_Fundamental<unsigned int>(&tree, "", "N");
    writer.Create_Branch_Fundamental<float>(&tree, "Kept");
    writer.Create_Branch_FundamentalArray<int>(&tree, "A", "Values", "N", 100);
    writer.Create_Branch_NoSplitTObject<TLorentzVector>(&tree, "A", "X4");
    writer.Create_Branch_ClonesArray(&tree, "A", "P4s", "TLorentzVector", 2);

    // Entry 0: 101 elements (grows 100 -> 101), a scalar, an object and two clones (the
    // second written twice).
    writer.Fill_FundamentalData<unsigned int>(&tree, "N", 101);
    writer.Fill_FundamentalData<float>(&tree, "Kept", 2.5f);
    for (unsigned int i = 0; i <= 100; ++i)
      writer.Fill_FundamentalData<int>(&tree, "A", "Values", static_cast<int>(3 * i), i);
    writer.Fill_TObjectData<TLorentzVector>(&tree, "A", "X4", TLorentzVector(1, 2, 3, 4));
    writer.Fill_ClonesData<TLorentzVector>(&tree, "A", "P4s", TLorentzVector(0, 0, 1, 2), 0);
    writer.Fill_ClonesData<TLorentzVector>(&tree, "A__P4s", TLorentzVector(0, 0, 9, 9), 1);
    writer.Fill_ClonesData<TLorentzVector>(&tree, "A__P4s", TLorentzVector(0, 0, 5, 6), 1);
    tree.Fill();
    // Entry 1: a jump to index 150 keeps the elements written before; the scalar and the object
    // are not written and keep their values.
    writer.Fill_FundamentalData<unsigned int>(&tree, "N", 151);
    writer.Fill_FundamentalData<int>(&tree, "A__Values", -1, 150);
    tree.Fill();
    file.Write();
  }
  TreeReader reader(path, "t");
  ASSERT_NE(reader.tree, nullptr);
  EXPECT_EQ(reader.Length("A__Values", 0), 101);
  EXPECT_EQ(reader.Value("A__Values", 0, 100), 300);
  EXPECT_EQ(reader.Value("A__Values", 1, 99), 297);
  EXPECT_EQ(reader.Value("A__Values", 1, 150), -1);
  EXPECT_FLOAT_EQ(reader.Value("Kept", 1), 2.5f);
  EXPECT_DOUBLE_EQ(reader.Vector("A__X4", 1).Z(), 3.0);
  ASSERT_EQ(reader.CloneCount("A__P4s", 0), 2);
  EXPECT_DOUBLE_EQ(reader.Clone("A__P4s", 0, 1).Pz(), 5.0);
}

TEST(TreeBranches, NamesAndMultiplexIdentifiers) {
  Loop loop;
  loop.Event(1);
  const OpenWriter writer(loop.loop.get());
  const std::pair<const char*, const char*> conversions[] = {
      {"Pi+", "PiPlus"},      {"K*(892)+", "KStar_892_Plus"}, {"Sigma(1385)-", "Sigma_1385_Minus"},
      {"Psi(2S)", "Psi_2S_"}, {"Delta++", "DeltaPlusPlus"},   {"Photon", "Photon"},
      {"Eta'", "EtaPrime"}};
  for (const auto& [display, branch] : conversions)
    EXPECT_EQ(writer.Convert_ToBranchName(display), branch) << display;
  EXPECT_EQ(writer.Build_BranchName("Thrown", "PID"), "Thrown__PID");
  EXPECT_EQ(writer.Build_BranchName("", "RunNumber"), "RunNumber");

  const std::pair<Particle_t, ULong64_t> identifiers[] = {{Gamma, 1ull},
                                                          {Pi0, 1000000ull},
                                                          {Proton, 10000000000000ull},
                                                          {Deuteron, 10000000000000000ull},
                                                          {KShort, 1ull},
                                                          {Eta, 2ull},
                                                          {Lambda_c, 1ull << 46},
                                                          {Helium, 0ull},
                                                          {Unknown, 0ull}};
  for (const auto& [type, id] : identifiers)
    EXPECT_EQ(writer.Calc_ParticleMultiplexID(type), id) << ParticleType(type);
}

TEST(TreeBranches, DecimalCountsSaturateAtNinePerType) {
  ULong64_t count = 0;
  for (int i = 0; i < 10; ++i)
    AddToDecimalCount(count, ParticleMultiplexID(Gamma));
  AddToDecimalCount(count, ParticleMultiplexID(PiPlus));
  AddToDecimalCount(count, ParticleMultiplexID(Geantino));
  EXPECT_EQ(count, 10000009ull);  // nine photons, the tenth does not carry; one pi+
}

TEST(TreeWriterFiles, TheLastWriterClosesTheFilesTheWritersOpenedAndNoOther) {
  TempDir dir;
  const std::string own = FileIn(dir, "own.root");
  const std::string foreign = FileIn(dir, "foreign.root");
  auto* foreign_file = new TFile(foreign.c_str(), "RECREATE");
  {
    Loop first;
    Loop second;
    first.Event(1);
    second.Event(1);
    first.Writer().Create_ThrownTree(own);
    second.Writer().Create_ThrownTree(foreign);  // the tree exists: nothing is made
    first.End();
    EXPECT_NE(gROOT->GetListOfFiles()->FindObject(own.c_str()), nullptr);
  }
  EXPECT_EQ(gROOT->GetListOfFiles()->FindObject(own.c_str()), nullptr);
  EXPECT_EQ(gROOT->GetListOfFiles()->FindObject(foreign.c_str()), foreign_file);
  EXPECT_EQ(foreign_file->Get("Thrown_Tree"), nullptr);
  delete foreign_file;
  TreeReader reader(own, "Thrown_Tree");
  EXPECT_EQ(reader.Entries(), 0);
}

TEST(TreeWriterFiles, AFileThatCannotBeOpenedIsReported) {
  TempDir dir;
  Loop loop;
  loop.Event(1);
  testing::internal::CaptureStdout();
  loop.Writer().Create_ThrownTree(FileIn(dir, "no/such/folder/thrown.root"));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(
      out.find("ERROR: CANNOT OPEN OUTPUT ROOT FILE " + FileIn(dir, "no/such/folder/thrown.root")),
      std::string::npos)
      << out;
}

TEST(TreeWriterFiles, AFileThatCannotBeWrittenIsReported) {
  // A file-size limit below the tree's size makes the closing write fail.
  TempDir dir;
  const std::string path = FileIn(dir, "limited.root");
  tree_test::CurrentBuilder() = [](tree_test::EventContent& event, uint64_t) {
    event.Make<DMCReaction>();
    for (int i = 0; i < 200; ++i)
      tree_test::MakeThrown(event, "FinalState", Gamma, i + 1, 0, 0.01 * i);
  };
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  const auto saved_handler = std::signal(SIGXFSZ, SIG_IGN);
  testing::internal::CaptureStdout();
  {
    Loop loop;
    loop.Event(1);
    loop.Writer().Create_ThrownTree(path);
    loop.Writer().Fill_ThrownTree(loop.loop.get());
    rlimit limit = saved;
    limit.rlim_cur = 2000;
    setrlimit(RLIMIT_FSIZE, &limit);
    loop.End();
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, saved_handler);
  const std::string out = testing::internal::GetCapturedStdout();
  tree_test::CurrentBuilder() = nullptr;
  EXPECT_NE(out.find("ERROR: CANNOT WRITE OUTPUT ROOT FILE " + path), std::string::npos) << out;
}

}  // namespace
