// The programs that write files, ended before their work is done: interrupted by SIGINT in the
// middle of a long job, each must end by itself and leave files that read to their last whole
// record; given too little room on the disk, each must name the file it could not write and
// end with a non-zero status.
#include "ProgramProcess.h"

#include <TFile.h>
#include <TH1.h>
#include <TTree.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kProgramSeconds = 300;
constexpr int kSampleEvents = 40;

std::string Program(const char* name) {
  return std::string(VEXMOOR_BIN_DIR) + "/" + name;
}

/// A sample of omega events and its summary file, made once for every test, and a folder of
/// each test's own.
class ProgramEndings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = fs::temp_directory_path() / ("program-endings-" + std::to_string(getpid()));
    fs::remove_all(inputs_);
    fs::create_directories(inputs_);
    const sample::ProgramResult made =
        sample::RunProgram({Program("vexmoor_sample"), "--seed", "5", "--events",
                            std::to_string(kSampleEvents), "--channel", "omega", "sample.zohm"},
                           inputs_.string(), kProgramSeconds);
    ASSERT_EQ(made.status, 0) << made.output;
    const sample::ProgramResult summary = sample::RunProgram(
        {Program("vexmoor_reco"), "--plugin=summary", "-POUTPUT_FILENAME=reco.root",
         "-Prest:FILENAME=sample_rest", "sample.zohm"},
        inputs_.string(), kProgramSeconds);
    ASSERT_EQ(summary.status, 0) << summary.output;
  }
  static void TearDownTestSuite() { fs::remove_all(inputs_); }

  void SetUp() override {
    folder_ = inputs_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }

  /// The reconstruction's command line over `input` of the inputs' folder, read `repeats` times
  /// in a row to make a long job of it.
  static std::vector<std::string> Reco(std::vector<std::string> options, const char* input,
                                       int repeats) {
    options.insert(options.begin(), Program("vexmoor_reco"));
    for (int i = 0; i < repeats; ++i)
      options.push_back((inputs_ / input).string());
    return options;
  }

  /// Starts `arguments`, waits until `trigger` exists and then `settle` seconds more, and
  /// interrupts it; the way it ended.
  sample::ProgramResult Interrupt(const std::vector<std::string>& arguments,
                                  const std::string& trigger, double settle) const {
    sample::ProgramProcess process(arguments, folder_.string());
    EXPECT_TRUE(sample::WaitForFile(File(trigger), 0, kProgramSeconds)) << trigger;
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    EXPECT_TRUE(process.Running()) << "the job ended before it could be interrupted";
    process.Send(SIGINT);
    return process.Wait(kProgramSeconds);
  }

  std::string File(const std::string& name) const { return (folder_ / name).string(); }

  static fs::path inputs_;
  fs::path folder_;
};

fs::path ProgramEndings::inputs_;

/// A program that ended by itself, not by a signal nor by being killed.
void ExpectEndedByItself(const sample::ProgramResult& result) {
  EXPECT_FALSE(result.hung) << result.output;
  EXPECT_TRUE(result.exited) << "ended by signal " << result.signal << "\n" << result.output;
}

/// The ROOT file opens without recovery; its histogram `name` is there.
void ExpectReadableRootFile(const std::string& path, const char* histogram) {
  std::unique_ptr<TFile> file(TFile::Open(path.c_str()));
  ASSERT_TRUE(file && !file->IsZombie()) << path;
  EXPECT_FALSE(file->TestBit(TFile::kRecovered)) << path;
  EXPECT_NE(file->Get<TH1>(histogram), nullptr) << path << " " << histogram;
}

TEST_F(ProgramEndings, SigintLeavesTheSampleReadableToItsLastEvent) {
  const sample::ProgramResult result = Interrupt(
      {Program("vexmoor_sample"), "--events", "10000000", "--channel", "gamma", "long.zohm"},
      "long.zohm", 2.0);
  ExpectEndedByItself(result);
  EXPECT_EQ(result.status, 128 + SIGINT) << "an interrupted sample is not a whole one\n"
                                         << result.output;
  const sample::StreamReading reading = sample::ReadSimulatedEvents(File("long.zohm"));
  EXPECT_EQ(reading.error, "");
  EXPECT_GT(reading.records, 0);
  EXPECT_LT(reading.records, 10000000);
}

TEST_F(ProgramEndings, SigintLeavesTheSummaryAndTheHistogramsReadable) {
  const sample::ProgramResult result =
      Interrupt(Reco({"--plugin=summary", "--plugin=hits", "--nthreads=2",
                      "-POUTPUT_FILENAME=hits.root", "-Prest:FILENAME=long_rest"},
                     "sample.zohm", 200),
                "long_rest.zohm", 2.0);
  ExpectEndedByItself(result);
  const sample::StreamReading reading = sample::ReadSummaries(File("long_rest.zohm"));
  EXPECT_EQ(reading.error, "");
  EXPECT_GT(reading.records, 1);  // the marker and at least one event
  EXPECT_LT(reading.records, kSampleEvents * 200 + 1);
  ExpectReadableRootFile(File("hits.root"), "hits/cdc_t");
}

TEST_F(ProgramEndings, SigintLeavesTheAnalysisHistogramsAndTreeReadable) {
  const sample::ProgramResult result =
      Interrupt(Reco({"--plugin=omega", "--nthreads=2", "-POUTPUT_FILENAME=zt_root.root"},
                     "sample_rest.zohm", 2000),
                "tree_omega.root", 3.0);
  ExpectEndedByItself(result);
  ExpectReadableRootFile(File("zt_root.root"), "omega/NumEvents");
  std::unique_ptr<TFile> histograms(TFile::Open(File("zt_root.root").c_str()));
  if (histograms && !histograms->IsZombie()) {
    const TH1* events = histograms->Get<TH1>("omega/NumEvents");
    ASSERT_NE(events, nullptr);
    EXPECT_GT(events->GetBinContent(1), 0);
    EXPECT_LT(events->GetBinContent(1), kSampleEvents * 2000);
  }
  std::unique_ptr<TFile> trees(TFile::Open(File("tree_omega.root").c_str()));
  ASSERT_TRUE(trees && !trees->IsZombie());
  EXPECT_FALSE(trees->TestBit(TFile::kRecovered));
  TTree* tree = trees->Get<TTree>("omega_Tree");
  ASSERT_NE(tree, nullptr);
  for (Long64_t entry = 0; entry < tree->GetEntries(); ++entry)
    ASSERT_GT(tree->GetEntry(entry), 0) << "entry " << entry;
}

/// A program given too little room for one of its files, and the file it must name.
struct FullDisk {
  const char* what;
  std::vector<std::string> arguments;
  long room;  ///< bytes a file may hold
  const char* file;
};

TEST_F(ProgramEndings, AFullDiskIsNamedAndFailsTheJob) {
  const std::string sample = (inputs_ / "sample.zohm").string();
  const std::string summary = (inputs_ / "sample_rest.zohm").string();
  const FullDisk cases[] = {
      {"sample",
       {Program("vexmoor_sample"), "--events", "40", "--channel", "omega", "full.zohm"},
       64 * 1024,
       "full.zohm"},
      {"summary",
       {Program("vexmoor_reco"), "--plugin=summary", "-POUTPUT_FILENAME=reco.root",
        "-Prest:FILENAME=full_rest", sample, sample, sample},
       8 * 1024,
       "full_rest.zohm"},
      {"histograms",
       {Program("vexmoor_reco"), "--plugin=hits", "-POUTPUT_FILENAME=full.root", sample},
       8 * 1024,
       "full.root"},
      {"framework demonstration",
       {Program("mota_demo"), "-PDEMO:SUMMARY_FILE=full-summary.txt", "example:1001x200"},
       16,
       "full-summary.txt"},
      {"analysis histograms",
       {Program("vexmoor_reco"), "--plugin=omega", "-POUTPUT_FILENAME=full.root", summary},
       4 * 1024,
       "full.root"},
  };
  for (const FullDisk& full : cases) {
    const sample::ProgramResult result =
        sample::RunProgram(full.arguments, folder_.string(), kProgramSeconds, full.room);
    ExpectEndedByItself(result);
    EXPECT_NE(result.status, 0) << full.what << "\n" << result.output;
    EXPECT_NE(result.output.find(full.file), std::string::npos)
        << full.what << ": no message names " << full.file << "\n"
        << result.output;
  }
}

}  // namespace
