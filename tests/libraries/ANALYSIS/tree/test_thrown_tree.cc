// The thrown tree: one entry per event, every value rewritten in every entry.
#include "Omega3PiEvents.h"
#include "TreeReader.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace tree_test;

TEST(ThrownTree, ParentsCountsAndAnEventWithoutThrownParticles) {
  TempDir dir;
  Omega3PiReaction definition(FileIn(dir, "unused.root"));
  const Builder omega = Omega3PiBuilder(definition);
  // Event 1: the three-pion event; event 2: a generated reaction of weight 2 and nothing else;
  // event 3: no generated reaction at all.
  CurrentBuilder() = [omega](EventContent& event, uint64_t n) {
    if (n == 1) omega(event, n);
    if (n == 2) {
      auto* generated = event.Make<DMCReaction>();
      generated->weight = 2.0;
      SetKinematics(generated->beam, Gamma, 0.0, 0.0, 6.0);
    }
  };
  const std::string path = FileIn(dir, "thrown.root");
  {
    Loop loop;
    loop.Event(1);
    testing::internal::CaptureStdout();
    loop.Writer().Fill_ThrownTree(loop.loop.get());  // before the tree: nothing, silently
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    loop.Writer().Create_ThrownTree(path);
    loop.Writer().Create_ThrownTree(FileIn(dir, "other.root"));  // the first name wins
    loop.Writer().Fill_ThrownTree(loop.loop.get());
    loop.Event(2);
    loop.Writer().Fill_ThrownTree(loop.loop.get());
    loop.Event(3);
    EXPECT_THROW(loop.Writer().Fill_ThrownTree(loop.loop.get()), unsigned long);
    loop.End();
  }
  CurrentBuilder() = nullptr;
  EXPECT_FALSE(std::filesystem::exists(FileIn(dir, "other.root")));

  TreeReader r(path, "Thrown_Tree");
  ASSERT_EQ(r.Entries(), 2);
  EXPECT_FALSE(r.Has("Thrown__MatchID"));
  EXPECT_EQ(r.Value("NumThrown", 0), 6);
  // Final state first (pi+, pi-, gamma, gamma, p), then the decaying pi0: the photons' parent.
  const int parents[] = {-1, -1, 5, 5, -1, -1};
  const int pdg[] = {211, -211, 22, 22, 2212, 111};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(r.Value("Thrown__ParentID", 0, i), parents[i]) << i;
    EXPECT_EQ(r.Value("Thrown__PID", 0, i), pdg[i]) << i;
  }
  EXPECT_NEAR(r.Clone("Thrown__P4_Thrown", 0, 4).Pz(), 0.5, 1e-12);
  EXPECT_DOUBLE_EQ(r.Clone("Thrown__X4_Thrown", 0, 4).T(), 0.5);
  // One digit per final-state type, the decaying pi0 counted with them and given no bit.
  EXPECT_EQ(static_cast<ULong64_t>(r.Value("NumPIDThrown_FinalState", 0)), 10000111000002ull);
  EXPECT_EQ(r.Value("PIDThrown_Decaying", 0), 0);
  EXPECT_FLOAT_EQ(r.Value("RFTime_Thrown", 0), 2.004f);
  EXPECT_FLOAT_EQ(r.Value("MCWeight", 0), 0.5f);
  EXPECT_NEAR(r.Vector("ThrownBeam__P4_Thrown", 0).E(), 9.0, 1e-12);

  // No thrown particles: empty arrays and zero counts, not the previous event's values.
  EXPECT_EQ(r.Value("EventNumber", 1), 2);
  EXPECT_EQ(r.Value("NumThrown", 1), 0);
  EXPECT_EQ(r.CloneCount("Thrown__P4_Thrown", 1), 0);
  EXPECT_EQ(r.Value("NumPIDThrown_FinalState", 1), 0);
  EXPECT_TRUE(std::isnan(r.Value("RFTime_Thrown", 1)));
  EXPECT_FLOAT_EQ(r.Value("MCWeight", 1), 2.0f);
  EXPECT_EQ(r.Value("ThrownBeam__PID", 1), 22);
  EXPECT_NEAR(r.Vector("ThrownBeam__P4_Thrown", 1).E(), 6.0, 1e-12);
}

}  // namespace
