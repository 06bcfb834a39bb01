// Trees written by a full run, read back by other processes without our library (ROOT alone for
// the metadata, uproot for the branches), and the same entries with one and with four threads.
#include "Omega3PiEvents.h"
#include "TreeReader.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

namespace {

using namespace tree_test;

constexpr uint64_t kEvents = 12;

/// Runs `kEvents` events of the three-pion reaction on `nthreads` threads into `file` (and the
/// thrown tree into `thrown_file`).
void RunEvents(const std::string& file, const std::string& thrown_file, int nthreads) {
  Omega3PiReaction definition(file);
  Reactions() = {&definition.reaction};
  CurrentBuilder() = Omega3PiBuilder(definition);
  auto app = MakeApplication({"treetest:" + std::to_string(kEvents)});
  app->AddEventSourceGenerator(new NumberedSourceGenerator());
  app->AddFactoryGenerator(new FactoryGenerator());
  WriterProcessor processor(thrown_file);
  EXPECT_EQ(app->Run(&processor, nthreads), 0);
  app.reset();
  CurrentBuilder() = nullptr;
  Reactions().clear();
}

/// The output of a command, and its exit status.
std::pair<std::string, int> Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return {"", -1};
  char buffer[4096];
  while (size_t n = fread(buffer, 1, sizeof buffer, pipe))
    text.append(buffer, n);
  return {text, pclose(pipe)};
}

/// Every entry of a tree as one line of all its values, in no particular order.
std::multiset<std::string> Entries(const std::string& file, const std::string& tree) {
  TreeReader r(file, tree);
  std::multiset<std::string> entries;
  for (Long64_t i = 0; i < r.Entries(); ++i)
    entries.insert(r.Row(i));
  return entries;
}

TEST(TreeReadBack, OneAndFourThreadsWriteTheSameEntries) {
  TempDir dir;
  RunEvents(FileIn(dir, "one.root"), FileIn(dir, "thrown1.root"), 1);
  RunEvents(FileIn(dir, "four.root"), FileIn(dir, "thrown4.root"), 4);
  const auto one = Entries(FileIn(dir, "one.root"), "pipipi0_Tree");
  EXPECT_EQ(one.size(), 2 * kEvents);
  EXPECT_NE(one.begin()->find(" PiPlus__MatchID=0, "), std::string::npos) << *one.begin();
  EXPECT_EQ(one, Entries(FileIn(dir, "four.root"), "pipipi0_Tree"));
  const auto thrown = Entries(FileIn(dir, "thrown1.root"), "Thrown_Tree");
  EXPECT_EQ(thrown.size(), kEvents);
  EXPECT_EQ(thrown, Entries(FileIn(dir, "thrown4.root"), "Thrown_Tree"));
}

class ReadBackTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir = new TempDir;
    RunEvents(FileIn(*dir, "run.root"), FileIn(*dir, "run.root"), 1);  // one file for both trees
  }
  static void TearDownTestSuite() { delete dir; }
  static TempDir* dir;
};
TempDir* ReadBackTest::dir = nullptr;

TEST_F(ReadBackTest, MetadataMapsReadByROOTAlone) {
  const auto [text, status] =
      Output(std::string(TREE_METADATA_PROGRAM) + " " + FileIn(*dir, "run.root") + " pipipi0_Tree");
  ASSERT_EQ(status, 0) << text;
  for (const char* line :
       {"DecayProductMap DecayingPi0 Photon1,Photon2\n", "MiscInfoMap KinFitType 1\n",
        "MiscInfoMap MissingProton__Mass 0.938272\n", "MiscInfoMap MissingProton__PID 2212\n",
        "MiscInfoMap DecayingPi0__Mass 0.134977\n", "NameToPIDMap PiMinus -211\n",
        "NameToPositionMap MissingProton 0_3\n", "PositionToNameMap 1_1 Photon2\n",
        "PositionToPIDMap 1_-1 111\n",
        "ParticleNameList BeamPhoton TargetProton PiPlus PiMinus DecayingPi0 MissingProton "
        "Photon1 Photon2\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "in:\n" << text;
  EXPECT_EQ(text.find("PositionToPIDMap 0_3 "), std::string::npos);  // missing: no type entry
}

TEST_F(ReadBackTest, BranchesReadByUproot) {
  if (std::string(UPROOT_PYTHON).empty() ||
      std::string(UPROOT_PYTHON).find("NOTFOUND") != std::string::npos)
    GTEST_SKIP() << "no Python with uproot was found (VEXMOOR_UPROOT_PYTHON)";
  const auto [text, status] = Output(std::string(UPROOT_PYTHON) + " " + READ_TREE_SCRIPT + " " +
                                     FileIn(*dir, "run.root") + " pipipi0_Tree 2>&1");
  ASSERT_EQ(status, 0) << text;
  const std::string expected_lines[] = {"entries " + std::to_string(2 * kEvents),
                                        "ChiSq_KinFit[0] 3.5",
                                        "ChiSq_KinFit[1] 0",  // the failed fit after the good one
                                        "NumUnused[0] 121",
                                        "Unused__PID[0].size 121",
                                        "Unused__PID[0][0] 211",
                                        "Unused__PID[0][-1] 22",
                                        "PiPlus__MatchID[0] 0",
                                        "PiMinus__MatchID[0] -1",
                                        "Thrown__MatchID[0] 3 -1 70 -1 -1 -1",
                                        "NumPIDThrown_FinalState[0] 10000111000002"};
  for (const std::string& line : expected_lines)
    EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << " in:\n" << text;
}

}  // namespace
