// The programs that write files, ended before their work is done: interrupted by a signal in
// the middle of a long job, each must end by itself with a non-zero status and leave files that
// read to their last whole record, holding every event processed; given too little room on the
// disk, each must name the file it could not write and end with a non-zero status; stopped by a
// condition it cannot go on after, on one thread or four, each must end within seconds with one
// message naming it, no crash, and the files a user had there byte for byte as they were.
#include "ProgramProcess.h"

#include <ZOHM/zohm_s.hpp>

#include <TFile.h>
#include <TH1.h>
#include <TTree.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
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

/// Waits at most `seconds` until a file whose name begins with `prefix` is in `folder`: the file
/// itself, or the temporary a run writes it under until it closes it.
bool WaitForFileStartingWith(const fs::path& folder, const std::string& prefix, double seconds) {
  const auto start = std::chrono::steady_clock::now();
  while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() <
         seconds) {
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().rfind(prefix, 0) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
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
    const sample::ProgramResult next_run =
        sample::RunProgram({Program("vexmoor_sample"), "--seed", "6", "--events", "10", "--channel",
                            "omega", "--run", "30001", "next_run.zohm"},
                           inputs_.string(), kProgramSeconds);
    ASSERT_EQ(next_run.status, 0) << next_run.output;
    JoinSimulatedEvents({inputs_ / "sample.zohm", inputs_ / "next_run.zohm"},
                        inputs_ / "two_runs.zohm");
    // The calibrations, less the drift table of the central chamber.
    fs::copy(VEXMOOR_CALIB_DIR, inputs_ / "calib_no_drift", fs::copy_options::recursive);
    ASSERT_TRUE(fs::remove(inputs_ / "calib_no_drift" / "CDC" / "cdc_drift_table"));
    std::ofstream(inputs_ / "broken.xml") << "<?xml version=\"1.0\"?>\n<NERIS>\n<section name=\"";
  }

  /// The simulated events of `inputs`, one after the other, in one file.
  static void JoinSimulatedEvents(const std::vector<fs::path>& inputs, const fs::path& output) {
    std::ofstream out(output, std::ios::binary);
    zohm_s::ostream stream(out);
    for (const fs::path& input : inputs) {
      std::ifstream in(input, std::ios::binary);
      zohm_s::istream records(in);
      while (!in.eof()) {
        zohm_s::ZOHM record;
        records >> record;
        stream << record;
      }
    }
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

  /// Starts `arguments`, waits until `trigger` (or the temporary a run writes it under) exists
  /// and then `settle` seconds more, and interrupts it; the way it ended.
  sample::ProgramResult Interrupt(const std::vector<std::string>& arguments,
                                  const std::string& trigger, double settle) const {
    sample::ProgramProcess process(arguments, folder_.string());
    EXPECT_TRUE(WaitForFileStartingWith(folder_, trigger, kProgramSeconds)) << trigger;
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

/// What a user had at the outputs' names before a run, byte for byte.
class EarlierOutputs {
 public:
  EarlierOutputs(const fs::path& folder, std::vector<std::string> names)
      : folder_(folder), names_(std::move(names)) {
    for (const std::string& name : names_)
      std::ofstream(folder_ / name, std::ios::binary) << "an earlier result kept in " << name;
  }
  /// Every file is as it was, and no temporary of the run is left beside it.
  void ExpectUnchanged(const std::string& what) const {
    for (const std::string& name : names_) {
      std::ifstream in(folder_ / name, std::ios::binary);
      const std::string bytes{std::istreambuf_iterator<char>(in), {}};
      EXPECT_EQ(bytes, "an earlier result kept in " + name) << what << ": " << name;
    }
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << what << ": " << entry;
  }

 private:
  fs::path folder_;
  std::vector<std::string> names_;
};

/// How many times `text` stands in `output`.
size_t Occurrences(const std::string& output, const std::string& text) {
  size_t count = 0;
  for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
    ++count;
  return count;
}

/// A program that ended by itself within the time allowed, with `status`, one message holding
/// `cause`, and no crash report or stack.
void ExpectCleanEnd(const sample::ProgramResult& result, int status, const std::string& cause,
                    const std::string& what) {
  ExpectEndedByItself(result);
  EXPECT_EQ(result.status, status) << what << "\n" << result.output;
  EXPECT_EQ(Occurrences(result.output, cause), 1u) << what << ": " << cause << "\n"
                                                   << result.output;
  for (const char* crash : {"There was a crash", "*** Break ***", "Segmentation", "backtrace",
                            "Error call stack", "output written to"}) {
    EXPECT_EQ(result.output.find(crash), std::string::npos) << what << ": " << crash << "\n"
                                                            << result.output;
  }
}

constexpr double kCleanEndSeconds = 30;
constexpr int kFatalStatus = 255;  // the status -1 that the conditions ask for

/// A run that cannot go on, the message that must name why and the status it must end with.
struct Stop {
  const char* what;
  std::vector<std::string> options;  ///< after the program, before the thread count
  std::vector<std::string> environment;
  std::string cause;
  int status;
};

TEST_F(ProgramEndings, AReconstructionThatCannotGoOnEndsCleanlyAndKeepsEarlierResults) {
  const std::string folder = folder_.string();
  const std::string sample = (inputs_ / "sample.zohm").string();
  const std::string summary = (inputs_ / "sample_rest.zohm").string();
  const std::vector<std::string> reco = {"--plugin=summary", "--plugin=hits",
                                         "-POUTPUT_FILENAME=hits.root", "-Prest:FILENAME=rest"};
  const std::vector<std::string> omega = {"--plugin=omega", "-POUTPUT_FILENAME=hits.root"};
  auto with = [](std::vector<std::string> options, std::vector<std::string> more) {
    options.insert(options.end(), more.begin(), more.end());
    return options;
  };
  const Stop stops[] = {
      {"a file of two runs",
       with(reco, {(inputs_ / "two_runs.zohm").string()}),
       {},
       "events with multiple runs",
       kFatalStatus},
      {"no detector description",
       with(reco, {sample}),
       {"MOTA_GEOMETRY_URL=xmlfile://" + folder + "/missing.xml"},
       "no geometry for run 30000",
       kFatalStatus},
      {"a detector description cut short",
       with(reco, {sample}),
       {"MOTA_GEOMETRY_URL=xmlfile://" + (inputs_ / "broken.xml").string()},
       "no geometry for run 30000",
       kFatalStatus},
      {"no solenoid map",
       with(reco, {"-PBFIELD_MAP=Magnets/Solenoid/no_such_map", sample}),
       {},
       "Error loading Magnets/Solenoid/no_such_map",
       kFatalStatus},
      {"no drift table",
       with(reco, {sample}),
       {"MOTA_CALIB_URL=file://" + (inputs_ / "calib_no_drift").string()},
       "\"CDC/cdc_drift_table\"",
       kFatalStatus},
      {"the analysis on a calibration folder that does not exist",
       with(omega, {summary}),
       {"MOTA_CALIB_URL=file://" + folder + "/no_such_calib"},
       "Error loading /Magnets/Solenoid/solenoid_map",
       kFatalStatus},
      {"a missing input", with(reco, {sample, folder + "/missing.zohm"}), {}, "missing.zohm", 1},
      {"a plugin not found",
       with(reco, {"--plugin=no_such_plugin", sample}),
       {},
       "no_such_plugin",
       1},
  };
  for (const Stop& stop : stops) {
    for (const char* threads : {"--nthreads=1", "--nthreads=4"}) {
      const std::string what = std::string(stop.what) + ", " + threads;
      const EarlierOutputs earlier(folder_, {"hits.root", "rest.zohm", "tree_omega.root"});
      std::vector<std::string> arguments = stop.options;
      arguments.insert(arguments.begin(), {Program("vexmoor_reco"), threads});
      const sample::ProgramResult result =
          sample::RunProgram(arguments, folder, kCleanEndSeconds, 0, stop.environment);
      ExpectCleanEnd(result, stop.status, stop.cause, what);
      EXPECT_NE(result.output.find("failed"), std::string::npos) << what << "\n" << result.output;
      earlier.ExpectUnchanged(what);
    }
  }
}

TEST_F(ProgramEndings, ListingTheConfigurationWritesNoOutput) {
  const EarlierOutputs earlier(folder_, {"hits.root", "tree_omega.root"});
  const sample::ProgramResult result =
      sample::RunProgram({Program("vexmoor_reco"), "--listconfig", "--plugin=omega",
                          "-POUTPUT_FILENAME=hits.root", (inputs_ / "sample_rest.zohm").string()},
                         folder_.string(), kCleanEndSeconds);
  ExpectEndedByItself(result);
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_NE(result.output.find("OUTPUT_FILENAME"), std::string::npos) << result.output;
  earlier.ExpectUnchanged("--listconfig");
}

/// A detector of one box of nitrogen in a world of nitrogen, written into `folder`, and the
/// environment in which the simulation builds it with the build's calibrations.
std::vector<std::string> SmallWorld(const fs::path& folder) {
  std::ofstream(folder / "world.xml") << R"(<?xml version="1.0" encoding="UTF-8"?>
<NERIS>
<materials>
  <element name="Nitrogen" symbol="N" z="7" a="14.0067" density="0.00116"/>
</materials>
<section name="S">
  <box name="WRLD" X_Y_Z="100 100 100" material="Nitrogen"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="CORE" X_Y_Z="0 0 0"/>
  </composition>
  <box name="CORE" X_Y_Z="10 10 10" material="Nitrogen"/>
</section>
</NERIS>
)";
  return {"MOTA_CALIB_URL=file://" VEXMOOR_CALIB_DIR,
          "MOTA_GEOMETRY_URL=xmlfile://" + (folder / "world.xml").string()};
}

TEST_F(ProgramEndings, ASimulationThatCannotGoOnEndsCleanlyOnEveryThread) {
  const std::vector<std::string> environment = SmallWorld(folder_);
  std::ofstream(folder_ / "run.mac") << "/run/beamOn 20\n";
  struct Cards {
    const char* what;
    const char* cards;
    const char* cause;
  };
  const Cards stops[] = {
      {"an unknown particle", "RUNNO 30000\nKINE 999 1 90 0\n", "Unknown GEANT particle type: 999"},
      {"an input that does not open", "RUNNO 30000\nINFILE missing.zohm\n",
       "Unable to open ZOHM input file: missing.zohm"},
  };
  for (const Cards& stop : stops) {
    for (const char* threads : {"-t1", "-t4"}) {
      const std::string what = std::string(stop.what) + ", " + threads;
      std::ofstream(folder_ / "control.in") << stop.cards;
      const sample::ProgramResult result =
          sample::RunProgram({Program("vexmoor"), threads, "run.mac"}, folder_.string(),
                             kCleanEndSeconds, 0, environment);
      ExpectCleanEnd(result, kFatalStatus, stop.cause, what);
    }
  }
}

/// The number of events the framework says it processed.
long EventsProcessed(const std::string& output) {
  static const std::regex line(R"((\d+) events processed \(average)");
  std::smatch match;
  return std::regex_search(output, match, line) ? std::stol(match[1]) : -1;
}

/// Waits `settle` seconds, sends `signals` to `process` 20 ms apart, and returns the way it
/// ended.
sample::ProgramResult SettleAndStop(sample::ProgramProcess& process, double settle,
                                    const std::vector<int>& signals) {
  std::this_thread::sleep_for(std::chrono::duration<double>(settle));
  EXPECT_TRUE(process.Running()) << "the job ended before it could be stopped";
  for (int signal : signals) {
    process.Send(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return process.Wait(kCleanEndSeconds);
}

/// Starts `arguments` in `folder`, waits until a file whose name begins with `trigger` is
/// there and `settle` seconds more, sends `signals` 20 ms apart, and returns the way it ended.
sample::ProgramResult StopBySignals(const std::vector<std::string>& arguments,
                                    const fs::path& folder, const std::string& trigger,
                                    double settle, const std::vector<int>& signals) {
  sample::ProgramProcess process(arguments, folder.string());
  EXPECT_TRUE(WaitForFileStartingWith(folder, trigger, kProgramSeconds)) << trigger;
  return SettleAndStop(process, settle, signals);
}

/// The signals that stop a job, as a scheduler or a user sends them.
struct Signals {
  const char* what;
  std::vector<int> numbers;
};
const Signals kStopSignals[] = {{"SIGTERM", {SIGTERM}},
                                {"SIGHUP", {SIGHUP}},
                                {"SIGUSR1", {SIGUSR1}},
                                {"SIGINT twice", {SIGINT, SIGINT}}};
/// Every signal that stops a job, and a second one while the first is being handled.
const Signals kEveryStopSignal[] = {{"SIGTERM", {SIGTERM}},
                                    {"SIGHUP", {SIGHUP}},
                                    {"SIGUSR1", {SIGUSR1}},
                                    {"SIGUSR2", {SIGUSR2}},
                                    {"SIGALRM", {SIGALRM}},
                                    {"SIGINT twice", {SIGINT, SIGINT}},
                                    {"SIGTERM, then SIGINT", {SIGTERM, SIGINT}}};

TEST_F(ProgramEndings, ASignalLeavesTheSummaryAndHistogramsWithEveryEventProcessed) {
  for (const Signals& stop : kStopSignals) {
    for (const char* threads : {"--nthreads=1", "--nthreads=4"}) {
      const std::string what = std::string(stop.what) + ", " + threads;
      const sample::ProgramResult result =
          StopBySignals(Reco({"--plugin=summary", "--plugin=hits", threads,
                              "-POUTPUT_FILENAME=hits.root", "-Prest:FILENAME=long_rest"},
                             "sample.zohm", 200),
                        folder_, "long_rest.zohm.part-", 2.0, stop.numbers);
      ExpectEndedByItself(result);
      EXPECT_EQ(result.status, 128 + stop.numbers.front()) << what << "\n" << result.output;
      const long events = EventsProcessed(result.output);
      EXPECT_GT(events, 0) << what << "\n" << result.output;
      EXPECT_LT(events, kSampleEvents * 200) << what;
      const sample::StreamReading reading = sample::ReadSummaries(File("long_rest.zohm"));
      EXPECT_EQ(reading.error, "") << what;
      EXPECT_EQ(reading.records, events + 1) << what;  // the marker and every event
      std::unique_ptr<TFile> file(TFile::Open(File("hits.root").c_str()));
      ASSERT_TRUE(file && !file->IsZombie()) << what;
      EXPECT_FALSE(file->TestBit(TFile::kRecovered)) << what;
      const TH1* times = file->Get<TH1>("hits/cdc_t");
      ASSERT_NE(times, nullptr) << what;
      EXPECT_GT(times->GetEntries(), 0) << what;
      // The reconstruction, a program of its own, reads the summary back to its end.
      const sample::ProgramResult reread = sample::RunProgram(
          {Program("vexmoor_reco"), "-POUTPUT_FILENAME=reread.root", File("long_rest.zohm")},
          folder_.string(), kCleanEndSeconds);
      EXPECT_EQ(reread.status, 0) << what << "\n" << reread.output;
      EXPECT_EQ(EventsProcessed(reread.output), events) << what << "\n" << reread.output;
    }
  }
}

TEST_F(ProgramEndings, ASignalLeavesTheAnalysisWithEveryEventProcessed) {
  for (const Signals& stop : kStopSignals) {
    for (const char* threads : {"--nthreads=1", "--nthreads=4"}) {
      const std::string what = std::string(stop.what) + ", " + threads;
      const sample::ProgramResult result =
          StopBySignals(Reco({"--plugin=omega", threads, "-POUTPUT_FILENAME=zt_root.root"},
                             "sample_rest.zohm", 2000),
                        folder_, "tree_omega.root.part-", 3.0, stop.numbers);
      ExpectEndedByItself(result);
      EXPECT_EQ(result.status, 128 + stop.numbers.front()) << what << "\n" << result.output;
      const long events = EventsProcessed(result.output);
      EXPECT_GT(events, 0) << what << "\n" << result.output;
      std::unique_ptr<TFile> histograms(TFile::Open(File("zt_root.root").c_str()));
      ASSERT_TRUE(histograms && !histograms->IsZombie()) << what;
      EXPECT_FALSE(histograms->TestBit(TFile::kRecovered)) << what;
      const TH1* analysed = histograms->Get<TH1>("omega/NumEvents");
      ASSERT_NE(analysed, nullptr) << what;
      EXPECT_EQ(analysed->GetBinContent(1), events) << what;
      std::unique_ptr<TFile> trees(TFile::Open(File("tree_omega.root").c_str()));
      ASSERT_TRUE(trees && !trees->IsZombie()) << what;
      EXPECT_FALSE(trees->TestBit(TFile::kRecovered)) << what;
      TTree* tree = trees->Get<TTree>("omega_Tree");
      ASSERT_NE(tree, nullptr) << what;
      EXPECT_GT(tree->GetEntries(), 0) << what;
      EXPECT_LE(tree->GetEntries(), events) << what;
      for (Long64_t entry = 0; entry < tree->GetEntries(); ++entry)
        ASSERT_GT(tree->GetEntry(entry), 0) << what << ": entry " << entry;
      // A reader that shares no code with ROOT opens both files and finds the same counts.
      if (std::string(UPROOT_PYTHON).empty() ||
          std::string(UPROOT_PYTHON).find("NOTFOUND") != std::string::npos)
        continue;
      const sample::ProgramResult uproot = sample::RunProgram(
          {UPROOT_PYTHON, "-c",
           "import sys, uproot\n"
           "analysed = uproot.open(sys.argv[1])['omega/NumEvents'].values()[0]\n"
           "print('read', int(analysed), uproot.open(sys.argv[2])['omega_Tree'].num_entries)\n",
           File("zt_root.root"), File("tree_omega.root")},
          folder_.string(), kCleanEndSeconds);
      EXPECT_EQ(uproot.status, 0) << what << "\n" << uproot.output;
      EXPECT_NE(uproot.output.find("read " + std::to_string(events) + " " +
                                   std::to_string(tree->GetEntries())),
                std::string::npos)
          << what << "\n"
          << uproot.output;
    }
  }
}

/// The number that follows the first `prefix` in `output`; -1 when none does.
long NumberAfter(const std::string& output, const std::string& prefix) {
  const size_t at = output.find(prefix);
  if (at == std::string::npos) return -1;
  return std::strtol(output.c_str() + at + prefix.size(), nullptr, 10);
}

/// The largest event number of the simulation's progress lines; -1 for none.
long LastEventReported(const std::string& output) {
  static const std::regex line(R"(>>> Event (\d+))");
  long last = -1;
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
    last = std::max(last, std::stol((*it)[1]));
  return last;
}

TEST_F(ProgramEndings, ASignalEndsTheSimulationAfterTheEventsInHandOnEveryThread) {
  const std::vector<std::string> environment = SmallWorld(folder_);
  std::ofstream(folder_ / "control.in") << "RUNNO 30000\nKINE 108 1 90 0\n";
  const long asked = 10000000;
  std::ofstream(folder_ / "long.mac") << "/run/beamOn " << asked << "\n/run/beamOn 5\n";
  for (const Signals& stop : kEveryStopSignal) {
    for (const char* threads : {"-t1", "-t4"}) {
      const std::string what = std::string(stop.what) + ", " + threads;
      sample::ProgramProcess process({Program("vexmoor"), threads, "long.mac"}, folder_.string(), 0,
                                     environment);
      EXPECT_TRUE(process.WaitForOutput(">>> Event 1000", kProgramSeconds)) << what;
      const sample::ProgramResult result = SettleAndStop(process, 0.5, stop.numbers);
      const int signal = stop.numbers.front();
      const std::string stopped = "### Run 0 stopped by signal " + std::to_string(signal);
      ExpectCleanEnd(result, 128 + signal, stopped, what);
      const long events = NumberAfter(result.output, "### Run 0 end: ");
      EXPECT_GT(events, 1000) << what << "\n" << result.output;
      EXPECT_LT(events, asked) << what;
      EXPECT_NE(result.output.find(stopped + " after " + std::to_string(events) + " of " +
                                   std::to_string(asked) + " events"),
                std::string::npos)
          << what << "\n"
          << result.output;
      // Events are handed out in order of their numbers (from 1), and every one handed out is
      // finished and counted: the last progress line (every hundredth event) is within the count.
      EXPECT_EQ(LastEventReported(result.output), events / 100 * 100) << what;
      // The macro goes on, but its next run takes no event.
      EXPECT_NE(result.output.find("### Run 1 end: 0 events"), std::string::npos) << what << "\n"
                                                                                  << result.output;
    }
  }
}

TEST_F(ProgramEndings, ASignalLeavesTheSampleWithEveryEventWritten) {
  for (const Signals& stop : kEveryStopSignal) {
    const EarlierOutputs earlier(folder_, {"long.zohm", "long.tarn"});
    sample::ProgramProcess process(
        {Program("vexmoor_sample"), "--seed", "7", "--events", "10000000", "--channel", "gamma",
         "--raw", "long.tarn", "long.zohm"},
        folder_.string());
    EXPECT_TRUE(WaitForFileStartingWith(folder_, "long.zohm.part-", kProgramSeconds)) << stop.what;
    const sample::ProgramResult result = SettleAndStop(process, 1.0, stop.numbers);
    const int signal = stop.numbers.front();
    const std::string stopped = "stopped by signal " + std::to_string(signal) + ": ";
    ExpectCleanEnd(result, 128 + signal, stopped, stop.what);
    const long written = NumberAfter(result.output, stopped);
    EXPECT_GT(written, 0) << stop.what << "\n" << result.output;
    const sample::StreamReading reading = sample::ReadSimulatedEvents(File("long.zohm"));
    EXPECT_EQ(reading.error, "") << stop.what;
    EXPECT_EQ(reading.records, written) << stop.what;
    // The reconstruction reads the same events back from the raw-data file.
    const sample::ProgramResult raw = sample::RunProgram(
        {Program("vexmoor_reco"), "-POUTPUT_FILENAME=raw.root", File("long.tarn")},
        folder_.string(), kProgramSeconds);
    EXPECT_EQ(raw.status, 0) << stop.what << "\n" << raw.output;
    EXPECT_EQ(EventsProcessed(raw.output), written) << stop.what << "\n" << raw.output;
    for (const auto& entry : fs::directory_iterator(folder_))
      EXPECT_EQ(entry.path().string().find(".part-"), std::string::npos) << stop.what << entry;
  }
}

TEST_F(ProgramEndings, ASampleThatFailsLeavesTheEarlierFile) {
  const EarlierOutputs earlier(folder_, {"full.zohm", "full.tarn"});
  const sample::ProgramResult result =
      sample::RunProgram({Program("vexmoor_sample"), "--events", "40", "--channel", "omega",
                          "--raw", "full.tarn", "full.zohm"},
                         folder_.string(), kProgramSeconds, 64 * 1024);
  ExpectEndedByItself(result);
  EXPECT_NE(result.status, 0) << result.output;
  earlier.ExpectUnchanged("a full disk");
}

}  // namespace
