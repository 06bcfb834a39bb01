// From raw words to the digitised hits of every detector: a file of flash-250, flash-125, F1 TDC
// and CAEN 1290 crates, one of them written under another crate number than the table's, read
// by the raw-data source through the translation table, whole or restricted to some systems.
#include "TTabTestKit.h"

#include <DAQ/DAQ_init.h>
#include <DAQ/JEventSourceGenerator_TARN.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JFactoryGenerator.h>
#include <TTAB/DDigiHitTypes.h>
#include <TTAB/TTAB_init.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "TarnBuilder.h"

namespace {

using tarntest::Node;
using tarntest::Order;

constexpr uint32_t kRun = 4321;
constexpr uint16_t kRenamedF250Crate = 71;  // the table calls it 31
constexpr uint16_t kF125Crate = 32;
constexpr uint16_t kF1Crate = 33;
constexpr uint16_t kCAENCrate = 34;

constexpr uint32_t kDefining = 0x80000000u;

/// Slot 3 of a flash-250: one pulse on each of channels 0 to 9.
std::vector<uint32_t> F250Words(uint32_t event) {
  std::vector<uint32_t> w = {kDefining | 3u << 22 | 1u << 18, kDefining | 2u << 27 | event,
                             kDefining | 3u << 27 | 10};
  for (uint32_t ch = 0; ch < 10; ++ch) {
    w.push_back(kDefining | 7u << 27 | ch << 23 | (1000 + ch));              // integral
    w.push_back(kDefining | 8u << 27 | ch << 23 | (300 + ch));               // time
    w.push_back(kDefining | 10u << 27 | ch << 23 | 12u << 12 | (400 + ch));  // pedestal, peak
  }
  w.push_back(kDefining | 1u << 27 | 5);
  w.push_back(0xF8000000u);
  return w;
}

/// Slot 4 of a flash-125: one pulse on each of channels 0 and 1.
std::vector<uint32_t> F125Words(uint32_t event) {
  std::vector<uint32_t> w = {kDefining | 4u << 22 | 2u << 18, kDefining | 2u << 27 | event,
                             kDefining | 3u << 27 | 10};
  for (uint32_t ch = 0; ch < 2; ++ch) {
    w.push_back(kDefining | 7u << 27 | ch << 20 | (2000 + ch));
    w.push_back(kDefining | 8u << 27 | ch << 20 | (500 + ch));
  }
  w.push_back(kDefining | 1u << 27 | 5);
  w.push_back(0xF8000000u);
  return w;
}

/// Slot 7, a 48-channel F1 TDC: one hit on each of channels 0 to 6 (chip 0).
std::vector<uint32_t> F1Words(uint32_t event) {
  std::vector<uint32_t> w = {0xF1DAFFFF, 0x80000000u | 7u << 22 | 4u << 18 | 1,
                             0x90000000u | 7u << 22 | event, 0x98000000u | 1000, 0xC0000000u};
  for (uint32_t ch = 0; ch < 7; ++ch)
    w.push_back(0xB8000000u | ch << 16 | (700 + ch));
  w.push_back(0x88000000u);
  return w;
}

/// Slot 8 of a CAEN 1290: one hit on each of channels 0 and 1.
std::vector<uint32_t> CAENWords(uint32_t event) {
  std::vector<uint32_t> w = {8u << 27 | 3u << 5 | 8, 1u << 27 | event << 12};
  for (uint32_t ch = 0; ch < 2; ++ch)
    w.push_back(ch << 21 | (900 + ch));
  w.push_back(3u << 27 | event << 12);
  w.push_back(16u << 27 | 8);
  return w;
}

std::vector<uint32_t> File(Order order) {
  using namespace tarntest;
  const uint32_t event = 1;
  const std::vector<uint16_t> crates = {kRenamedF250Crate, kF125Crate, kF1Crate, kCAENCrate};
  std::vector<Node> segments = {Segment64(0, {event, 1000, uint64_t{kRun} << 32 | 1}),
                                Segment16(0, {1})};
  for (uint16_t crate : crates)
    segments.push_back(Segment32(static_cast<uint8_t>(crate), {event, 0}));
  const Node trigger_bank =
      Container(Node::kBank, 0xFF23, static_cast<uint8_t>(crates.size()), 0x20, segments);
  const Node physics = BankOfBanks(
      0xFF50, 1,
      {trigger_bank, BankOfBanks(kRenamedF250Crate, 1, {Bank32(1, 1, F250Words(event))}),
       BankOfBanks(kF125Crate, 1, {Bank32(1, 1, F125Words(event))}),
       BankOfBanks(kF1Crate, 1, {Bank32(6, 1, F1Words(event))}),
       BankOfBanks(kCAENCrate, 1, {Bank32(20, 1, CAENWords(event))})});
  std::vector<uint32_t> file = Block({Words(physics, order)}, order, 1);
  const auto end = EndBlock(order, 2);
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

class Generator : public mota::JFactoryGenerator {
 public:
  jerror_t GenerateFactories(mota::JEventLoop* loop) override {
    DAQ_init(loop);
    TTAB_init(loop);
    DDigiHitTypes::ForEach([loop](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      loop->AddFactory(new mota::JFactory<T>());
    });
    return NOERROR;
  }
};

/// Every digitised hit of the job, by type, as its channel columns and its module counts.
class Recorder : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::lock_guard<std::mutex> lock(mutex);
    ++events;
    DDigiHitTypes::ForEach([&](auto* type) {
      using T = std::remove_pointer_t<decltype(type)>;
      std::vector<const T*> hits;
      loop->Get(hits);
      for (const T* hit : hits)
        seen[T::static_className()].insert(Describe(*hit));
    });
    return NOERROR;
  }
  static std::string Describe(const mota::JObject& hit) {
    static const std::set<std::string> kept = {
        "module",     "layer",          "sector",     "end",     "row",        "column",
        "ring",       "straw",          "package",    "chamber", "view",       "strip",
        "strip_type", "wire",           "plane",      "bar",     "counter_id", "arm",
        "System",     "pulse_integral", "pulse_time", "time"};
    mota::JObject::Row row;
    hit.toStrings(row);
    std::string text;
    for (const auto& [name, value] : row) {
      if (kept.count(name) == 0) continue;
      std::string trimmed = value;
      trimmed.erase(0, trimmed.find_first_not_of(' '));
      text += (text.empty() ? "" : " ") + name + "=" + trimmed;
    }
    return text;
  }
  std::mutex mutex;
  int events = 0;
  std::map<std::string, std::set<std::string>> seen;
};

/// The digitised hits each type should show, from the words above and the table.
const std::map<std::string, std::set<std::string>> kEveryDetector = {
    {"DBCALDigiHit",
     {"module=2 layer=3 sector=4 end=downstream pulse_integral=1000 pulse_time=300"}},
    {"DFCALDigiHit", {"row=10 column=20 pulse_integral=1001 pulse_time=301"}},
    {"DSCDigiHit", {"sector=5 pulse_integral=1002 pulse_time=302"}},
    {"DTOFDigiHit", {"bar=7 plane=1 end=1 pulse_integral=1003 pulse_time=303"}},
    {"DTAGMDigiHit", {"row=2 column=9 pulse_integral=1004 pulse_time=304"}},
    {"DTAGHDigiHit", {"counter_id=100 pulse_integral=1005 pulse_time=305"}},
    {"DPSDigiHit", {"arm=1 column=42 pulse_integral=1006 pulse_time=306"}},
    {"DPSCDigiHit", {"counter_id=3 pulse_integral=1007 pulse_time=307"}},
    {"DTPOLSectorDigiHit", {"sector=12 pulse_integral=1008 pulse_time=308"}},
    {"DRFDigiTime", {"System=TAGH time=309"}},
    {"DCDCDigiHit", {"ring=2 straw=7 pulse_integral=2000 pulse_time=500"}},
    {"DFDCCathodeDigiHit",
     {"package=1 chamber=2 view=3 strip=100 strip_type=1 pulse_integral=2001 pulse_time=501"}},
    {"DBCALTDCDigiHit", {"module=2 layer=3 sector=4 end=downstream time=700"}},
    {"DFDCWireDigiHit", {"package=2 chamber=3 wire=50 time=701"}},
    {"DSCTDCDigiHit", {"sector=5 time=702"}},
    {"DTAGMTDCDigiHit", {"row=2 column=9 time=703"}},
    {"DTAGHTDCDigiHit", {"counter_id=100 time=704"}},
    {"DPSCTDCDigiHit", {"counter_id=3 time=705"}},
    {"DRFTDCDigiTime", {"System=PSC time=706", "System=TOF time=901"}},
    {"DTOFTDCDigiHit", {"bar=7 plane=1 end=1 time=900"}},
};

std::map<std::string, std::set<std::string>> ReadFile(Order order, const std::string& systems,
                                                      int nthreads = 1) {
  mota::test_support::TempDir dir;
  const std::string raw = (dir.path() / "hits.tarn").string();
  tarntest::WriteFile(raw, File(order));
  dir.Write("tt.xml", ttab_test::Wrap(ttab_test::kEventTable));
  dir.Write("rocid.map", "# crate of the data, crate of the table\n71 31\n");
  std::vector<std::string> args = {"test_TTAB", raw,
                                   "-PTT:XML_FILENAME=" + (dir.path() / "tt.xml").string(),
                                   "-PTT:ROCID_MAP_FILENAME=" + (dir.path() / "rocid.map").string(),
                                   "-PTT:SYSTEMS_TO_PARSE=" + systems};
  std::vector<char*> argv;
  for (std::string& arg : args)
    argv.push_back(arg.data());
  argv.push_back(nullptr);
  mota::JApplication app(static_cast<int>(args.size()), argv.data());
  app.AddEventSourceGenerator(new JEventSourceGenerator_TARN());
  app.AddFactoryGenerator(new Generator());
  Recorder recorder;
  testing::internal::CaptureStdout();
  EXPECT_EQ(app.Run(&recorder, nthreads), 0);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(recorder.events, 1);
  return recorder.seen;
}

TEST(RawToDigiHits, EveryDetectorsHitsFromTheirWordsInBothByteOrders) {
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const auto seen = ReadFile(order, "");
    EXPECT_EQ(seen, kEveryDetector) << (order == Order::kHost ? "host order" : "opposite order");
  }
}

TEST(RawToDigiHits, SystemsToParseKeepTheirCratesIncludingOneTheDataRenames) {
  // The microscope's crates are 31 (71 in the data) and 33, the forward chambers' 32 and 33;
  // the CAEN crate 34 is not decoded.
  auto expected = kEveryDetector;
  expected.erase("DTOFTDCDigiHit");
  expected["DRFTDCDigiTime"] = {"System=PSC time=706"};
  EXPECT_EQ(ReadFile(Order::kHost, "TAGM,FDC", 4), expected);
}

}  // namespace
