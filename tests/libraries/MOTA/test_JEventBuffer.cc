#include <MOTA/JEventBuffer.h>

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace {

using mota::JEvent;
using mota::JEventBuffer;

JEvent Event(uint64_t number, int32_t run) {
  JEvent event;
  event.SetEventNumber(number);
  event.SetRunNumber(run);
  return event;
}

TEST(JEventBuffer, HandsOutEachEventOnceAndNeverTwoRunsAtOnce) {
  constexpr uint64_t kEvents = 2000;
  JEventBuffer buffer(5);
  std::thread reader([&buffer] {
    for (uint64_t n = 1; n <= kEvents; ++n)
      buffer.Push(Event(n, static_cast<int32_t>(1 + n / 150)));
    buffer.EndOfInput();
  });
  std::mutex mutex;
  std::map<int32_t, int> in_processing;
  std::multiset<uint64_t> seen;
  int overlaps = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&] {
      JEvent event;
      while (buffer.Pop(event)) {
        {
          std::lock_guard<std::mutex> lock(mutex);
          for (const auto& [run, count] : in_processing) {
            if (count > 0 && run != event.GetRunNumber()) ++overlaps;
          }
          ++in_processing[event.GetRunNumber()];
          seen.insert(event.GetEventNumber());
        }
        std::this_thread::yield();
        {
          std::lock_guard<std::mutex> lock(mutex);
          --in_processing[event.GetRunNumber()];
        }
        buffer.Done();
      }
    });
  }
  reader.join();
  for (auto& worker : workers)
    worker.join();
  EXPECT_EQ(overlaps, 0);
  ASSERT_EQ(seen.size(), kEvents);
  EXPECT_EQ(seen.count(1), 1u);
  EXPECT_EQ(std::set<uint64_t>(seen.begin(), seen.end()).size(), kEvents);
}

TEST(JEventBuffer, QuitReleasesWaitingThreadsAndKeepsTheRest) {
  JEventBuffer buffer(2);
  JEvent event;
  std::thread consumer([&buffer] {
    JEvent taken;
    JEventBuffer& b = buffer;
    while (b.Pop(taken))
      b.Done();
  });
  std::thread producer([&buffer] {
    for (uint64_t n = 1;; ++n) {
      if (!buffer.Push(Event(n, 1))) break;
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  buffer.Quit();
  consumer.join();
  producer.join();
  EXPECT_FALSE(buffer.Pop(event));
  EXPECT_FALSE(buffer.Push(Event(1, 1)));
  EXPECT_LE(buffer.TakeRemaining().size(), 2u);
}

TEST(JEventBuffer, RunNumberOverrideAppliesToEveryEvent) {
  JEventBuffer buffer(4);
  buffer.SetRunNumberOverride(42);
  buffer.Push(Event(1, 7));
  buffer.Push(Event(2, 8));
  buffer.EndOfInput();
  JEvent event;
  std::vector<int32_t> runs;
  while (buffer.Pop(event)) {
    runs.push_back(event.GetRunNumber());
    buffer.Done();
  }
  EXPECT_EQ(runs, (std::vector<int32_t>{42, 42}));
}

}  // namespace
