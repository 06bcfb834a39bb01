// The forward multi-wire chambers' containers and printed rows, energies in keV.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <FMWPC/DFMWPCHit.h>
#include <FMWPC/DFMWPCTruthHit.h>
#include <FMWPC/FMWPC_init.h>

#include <gtest/gtest.h>

namespace {

TEST(FMWPCHits, HitsAndTruthHaveUntaggedContainers) {
  hit_test::Loop loop({FMWPC_init});
  std::vector<std::string> registered;
  for (mota::JFactory_base* factory : loop.loop->GetFactories())
    registered.push_back(std::string(factory->GetDataClassName()) + ":" + factory->Tag());
  EXPECT_EQ(registered,
            (std::vector<std::string>{"DFMWPCHit:", "DFMWPCTruthHit:", "DTTabUtilities:"}));
}

TEST(FMWPCHits, PrintedRowsGiveTheDepositInKeV) {
  DFMWPCHit hit;
  hit.layer = 2;
  hit.wire = 31;
  hit.dE = 2.5e-6f;
  hit.t = 12.0f;
  mota::JObject::Row row;
  hit.toStrings(row);
  EXPECT_EQ(row, (mota::JObject::Row{
                     {"layer", "2"}, {"wire", "31"}, {"dE(keV)", "2.5"}, {"t", "12.000"}}));
  DFMWPCTruthHit truth;
  truth.dE = 1.3e-6f;
  truth.dx = 0.5f;
  row.clear();
  truth.toStrings(row);
  EXPECT_EQ(row[2].second, "1.3");
  EXPECT_EQ(row[3], (std::pair<std::string, std::string>{"dx", "0.50"}));
}

}  // namespace
