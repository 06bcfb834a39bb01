#include "MotaTestKit.h"

#include <MOTA/JCalibrationFile.h>
#include <MOTA/JCalibrationGenerator.h>
#include <MOTA/JGeometry.h>
#include <MOTA/JParameterManager.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>

namespace {

using motatest::MakeApplication;
using motatest::RecordingProcessor;

struct Output {
  int status;
  std::string out;
  std::string err;
};

// Runs an application of the test generators with `args` on two threads.
Output RunWith(const std::vector<std::string>& args, mota::JEventProcessor* processor = nullptr) {
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  auto app = MakeApplication(args);
  const int status = app->Run(processor, 2);
  app.reset();
  Output output{status, testing::internal::GetCapturedStdout(),
                testing::internal::GetCapturedStderr()};
  return output;
}

TEST(Options, AutoActivatedFactoriesRunForEveryEventAndTheReportCountsThem) {
  const Output run = RunWith({"test:a:1x10", "--auto_activate=TestSum", "--factoryreport"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Two loops share the ten events: ten evnt calls of TestSum:, each asking TestHit: once.
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(TestSum:\s+2\s+10\s+10\n)"))) << run.out;
  EXPECT_TRUE(std::regex_search(run.out, std::regex(R"(TestHit:\s+2\s+10\s+0\n)"))) << run.out;
}

// Counts the hits it is handed: auto-activated source objects must reach it.
class HitCounter : public mota::JEventProcessor {
 public:
  jerror_t evnt(mota::JEventLoop* loop, uint64_t) override {
    std::vector<const motatest::TestHit*> hits;
    loop->Get(hits);
    total += hits.size();
    return NOERROR;
  }
  std::atomic<size_t> total{0};
};

TEST(Options, AutoActivatedSourceObjectsComeFromTheSource) {
  HitCounter counter;
  const Output run = RunWith({"test:a:1x6", "--auto_activate=TestHit"}, &counter);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(counter.total, 2u + 3u + 1u + 2u + 3u + 1u);  // (event % 3) + 1 hits each
}

TEST(Options, ListConfigPrintsTheParametersAndProcessesNothing) {
  RecordingProcessor processor;
  const Output run = RunWith({"test:a:1x10", "--listconfig"}, &processor);
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("MAX_EVENTS_IN_BUFFER"), std::string::npos) << run.out;
  EXPECT_TRUE(processor.events.empty());
  EXPECT_EQ(processor.steps, (std::vector<std::string>{"init", "fini"}));
}

TEST(Options, VersionAndResourceReportSayWhatTheyDo) {
  const Output version = RunWith({"test:a:1x10", "--motaversion"});
  EXPECT_NE(
      version.out.find(std::string("Mota framework version ") + mota::JApplication::GetVersion()),
      std::string::npos);
  EXPECT_EQ(version.out.find("events processed"), std::string::npos) << version.out;
  const Output resources = RunWith({"test:a:1x10", "--resourcereport"});
  EXPECT_NE(resources.out.find("no resource manager"), std::string::npos) << resources.out;
}

TEST(Options, DumpConfigWritesAFileThatReadsBack) {
  const Output run = RunWith({"test:a:1x10", "--dumpconfig", "-PMAX_EVENTS_IN_BUFFER=4"});
  EXPECT_EQ(run.status, 0);
  mota::JParameterManager parms;
  parms.ReadConfigFile("mota.config");
  std::remove("mota.config");
  int buffer = 0;
  parms.GetParameter("MAX_EVENTS_IN_BUFFER", buffer);
  EXPECT_EQ(buffer, 4);
  EXPECT_TRUE(parms.Exists("NTHREADS"));
}

// Reads one calibration table at each run, the way a factory's brun does.
class CalibrationReader : public mota::JEventProcessor {
 public:
  jerror_t brun(mota::JEventLoop* loop, int32_t) override {
    std::map<std::string, double> period;
    failed = loop->GetCalib("PHOTON_BEAM/RF/rf_period", period);
    rf_period = failed ? 0 : period["rf_period"];
    std::vector<double> missing{1.0};
    missing_failed = loop->GetCalib("NO/SUCH/table", missing) && missing.empty();
    return NOERROR;
  }
  bool failed = true;
  bool missing_failed = false;
  double rf_period = 0;
};

TEST(Options, CalibrationsComeFromTheDirectoryOfTheCalibrationUrl) {
  setenv("MOTA_CALIB_URL", "file://" VEXMOOR_TEST_DATA_DIR "/calib", 1);
  CalibrationReader reader;
  const Output run = RunWith({"test:a:1x3", "--dumpcalibrations"}, &reader);
  unsetenv("MOTA_CALIB_URL");
  EXPECT_FALSE(reader.failed) << run.err;
  EXPECT_DOUBLE_EQ(reader.rf_period, 4.008016);
  EXPECT_TRUE(reader.missing_failed);
  // The dump serves as a calibration directory that gives the same table.
  const std::string dump = "calib_dump_" + std::to_string(getpid());
  EXPECT_NE(run.out.find("written to " + dump), std::string::npos) << run.out;
  mota::JCalibrationFile served("file://" + std::filesystem::absolute(dump).string(), 1);
  std::map<std::string, double> period;
  EXPECT_FALSE(served.Get("PHOTON_BEAM/RF/rf_period", period));
  EXPECT_DOUBLE_EQ(period["rf_period"], 4.008016);
  std::filesystem::remove_all(dump);
}

// Calibrations of "fixed://<value>" URLs: every table is one column "value".
class FixedCalibration : public mota::JCalibration {
 public:
  FixedCalibration(std::string url, int32_t run, std::string context)
      : JCalibration(url, run, context), value_(url.substr(8)) {}
  bool GetCalib(std::string, std::map<std::string, std::string>& svals, uint64_t) override {
    svals = {{"value", value_}};
    return false;
  }
  bool GetCalib(std::string, std::vector<std::string>& svals, uint64_t) override {
    svals = {value_};
    return false;
  }
  bool GetCalib(std::string, std::vector<std::map<std::string, std::string>>& svals,
                uint64_t) override {
    svals = {{{"value", value_}}};
    return false;
  }
  bool GetCalib(std::string, std::vector<std::vector<std::string>>& svals, uint64_t) override {
    svals = {{value_}};
    return false;
  }
  void GetListOfNamepaths(std::vector<std::string>& namepaths) override { namepaths.clear(); }

 private:
  std::string value_;
};

class FixedCalibrationGenerator : public mota::JCalibrationGenerator {
 public:
  const char* Description() override { return "fixed values"; }
  double CheckOpenable(std::string url, int32_t, std::string) override {
    return url.compare(0, 8, "fixed://") == 0 ? 0.9 : 0.0;
  }
  mota::JCalibration* MakeJCalibration(std::string url, int32_t run, std::string context) override {
    ++made;
    return new FixedCalibration(url, run, context);
  }
  int made = 0;
};

TEST(Options, CalibrationGeneratorsServeTheirUrlsOncePerRun) {
  setenv("MOTA_CALIB_URL", "fixed://2.5", 1);
  auto app = MakeApplication({});
  auto* generator = new FixedCalibrationGenerator();
  app->AddCalibrationGenerator(generator);
  mota::JCalibration* first = app->GetJCalibration(7);
  mota::JCalibration* again = app->GetJCalibration(7);
  mota::JCalibration* found = app->FindJCalibration(7);
  unsetenv("MOTA_CALIB_URL");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, again);
  EXPECT_EQ(found, first);
  EXPECT_EQ(generator->made, 1);
  std::map<std::string, double> values;
  EXPECT_FALSE(first->Get("ANY/table", values));
  EXPECT_DOUBLE_EQ(values["value"], 2.5);
}

TEST(Options, WithoutACalibrationUrlGetCalibFailsAndSaysSo) {
  unsetenv("MOTA_CALIB_URL");
  CalibrationReader reader;
  const Output run = RunWith({"test:a:1x3"}, &reader);
  EXPECT_TRUE(reader.failed);
  EXPECT_NE(run.err.find("Unable to get JCalibration object for run 1"), std::string::npos)
      << run.err;
}

// Asks for the geometry at each run, the way a detector service does.
class GeometryReader : public mota::JEventProcessor {
 public:
  jerror_t brun(mota::JEventLoop* loop, int32_t) override {
    geometries.push_back(loop->GetJGeometry());
    if (geometries.back()) {
      found = geometries.back()->Get("//composition[@name='ForwardTOF']/posXYZ/@X_Y_Z", offset);
    }
    return NOERROR;
  }
  std::vector<mota::JGeometry*> geometries;
  std::string offset;
  bool found = false;
};

TEST(Options, GeometryComesFromTheDescriptionOfTheGeometryUrl) {
  setenv("MOTA_GEOMETRY_URL",
         "xmlfile://" VEXMOOR_TEST_DATA_DIR "/geometry/detector/ForwardTOF.xml", 1);
  GeometryReader reader;
  const Output run = RunWith({"test:a:1x2,2x2"}, &reader);
  unsetenv("MOTA_GEOMETRY_URL");
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(reader.geometries.size(), 2u);
  EXPECT_NE(reader.geometries[0], nullptr);
  EXPECT_EQ(reader.geometries[0], reader.geometries[1]);  // one description serves both runs
  EXPECT_TRUE(reader.found);
  EXPECT_EQ(reader.offset, "0.0 0.0 -1.27");

  GeometryReader without;
  const Output missing = RunWith({"test:a:1x1"}, &without);
  ASSERT_EQ(without.geometries.size(), 1u);
  EXPECT_EQ(without.geometries[0], nullptr);
  EXPECT_NE(missing.err.find("MOTA_GEOMETRY_URL is not set"), std::string::npos) << missing.err;
}

TEST(Options, FactoryDebugLevelComesFromTheEnvironment) {
  setenv("DEBUG_TestHit", "3", 1);
  mota::JFactory<motatest::TestHit> debugged;
  unsetenv("DEBUG_TestHit");
  mota::JFactory<motatest::TestHit> quiet;
  EXPECT_EQ(debugged.debug_level, 3);
  EXPECT_EQ(quiet.debug_level, 0);
}

}  // namespace
