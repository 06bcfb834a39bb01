// The DIRC's containers and printed rows.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <DIRC/DDIRCHit.h>
#include <DIRC/DDIRCTruthHit.h>
#include <DIRC/DIRC_init.h>

#include <gtest/gtest.h>

namespace {

TEST(DIRCHits, HitsAndTruthHaveUntaggedContainers) {
  hit_test::Loop loop({DIRC_init});
  std::vector<std::string> registered;
  for (mota::JFactory_base* factory : loop.loop->GetFactories())
    registered.push_back(std::string(factory->GetDataClassName()) + ":" + factory->Tag());
  EXPECT_EQ(registered,
            (std::vector<std::string>{"DDIRCHit:", "DDIRCTruthHit:", "DTTabUtilities:"}));
  loop.source.Add("DDIRCTruthHit", [] { return new DDIRCTruthHit; });
  loop.source.Supply("DDIRCHit");
  loop.Event();
  EXPECT_EQ(loop.Get<DDIRCTruthHit>().size(), 1u);
  EXPECT_TRUE(loop.Get<DDIRCHit>().empty());
}

TEST(DIRCHits, PrintedRows) {
  DDIRCHit hit;
  hit.E = 2.0f;
  mota::JObject::Row row;
  hit.toStrings(row);
  EXPECT_EQ(row.size(), 4u);  // E is not printed
  EXPECT_EQ(row.back().first, "t");

  DDIRCTruthHit truth;
  truth.primary = 1;
  truth.ptype = 8;
  row.clear();
  truth.toStrings(row);
  ASSERT_EQ(row.size(), 12u);
  EXPECT_EQ(row[7], (std::pair<std::string, std::string>{"E", "0.000"}));
  EXPECT_EQ(row[10], (std::pair<std::string, std::string>{"primary", "1"}));
  EXPECT_EQ(row[11], (std::pair<std::string, std::string>{"ptype", "8"}));
}

}  // namespace
