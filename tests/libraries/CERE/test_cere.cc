// The Cherenkov counter's container and hit row.
#include "../ZTGEOMETRY/HitTestKit.h"

#include <CERE/CERE_init.h>
#include <CERE/DCereHit.h>

#include <gtest/gtest.h>

namespace {

TEST(CereHits, OneUntaggedContainerThatMayStayEmpty) {
  hit_test::Loop loop({CERE_init});
  std::vector<std::string> registered;
  for (mota::JFactory_base* factory : loop.loop->GetFactories())
    registered.push_back(std::string(factory->GetDataClassName()) + ":" + factory->Tag());
  EXPECT_EQ(registered, (std::vector<std::string>{"DCereHit:", "DTTabUtilities:"}));

  loop.source.Supply("DCereHit");
  loop.Event();
  EXPECT_TRUE(loop.Get<DCereHit>().empty());
  EXPECT_THROW(loop.Get<DCereHit>("TRUTH"), mota::JException);
}

TEST(CereHits, PrintedRow) {
  DCereHit hit;
  hit.sector = 4;
  hit.pe = 12.25f;
  hit.t = 3.5f;
  mota::JObject::Row row;
  hit.toStrings(row);
  EXPECT_EQ(row, (mota::JObject::Row{{"sector", "4"}, {"pe", "12.250"}, {"t", "3.500"}}));
}

}  // namespace
