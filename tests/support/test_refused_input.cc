// Input that no run can use, through the reconstruction as a user runs it: a damaged detector
// description, a short or missing calibration table, a calibration context that names no tag
// of the directory, and a mistyped option each end the program, on one thread and on four, with
// a message that names the file, table or option and what is wrong, and a status that is not 0.
// A parameter that nothing reads is named, with the one that was meant. And a job over many
// input files keeps no more memory than one over a few.
#include "ProgramProcess.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr double kProgramSeconds = 120;
constexpr int kSampleEvents = 6;
const char* const kThreadCounts[] = {"--nthreads=1", "--nthreads=4"};

std::string Program(const char* name) {
  return std::string(VEXMOOR_BIN_DIR) + "/" + name;
}

std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteText(const fs::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

/// Replaces the first `find` of `file` by `replace`; the test fails when there is none.
void Damage(const fs::path& file, const std::string& find, const std::string& replace) {
  std::string text = ReadText(file);
  const std::size_t at = text.find(find);
  ASSERT_NE(at, std::string::npos) << find << " in " << file;
  text.replace(at, find.size(), replace);
  WriteText(file, text);
}

/// Sets an environment variable for one scope; the child programs inherit it.
class Environment {
 public:
  Environment(const char* name, const std::string& value) : name_(name) {
    ::setenv(name, value.c_str(), 1);
  }
  ~Environment() { ::unsetenv(name_); }
  Environment(const Environment&) = delete;
  Environment& operator=(const Environment&) = delete;

 private:
  const char* name_;
};

/// The program ended by itself, within its time, with `cause` in its messages and a status that
/// is not 0.
void ExpectRefused(const sample::ProgramResult& result, const std::string& cause) {
  EXPECT_FALSE(result.hung) << result.output;
  EXPECT_FALSE(result.exited && result.status == 0) << "a refusal reported as success\n"
                                                    << result.output;
  EXPECT_NE(result.output.find(cause), std::string::npos) << "no message \"" << cause << "\"\n"
                                                          << result.output;
}

/// A sample of omega events made once, and a folder of each test's own.
class RefusedInput : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    inputs_ = fs::temp_directory_path() / ("refused-input-" + std::to_string(getpid()));
    fs::remove_all(inputs_);
    fs::create_directories(inputs_);
    const sample::ProgramResult made =
        sample::RunProgram({Program("vexmoor_sample"), "--seed", "3", "--events",
                            std::to_string(kSampleEvents), "--channel", "omega", "sample.zohm"},
                           inputs_.string(), kProgramSeconds);
    ASSERT_EQ(made.status, 0) << made.output;
  }
  static void TearDownTestSuite() { fs::remove_all(inputs_); }

  void SetUp() override {
    folder_ = inputs_ / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(folder_);
  }

  /// The reconstruction of the sample into its summary, with `options` first.
  sample::ProgramResult Reco(std::vector<std::string> options) const {
    options.insert(options.begin(), Program("vexmoor_reco"));
    options.insert(options.end(), {"--plugin=summary", "-Prest:FILENAME=refused_rest",
                                   (inputs_ / "sample.zohm").string()});
    return sample::RunProgram(options, folder_.string(), kProgramSeconds);
  }

  /// A copy of `from` named `name` in the test's folder.
  fs::path Copy(const fs::path& from, const std::string& name) const {
    const fs::path to = folder_ / name;
    fs::remove_all(to);
    fs::copy(from, to, fs::copy_options::recursive);
    return to;
  }

  static fs::path inputs_;
  fs::path folder_;
};

fs::path RefusedInput::inputs_;

TEST_F(RefusedInput, TheShippedInputsAreUsed) {
  const sample::ProgramResult result = Reco({"--nthreads=4"});
  EXPECT_TRUE(result.exited && result.status == 0) << result.output;
}

/// Faults that the simulation's builder refuses, each put into a copy of the shipped
/// description, and the words of the refusal, which names the file and line.
TEST_F(RefusedInput, DescriptionsTheSimulationRefuses) {
  struct Case {
    const char* file;
    const char* find;
    const char* replace;
    const char* cause;  // a regular expression
  };
  const Case cases[] = {
      {"Target.xml", "<tubs name=\"TGB2\"", "<bogus/><tubs name=\"TGB2\"",
       "Target.xml:[0-9]+: unknown element <bogus>"},
      {"Target.xml", "Rio_Z=\"7.3025 7.62 22.352\"", "Rio_Z=\"7.3025 nan 22.352\"",
       "Target.xml:[0-9]+: <tubs> attribute Rio_Z=\"7.3025 nan 22.352\" must be 3 numbers"},
      {"StartCounter.xml", "ncopy=\"30\"", "ncopy=\"0\"",
       "StartCounter.xml:[0-9]+: .*ncopy=\"0\" must be from 1"},
      {"StartCounter.xml", "ncopy=\"30\"", "ncopy=\"1000000000\"",
       "StartCounter.xml:[0-9]+: .*ncopy=\"1000000000\" must be from 1"},
      {"Solenoid.xml", "<tubs name=\"IYDN\"", "<tubs name=\"IYOK\"",
       "Solenoid.xml:[0-9]+: the name IYOK is already used"},
      {"Solenoid.xml", "volume=\"IYUP\"", "volume=\"NOSUCH\"", "Solenoid.xml:[0-9]+: .*NOSUCH"},
      {"Target.xml", "Rio_Z=\"7.3025 7.62 22.352\"", "Rio_Z=\"7.3025 -7.62 22.352\"",
       "Target.xml:[0-9]+: <tubs> attribute Rio_Z=\"7.3025 -7.62 22.352\": the radii must be"},
      {"Target.xml", "Rio_Z=\"7.3025 7.62 22.352\"", "Rio_Z=\"7.3025 7.62 0\"",
       "Target.xml:[0-9]+: <tubs> attribute Rio_Z=\"7.3025 7.62 0\": the radii must be"},
      {"Target.xml", "<tubs name=\"TGB2\"",
       "<xi:include href=\"Solenoid.xml\"/><tubs name=\"TGB2\"",
       "Target.xml:[0-9]+: unknown element <xi:include>"},
  };
  const fs::path shipped = fs::path(VEXMOOR_SOURCE_DIR) / "data" / "detector";
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + ": " + c.replace);
    const fs::path copy = Copy(shipped, "detector" + std::to_string(n++));
    Damage(copy / c.file, c.find, c.replace);
    const Environment geometry("MOTA_GEOMETRY_URL", "xmlfile://" + (copy / "main.xml").string());
    for (const char* threads : kThreadCounts) {
      const sample::ProgramResult result = Reco({threads});
      ExpectRefused(result, "Detector description refused");
      EXPECT_TRUE(std::regex_search(result.output, std::regex(c.cause))) << c.cause << "\n"
                                                                         << result.output;
    }
  }
}

/// One entity of 50 kB referenced 50,000 times in one attribute would expand to 2.5 GB.
TEST_F(RefusedInput, ADescriptionWhoseEntitiesExpandTooFar) {
  const fs::path copy = Copy(fs::path(VEXMOOR_SOURCE_DIR) / "data" / "detector", "detector");
  std::string references;
  for (int i = 0; i < 50000; ++i)
    references += "&big;";
  Damage(copy / "main.xml", "<!DOCTYPE NERIS [",
         "<!DOCTYPE NERIS [\n  <!ENTITY big \"" + std::string(50000, 'x') + "\">");
  Damage(copy / "main.xml", "author=\"Vexmoor\" top_volume=\"SITE\"",
         "author=\"" + references + "\" top_volume=\"SITE\"");
  const Environment geometry("MOTA_GEOMETRY_URL", "xmlfile://" + (copy / "main.xml").string());
  for (const char* threads : kThreadCounts) {
    ExpectRefused(Reco({threads}), "main.xml: reading it takes more than");
  }
}

/// Tables that the reconstruction cannot do without, each damaged in a copy of the default
/// calibration directory, and the words that name it.
TEST_F(RefusedInput, ShortOrMissingCalibrationTables) {
  struct Case {
    const char* table;
    int keep_lines;  // the lines kept; -1 removes the file
    const char* cause;
  };
  const Case cases[] = {
      {"CDC/cdc_drift_table", 40, "Calibration table CDC/cdc_drift_table has 38 rows"},
      {"CDC/cdc_resolution_parms", -1, "Calibration table CDC/cdc_resolution_parms"},
      {"START_COUNTER/propagation_speed", 2, "Calibration table /START_COUNTER/propagation_speed"},
      {"Material/material_map01_central", 200, "Calibration table Material/material_map01_central"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const fs::path copy = Copy(VEXMOOR_CALIB_DIR, "calib" + std::to_string(n++));
    const fs::path table = copy / c.table;
    if (c.keep_lines < 0) {
      fs::remove(table);
    } else {
      std::istringstream lines(ReadText(table));
      std::string kept;
      std::string line;
      for (int i = 0; i < c.keep_lines && std::getline(lines, line); ++i)
        kept += line + "\n";
      WriteText(table, kept);
    }
    const Environment calibration("MOTA_CALIB_URL", "file://" + copy.string());
    for (const char* threads : kThreadCounts)
      ExpectRefused(Reco({threads}), c.cause);
  }
}

TEST_F(RefusedInput, AContextThatNamesNoTagOfTheDirectory) {
  const Environment context("MOTA_CALIB_CONTEXT", "variation=bogus");
  for (const char* threads : kThreadCounts) {
    ExpectRefused(Reco({threads}),
                  "Calibration context \"variation=bogus\" asks for the tag \"bogus\"");
  }
}

TEST_F(RefusedInput, MistypedOptionsAreNamedWithTheOneMeant) {
  ExpectRefused(Reco({"--nthread=4"}), "Unknown option \"--nthread=4\"; did you mean --nthreads=?");
  ExpectRefused(Reco({"--plugins=omega"}),
                "Unknown option \"--plugins=omega\"; did you mean --plugin=?");
  const sample::ProgramResult unread = Reco({"-PBFIELD_MAPP=NoField"});
  EXPECT_NE(unread.output.find("Parameter BFIELD_MAPP (-P command line) was set, but nothing "
                               "read it; did you mean BFIELD_MAP?"),
            std::string::npos)
      << unread.output;
}

/// The largest resident size of the children ended so far, MB.
double LargestChildMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024.0;  // kB
}

/// Every file of a job is closed and freed once it is read: 48 files take within 10 MB of what
/// 12 take (the children's peak sizes, the larger job last).
TEST_F(RefusedInput, ManyInputFilesKeepTheMemoryFlat) {
  constexpr double kMostGrowthMB = 10;
  std::vector<std::string> twelve(12, (inputs_ / "sample.zohm").string());
  std::vector<std::string> many(48, (inputs_ / "sample.zohm").string());
  auto run = [this](std::vector<std::string> files) {
    files.insert(files.begin(), {Program("vexmoor_reco"), "--plugin=summary"});
    const sample::ProgramResult result =
        sample::RunProgram(files, folder_.string(), kProgramSeconds);
    EXPECT_TRUE(result.exited && result.status == 0) << result.output;
    return LargestChildMegabytes();
  };
  const double few = run(twelve);
  const double all = run(many);
  EXPECT_LT(all - few, kMostGrowthMB) << "12 files: " << few << " MB, 48 files: " << all << " MB";
}

}  // namespace
