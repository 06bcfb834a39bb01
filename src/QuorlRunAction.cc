#include "QuorlRunAction.hh"

#include <MOTA/JStopSignals.h>

#include <cstring>
#include <iomanip>

#include "G4AutoLock.hh"
#include "G4Exception.hh"
#include "G4PVDivision.hh"
#include "G4PhysicalVolumeStore.hh"
#include "G4Run.hh"
#include "G4RunManager.hh"
#include "G4StateManager.hh"
#include "G4VExceptionHandler.hh"
#include "G4ios.hh"
#ifdef VEXMOOR_WITH_GEANT4
#include "G4fixes/QuorlDivisionRotation.hh"
#endif

G4Mutex QuorlRunAction::fMutex;
std::atomic<long> QuorlRunAction::fStuckTracks{0};
std::atomic<long> QuorlRunAction::fLoopers{0};

namespace {

/// The transport's warnings that a track was given up on.
constexpr const char* kStuckTrackCode = "Transport0104";
constexpr const char* kLooperCode = "Transport0103";

/// Counts the warnings of abandoned tracks of its thread and hands every exception on to the
/// handler that was in place before it, or, without one, to the default report.
class AbandonedTrackCounter : public G4VExceptionHandler {
 public:
  explicit AbandonedTrackCounter(G4VExceptionHandler* previous) : fPrevious(previous) {}
  ~AbandonedTrackCounter() override {
    G4StateManager* manager = G4StateManager::GetStateManager();
    if (manager->GetExceptionHandler() == this) manager->SetExceptionHandler(fPrevious);
  }
  G4bool Notify(const char* origin, const char* code, G4ExceptionSeverity severity,
                const char* description) override {
    if (code != nullptr && std::strcmp(code, kStuckTrackCode) == 0) ++QuorlRunAction::fStuckTracks;
    if (code != nullptr && std::strcmp(code, kLooperCode) == 0) ++QuorlRunAction::fLoopers;
    if (fPrevious != nullptr) return fPrevious->Notify(origin, code, severity, description);
    G4StateManager* manager = G4StateManager::GetStateManager();
    manager->SetExceptionHandler(nullptr);
    G4Exception(origin, code, severity, description);  // the default report; ends on a fatal one
    manager->SetExceptionHandler(this);
    return false;
  }

 private:
  G4VExceptionHandler* fPrevious;
};

}  // namespace

QuorlRunAction::QuorlRunAction(const QuorlRunAction& src) : G4UserRunAction(src) {}

QuorlRunAction::~QuorlRunAction() {
  EndOfRunAction(nullptr);
}

void QuorlRunAction::EndRunOnStopSignal() {
  if (mota::StopSignalReceived() == 0) return;
  if (G4RunManager* runManager = G4RunManager::GetRunManager()) runManager->AbortRun(true);
}

void QuorlRunAction::BeginOfRunAction(const G4Run* run) {
  EndRunOnStopSignal();
  G4AutoLock lock(fMutex);
  G4cout << "### Run " << run->GetRunID() << " start." << G4endl;
  const G4RunManager* runManager = G4RunManager::GetRunManager();
  const auto type =
      runManager != nullptr ? runManager->GetRunManagerType() : G4RunManager::sequentialRM;
  if (type != G4RunManager::workerRM) {
    fStart = std::chrono::steady_clock::now();
    fStuckTracks = 0;
    fLoopers = 0;
  }
  // The threads that track count their abandoned tracks.
  if (type != G4RunManager::masterRM && !fAbandonedTracks) {
    fAbandonedTracks = std::make_unique<AbandonedTrackCounter>(
        G4StateManager::GetStateManager()->GetExceptionHandler());
  }
  if (type != G4RunManager::workerRM) return;
  for (G4VPhysicalVolume* volume : *G4PhysicalVolumeStore::GetInstance()) {
    if (dynamic_cast<G4PVDivision*>(volume) == nullptr) continue;
#ifdef VEXMOOR_WITH_GEANT4
    // Over Geant4 each worker's division keeps a matrix of its own for good, which Geant4
    // deletes when the worker ends: none is shared, none handed back.
    volume->SetRotation(QuorlDivisionMatrix(volume));
    continue;
#endif
    G4RotationMatrix* before = volume->GetRotation();
    auto* own = before != nullptr ? new G4RotationMatrix(*before) : new G4RotationMatrix();
    volume->SetRotation(own);
    usedRmatrix.push_back(own);
    fRestore.emplace_back(volume, before);
  }
}

void QuorlRunAction::EndOfRunAction(const G4Run* run) {
  const G4RunManager* runManager = G4RunManager::GetRunManager();
  const bool master =
      runManager != nullptr && runManager->GetRunManagerType() != G4RunManager::workerRM;
  if (run != nullptr && master) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - fStart).count();
    const int events = run->GetNumberOfEvent();
    G4cout << "### Run " << run->GetRunID() << " end: " << events << " events in " << std::fixed
           << std::setprecision(1) << seconds << " s (" << (seconds > 0 ? events / seconds : 0.0)
           << " events/s); tracks abandoned: " << fStuckTracks << " stuck, " << fLoopers
           << " loopers" << std::defaultfloat << G4endl;
    if (const int signal = mota::StopSignalReceived()) {
      G4cout << "### Run " << run->GetRunID() << " stopped by signal " << signal << " after "
             << events << " of " << run->GetNumberOfEventToBeProcessed() << " events" << G4endl;
    }
  }
  // No volume may keep pointing at a matrix that is about to go.
  for (auto& [volume, before] : fRestore)
    volume->SetRotation(before);
  fRestore.clear();
  for (G4RotationMatrix* matrix : usedRmatrix)
    delete matrix;
  usedRmatrix.clear();
}
