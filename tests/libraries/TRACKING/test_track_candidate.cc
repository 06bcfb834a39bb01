// The track candidate record: its listing and what it leaves alone when destroyed.
#include <TRACKING/finding/DTrackCandidate.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

TEST(TrackCandidate, ListsTheKinematicColumnsThenIdChisqAndNdof) {
  DTrackCandidate candidate;
  EXPECT_STREQ(candidate.className(), "DTrackCandidate");
  EXPECT_EQ(candidate.dCDCRings, 0u);
  EXPECT_EQ(candidate.dFDCPlanes, 0u);
  EXPECT_EQ(candidate.rt, nullptr);

  mota::JObject::Row rows;
  candidate.toStrings(rows);
  ASSERT_EQ(rows.size(), 14u);
  const char* kinematic[] = {"PID",    "Name",  "q",        "x(cm)",      "y(cm)",   "z(cm)",
                             "E(GeV)", "t(ns)", "p(GeV/c)", "theta(deg)", "phi(deg)"};
  for (int i = 0; i < 11; ++i)
    EXPECT_EQ(rows[i].first, kinematic[i]);
  char id[32];
  std::snprintf(id, sizeof id, "0x%x", static_cast<unsigned>(candidate.id & 0xffffffffu));
  EXPECT_EQ(rows[11], (std::pair<std::string, std::string>("id", id)));
  EXPECT_EQ(rows[12], (std::pair<std::string, std::string>("chisq", "0.000000")));
  EXPECT_EQ(rows[13], (std::pair<std::string, std::string>("Ndof", "0")));

  candidate.chisq = 2.5f;
  candidate.Ndof = -3;
  rows.clear();
  candidate.toStrings(rows);
  EXPECT_EQ(rows[12].second, "2.500000");
  EXPECT_EQ(rows[13].second, "-3");
}

TEST(TrackCandidate, DestructionLeavesAssociatedHitsAlone) {
  auto hit = std::make_unique<DKinematicData>();
  {
    DTrackCandidate candidate;
    candidate.AddAssociatedObject(hit.get());
    candidate.used_cdc_indexes = {4, 1, 7};
  }
  DTrackCandidate other;
  other.AddAssociatedObject(hit.get());
  std::vector<const DKinematicData*> found;
  other.GetT(found);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], hit.get());
}
