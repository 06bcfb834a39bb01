// Raw files built from known triggers, read back through the block reader, the
// bank tree and the bank walk: every trigger comes back once, with its own
// objects, whatever the byte order.
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DF1TDCTriggerTime.h>
#include <DAQ/DMERUEventInfo.h>
#include <DAQ/DMERUROCInfo.h>
#include <DAQ/Df250Config.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/ZTTARN.h>
#include <TARN/tarnDOMTree.h>

#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "BankDecoding.h"
#include "ClosureFile.h"
#include "TarnBuilder.h"
#include "support/ScratchPath.h"

namespace {

using tarntest::Order;

using namespace closure;

/// What one trigger came back with.
struct Trigger {
  uint64_t event_number = 0;
  uint32_t run_number = 0;
  uint32_t f250_integral = 0;
  uint32_t f250_time = 0;
  uint32_t f1_time = 0;
  uint32_t f1_channel = 0;
  std::size_t configs = 0;
  std::size_t rocinfos = 0;
  bool operator==(const Trigger& o) const {
    return event_number == o.event_number && run_number == o.run_number &&
           f250_integral == o.f250_integral && f250_time == o.f250_time && f1_time == o.f1_time &&
           f1_channel == o.f1_channel && configs == o.configs && rocinfos == o.rocinfos;
  }
};

std::vector<Trigger> ReadBack(const std::string& path, const DRocidParseList& parse_list) {
  ZTTARN reader(path);
  EXPECT_TRUE(reader.is_open);
  std::ostringstream log;
  DTARNBankDecoder decoder({}, log);
  std::vector<uint32_t> buffer(4096);
  std::vector<Trigger> triggers;
  while (reader.read(buffer.data(), static_cast<uint32_t>(buffer.size()))) {
    tarn::tarnDOMTree tree(buffer.data(), buffer.size(), "tarn");
    DTARNObjLists events;
    decoder.ParseTARNEvent(&tree, events, parse_list);
    for (const auto& objs : events) {
      Trigger t;
      t.event_number = objs->event_number;
      for (const mota::JObject* obj : objs->misc_objs) {
        if (auto* info = dynamic_cast<const DMERUEventInfo*>(obj)) t.run_number = info->run_number;
        if (dynamic_cast<const DMERUROCInfo*>(obj)) ++t.rocinfos;
      }
      for (const auto* pi : banktest::Of<Df250PulseIntegral>(*objs))
        t.f250_integral = pi->integral;
      for (const auto* pt : banktest::Of<Df250PulseTime>(*objs))
        t.f250_time = pt->time;
      for (const auto* hit : banktest::Of<DF1TDCHit>(*objs)) {
        t.f1_time = hit->time;
        t.f1_channel = hit->channel;
      }
      t.configs = objs->config_objs.size();
      triggers.push_back(t);
    }
  }
  EXPECT_EQ(reader.err_code, ZTTARN::ZTTARN_EOF);
  return triggers;
}

TEST(RawEventClosure, EveryTriggerComesBackOnceInBothByteOrders) {
  std::vector<Trigger> expected;
  for (uint32_t e = 1; e <= kBlocks * kTriggersPerBlock; ++e) {
    Trigger t;
    t.event_number = e;
    t.run_number = kRun;
    t.f250_integral = e;
    t.f250_time = e * 64;
    t.f1_time = e;
    t.f1_channel = 8 * 3 + 1;
    t.configs = (e % kTriggersPerBlock == 1) ? 1 : 0;  // the block's configuration: first trigger
    t.rocinfos = 2;
    expected.push_back(t);
  }
  const DRocidParseList every_crate;
  for (Order order : {Order::kHost, Order::kOpposite}) {
    SCOPED_TRACE(order == Order::kHost ? "host order" : "opposite order");
    const std::string path = ScratchPath("closure.tarn");
    tarntest::WriteFile(path, File(order));
    const std::vector<Trigger> triggers = ReadBack(path, every_crate);
    ASSERT_EQ(triggers.size(), 100u);
    EXPECT_TRUE(triggers == expected);
  }
}

TEST(RawEventClosure, TheParseListRestrictsTheCratesDecoded) {
  const std::string path = ScratchPath("closure_restricted.tarn");
  tarntest::WriteFile(path, File(Order::kHost));
  DRocidParseList only_f250;
  only_f250.insert(kF250Crate);
  const std::vector<Trigger> triggers = ReadBack(path, only_f250);
  ASSERT_EQ(triggers.size(), 100u);
  for (const Trigger& t : triggers) {
    EXPECT_EQ(t.f1_time, 0u);
    EXPECT_EQ(t.configs, 0u);
    EXPECT_EQ(t.f250_integral, t.event_number);
  }
}

}  // namespace
