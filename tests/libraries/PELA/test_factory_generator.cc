// The application's factory generator: a loop receives every library's factories, in the
// libraries' fixed order, and each data type and tag once.
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory.h>
#include <PELA/DFactoryGenerator.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

TEST(FactoryGenerator, EveryLibraryInItsOrderAndEachFactoryOnce) {
  mota::JEventLoop loop;
  ASSERT_EQ(DFactoryGenerator().GenerateFactories(&loop), NOERROR);
  std::map<std::string, int> count;
  std::vector<std::string> order;
  for (mota::JFactory_base* factory : loop.GetFactories()) {
    const std::string key = std::string(factory->GetDataClassName()) + ":" + factory->Tag();
    if (++count[key] == 1) order.push_back(key);
  }
  for (const auto& [key, n] : count)
    EXPECT_EQ(n, 1) << key;
  // One type of each library, in the order of their registration functions.
  const std::vector<std::string> firsts = {
      "DBCALShower:", "DCDCHit:", "DFDCPseudo:", "DFCALShower:", "DRFTime:", "DSCHit:",
      "DTAGHHit:", "DTOFPoint:", "DTrackTimeBased:", "DDetectorMatches:", "DReaction:Thrown",
      "DTTabUtilities:",
      "DL3Trigger:", "DPSPair:", "DTPOLHit:"};
  size_t last = 0;
  for (const std::string& key : firsts) {
    size_t at = 0;
    while (at < order.size() && order[at] != key)
      ++at;
    ASSERT_LT(at, order.size()) << key << " is not registered";
    EXPECT_GE(at, last) << key << " comes before an earlier library's type";
    last = at;
  }
}
