#include "MotaTestKit.h"

#include <MOTA/JFatalError.h>
#include <MOTA/JParameterManager.h>
#include <MOTA/JStopSignals.h>
#include <MOTA/JStreamLog.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <thread>
#include <type_traits>

namespace {

using motatest::MakeApplication;
using motatest::RecordingProcessor;
using motatest::TestSum;

static_assert(!std::is_copy_constructible_v<mota::JApplication>);
static_assert(!std::is_copy_assignable_v<mota::JApplication>);

// Event numbers 1..n of each named source, the closed form of what a run must see.
std::multiset<std::pair<std::string, uint64_t>> Expected(
    const std::vector<std::pair<std::string, uint64_t>>& sources) {
  std::multiset<std::pair<std::string, uint64_t>> all;
  for (const auto& [name, count] : sources) {
    for (uint64_t event = 1; event <= count; ++event)
      all.emplace(name, event);
  }
  return all;
}

int ExpectedSum(uint64_t event) {
  const int n = static_cast<int>(event % 3) + 1;
  return n * 10 * static_cast<int>(event) + n * (n - 1) / 2;
}

TEST(JApplication, EveryEventOfEverySourceIsProcessedOnceWithOneAndFourThreads) {
  const std::vector<std::pair<std::string, uint64_t>> sources = {
      {"test:a:1x40,2x25", 65}, {"test:b:7x1", 1}, {"test:c:3x120", 120}};
  for (const int nthreads : {1, 4}) {
    auto app = MakeApplication(
        {sources[0].first, sources[1].first, sources[2].first, "-PMAX_EVENTS_IN_BUFFER=3"});
    RecordingProcessor processor;
    EXPECT_EQ(app->Run(&processor, nthreads), 0);
    const std::multiset<std::pair<std::string, uint64_t>> seen(processor.events.begin(),
                                                               processor.events.end());
    EXPECT_EQ(seen, Expected(sources)) << nthreads << " threads";
    for (const auto& [key, sum] : processor.sums)
      EXPECT_EQ(sum, ExpectedSum(key.second));
    EXPECT_EQ(app->GetNEvents(), 186u);
  }
}

TEST(JApplication, RunStepsFollowTheRunsOfTheInput) {
  for (const int nthreads : {1, 4}) {
    auto app = MakeApplication({"test:a:1x30,2x30", "test:b:2x10,3x30"});
    RecordingProcessor processor;
    EXPECT_EQ(app->Run(&processor, nthreads), 0);
    const std::vector<std::string> expected = {"init", "brun 1", "erun", "brun 2",
                                               "erun", "brun 3", "erun", "fini"};
    EXPECT_EQ(processor.steps, expected) << nthreads << " threads";
  }
}

// Takes its time, so that the reader fills the buffer.
class SlowProcessor : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop*, uint64_t) override {
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return NOERROR;
  }
};

TEST(JApplication, TheReaderReadsAheadAtMostTheBufferSize) {
  for (const int buffer : {1, 10}) {
    motatest::TestSource::max_in_progress = 0;
    auto app =
        MakeApplication({"test:a:1x200", "-PMAX_EVENTS_IN_BUFFER=" + std::to_string(buffer)});
    SlowProcessor processor;
    EXPECT_EQ(app->Run(&processor, 3), 0);
    // Buffered, being processed by the three threads, and the one being read.
    EXPECT_LE(motatest::TestSource::max_in_progress, static_cast<size_t>(buffer + 3 + 1));
    EXPECT_GE(motatest::TestSource::max_in_progress, static_cast<size_t>(buffer));
  }
}

TEST(JApplication, RunNumberParameterReplacesTheEventsRun) {
  auto app = MakeApplication({"test:a:1x5,2x5", "-PRUNNUMBER=42"});
  RecordingProcessor processor;
  EXPECT_EQ(app->Run(&processor, 2), 0);
  EXPECT_EQ(processor.steps, (std::vector<std::string>{"init", "brun 42", "erun", "fini"}));
}

// Throws from evnt at event `fail_at`.
class Throwing_factory : public mota::JFactory<TestSum> {
 public:
  explicit Throwing_factory(uint64_t fail_at) : JFactory<TestSum>("throwing"), fail_at_(fail_at) {}
  jerror_t evnt(mota::JEventLoop*, int event) override {
    if (static_cast<uint64_t>(event) == fail_at_)
      throw mota::JException("bad calibration constant");
    return NOERROR;
  }

 private:
  uint64_t fail_at_;
};

class ThrowingGenerator : public mota::JFactoryGenerator {
 public:
  jerror_t GenerateFactories(mota::JEventLoop* loop) override {
    return loop->AddFactory(new Throwing_factory(17));
  }
};

class AskThrowing : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const TestSum*> sums;
    loop->Get(sums, "throwing");
    return NOERROR;
  }
  jerror_t fini() override {
    finished = true;
    return NOERROR;
  }
  bool finished = false;
};

TEST(JApplication, FactoryExceptionPrintsTheErrorCallStackAndFailsTheRun) {
  for (const int nthreads : {1, 4}) {
    auto app = MakeApplication({"test:a:1x1000"});
    app->AddFactoryGenerator(new ThrowingGenerator());
    AskThrowing processor;
    testing::internal::CaptureStderr();
    const int status = app->Run(&processor, nthreads);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0);
    EXPECT_TRUE(processor.finished);
    EXPECT_NE(errors.find("Exception in event 17 of run 1: bad calibration constant"),
              std::string::npos)
        << errors;
    EXPECT_NE(errors.find("TestSum:\"throwing (evnt)\""), std::string::npos) << errors;
    EXPECT_LT(app->GetNEvents(), 1000u);
  }
}

TEST(JApplication, SourceFailuresAreReportedAndTheOtherSourcesStillRead) {
  struct Case {
    const char* bad_source;
    const char* message;
    uint64_t events_of_bad_source;
  };
  const Case cases[] = {
      {"test:throwat4:1x10", "damaged record in throwat4", 3},
      {"test:broken:1x10", "Unable to open event source \"test:broken:1x10\"", 0},
      {"test:notopen:1x10", "Unable to open event source \"test:notopen:1x10\"", 0},
      {"nosuchkind.dat", "Unable to open event source \"nosuchkind.dat\"", 0},
  };
  for (const Case& c : cases) {
    auto app = MakeApplication({c.bad_source, "test:good:1x20"});
    RecordingProcessor processor;
    testing::internal::CaptureStderr();
    const int status = app->Run(&processor, 2);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(status, 0) << c.bad_source;
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(processor.events.size(), 20 + c.events_of_bad_source) << c.bad_source;
  }
}

TEST(JApplication, NoValidSourceIsSaid) {
  auto app = MakeApplication({"macro.mac"});
  testing::internal::CaptureStderr();
  EXPECT_NE(app->Run(nullptr, 1), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("  xxxxxxxxxxxx  Unable to open event source \"macro.mac\"!  xxxxxxxxxxxx"),
            std::string::npos);
  EXPECT_NE(errors.find("   xxxxxxxxxxxx  NO VALID EVENT SOURCES GIVEN !!!   xxxxxxxxxxxx  "),
            std::string::npos);
}

TEST(JApplication, EventSourceTypeSelectsTheGeneratorByClassOrDescription) {
  for (const std::string type : {"TestSourceGenerator", "test events", "other"}) {
    auto app = MakeApplication({"test:a:1x3", "-PEVENT_SOURCE_TYPE=" + type});
    RecordingProcessor processor;
    testing::internal::CaptureStderr();
    const int status = app->Run(&processor, 1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(status == 0, type != "other") << type;
    EXPECT_EQ(processor.events.size(), type == "other" ? 0u : 3u);
  }
}

TEST(JApplication, BadConfigurationNamesWhereTheValueCameFrom) {
  {
    auto app = MakeApplication({"test:a:1x3", "-PNTHREADS=four"});
    testing::internal::CaptureStderr();
    EXPECT_NE(app->Run(nullptr, 1), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("\"four\""), std::string::npos) << errors;
    EXPECT_NE(errors.find("NTHREADS"), std::string::npos) << errors;
  }
  {
    std::ofstream("test_app_bad.config") << "NTHREADS 2\nMAX_EVENTS_IN_BUFFER -3\n";
    auto app = MakeApplication({"test:a:1x3", "--config=test_app_bad.config"});
    testing::internal::CaptureStderr();
    EXPECT_NE(app->Run(nullptr, 1), 0);
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("test_app_bad.config:2"), std::string::npos) << errors;
    std::remove("test_app_bad.config");
  }
  {
    auto app = MakeApplication({"-Pnovalue"});
    testing::internal::CaptureStderr();
    EXPECT_NE(app->Run(nullptr, 1), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("-Pnovalue"), std::string::npos);
  }
}

TEST(JApplication, CommandLineValuesWinOverConfigurationFiles) {
  std::ofstream("test_app.config") << "MAX_EVENTS_IN_BUFFER 7\nRUNNUMBER 5\n";
  auto app = MakeApplication({"-PRUNNUMBER=9", "--config=test_app.config", "test:a:1x2"});
  RecordingProcessor processor;
  EXPECT_EQ(app->Run(&processor, 1), 0);
  std::remove("test_app.config");
  EXPECT_EQ(processor.steps, (std::vector<std::string>{"init", "brun 9", "erun", "fini"}));
  int buffer = 0;
  app->GetJParameterManager()->GetParameter("MAX_EVENTS_IN_BUFFER", buffer);
  EXPECT_EQ(buffer, 7);
}

TEST(JApplication, InitRunsOnce) {
  auto app = MakeApplication({});
  testing::internal::CaptureStderr();
  app->Init();
  EXPECT_THROW(app->Init(), mota::JException);
  app->Fini();
  testing::internal::GetCapturedStderr();
}

TEST(JApplication, NamedLocks) {
  auto app = MakeApplication({});
  app->WriteLock("RESTWriter");
  app->Unlock("RESTWriter");
  app->ReadLock("RESTWriter");
  app->ReadLock("RESTWriter");  // readers share
  app->Unlock("RESTWriter");
  app->Unlock("RESTWriter");
  app->Lock();
  app->Unlock();
  app->RootWriteLock();
  app->RootUnLock();
  try {
    app->Unlock("nosuchlock");
    FAIL() << "no exception";
  } catch (const mota::JException& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to find lock \"nosuchlock\" for unlocking!");
  }
}

// Counts its loops' ends; its destructor checks that every loop had ended.
std::atomic<int> loops_ended{0};
std::atomic<int> early_deaths{0};
int expected_loops = 0;

class Lifetime_factory : public mota::JFactory<TestSum> {
 public:
  Lifetime_factory() : JFactory<TestSum>("lifetime") {}
  jerror_t evnt(mota::JEventLoop*, int) override { return NOERROR; }
  jerror_t fini() override {
    ++loops_ended;
    return NOERROR;
  }
  ~Lifetime_factory() override {
    if (loops_ended != expected_loops) ++early_deaths;
  }
};

// Slow enough that every thread gets events, so that every loop's factory runs.
class AskLifetime : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const TestSum*> sums;
    loop->Get(sums, "lifetime");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return NOERROR;
  }
};

TEST(JApplication, EveryLoopsFactoriesLiveUntilAllThreadsHaveFinished) {
  loops_ended = 0;
  early_deaths = 0;
  expected_loops = 4;
  auto app = MakeApplication({"test:a:1x200"});
  app->AddFactoryGenerator(new mota::JFactoryGeneratorT<Lifetime_factory>());
  AskLifetime processor;
  EXPECT_EQ(app->Run(&processor, 4), 0);
  EXPECT_EQ(loops_ended, 4);
  EXPECT_EQ(early_deaths, 0);
}

// Raises a signal at its 10th event, twice; the run then ends with the processors finished.
class Interrupting : public RecordingProcessor {
 public:
  explicit Interrupting(int signal) : signal_(signal) {}
  jerror_t evnt(mota::JEventLoop* loop, uint64_t event) override {
    if (++count_ == 10) {
      std::raise(signal_);
      std::raise(signal_);  // noted only: the files are being closed
    }
    return RecordingProcessor::evnt(loop, event);
  }

 private:
  int signal_;
  std::atomic<int> count_{0};
};

TEST(JApplication, AStopSignalFinishesTheEventsInHandAndEndsWithItsStatus) {
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGUSR1, SIGUSR2, SIGALRM}) {
    auto app = MakeApplication({"test:a:1x100000"});
    Interrupting processor(signal);
    testing::internal::CaptureStderr();
    EXPECT_EQ(app->Run(&processor, 2), 128 + signal) << signal;
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app->RunHasResults()) << signal;
    EXPECT_LT(processor.events.size(), 1000u) << signal;
    EXPECT_GE(processor.events.size(), 10u) << signal;
    ASSERT_GE(processor.steps.size(), 2u) << signal;
    EXPECT_EQ(processor.steps.back(), "fini") << signal;
    EXPECT_EQ(processor.steps[processor.steps.size() - 2], "erun") << signal;
  }
}

// What the program does after its job's scope (the rest of main, the teardown of the application
// and the libraries) is part of a stopped job's end: a signal then must not end the process by
// the handler the scope had replaced. A scope that no signal stopped gives that handler back.
TEST(JStopSignalsDeathTest, AStoppedJobOnlyNotesSignalsUntilTheProcessEnds) {
  EXPECT_EXIT(
      {
        std::signal(SIGINT, SIG_DFL);
        {
          const mota::JStopSignalScope job;
          std::raise(SIGTERM);
        }
        std::raise(SIGINT);
        std::exit(128 + SIGTERM);
      },
      testing::ExitedWithCode(128 + SIGTERM), "SIGINT: already finishing the events in hand");
  EXPECT_EXIT(
      {
        std::signal(SIGINT, SIG_DFL);
        { const mota::JStopSignalScope job; }
        std::raise(SIGINT);
        std::exit(0);
      },
      testing::KilledBySignal(SIGINT), "");
}

// Every thread meets the same condition the run cannot go on after, from the fifth event on.
class MeetingAFatalCondition : public RecordingProcessor {
 public:
  jerror_t evnt(mota::JEventLoop*, uint64_t event) override {
    if (event >= 5) throw mota::JFatalError("The table \"X/y\" is missing");
    return NOERROR;
  }
};

TEST(JApplication, AFatalConditionOnEveryThreadIsReportedOnceAndItsStatusReturned) {
  auto app = MakeApplication({"test:a:1x1000"});
  MeetingAFatalCondition processor;
  testing::internal::CaptureStderr();
  EXPECT_EQ(app->Run(&processor, 4), -1);
  const std::string errors = testing::internal::GetCapturedStderr();
  size_t reports = 0;
  for (size_t at = errors.find("X/y"); at != std::string::npos; at = errors.find("X/y", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << errors;
  EXPECT_EQ(errors.find("call stack"), std::string::npos) << errors;
  EXPECT_FALSE(app->RunHasResults());
  EXPECT_EQ(processor.steps.back(), "fini");
}

}  // namespace
