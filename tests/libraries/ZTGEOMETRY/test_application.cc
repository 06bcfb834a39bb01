// DApplication: the installers of the libraries above it, the services it hands out (one object
// each, whatever the thread that asks first), the choice of field map, and the Lorentz table.
#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include "ServicesTestKit.h"

#include <ZTGEOMETRY/DApplication.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DLorentzDeflections.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapFineMesh.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <ZTGEOMETRY/DMagneticFieldMapPS2DMap.h>

#include <TError.h>
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

/// An application made from a command line (the program's name first).
std::unique_ptr<DApplication> MakeApplication(std::vector<std::string> args = {}) {
  static std::vector<std::vector<char>> storage;
  args.insert(args.begin(), "test_ZTGEOMETRY");
  storage.clear();
  std::vector<char*> argv;
  for (const auto& arg : args)
    storage.emplace_back(arg.begin(), arg.end() + 1);
  for (auto& text : storage)
    argv.push_back(text.data());
  argv.push_back(nullptr);
  return std::make_unique<DApplication>(static_cast<int>(args.size()), argv.data());
}

std::vector<std::string> installed;  // what the installers below did, in order
bool recording = false;

const bool registered = [] {
  auto record = [](const char* what) {
    return [what](DApplication&) {
      if (recording) installed.push_back(what);
    };
  };
  RegisterApplicationInstaller({"factories", kFactories, 0, record("factories")});
  RegisterApplicationInstaller({"summary source", kEventSources, 20, record("summary")});
  RegisterApplicationInstaller({"simulated source", kEventSources, 10, record("simulated")});
  return true;
}();

TEST(ApplicationInstallers, SourcesInOrderWhileZohmIsEnabledThenFactories) {
  recording = true;
  installed.clear();
  MakeApplication();
  EXPECT_EQ(installed, (std::vector<std::string>{"simulated", "summary", "factories"}));
  installed.clear();
  MakeApplication({"-PZOHM:ENABLE=0"});
  EXPECT_EQ(installed, (std::vector<std::string>{"factories"}));
  recording = false;
  EXPECT_STREQ(DApplication::static_className(), "DApplication");
}

TEST(ApplicationServices, EachServiceIsMadeOnceWhateverThreadAsksFirst) {
  auto app = MakeApplication();
  constexpr int kThreads = 8;
  std::vector<const void*> fields(kThreads), geometries(kThreads), tables(kThreads),
      root_geometries(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      fields[t] = app->GetBfield(1);
      geometries[t] = app->GetDGeometry(1);
      tables[t] = app->GetLorentzDeflections(1);
      root_geometries[t] = app->GetRootGeom(t + 1);  // one for the process, whatever the run
    });
  }
  for (auto& thread : threads)
    thread.join();
  for (int t = 1; t < kThreads; ++t) {
    EXPECT_EQ(fields[t], fields[0]);
    EXPECT_EQ(geometries[t], geometries[0]);
    EXPECT_EQ(tables[t], tables[0]);
    EXPECT_EQ(root_geometries[t], root_geometries[0]);
  }
  EXPECT_NE(dynamic_cast<const DMagneticFieldMapFineMesh*>(app->GetBfield(1)), nullptr);
  for (unsigned run : {2u, 0u, 0x7fffffffu, 0x80000000u, 0xffffffffu})
    EXPECT_EQ(app->GetDGeometry(run), app->GetDGeometry(1)) << run;  // one for every run
  double z = 0;
  EXPECT_TRUE(app->GetDGeometry(1)->GetTargetZ(z));
  EXPECT_NEAR(z, 63.816, 1e-9);
  EXPECT_FALSE(app->GetMaterialMap(1).empty());
}

TEST(ApplicationServices, TheFieldMapNameChoosesTheMap) {
  auto none = MakeApplication({"-PBFIELD_MAP=NoField"});
  EXPECT_NE(dynamic_cast<DMagneticFieldMapNoField*>(none->GetBfield(1)), nullptr);
  for (double Bz : {-2.0, 2.0}) {
    auto uniform = MakeApplication({"-PBFIELD_MAP=Const:" + std::to_string(Bz)});
    ASSERT_NE(dynamic_cast<DMagneticFieldMapConst*>(uniform->GetBfield(1)), nullptr);
    EXPECT_EQ(uniform->GetBfield(1)->GetBz(0, 0, 65), Bz);
  }
  auto ps = MakeApplication();
  ::testing::internal::CaptureStderr();  // the shipped description does not place the magnet yet
  EXPECT_NE(dynamic_cast<DMagneticFieldMapPS2DMap*>(ps->GetPSBfield(1)), nullptr);
  ::testing::internal::GetCapturedStderr();
}

TEST(ApplicationServices, WithoutAGeometryTheRunEndsNamingTheLocation) {
  auto app = MakeApplication();
  const char* url = std::getenv("MOTA_GEOMETRY_URL");
  const std::string before = url ? url : "";
  setenv("MOTA_GEOMETRY_URL", "xmlfile:///no/such/folder/main.xml", 1);
  EXPECT_THAT(
      [&app] { app->GetDGeometry(1); },
      testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr("/no/such/folder/main.xml")));
  if (url) {
    setenv("MOTA_GEOMETRY_URL", before.c_str(), 1);
  } else {
    unsetenv("MOTA_GEOMETRY_URL");
  }
}

TEST(LorentzDeflections, ShiftFromTheFieldAndTheCalibratedParameters) {
  auto calib = services_test::DefaultCalibration();
  const DMagneticFieldMapFineMesh field(*calib, "Magnets/Solenoid/solenoid_2T");
  const DLorentzDeflections table(&field, calib.get());
  ASSERT_GT(table.GetNrPar1(), 0);
  // On a node of the table (r 20, z 200), dy = dx (nz sin(alpha) + nr cos(alpha)).
  double Bx, By, Bz;
  field.GetField(20, 0, 200, Bx, By, Bz, 0);
  const double Br = std::hypot(Bx, By);
  const double nr = table.GetNrPar1() * Bz * (1 + table.GetNrPar2() * Br);
  const double nz = (table.GetNzPar1() + table.GetNzPar2() * Bz) * Br;
  for (double alpha : {0.0, 0.3}) {
    for (double dx : {-0.4, 0.25}) {
      EXPECT_NEAR(table.GetLorentzCorrection(0, 20, 200, alpha, dx),
                  dx * (nz * std::sin(alpha) + nr * std::cos(alpha)), 1e-12);
    }
  }
  EXPECT_EQ(table.GetLorentzCorrection(0, 0, 50, 0.1, 0.3), 0.0);  // upstream of the table

  services_test::TempDir dir;
  dir.Write("FDC/other", "%keyvalue\nx 1\n");
  mota::JCalibrationFile without("file://" + dir.path().string(), 1);
  const DLorentzDeflections none(&field, &without);
  EXPECT_EQ(none.GetLorentzCorrection(0, 20, 200, 0.3, 0.25), 0.0);
}

TEST(ApplicationInit, RootMessagesBelowTheLevelAreDropped) {
  auto app = MakeApplication({"-PROOT_ERROR_LEVEL_SUPRESS=2500"});
  ::testing::internal::CaptureStderr();
  app->Init();
  ::Warning("ZTGEOMETRY test", "a warning below the level");
  ::Error("ZTGEOMETRY test", "an error above the level");
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(printed.find("a warning below the level"), std::string::npos);
  EXPECT_NE(printed.find("an error above the level"), std::string::npos);
  app->Fini();
}

}  // namespace
