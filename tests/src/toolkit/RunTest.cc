// Runs on worker threads: every event's steps are the same whatever the number
// of workers, for the same seeds; charged tracks curl in the field; a looper
// trapped in the field ends after a bounded path.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "G4Box.hh"
#include "G4ChordFinder.hh"
#include "G4Event.hh"
#include "G4ExactHelixStepper.hh"
#include "G4FieldManager.hh"
#include "G4LogicalVolume.hh"
#include "G4MTRunManager.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4Material.hh"
#include "G4PVDivision.hh"
#include "G4PVPlacement.hh"
#include "G4ParticleGun.hh"
#include "G4ParticleTable.hh"
#include "G4Step.hh"
#include "G4SystemOfUnits.hh"
#include "G4Track.hh"
#include "G4Tubs.hh"
#include "G4UniformMagField.hh"
#include "G4UserSteppingAction.hh"
#include "G4VUserActionInitialization.hh"
#include "G4VUserDetectorConstruction.hh"
#include "G4VUserPrimaryGeneratorAction.hh"
#include "Randomize.hh"

namespace {

/// Steps of every event, as text, gathered from all threads.
struct StepLog {
  std::mutex mutex;
  std::map<int, std::string> byEvent;
  std::map<int, double> longestTrack;
};

/// A 4 m world with a phi-divided tube holding bars, and a 2 T field in a
/// box around the tube (a daughter without its own manager takes the box's).
class Detector : public G4VUserDetectorConstruction {
 public:
  explicit Detector(double bz) : fBz(bz) {}
  G4VPhysicalVolume* Construct() override {
    G4Material* air = G4Material::GetMaterial("runAir", false);
    if (air == nullptr) air = new G4Material("runAir", 7, 14 * g / mole, 1.2 * mg / cm3);
    auto* worldLV =
        new G4LogicalVolume(new G4Box("runWorld", 2 * m, 2 * m, 2 * m), air, "runWorld");
    auto* world =
        new G4PVPlacement(nullptr, G4ThreeVector(), worldLV, "runWorld", nullptr, false, 0);
    fFieldBox =
        new G4LogicalVolume(new G4Box("fieldBox", 1.5 * m, 1.5 * m, 1.5 * m), air, "fieldBox");
    new G4PVPlacement(nullptr, G4ThreeVector(), fFieldBox, "fieldBox", worldLV, false, 0);
    auto* tubeLV =
        new G4LogicalVolume(new G4Tubs("runTube", 200, 600, 500, 0, 2 * M_PI), air, "runTube");
    new G4PVPlacement(nullptr, G4ThreeVector(), tubeLV, "runTube", fFieldBox, false, 0);
    auto* cellLV =
        new G4LogicalVolume(new G4Tubs("runCell", 200, 600, 500, 0, 2 * M_PI), air, "runCell");
    new G4PVDivision("runCell", cellLV, tubeLV, kPhi, 12, 30 * deg, 0);
    auto* barLV = new G4LogicalVolume(new G4Box("runBar", 50, 20, 400), air, "runBar");
    new G4PVPlacement(nullptr, G4ThreeVector(400 * std::cos(15 * deg), 400 * std::sin(15 * deg), 0),
                      barLV, "runBar", cellLV, false, 0);
    return world;
  }
  // Each thread its own field, equation, stepper, chord finder and manager.
  void ConstructSDandField() override {
    auto* field = new G4UniformMagField(G4ThreeVector(0, 0, fBz));
    auto* equation = new G4Mag_UsualEqRhs(field);
    auto* stepper = new G4ExactHelixStepper(equation);
    auto* chordFinder = new G4ChordFinder(field, 0.01 * mm, stepper);
    // Forced: a worker starts with the master's managers, which its daughters hold too.
    fFieldBox->SetFieldManager(new G4FieldManager(field, chordFinder, true), true);
  }

 private:
  double fBz;
  G4LogicalVolume* fFieldBox = nullptr;
};

class Gun : public G4VUserPrimaryGeneratorAction {
 public:
  Gun(double momentum, bool transverse) : fMomentum(momentum), fTransverse(transverse) {}
  void GeneratePrimaries(G4Event* event) override {
    G4ParticleTable* table = G4ParticleTable::GetParticleTable();
    const bool charged = G4UniformRand() < 0.7;
    fGun.SetParticleDefinition(table->FindParticle(charged ? "chargedgeantino" : "geantino"));
    const double phi = 2 * M_PI * G4UniformRand();
    const double cost = fTransverse ? 0.0 : 0.8 * (2 * G4UniformRand() - 1);
    const double sint = std::sqrt(1 - cost * cost);
    fGun.SetParticleMomentum(fMomentum *
                             G4ThreeVector(sint * std::cos(phi), sint * std::sin(phi), cost));
    fGun.SetParticlePosition(G4ThreeVector(0, 0, 100 * (G4UniformRand() - 0.5)));
    fGun.GeneratePrimaryVertex(event);
  }

 private:
  double fMomentum;
  bool fTransverse;
  G4ParticleGun fGun;
};

class Recorder : public G4UserSteppingAction {
 public:
  explicit Recorder(StepLog* log) : fLog(log) {}
  void UserSteppingAction(const G4Step* step) override {
    const G4Track* track = step->GetTrack();
    const int event = G4RunManager::GetRunManager()->GetCurrentEvent()->GetEventID();
    std::ostringstream line;
    line.precision(17);
    const G4VPhysicalVolume* pv = step->GetPostStepPoint()->GetPhysicalVolume();
    line << track->GetTrackID() << ' ' << track->GetCurrentStepNumber() << ' '
         << track->GetPosition() << ' ' << (pv != nullptr ? pv->GetName() : G4String("out"))
         << '\n';
    std::lock_guard<std::mutex> lock(fLog->mutex);
    fLog->byEvent[event] += line.str();
    double& longest = fLog->longestTrack[event];
    longest = std::max(longest, track->GetTrackLength());
  }

 private:
  StepLog* fLog;
};

class Actions : public G4VUserActionInitialization {
 public:
  Actions(StepLog* log, double momentum, bool transverse)
      : fLog(log), fMomentum(momentum), fTransverse(transverse) {}
  void Build() const override {
    SetUserAction(new Gun(fMomentum, fTransverse));
    SetUserAction(new Recorder(fLog));
  }

 private:
  StepLog* fLog;
  double fMomentum;
  bool fTransverse;
};

void RunEvents(StepLog& log, int threads, int events, double momentum, double bz,
               bool transverse = false) {
  CLHEP::HepRandom::getTheEngine()->setSeed(20261228, 0);
  {
    G4MTRunManager runManager;
    runManager.SetNumberOfThreads(threads);
    runManager.SetUserInitialization(new Detector(bz));
    runManager.SetUserInitialization(new Actions(&log, momentum, transverse));
    runManager.Initialize();
    runManager.BeamOn(events);
  }
}

TEST(WorkerRun, OneAndFourWorkersGiveTheSameStepsForTheSameSeeds) {
  StepLog one, four;
  RunEvents(one, 1, 40, 300 * MeV, 2 * tesla);
  RunEvents(four, 4, 40, 300 * MeV, 2 * tesla);
  ASSERT_EQ(one.byEvent.size(), 40u);
  ASSERT_EQ(four.byEvent.size(), 40u);
  for (const auto& event : one.byEvent) {
    EXPECT_EQ(event.second, four.byEvent.at(event.first)) << "event " << event.first;
    EXPECT_FALSE(event.second.empty());
  }
}

TEST(WorkerRun, ALooperTrappedInTheFieldEndsAfterABoundedPath) {
  // Charged tracks of 50 MeV/c across 2 T curl on circles of 83 mm radius that
  // never reach a boundary; neutral ones leave.
  StepLog log;
  RunEvents(log, 2, 12, 50 * MeV, 2 * tesla, true);
  ASSERT_EQ(log.byEvent.size(), 12u);
  int loopers = 0;
  for (const auto& event : log.longestTrack) {
    if (event.second < 10 * m) continue;  // a geantino
    ++loopers;
    EXPECT_GE(event.second, 100 * m);
    EXPECT_LE(event.second, 120 * m);  // ended within a step of the bound
  }
  EXPECT_GT(loopers, 0);
}

}  // namespace

#include <atomic>

#include "G4UserRunAction.hh"

namespace {

std::atomic<int> gBuilds{0}, gMasterBuilds{0}, gRunStarts{0};

class CountingRunAction : public G4UserRunAction {
 public:
  void BeginOfRunAction(const G4Run*) override { ++gRunStarts; }
};

class CountingActions : public G4VUserActionInitialization {
 public:
  explicit CountingActions(StepLog* log) : fLog(log) {}
  void Build() const override {
    ++gBuilds;
    SetUserAction(new Gun(100 * MeV, false));
    SetUserAction(new Recorder(fLog));
    SetUserAction(new CountingRunAction);
  }
  void BuildForMaster() const override {
    ++gMasterBuilds;
    SetUserAction(new CountingRunAction);
  }

 private:
  StepLog* fLog;
};

TEST(WorkerRun, WorkersAreSetUpOnceForAllRuns) {
  StepLog log;
  {
    G4MTRunManager runManager;
    runManager.SetNumberOfThreads(3);
    runManager.SetUserInitialization(new Detector(2 * tesla));
    runManager.SetUserInitialization(new CountingActions(&log));
    runManager.Initialize();
    runManager.BeamOn(5);
    runManager.BeamOn(7);
    EXPECT_EQ(runManager.GetCurrentRun()->GetNumberOfEvent(), 7);
  }
  EXPECT_EQ(gMasterBuilds.load(), 1);
  EXPECT_EQ(gBuilds.load(), 3);
  EXPECT_EQ(gRunStarts.load(), 2 + 2 * 3);  // the master's and each worker's, per run
  EXPECT_EQ(log.byEvent.size(), 7u);        // event numbers restart with each run
}

}  // namespace
