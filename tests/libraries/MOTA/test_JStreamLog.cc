#include <MOTA/JException.h>
#include <MOTA/JStreamLog.h>

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    lines.push_back(line);
  return lines;
}

TEST(JStreamLog, EachLineCarriesStampsAndTag) {
  std::ostringstream sink;
  {
    mota::JStreamLog log(sink, "TEST >>");
    log << " value " << 42 << endMsg;
    log << " unfinished";  // never ended: not written
    log.SetThreadstampFlag();
    log.SetTimestampFlag();
    log << "two\nlines" << std::endl;
  }
  const auto lines = Lines(sink.str());
  ASSERT_EQ(lines.size(), 3u) << sink.str();
  EXPECT_EQ(lines[0], "TEST >> value 42");
  const std::regex stamped(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \[thread \d+\] TEST >>.*)");
  EXPECT_TRUE(std::regex_match(lines[1], stamped)) << lines[1];
  EXPECT_NE(lines[1].find("TEST >> unfinishedtwo"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("TEST >>lines"), std::string::npos) << lines[2];
}

TEST(JStreamLog, LinesOfManyThreadsNeverInterleave) {
  std::ostringstream sink;
  constexpr int kThreads = 8;
  constexpr int kLines = 200;
  {
    mota::JStreamLog log(sink, ">>");
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&log, t] {
        for (int i = 0; i < kLines; ++i) {
          log << " thread " << t << " line " << i << " end" << endMsg;
        }
      });
    }
    for (auto& thread : threads)
      thread.join();
  }
  const auto lines = Lines(sink.str());
  ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
  const std::regex whole(R"(>> thread \d line \d+ end)");
  for (const auto& line : lines)
    ASSERT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(JStreamLog, DestroyedLogsLeaveNoStateBehind) {
  // A program that makes a log per file keeps no state of the logs it has destroyed, and the
  // half-written line of a log that lives on survives them.
  std::ostringstream kept_sink;
  mota::JStreamLog kept(kept_sink, "KEPT >>");
  kept << " begun";
  const auto heap_in_use = [] { return mallinfo2().uordblks; };
  const auto make_and_drop = [](int count) {
    for (int i = 0; i < count; ++i) {
      std::ostringstream sink;
      mota::JStreamLog log(sink, "FILE >>");
      log << " opened " << i << endMsg;
      log << " unfinished " << i;
    }
  };
  make_and_drop(100);
  const size_t before = heap_in_use();
  make_and_drop(10000);
  EXPECT_LT(heap_in_use(), before + 64 * 1024) << "the state of destroyed logs is kept";
  kept << " and ended" << endMsg;
  EXPECT_EQ(kept_sink.str(), "KEPT >> begun and ended\n");
}

TEST(JStreamLog, LinesWrittenDuringExitStillArrive) {
  // Functions run at exit, like destructors of static objects, come after the
  // main thread's own state is gone.
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        std::atexit([] { jerr << " written at exit " << 7 << endMsg; });
        std::exit(0);
      },
      testing::ExitedWithCode(0), "MOTA ERROR>> written at exit 7");
}

TEST(JException, CarriesTextCodeSourceAndStack) {
  try {
    throw mota::JException("broken table", 7, "file.cc", 12);
  } catch (const std::exception& e) {
    EXPECT_STREQ(e.what(), "broken table");
    const auto& je = dynamic_cast<const mota::JException&>(e);
    EXPECT_EQ(je.GetCode(), 7);
    std::ostringstream printed;
    printed << je;
    EXPECT_EQ(printed.str(), "broken table (file.cc:12)");
    EXPECT_FALSE(je.GetStackTrace().empty());
  }
}

}  // namespace
