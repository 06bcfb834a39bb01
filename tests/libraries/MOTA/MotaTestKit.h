// Small event sources, data classes and processors for the framework's tests.
#ifndef MOTA_TEST_KIT_H
#define MOTA_TEST_KIT_H

#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JEventSourceGenerator.h>
#include <MOTA/JFactory.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace motatest {

using mota::JEvent;
using mota::JEventLoop;

/// A hit that the test source supplies: `value` = 10 * event number + index.
class TestHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(TestHit)
  explicit TestHit(int v) : value(v) {}
  int value;
};

/// The sum of an event's hits, made by TestSum_factory.
class TestSum : public mota::JObject {
 public:
  MOTA_CLASS_NAME(TestSum)
  explicit TestSum(int v) : value(v) {}
  int value;
};

/// Sums the event's TestHit values.
class TestSum_factory : public mota::JFactory<TestSum> {
 public:
  jerror_t evnt(JEventLoop* loop, int) override {
    std::vector<const TestHit*> hits;
    loop->Get(hits);
    int sum = 0;
    for (const TestHit* hit : hits)
      sum += hit->value;
    _data.push_back(new TestSum(sum));
    return NOERROR;
  }
};

/// Events of "test:<label>:<run>x<count>,<run>x<count>,...": event numbers 1, 2, ...
/// over the runs in order; each event carries (event number % 3) + 1 hits. A
/// label "throwat<k>" throws from GetEvent at its k-th event; "notopen" answers
/// EVENT_SOURCE_NOT_OPEN.
class TestSource : public mota::JEventSource {
 public:
  explicit TestSource(const std::string& name) : JEventSource(name.c_str()) {
    std::istringstream in(name.substr(5));
    std::getline(in, label_, ':');
    std::string run_list;
    std::getline(in, run_list);
    std::istringstream runs(run_list);
    for (std::string item; std::getline(runs, item, ',');) {
      const auto x = item.find('x');
      const int run = std::stoi(item.substr(0, x));
      const int count = std::stoi(item.substr(x + 1));
      for (int i = 0; i < count; ++i)
        runs_.push_back(run);
    }
    if (label_.compare(0, 7, "throwat") == 0) throw_at_ = std::stoi(label_.substr(7));
  }
  const char* className() override { return "TestSource"; }

  jerror_t GetEvent(JEvent& event) override {
    if (label_ == "notopen") return EVENT_SOURCE_NOT_OPEN;
    if (next_ >= runs_.size()) return NO_MORE_EVENTS_IN_SOURCE;
    const size_t in_progress = NumberInProgress();  // this read included
    if (in_progress > max_in_progress) max_in_progress = in_progress;
    if (throw_at_ > 0 && next_ + 1 == static_cast<size_t>(throw_at_)) {
      throw mota::JException("damaged record in " + label_);
    }
    event.SetRunNumber(runs_[next_]);
    event.SetEventNumber(++next_);
    ++Nevents_read;
    return NOERROR;
  }

  jerror_t GetObjects(JEvent& event, mota::JFactory_base* factory) override {
    if (std::string(factory->GetDataClassName()) != "TestHit") return OBJECT_NOT_AVAILABLE;
    std::vector<TestHit*> hits;
    const int n = static_cast<int>(event.GetEventNumber() % 3) + 1;
    for (int i = 0; i < n; ++i)
      hits.push_back(new TestHit(10 * static_cast<int>(event.GetEventNumber()) + i));
    return dynamic_cast<mota::JFactory<TestHit>&>(*factory).CopyTo(hits);
  }

  const std::string& label() const { return label_; }
  /// The most events of one source read and not yet freed, over every test source.
  static inline std::atomic<size_t> max_in_progress{0};

 private:
  std::string label_;
  std::vector<int> runs_;
  size_t next_ = 0;
  int throw_at_ = 0;
};

class TestSourceGenerator : public mota::JEventSourceGenerator {
 public:
  const char* className() override { return "TestSourceGenerator"; }
  const char* Description() override { return "test events"; }
  double CheckOpenable(std::string source) override {
    return source.compare(0, 5, "test:") == 0 ? 0.5 : 0.0;
  }
  mota::JEventSource* MakeJEventSource(std::string source) override {
    if (source.find(":broken:") != std::string::npos) {
      throw mota::JException("cannot open " + source);
    }
    return new TestSource(source);
  }
};

/// Adds a plain TestHit factory and a TestSum_factory to every loop.
class TestFactoryGenerator : public mota::JFactoryGenerator {
 public:
  jerror_t GenerateFactories(JEventLoop* loop) override {
    loop->AddFactory(new mota::JFactory<TestHit>());
    loop->AddFactory(new TestSum_factory());
    return NOERROR;
  }
};

/// Records every event it sees, and its run steps, under its own lock.
class RecordingProcessor : public mota::JEventProcessor {
 public:
  jerror_t init() override { return Note("init"); }
  jerror_t brun(JEventLoop*, int32_t run) override { return Note("brun " + std::to_string(run)); }
  jerror_t evnt(JEventLoop* loop, uint64_t eventnumber) override {
    const TestSum* sum = nullptr;
    loop->GetSingle(sum);
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string source = loop->GetJEvent().GetJEventSource()->GetSourceName();
    events.emplace_back(source, eventnumber);
    sums[{source, eventnumber}] = sum->value;
    return NOERROR;
  }
  jerror_t erun() override { return Note("erun"); }
  jerror_t fini() override { return Note("fini"); }

  std::vector<std::pair<std::string, uint64_t>> events;
  std::map<std::pair<std::string, uint64_t>, int> sums;
  std::vector<std::string> steps;

 private:
  jerror_t Note(const std::string& step) {
    std::lock_guard<std::mutex> lock(mutex_);
    steps.push_back(step);
    return NOERROR;
  }
  std::mutex mutex_;
};

/// An application with the test generators and the given arguments.
inline std::unique_ptr<mota::JApplication> MakeApplication(std::vector<std::string> args) {
  static std::vector<std::vector<char>> storage;
  std::vector<char*> argv;
  args.insert(args.begin(), "test_MOTA");
  storage.clear();
  for (const std::string& arg : args)
    storage.emplace_back(arg.begin(), arg.end());
  for (auto& text : storage) {
    text.push_back('\0');
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  auto app = std::make_unique<mota::JApplication>(static_cast<int>(args.size()), argv.data());
  app->AddEventSourceGenerator(new TestSourceGenerator());
  app->AddFactoryGenerator(new TestFactoryGenerator());
  return app;
}

}  // namespace motatest

#endif
