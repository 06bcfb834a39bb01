// The raw-data event source inside the framework: every trigger of a file is
// handed out once, decoded lazily, and its objects reach the factories.
#include <DAQ/DAQ_init.h>
#include <DAQ/DF1TDCHit.h>
#include <DAQ/DMERUEventInfo.h>
#include <DAQ/DTranslationTableInterface.h>
#include <DAQ/Df125PulseRawData.h>
#include <DAQ/Df250Config.h>
#include <DAQ/Df250PulseIntegral.h>
#include <DAQ/Df250PulseTime.h>
#include <DAQ/JEventSourceGenerator_TARN.h>
#include <DAQ/JEventSource_TARN.h>
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JFactoryGenerator.h>
#include <MOTA/JParameterManager.h>

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <set>

#include "ClosureFile.h"
#include "TarnBuilder.h"
#include "support/ScratchPath.h"

namespace {

using closure::kBlocks;
using closure::kRun;
using closure::kTriggersPerBlock;
using tarntest::Order;

/// What one event came back with.
struct Seen {
  int32_t run = 0;
  uint32_t f250_integral = 0;
  uint32_t f250_time = 0;
  uint32_t f1_time = 0;
  std::size_t f1_configs = 0;
  bool f1_hit_has_config = false;
  std::size_t times_seen = 0;
};

class RawDataGenerator : public mota::JFactoryGenerator {
 public:
  jerror_t GenerateFactories(mota::JEventLoop* loop) override { return DAQ_init(loop); }
};

class RecordingProcessor : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop* loop, uint64_t eventnumber) override {
    std::vector<const Df250PulseIntegral*> integrals;
    std::vector<const Df250PulseTime*> times;
    std::vector<const DF1TDCHit*> hits;
    std::vector<const Df250Config*> configs;  // the block's configuration bank, of slot 7
    loop->Get(integrals);
    loop->Get(times);
    loop->Get(hits);
    loop->Get(configs);
    std::lock_guard<std::mutex> lock(mutex);
    Seen& s = seen[eventnumber];
    ++s.times_seen;
    s.run = loop->GetJEvent().GetRunNumber();
    if (integrals.size() == 1) s.f250_integral = integrals[0]->integral;
    if (times.size() == 1) s.f250_time = times[0]->time;
    if (hits.size() == 1) {
      s.f1_time = hits[0]->time;
      const Df250Config* config = nullptr;
      hits[0]->GetSingle(config);
      s.f1_hit_has_config = config != nullptr;
    }
    s.f1_configs = configs.size();
    return NOERROR;
  }
  std::mutex mutex;
  std::map<uint64_t, Seen> seen;
};

std::unique_ptr<mota::JApplication> MakeApplication(const std::string& source,
                                                    std::vector<std::string> options = {}) {
  static std::vector<std::vector<char>> storage;
  storage.clear();
  options.insert(options.begin(), {"test_DAQ", source, "-PMAX_EVENTS_IN_BUFFER=3"});
  for (const std::string& arg : options) {
    storage.emplace_back(arg.begin(), arg.end());
    storage.back().push_back('\0');
  }
  std::vector<char*> argv;
  for (auto& text : storage)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  auto app = std::make_unique<mota::JApplication>(static_cast<int>(storage.size()), argv.data());
  app->AddEventSourceGenerator(new JEventSourceGenerator_TARN());
  app->AddFactoryGenerator(new RawDataGenerator());
  return app;
}

TEST(EventSource, EveryTriggerIsOneEventWithItsRunAndObjectsInBothByteOrdersAndThreadCounts) {
  for (Order order : {Order::kHost, Order::kOpposite}) {
    const std::string path = ScratchPath("source.tarn");
    tarntest::WriteFile(path, closure::File(order));
    for (int nthreads : {1, 4}) {
      SCOPED_TRACE(std::string(order == Order::kHost ? "host order, " : "opposite order, ") +
                   std::to_string(nthreads) + " threads");
      auto app = MakeApplication(path);
      RecordingProcessor processor;
      ASSERT_EQ(app->Run(&processor, nthreads), 0);
      ASSERT_EQ(processor.seen.size(), kBlocks * kTriggersPerBlock);
      for (uint64_t e = 1; e <= kBlocks * kTriggersPerBlock; ++e) {
        ASSERT_EQ(processor.seen.count(e), 1u) << "event " << e;
        const Seen& s = processor.seen[e];
        EXPECT_EQ(s.times_seen, 1u) << "event " << e;
        EXPECT_EQ(s.run, static_cast<int32_t>(kRun)) << "event " << e;
        EXPECT_EQ(s.f250_integral, e);
        EXPECT_EQ(s.f250_time, e * 64);
        EXPECT_EQ(s.f1_time, e);
        // Every trigger of a block keeps the block's configuration.
        EXPECT_EQ(s.f1_configs, 1u) << "event " << e;
        EXPECT_TRUE(s.f1_hit_has_config) << "event " << e;
      }
    }
  }
}

void ExpectEveryTriggerOnce(RecordingProcessor& processor) {
  ASSERT_EQ(processor.seen.size(), kBlocks * kTriggersPerBlock);
  for (uint64_t e = 1; e <= kBlocks * kTriggersPerBlock; ++e) {
    const Seen& s = processor.seen[e];
    EXPECT_EQ(s.times_seen, 1u) << "event " << e;
    EXPECT_EQ(s.f250_integral, e);
    EXPECT_EQ(s.f1_time, e);
  }
}

TEST(EventSource, EventsLargerThanTheBufferAreReadWholeIntoAnEnlargedOne) {
  const std::string path = ScratchPath("source_small_buffer.tarn");
  tarntest::WriteFile(path, closure::File(Order::kHost));
  auto app = MakeApplication(path, {"-PTARN:BUFFER_SIZE=64", "-PTARN:VERBOSE=1"});
  RecordingProcessor processor;
  ::testing::internal::CaptureStdout();
  const int status = app->Run(&processor, 2);
  const std::string out = ::testing::internal::GetCapturedStdout();
  ASSERT_EQ(status, 0);
  EXPECT_NE(out.find("TARN buffer too small (64 bytes) . Reallocating to "), std::string::npos);
  EXPECT_NE(out.find("Attempting to open \"" + path + "\" as TARN file..."), std::string::npos);
  ExpectEveryTriggerOnce(processor);
}

TEST(EventSource, ParametersReplaceTheDefaultsAndTheRunNumberOfTheUserWins) {
  const std::string path = ScratchPath("source_parameters.tarn");
  tarntest::WriteFile(path, closure::File(Order::kHost));
  auto app = MakeApplication(path, {"-PTARN:F250_PI_EMULATION_MODE=7", "-PTARN:RUN_NUMBER=12345"});
  JEventSource_TARN source(path.c_str());
  EXPECT_EQ(static_cast<int>(source.F250_PI_EMULATION_MODE), 7);
  EXPECT_EQ(source.F250_PT_EMULATION_MODE, JEventSource_TARN::kEmulationAuto);
  EXPECT_FALSE(source.RX_STATION_CREATE_BLOCKING);
  const auto registered = app->GetJParameterManager()->GetParameters("TARN:");
  EXPECT_EQ(registered.size(), 40u);
  EXPECT_TRUE(app->GetJParameterManager()->Exists("RX:TIMEOUT"));
  mota::JEvent event;
  ASSERT_EQ(source.GetEvent(event), NOERROR);
  EXPECT_EQ(event.GetRunNumber(), 12345);
  EXPECT_EQ(source.GetRunNumber(nullptr), 12345);
  source.FreeEvent(event);
}

// Alone, without the framework: the blocks read first, then released
// unrequested, which splits them; the split-off triggers come after the end of the file.
TEST(EventSource, TriggersSplitOffAtReleaseAreHandedOutAfterTheLastBlock) {
  const std::string path = ScratchPath("source_alone.tarn");
  tarntest::WriteFile(path, closure::File(Order::kHost));
  JEventSource_TARN source(path.c_str());
  std::vector<mota::JEvent> blocks(kBlocks);
  for (auto& event : blocks)
    ASSERT_EQ(source.GetEvent(event), NOERROR);
  std::multiset<uint64_t> numbers;
  for (auto& event : blocks) {
    numbers.insert(event.GetEventNumber());
    source.FreeEvent(event);
  }
  mota::JEvent event;
  while (source.GetEvent(event) == NOERROR) {
    numbers.insert(event.GetEventNumber());
    EXPECT_EQ(event.GetRunNumber(), static_cast<int32_t>(kRun));
    source.FreeEvent(event);
  }
  std::multiset<uint64_t> expected;
  for (uint64_t e = 1; e <= kBlocks * kTriggersPerBlock; ++e)
    expected.insert(e);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(source.GetEvent(event), NO_MORE_EVENTS_IN_SOURCE);
}

// A stand-in for the channel translation table: one digitised hit per flash-250 integral.
class FakeDigiHit : public mota::JObject {
 public:
  static const char* static_className() { return "FakeDigiHit"; }
  const char* className() const override { return static_className(); }
  uint32_t integral = 0;
};
class FakeTable : public DTranslationTableInterface {
 public:
  static const char* static_className() { return "DTranslationTable"; }
  const char* className() const override { return static_className(); }
  void ApplyTranslationTable(mota::JEventLoop* loop) const override {
    std::vector<const Df250PulseIntegral*> integrals;
    loop->Get(integrals);
    std::vector<mota::JObject*> hits;
    for (const auto* pi : integrals) {
      auto* hit = new FakeDigiHit;
      hit->integral = pi->integral;
      hits.push_back(hit);
    }
    if (auto* fac = loop->GetFactory("FakeDigiHit")) fac->CopyTo(hits);
  }
  bool IsSuppliedType(const std::string& name) const override { return name == "FakeDigiHit"; }
};
class FakeTable_factory : public DTranslationTableFactoryT<FakeTable> {
 public:
  FakeTable_factory() { SetFactoryFlag(PERSISTANT); }
  jerror_t evnt(mota::JEventLoop*, int) override {
    if (_data.empty()) _data.push_back(new FakeTable);
    return NOERROR;
  }
};

class OneEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    path = ScratchPath("source_one.tarn");
    tarntest::WriteFile(path, closure::File(Order::kOpposite));
    source = std::make_unique<JEventSource_TARN>(path.c_str());
    DAQ_init(&loop);
    ASSERT_EQ(source->GetEvent(loop.GetJEvent()), NOERROR);
    loop.GetJEvent().SetJEventLoop(&loop);
  }
  void TearDown() override { source->FreeEvent(loop.GetJEvent()); }
  std::string path;
  std::unique_ptr<JEventSource_TARN> source;
  mota::JEventLoop loop;
};

TEST_F(OneEvent, TheFirstRequestHandsEveryTypeOverAndLaterOnesAreServedByTheFactories) {
  std::vector<const Df250PulseTime*> times;
  loop.Get(times);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0]->time, 64u);
  // The pulse time of the same channel and pulse is linked to its integral.
  const Df250PulseIntegral* linked = nullptr;
  times[0]->GetSingle(linked);
  ASSERT_NE(linked, nullptr);
  EXPECT_EQ(linked->integral, 1u);

  mota::JEvent& event = loop.GetJEvent();
  EXPECT_EQ(source->GetObjects(event, loop.GetFactory("Df250PulseIntegral")), OBJECT_NOT_AVAILABLE);
  std::vector<const Df250PulseIntegral*> integrals;
  loop.Get(integrals);
  ASSERT_EQ(integrals.size(), 1u);
  EXPECT_EQ(integrals[0], linked);
  std::vector<const DMERUEventInfo*> infos;
  loop.Get(infos);
  ASSERT_EQ(infos.size(), 1u);
  EXPECT_EQ(infos[0]->run_number, kRun);
}

TEST_F(OneEvent, TaggedAndUnsuppliedRequestsAreNotAnsweredByTheSource) {
  mota::JEvent& event = loop.GetJEvent();
  mota::JFactory<Df250PulseIntegral> tagged("other");
  tagged.eventLoop = &loop;
  EXPECT_EQ(source->GetObjects(event, &tagged), OBJECT_NOT_AVAILABLE);
  EXPECT_EQ(loop.GetFactory("Df250PulseIntegral")->GetNrows(), 1);
}

TEST_F(OneEvent, TheFlash125PulseRawDataIsHandedOverButNotAnsweredFor) {
  EXPECT_EQ(source->GetObjects(loop.GetJEvent(), loop.GetFactory("Df125PulseRawData")),
            OBJECT_NOT_AVAILABLE);
  EXPECT_EQ(loop.GetFactory("Df250PulseTime")->GetNrows(), 1);
}

TEST_F(OneEvent, ANullFactoryStillHandsEverythingOver) {
  EXPECT_EQ(source->GetObjects(loop.GetJEvent(), nullptr), OBJECT_NOT_AVAILABLE);
  EXPECT_EQ(loop.GetFactory("DF1TDCHit")->GetNrows(), 1);
  EXPECT_EQ(source->GetObjects(loop.GetJEvent(), nullptr), OBJECT_NOT_AVAILABLE);
}

TEST_F(OneEvent, TheTranslationTableMakesDigitisedHitsFromTheHandedObjects) {
  loop.AddFactory(new FakeTable_factory);
  auto* hits_factory = new mota::JFactory<FakeDigiHit>();
  loop.AddFactory(hits_factory);
  EXPECT_EQ(source->GetObjects(loop.GetJEvent(), hits_factory), NOERROR);
  std::vector<const FakeDigiHit*> hits;
  hits_factory->CopyFrom(hits);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0]->integral, 1u);
}

TEST(EventSource, WithoutATableADigitisedHitRequestIsNotAvailable) {
  const std::string path = ScratchPath("source_notable.tarn");
  tarntest::WriteFile(path, closure::File(Order::kHost));
  JEventSource_TARN source(path.c_str());
  mota::JEventLoop loop;
  DAQ_init(&loop);
  auto* hits_factory = new mota::JFactory<FakeDigiHit>();
  loop.AddFactory(hits_factory);
  ASSERT_EQ(source.GetEvent(loop.GetJEvent()), NOERROR);
  loop.GetJEvent().SetJEventLoop(&loop);
  EXPECT_EQ(source.GetObjects(loop.GetJEvent(), hits_factory), OBJECT_NOT_AVAILABLE);
  source.FreeEvent(loop.GetJEvent());
}

TEST(EventSource, TheFileNameGivesTheRunBetweenItsLastTwoUnderscores) {
  const std::vector<std::pair<std::string, int32_t>> cases = {{"data_002931_001.tarn", 2931},
                                                              {"data_2931.tarn", 0},
                                                              {"data__7.tarn", 0},
                                                              {"a_12x_b", 12},
                                                              {"a_-5_b", -5}};
  for (const auto& [name, run] : cases) {
    const std::string path = ScratchPath(name);
    tarntest::WriteFile(path, closure::File(Order::kHost));
    JEventSource_TARN source(path.c_str());
    EXPECT_EQ(source.GetFilenameRunNumber(), run) << name;
  }
}

TEST(EventSourceGenerator, OffersTheSourceForRawFilesAndNamesTheMissingNetworkSource) {
  const std::string raw = ScratchPath("generator.tarn");
  tarntest::WriteFile(raw, closure::File(Order::kHost));
  const std::string text = ScratchPath("generator.txt");
  tarntest::WriteFile(text, std::vector<uint8_t>{'h', 'e', 'l', 'l', 'o', '\n', 0, 0});
  const std::string missing = ScratchPath("missing.tarn");
  JEventSourceGenerator_TARN generator;
  EXPECT_EQ(generator.CheckOpenable(raw), 0.5);
  EXPECT_EQ(generator.CheckOpenable("RX:station"), 0.1);
  EXPECT_EQ(generator.CheckOpenable("rx:station"), 0.0);
  EXPECT_EQ(generator.CheckOpenable(text), 0.0);
  EXPECT_EQ(generator.CheckOpenable(missing), 0.0);

  ::testing::internal::CaptureStderr();
  EXPECT_THROW(delete generator.MakeJEventSource("RX:station"), std::exception);
  const std::string box = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(box.find("=== ERROR: RX source specified and this was compiled without    ==="),
            std::string::npos);
  ::testing::internal::CaptureStderr();
  EXPECT_THROW(delete generator.MakeJEventSource(missing), std::exception);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

}  // namespace

namespace {

// One block of the flash-250 crate with a configuration bank for its slot 5.
std::vector<uint32_t> ConfiguredFile(const std::vector<uint32_t>& config_bank) {
  using namespace tarntest;
  constexpr uint64_t kFirst = 1;
  std::vector<uint64_t> longs = {kFirst};
  for (uint32_t t = 0; t < kTriggersPerBlock; ++t)
    longs.push_back(1000 * (kFirst + t));
  longs.push_back(static_cast<uint64_t>(kRun) << 32 | 1);
  std::vector<uint32_t> stamps;
  for (uint32_t t = 0; t < kTriggersPerBlock; ++t)
    stamps.insert(stamps.end(), {static_cast<uint32_t>(kFirst + t), 0});
  const Node trigger_bank = Container(
      Node::kBank, 0xFF23, 1, 0x20,
      {Segment64(0, longs), Segment16(0, {1, 1, 1, 1}), Segment32(closure::kF250Crate, stamps)});
  std::vector<Node> banks = {Bank32(1, 1, closure::F250Block(kFirst))};
  if (!config_bank.empty()) banks.push_back(Bank32(85, 1, config_bank));
  const Node crate = BankOfBanks(closure::kF250Crate, kTriggersPerBlock, banks);
  const Node event = BankOfBanks(0xFF50, kTriggersPerBlock, {trigger_bank, crate});
  auto file = Block({Words(event, Order::kHost)}, Order::kHost, 1);
  const auto end = EndBlock(Order::kHost, 2);
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

/// The sample count of the first trigger's pulse integral.
uint32_t IntegralSamples(const std::vector<uint32_t>& config_bank) {
  const std::string path = ScratchPath("source_configured.tarn");
  tarntest::WriteFile(path, ConfiguredFile(config_bank));
  JEventSource_TARN source(path.c_str());
  mota::JEventLoop loop;
  DAQ_init(&loop);
  EXPECT_EQ(source.GetEvent(loop.GetJEvent()), NOERROR);
  loop.GetJEvent().SetJEventLoop(&loop);
  std::vector<const Df250PulseIntegral*> integrals;
  loop.Get(integrals);
  EXPECT_EQ(integrals.size(), 1u);
  const uint32_t samples = integrals.empty() ? 0 : integrals[0]->nsamples_integral;
  source.FreeEvent(loop.GetJEvent());
  return samples;
}

TEST(EventSource, TheIntegralTakesItsSampleCountFromTheConfigurationOnlyWhenReported) {
  const uint32_t decoded = IntegralSamples({});
  constexpr uint32_t kSlot5 = 1u << 5;
  EXPECT_EQ(IntegralSamples({1u << 24 | kSlot5, 0x0503u << 16 | 30}), 30u);
  // A configuration that reports only the pedestal count leaves the decoded count.
  EXPECT_EQ(IntegralSamples({1u << 24 | kSlot5, 0x0504u << 16 | 8}), decoded);
  // A configuration of another slot is not linked.
  EXPECT_EQ(IntegralSamples({1u << 24 | 1u << 6, 0x0503u << 16 | 30}), decoded);
}

}  // namespace

namespace {

TEST(EventSource, ABadBlockHeaderEndsTheSourceAfterTheTriggersBeforeIt) {
  using namespace tarntest;
  std::vector<uint32_t> file;
  for (uint32_t b = 0; b < 2; ++b) {
    const auto block = Block({Words(closure::BuiltEvent(1 + kTriggersPerBlock * b), Order::kHost)},
                             Order::kHost, b + 1);
    file.insert(file.end(), block.begin(), block.end());
  }
  auto bad = Block({Words(closure::BuiltEvent(9), Order::kHost)}, Order::kHost, 3);
  bad[7] = 0x12345678;  // the magic word
  file.insert(file.end(), bad.begin(), bad.end());
  const std::string path = ScratchPath("source_bad_header.tarn");
  WriteFile(path, file);

  JEventSource_TARN source(path.c_str());
  std::set<uint64_t> numbers;
  mota::JEvent event;
  ::testing::internal::CaptureStdout();
  while (source.GetEvent(event) == NOERROR) {
    numbers.insert(event.GetEventNumber());
    source.FreeEvent(event);
  }
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(numbers, (std::set<uint64_t>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_NE(out.find("err_code=4"), std::string::npos);
  EXPECT_NE(out.find("Magic word not valid!"), std::string::npos);
}

}  // namespace

namespace {

/// Two blocks holding three plain events, none of them a built event.
std::string WriteThreeEventFile(const std::string& name) {
  using namespace tarntest;
  const auto event = [](uint32_t w) { return Words(Bank32(0x0001, 0, {w}), Order::kHost); };
  std::vector<uint32_t> file = Block({event(11), event(12)}, Order::kHost, 1);
  const auto second = Block({event(13)}, Order::kHost, 2);
  file.insert(file.end(), second.begin(), second.end());
  const auto end = EndBlock(Order::kHost, 3);
  file.insert(file.end(), end.begin(), end.end());
  const std::string path = ScratchPath(name);
  WriteFile(path, file);
  return path;
}

// The clean-up empties the source once the input has ended and the last
// handed-out event comes back, and only then.
TEST(EventSource, TheLastEventReleasedAfterTheEndCleansTheSourceUp) {
  const std::string path = WriteThreeEventFile("source_three_events.tarn");
  {
    JEventSource_TARN source(path.c_str());
    std::vector<mota::JEvent> events(3);
    ::testing::internal::CaptureStdout();
    for (auto& event : events) {
      ASSERT_EQ(source.GetEvent(event), NOERROR);
      // Decoded as a processing thread would, so the end of the input need not wait for it.
      source.ParseEvents(static_cast<JEventSource_TARN::ObjList*>(event.GetRef()));
    }
    mota::JEvent beyond;
    EXPECT_EQ(source.GetEvent(beyond), NO_MORE_EVENTS_IN_SOURCE);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    source.FreeEvent(events[0]);
    source.FreeEvent(events[1]);
    EXPECT_EQ(source.GetEventSourceDataTypes().size(), 23u);
    source.FreeEvent(events[2]);
    EXPECT_TRUE(source.GetEventSourceDataTypes().empty());
  }
  {
    JEventSource_TARN source(path.c_str());
    mota::JEvent event;
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(source.GetEvent(event), NOERROR);
      source.FreeEvent(event);
    }
    EXPECT_EQ(source.GetEvent(event), NO_MORE_EVENTS_IN_SOURCE);
    EXPECT_EQ(source.GetEventSourceDataTypes().size(), 23u);
  }
}

TEST(EventSource, TheModuleTypeMapIsReportedOnPlainStandardOutput) {
  const std::string map_path = ScratchPath("source_modtype.map");
  {
    std::ofstream map(map_path);
    map << "# found replacement\n9 1\n";
  }
  const std::string path = WriteThreeEventFile("source_with_map.tarn");
  auto app = MakeApplication(path, {"-PTARN:MODTYPE_MAP_FILENAME=" + map_path});
  ::testing::internal::CaptureStdout();
  { JEventSource_TARN source(path.c_str()); }
  const std::string out = ::testing::internal::GetCapturedStdout();
  const std::string report = "Opened Morvane module type translation map: \n   " + map_path +
                             "\n   Read 1 entries\n   type 9 -> type 1\n";
  const std::size_t at = out.find(report);
  ASSERT_NE(at, std::string::npos) << out;
  EXPECT_TRUE(at == 0 || out[at - 1] == '\n') << out;
}

}  // namespace
