// Figures of the framework's request path and event loop:
//   mota.get_cached_ns        a cached Get<T> in a loop with 200 factories (ns a request)
//   mota.get_cached_allocations  heap allocations a cached request makes (none)
//   mota.empty_events_per_s   events through source, buffer, loop and processor (one thread)
//   mota.thread_efficiency    busy time / (wall time x threads), 1 ms events, one thread a core,
//                             reading ahead 4 events a thread
//   mota.thread_efficiency_default_buffer  the same with the default read-ahead of 10 events
#include <MOTA/JApplication.h>
#include <MOTA/JEventLoop.h>
#include <MOTA/JEventProcessor.h>
#include <MOTA/JEventSource.h>
#include <MOTA/JEventSourceGenerator.h>
#include <MOTA/JFactory.h>
#include <MOTA/JStreamLog.h>

#include "AllocationCounter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <streambuf>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template <int N>
class Datum : public mota::JObject {
 public:
  static const char* static_className() {
    static const std::string name = "Datum" + std::to_string(N);
    return name.c_str();
  }
  const char* className() const override { return static_className(); }
};

constexpr int kTypes = 50;
constexpr int kTagsPerType = 4;
const char* const kTags[kTagsPerType] = {"", "TRUTH", "KinFit", "PreSelect"};

template <int N>
void AddFactoriesOf(mota::JEventLoop& loop) {
  for (const char* tag : kTags) {
    auto* factory = new mota::JFactory<Datum<N>>(tag);
    std::vector<Datum<N>*> objects = {new Datum<N>(), new Datum<N>(), new Datum<N>()};
    factory->CopyTo(objects);
    loop.AddFactory(factory);
  }
}

template <int... N>
void AddAllFactories(mota::JEventLoop& loop, std::integer_sequence<int, N...>) {
  (AddFactoriesOf<N>(loop), ...);
}

struct CachedGetFigures {
  double nanoseconds;
  double allocations_per_request;
};

CachedGetFigures CachedGet() {
  mota::JEventLoop loop;
  AddAllFactories(loop, std::make_integer_sequence<int, kTypes>{});
  std::vector<const Datum<kTypes - 1>*> last;
  std::vector<const Datum<17>*> middle;
  last.reserve(8);
  middle.reserve(8);
  constexpr int kRequests = 2'000'000;
  last.clear();
  loop.Get(last, "PreSelect");  // the first request of a type indexes it
  middle.clear();
  loop.Get(middle);
  double best = 1e30;
  const uint64_t allocations_before = HeapAllocations();
  for (int trial = 0; trial < 5; ++trial) {
    const auto start = Clock::now();
    for (int i = 0; i < kRequests / 2; ++i) {
      last.clear();
      loop.Get(last, "PreSelect");
      middle.clear();
      loop.Get(middle);
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    best = std::min(best, ns / kRequests);
  }
  const double allocated = static_cast<double>(HeapAllocations() - allocations_before);
  if (last.size() != 3 || middle.size() != 3) std::fprintf(stderr, "wrong objects served\n");
  return {best, allocated / (5.0 * kRequests)};
}

// A source of `count` events without objects.
class EmptySource : public mota::JEventSource {
 public:
  EmptySource(const std::string& name, uint64_t count)
      : JEventSource(name.c_str()), count_(count) {}
  jerror_t GetEvent(mota::JEvent& event) override {
    if (next_ >= count_) return NO_MORE_EVENTS_IN_SOURCE;
    event.SetEventNumber(++next_);
    event.SetRunNumber(1);
    return NOERROR;
  }

 private:
  uint64_t count_;
  uint64_t next_ = 0;
};

class EmptySourceGenerator : public mota::JEventSourceGenerator {
 public:
  explicit EmptySourceGenerator(uint64_t count) : count_(count) {}
  const char* Description() override { return "empty events"; }
  double CheckOpenable(std::string) override { return 1.0; }
  mota::JEventSource* MakeJEventSource(std::string name) override {
    return new EmptySource(name, count_);
  }

 private:
  uint64_t count_;
};

// Keeps the core busy for `work` per event.
class BusyProcessor : public mota::JEventProcessor {
 public:
  explicit BusyProcessor(std::chrono::microseconds work) : work_(work) {}
  jerror_t evnt(mota::JEventLoop*, uint64_t) override {
    const auto until = Clock::now() + work_;
    while (Clock::now() < until) {
    }
    return NOERROR;
  }

 private:
  std::chrono::microseconds work_;
};

// Seconds to run `events` events of `work` each on `threads` threads, reading ahead at most
// `buffered` events (0: the default of MAX_EVENTS_IN_BUFFER).
double RunSeconds(uint64_t events, std::chrono::microseconds work, int threads, int buffered = 0) {
  char program[] = "mota_benchmarks";
  char source[] = "events";
  char quiet[] = "-PMOTA:BATCH_MODE=1";
  std::string buffer_option = "-PMAX_EVENTS_IN_BUFFER=" + std::to_string(buffered);
  char* argv[] = {program, source, quiet, buffer_option.data(), nullptr};
  mota::JApplication app(buffered > 0 ? 4 : 3, argv);
  app.AddEventSourceGenerator(new EmptySourceGenerator(events));
  BusyProcessor processor(work);
  const auto start = Clock::now();
  app.Run(&processor, threads);
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Swallows the runs' own messages, which would mix with the figures.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

}  // namespace

int main() {
  NullBuffer null_buffer;
  std::streambuf* const standard_output = std::cout.rdbuf(&null_buffer);

  const CachedGetFigures get = CachedGet();

  constexpr uint64_t kEmptyEvents = 300'000;
  const double empty_seconds = RunSeconds(kEmptyEvents, std::chrono::microseconds(0), 1);

  const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  const uint64_t busy_events = 300ull * static_cast<uint64_t>(cores);
  const auto work = std::chrono::microseconds(1000);
  // With every core running a processing thread, the reader thread must wait for a core; a
  // read-ahead of a few events a thread bridges that wait. The default read-ahead (10) is
  // measured too: it starves the threads once they outnumber it.
  const auto efficiency_with = [&](int buffered) {
    const double seconds = RunSeconds(busy_events, work, cores, buffered);
    return static_cast<double>(busy_events) * 1e-3 / (seconds * static_cast<double>(cores));
  };
  const double efficiency = efficiency_with(4 * cores);
  const double efficiency_default_buffer = efficiency_with(0);

  std::cout.rdbuf(standard_output);
  std::printf("mota.get_cached_ns\t%.1f\n", get.nanoseconds);
  std::printf("mota.get_cached_allocations\t%g\n", get.allocations_per_request);
  std::printf("mota.empty_events_per_s\t%.0f\n", static_cast<double>(kEmptyEvents) / empty_seconds);
  std::printf("mota.thread_efficiency\t%.3f\n", efficiency);
  std::printf("mota.thread_efficiency_default_buffer\t%.3f\n", efficiency_default_buffer);
  return 0;
}
