// The detector construction: where its description comes from, what it says when it cannot
// read one, its parallel worlds and its commands.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "G4LogicalVolume.hh"
#include "G4StateManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UIcommand.hh"
#include "G4UImanager.hh"
#include "QuorlDetectorConstruction.hh"
#include "SimTesting.hh"

namespace {

std::string WorkingDirectory() {
  std::vector<char> buffer(4096);
  return getcwd(buffer.data(), buffer.size()) != nullptr ? buffer.data() : "";
}

/// Sets MOTA_GEOMETRY_URL (unset for null) for the life of the object.
class GeometryUrl {
 public:
  explicit GeometryUrl(const char* url) {
    if (const char* old = std::getenv("MOTA_GEOMETRY_URL")) fOld = old;
    if (url != nullptr) {
      ::setenv("MOTA_GEOMETRY_URL", url, 1);
    } else {
      ::unsetenv("MOTA_GEOMETRY_URL");
    }
  }
  ~GeometryUrl() {
    if (fOld.empty()) {
      ::unsetenv("MOTA_GEOMETRY_URL");
    } else {
      ::setenv("MOTA_GEOMETRY_URL", fOld.c_str(), 1);
    }
  }

 private:
  std::string fOld;
};

TEST(QuorlDetectorConstruction, UnreadableDescriptionsLeaveNoGeometry) {
  simtest::ScratchFolder folder;
  const std::string noEverything = folder.Write(
      "bare.xml", simtest::Description("<section name=\"S\">\n"
                                       "  <box name=\"LONE\" X_Y_Z=\"1 1 1\" material=\"Air\"/>\n"
                                       "</section>\n"));
  const std::string fileUrl = "file://" + noEverything;
  const std::string noEverythingUrl = "xmlfile://" + noEverything;
  struct Case {
    const char* url;
    std::string message;
  };
  const Case cases[] = {
      {nullptr, "Vexmoor - no neris geometry file specified!\n"},
      {fileUrl.c_str(), "Vexmoor - unsupported protocol for MOTA_GEOMETRY_URL\n" + fileUrl + "\n"},
      {"xmlfile:///nonexistent/main.xml",
       "Vexmoor - error parsing NERIS document, cannot continue\n"},
      {noEverythingUrl.c_str(),
       "Vexmoor - error scanning NERIS document, \n  no element named \"everything\" found\n"},
  };
  const std::string before = WorkingDirectory();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url != nullptr ? c.url : "(unset)");
    GeometryUrl url(c.url);
    testing::internal::CaptureStderr();
    QuorlDetectorConstruction detector;
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    EXPECT_EQ(detector.GetParallelWorldCount(), -1);
    EXPECT_EQ(detector.GetParallelWorldVolume(0), nullptr);
    EXPECT_EQ(WorkingDirectory(), before);
  }
}

TEST(QuorlDetectorConstruction, ThreeLayersGiveTwoParallelWorldsAndCommandsReachIt) {
  simtest::ScratchFolder folder;
  // INNR sits one layer up in OUTR, which sits one layer up in the world: world layers 0 to 2.
  const std::string file = folder.Write("layers.xml", simtest::Description(R"(
<section name="S">
  <box name="WRLD" X_Y_Z="400 400 400" material="Air"/>
  <composition name="everything" envelope="WRLD">
    <posXYZ volume="OUTR" X_Y_Z="0 0 0" layer="1"/>
  </composition>
  <box name="OUTR" X_Y_Z="100 100 100" material="Air"/>
  <composition name="Outr" envelope="OUTR">
    <posXYZ volume="INNR" X_Y_Z="0 0 0" layer="1"/>
  </composition>
  <box name="INNR" X_Y_Z="10 10 10" material="Water"/>
</section>)"));
  const std::string before = WorkingDirectory();
  GeometryUrl url(("xmlfile://" + file).c_str());
  QuorlDetectorConstruction detector;
  EXPECT_EQ(WorkingDirectory(), before);
  ASSERT_EQ(detector.GetParallelWorldCount(), 2);
  EXPECT_EQ(detector.GetParallelWorldName(1), "Parallel World 1");
  EXPECT_EQ(detector.GetParallelWorldName(2), "Parallel World 2");
  EXPECT_EQ(detector.GetParallelWorldVolume(0)->GetName(), "WRLD::2");
  EXPECT_EQ(detector.GetParallelWorldVolume(2)->GetName(), "WRLD");
  EXPECT_EQ(detector.GetParallelWorldVolume(3), nullptr);

  G4StateManager* states = G4StateManager::GetStateManager();
  const G4ApplicationState stateBefore = states->GetCurrentState();
  states->SetNewState(G4State_Idle);  // stepMax is refused before initialisation
  G4UImanager* ui = G4UImanager::GetUIpointer();
  testing::internal::CaptureStdout();
  EXPECT_EQ(ui->ApplyCommand("/vexmoor/det/setField 15 kilogauss"), fCommandSucceeded);
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("with a uniform field  of 1.5 Tesla."), std::string::npos) << out;
  EXPECT_DOUBLE_EQ(detector.GetUniformField(tesla), 1.5);
  EXPECT_EQ(ui->ApplyCommand("/vexmoor/det/stepMax 5 cm"), fCommandSucceeded);
  EXPECT_DOUBLE_EQ(detector.GetMaxStep(), 50);
  EXPECT_EQ(ui->ApplyCommand("/vexmoor/det/stepMax -1 mm"), fCommandSucceeded);
  EXPECT_EQ(detector.GetMaxStep(), 0);
  states->SetNewState(stateBefore);
}

}  // namespace
