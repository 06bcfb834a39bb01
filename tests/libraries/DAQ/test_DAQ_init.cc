#include <DAQ/DAQ_init.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JFactory_base.h>

#include <gtest/gtest.h>

namespace {

TEST(DAQ_init, AppendsOneUntaggedFactoryPerRawDataTypeInOrder) {
  mota::JEventLoop loop;
  const std::size_t before = loop.GetFactories().size();
  EXPECT_EQ(DAQ_init(&loop), NOERROR);
  const auto factories = loop.GetFactories();
  const std::vector<std::string> expected = {
      "Df250Config",        "Df250PulseIntegral", "Df250StreamingRawData", "Df250WindowSum",
      "Df250PulseRawData",  "Df250TriggerTime",   "Df250PulseTime",        "Df250PulsePedestal",
      "Df250WindowRawData", "Df125Config",        "Df125TriggerTime",      "Df125PulseIntegral",
      "Df125PulseTime",     "Df125PulsePedestal", "Df125PulseRawData",     "Df125WindowRawData",
      "DF1TDCHit",          "DF1TDCConfig",       "DF1TDCTriggerTime",     "DCAEN1290TDCConfig",
      "DCAEN1290TDCHit",    "DMERUEventInfo",     "DMERUROCInfo",          "DEPICSvalue"};
  ASSERT_EQ(factories.size(), before + expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(factories[before + i]->GetDataClassName(), expected[i]);
    EXPECT_STREQ(factories[before + i]->Tag(), "");
  }
}

}  // namespace
