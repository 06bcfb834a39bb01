// Commands, macros and the terminal; tracking verbosity reaching the workers.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "G4Box.hh"
#include "G4Event.hh"
#include "G4LogicalVolume.hh"
#include "G4MTRunManager.hh"
#include "G4Material.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleGun.hh"
#include "G4ParticleTable.hh"
#include "G4StateManager.hh"
#include "G4SystemOfUnits.hh"
#include "G4UIcmdWithADoubleAndUnit.hh"
#include "G4UIcmdWithoutParameter.hh"
#include "G4UIdirectory.hh"
#include "G4UImanager.hh"
#include "G4UImessenger.hh"
#include "G4UItcsh.hh"
#include "G4UIterminal.hh"
#include "G4UnitsTable.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPrimaryGeneratorAction.hh"

namespace {

class Messenger : public G4UImessenger {
 public:
  Messenger() {
    dir = std::make_unique<G4UIdirectory>("/uitest/");
    dir->SetGuidance("test commands");
    field = std::make_unique<G4UIcmdWithADoubleAndUnit>("/uitest/field", this);
    field->SetParameterName("Bz", false);
    field->SetUnitCategory("Magnetic flux density");
    field->AvailableForStates(G4State_PreInit, G4State_Idle);
    idleOnly = std::make_unique<G4UIcmdWithoutParameter>("/uitest/idleOnly", this);
    idleOnly->AvailableForStates(G4State_Idle);
  }
  void SetNewValue(G4UIcommand* command, G4String value) override {
    if (command == field.get()) lastField = G4UIcmdWithADoubleAndUnit::GetNewDoubleValue(value);
    if (command == idleOnly.get()) ++idleCalls;
  }
  std::unique_ptr<G4UIdirectory> dir;
  std::unique_ptr<G4UIcmdWithADoubleAndUnit> field;
  std::unique_ptr<G4UIcmdWithoutParameter> idleOnly;
  double lastField = 0;
  int idleCalls = 0;
};

/// Captures the layer's output streams for the lifetime of the object.
struct Capture {
  Capture() { G4iosSetDestination(&out, &err); }
  ~Capture() { G4iosSetDestination(nullptr, nullptr); }
  std::ostringstream out, err;
};

TEST(UI, CommandsTakeUnitsAndRefuseWhatTheyCannotUse) {
  G4StateManager::GetStateManager()->SetNewState(G4State_PreInit);
  Messenger messenger;
  G4UImanager* ui = G4UImanager::GetUIpointer();
  EXPECT_EQ(ui->ApplyCommand("/uitest/field 1.5 tesla"), 0);
  EXPECT_DOUBLE_EQ(messenger.lastField, 1.5 * tesla);
  EXPECT_EQ(ui->ApplyCommand("/uitest/field 15 kG"), 0);
  EXPECT_DOUBLE_EQ(messenger.lastField, 1.5 * tesla);
  EXPECT_EQ(ui->ApplyCommand("/uitest/field 2 cm"), 501);  // not a flux density
  EXPECT_EQ(ui->ApplyCommand("/uitest/field many tesla"), 400);
  EXPECT_EQ(ui->ApplyCommand("/uitest/field"), 400);  // not omittable
  EXPECT_EQ(ui->ApplyCommand("/uitest/nothing 1"), 100);
  EXPECT_EQ(ui->ApplyCommand("/uitest/idleOnly"), 200);  // PreInit
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
  EXPECT_EQ(ui->ApplyCommand("/uitest/idleOnly"), 0);
  EXPECT_EQ(messenger.idleCalls, 1);
}

TEST(UI, AMacroStopsAtItsFirstBadCommand) {
  G4StateManager::GetStateManager()->SetNewState(G4State_Idle);
  Messenger messenger;
  const std::string path = testing::TempDir() + "uitest_" + std::to_string(::getpid()) + ".mac";
  std::ofstream(path) << "# a comment\n/uitest/field 2 tesla   # trailing comment\n\n"
                         "/uitest/idleOnly\n/uitest/bad\n/uitest/idleOnly\n";
  Capture capture;
  G4UImanager::GetUIpointer()->ApplyCommand("/control/execute " + path);
  EXPECT_DOUBLE_EQ(messenger.lastField, 2 * tesla);
  EXPECT_EQ(messenger.idleCalls, 1);
  EXPECT_NE(capture.err.str().find("***** COMMAND NOT FOUND </uitest/bad> *****"),
            std::string::npos);
  EXPECT_NE(capture.err.str().find("***** Batch is interrupted!! *****"), std::string::npos);
  std::remove(path.c_str());
}

TEST(UI, TheTerminalAppliesHelpsAndRepeatsUntilExit) {
  Messenger messenger;
  std::istringstream input(
      "help /uitest/field\n/uitest/field 3 T\n/uitest/field 5 T\nhistory\n!2\n/nowhere\nexit\n"
      "/uitest/field 4 T\n");
  std::streambuf* saved = std::cin.rdbuf(input.rdbuf());
  Capture capture;
  {
    G4UIterminal terminal(new G4UItcsh("%s> ", 100));
    terminal.SessionStart();
  }
  std::cin.rdbuf(saved);
  EXPECT_DOUBLE_EQ(messenger.lastField, 3 * tesla);  // "!2" repeated it; nothing after exit
  EXPECT_NE(capture.out.str().find("Command /uitest/field"), std::string::npos);
  EXPECT_NE(capture.out.str().find("   2  /uitest/field 3 T"), std::string::npos);
  EXPECT_NE(capture.err.str().find("command </nowhere> not found"), std::string::npos);
}

TEST(Units, BestUnitPicksTheUnitOfTheMagnitude) {
  std::ostringstream os;
  os << G4BestUnit(1234 * mm, "Length") << "|" << G4BestUnit(0.0021 * MeV, "Energy") << "|"
     << G4BestUnit(0.0, "Length");
  EXPECT_EQ(os.str(), "1.234 m  |2.1 keV|0 mm ");
}

class World : public G4VUserDetectorConstruction {
 public:
  G4VPhysicalVolume* Construct() override {
    auto* vacuum = new G4Material("uiVacuum", 1, 1.008 * g / mole, 1e-20 * g / cm3);
    auto* lv = new G4LogicalVolume(new G4Box("uiWorld", 1 * m, 1 * m, 1 * m), vacuum, "uiWorld");
    return new G4PVPlacement(nullptr, G4ThreeVector(), lv, "uiWorld", nullptr, false, 0);
  }
};

class Shooter : public G4VUserPrimaryGeneratorAction {
 public:
  void GeneratePrimaries(G4Event* event) override {
    G4ParticleGun gun(G4ParticleTable::GetParticleTable()->FindParticle("geantino"));
    gun.SetParticleMomentumDirection(G4ThreeVector(1, 0, 0));
    gun.GeneratePrimaryVertex(event);
  }
};

class Actions : public G4VUserActionInitialization {
 public:
  void Build() const override { SetUserAction(new Shooter); }
};

TEST(UI, TrackingVerbosityReachesEveryWorker) {
  Capture capture;
  {
    G4MTRunManager runManager;
    runManager.SetNumberOfThreads(2);
    runManager.SetUserInitialization(new World);
    runManager.SetUserInitialization(new Actions);
    G4UImanager* ui = G4UImanager::GetUIpointer();
    EXPECT_EQ(ui->ApplyCommand("/run/initialize"), 0);
    EXPECT_EQ(ui->ApplyCommand("/tracking/verbose 1"), 0);
    EXPECT_EQ(ui->ApplyCommand("/run/beamOn 4"), 0);
    EXPECT_EQ(ui->ApplyCommand("/tracking/verbose 0"), 0);
  }
  // four events of one geantino each: a start line and one step to the wall
  const std::string out = capture.out.str();
  std::size_t starts = 0;
  for (std::size_t at = out.find("initStep"); at != std::string::npos;
       at = out.find("initStep", at + 1)) {
    ++starts;
  }
  EXPECT_EQ(starts, 4u);
  EXPECT_NE(out.find("Transportation"), std::string::npos);
}

TEST(UI, BeamOnRunsItsMacroAfterTheFirstSelectedEventsAndMacroFailuresAreReported) {
  char pattern[] = "/tmp/ui-macro-XXXXXX";
  const std::string folder = ::mkdtemp(pattern);
  std::ofstream(folder + "/after.mac") << "/tracking/storeTrajectory 1\n";
  std::ofstream(folder + "/broken.mac") << "/run/beamOn 1\n/no/such/command\n/run/beamOn 1\n";
  Capture capture;
  G4int missing, broken;
  {
    G4MTRunManager runManager;
    runManager.SetNumberOfThreads(1);
    runManager.SetUserInitialization(new World);
    runManager.SetUserInitialization(new Actions);
    G4UImanager* ui = G4UImanager::GetUIpointer();
    EXPECT_EQ(ui->ApplyCommand("/run/initialize"), 0);
    EXPECT_EQ(ui->ApplyCommand("/control/verbose 2"), 0);
    EXPECT_EQ(ui->ApplyCommand("/run/beamOn 6 " + folder + "/after.mac 2"), 0);
    EXPECT_EQ(ui->ApplyCommand("/control/verbose 0"), 0);
    missing = ui->ApplyCommand("/control/execute " + folder + "/none.mac");
    broken = ui->ApplyCommand("/control/execute " + folder + "/broken.mac");
  }
  std::system(("rm -rf '" + folder + "'").c_str());
  // The macro follows the first two events; its commands are echoed.
  const std::string out = capture.out.str();
  std::size_t runs = 0;
  for (std::size_t at = out.find("/tracking/storeTrajectory 1"); at != std::string::npos;
       at = out.find("/tracking/storeTrajectory 1", at + 1)) {
    ++runs;
  }
  EXPECT_EQ(runs, 2u);
  EXPECT_NE(missing, 0);
  EXPECT_EQ(broken, fCommandNotFound);
}

}  // namespace
