// The sample generator as the jobs of a farm run it: jobs of one run, each from its own first
// event number, merge without a repeated (run, event) pair; jobs without --seed differ; and every
// file records its seed and the command line that writes it again, byte for byte.
#include "ProgramProcess.h"

#include <ZOHM/zohm_s.hpp>

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kProgramSeconds = 300;
constexpr int kEvents = 15;

struct Provenance {
  std::vector<std::pair<int, int>> run_and_event;
  std::set<uint64_t> seeds;
  std::vector<int> places;  ///< each event's place in its job
  std::string settings;     ///< the first record's command line
};

Provenance ReadProvenance(const std::string& path) {
  Provenance p;
  const sample::StreamReading reading = sample::ReadSimulatedEvents(path, [&](zohm_s::ZOHM& r) {
    zohm_s::PhysicsEvent& event = r.getPhysicsEvents().front();
    p.run_and_event.emplace_back(event.getRunNo(), event.getEventNo());
    for (zohm_s::Random& random : r.getRandoms()) {
      p.seeds.insert(static_cast<uint64_t>(static_cast<uint32_t>(random.getSeed2())) << 32 |
                     static_cast<uint32_t>(random.getSeed1()));
      p.places.push_back(random.getSeed3());
    }
    for (zohm_s::Geometry& geometry : r.getGeometrys())
      p.settings = geometry.getMd5smear();
  });
  EXPECT_EQ(reading.error, "") << path;
  return p;
}

std::string Bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// The words of a command line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::istringstream in(line);
  return {std::istream_iterator<std::string>(in), std::istream_iterator<std::string>()};
}

class SampleJobs : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("sample-jobs-" + std::to_string(getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  sample::ProgramResult Sample(std::vector<std::string> arguments) const {
    arguments.insert(arguments.begin(), std::string(VEXMOOR_BIN_DIR) + "/vexmoor_sample");
    return sample::RunProgram(arguments, folder_.string(), kProgramSeconds);
  }
  fs::path folder_;
};

TEST_F(SampleJobs, JobsOfOneRunNumberTheirEventsApartAndRecordWhatReproducesThem) {
  const std::string events = std::to_string(kEvents);
  for (const char* job : {"1", "2"}) {
    const std::string first = std::to_string(1 + (std::stoi(job) - 1) * kEvents);
    const sample::ProgramResult made =
        Sample({"--events", events, "--run", "30100", "--first-event", first, "--channel", "omega",
                std::string("job") + job + ".zohm"});
    ASSERT_EQ(made.status, 0) << made.output;
  }
  const Provenance one = ReadProvenance((folder_ / "job1.zohm").string());
  const Provenance two = ReadProvenance((folder_ / "job2.zohm").string());

  std::set<std::pair<int, int>> merged(one.run_and_event.begin(), one.run_and_event.end());
  merged.insert(two.run_and_event.begin(), two.run_and_event.end());
  EXPECT_EQ(merged.size(), 2u * kEvents);
  EXPECT_EQ(merged.begin()->first, 30100);
  EXPECT_EQ(*merged.begin(), std::make_pair(30100, 1));
  EXPECT_EQ(*merged.rbegin(), std::make_pair(30100, 2 * kEvents));

  // Without --seed each job draws its own seed, the same in every record of its file.
  ASSERT_EQ(one.seeds.size(), 1u);
  ASSERT_EQ(two.seeds.size(), 1u);
  EXPECT_NE(*one.seeds.begin(), *two.seeds.begin());
  EXPECT_TRUE(Bytes(folder_ / "job1.zohm") != Bytes(folder_ / "job2.zohm"));
  ASSERT_EQ(one.places.size(), static_cast<std::size_t>(kEvents));
  EXPECT_EQ(one.places.front(), 1);
  EXPECT_EQ(one.places.back(), kEvents);

  // The recorded command line, run again into another file, writes the same bytes.
  std::vector<std::string> again = Words(two.settings);
  ASSERT_GT(again.size(), 1u) << two.settings;
  ASSERT_EQ(again.front(), "vexmoor_sample");
  again.erase(again.begin());
  again.push_back("again.zohm");
  const sample::ProgramResult remade = Sample(again);
  ASSERT_EQ(remade.status, 0) << remade.output;
  EXPECT_TRUE(Bytes(folder_ / "again.zohm") == Bytes(folder_ / "job2.zohm")) << two.settings;
}

TEST_F(SampleJobs, HelpIsNoError) {
  const sample::ProgramResult help = Sample({"--help"});
  EXPECT_EQ(help.status, 0) << help.output;
  EXPECT_NE(help.output.find("--first-event N"), std::string::npos) << help.output;
}

}  // namespace
