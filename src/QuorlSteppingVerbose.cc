#include "QuorlSteppingVerbose.hh"

#include <iomanip>

#include "G4AutoLock.hh"
#include "G4LogicalVolume.hh"
#include "G4Navigator.hh"
#include "G4Step.hh"
#include "G4StepPoint.hh"
#include "G4TouchableHistory.hh"
#include "G4Track.hh"
#include "G4TransportationManager.hh"
#include "G4UnitsTable.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VProcess.hh"
#include "G4ios.hh"
#include "QuorlPathFinder.hh"

G4Mutex QuorlSteppingVerbose::fMutex;

namespace {
constexpr int kPrecision = 5;
constexpr int kSecondaryPrecision = 4;

/// Restores a stream's precision when the printout ends.
class PrecisionGuard {
 public:
  PrecisionGuard(std::ostream& os, int precision) : fStream(os), fOld(os.precision(precision)) {}
  ~PrecisionGuard() { fStream.precision(fOld); }

 private:
  std::ostream& fStream;
  std::streamsize fOld;
};
}  // namespace

void QuorlSteppingVerbose::PrintHeader(const char* stepTitle) const {
  G4cout << std::setw(5) << stepTitle << " " << std::setw(8) << "X"
         << "    " << std::setw(8) << "Y"
         << "    " << std::setw(8) << "Z"
         << "    " << std::setw(11) << "KineE"
         << " " << std::setw(11) << "dEStep"
         << " " << std::setw(12) << "StepLeng" << std::setw(12) << "TrakLeng" << std::setw(10)
         << "Volume"
         << "  " << std::setw(10) << "Process" << G4endl;
}

void QuorlSteppingVerbose::PrintColumns(const G4VTouchable* touchable) const {
  const G4VPhysicalVolume* volume = touchable != nullptr ? touchable->GetVolume(0) : nullptr;
  const G4double deposit = fStep != nullptr ? fStep->GetTotalEnergyDeposit() : 0;
  const G4double stepLength = fStep != nullptr ? fStep->GetStepLength() : 0;
  G4cout << std::setw(5) << fTrack->GetCurrentStepNumber() << " " << std::setw(8)
         << G4BestUnit(fTrack->GetPosition().x(), "Length") << std::setw(8)
         << G4BestUnit(fTrack->GetPosition().y(), "Length") << std::setw(8)
         << G4BestUnit(fTrack->GetPosition().z(), "Length") << std::setw(8)
         << G4BestUnit(fTrack->GetKineticEnergy(), "Energy") << std::setw(8)
         << G4BestUnit(deposit, "Energy") << std::setw(8) << G4BestUnit(stepLength, "Length")
         << std::setw(8) << G4BestUnit(fTrack->GetTrackLength(), "Length") << std::setw(10)
         << (volume != nullptr ? volume->GetName() : G4String("NULL")) << ":"
         << (volume != nullptr ? touchable->GetCopyNumber(0) : 0);
}

void QuorlSteppingVerbose::StepInfo() {
  if (verboseLevel <= 0) return;  // silent: no lock, no state taken, the stream untouched
  G4AutoLock lock(fMutex);
  CopyState();
  PrecisionGuard precision(G4cout, kPrecision);
  if (verboseLevel > 3) VerboseTrack();
  if (verboseLevel > 2) {
    G4cout << G4endl;
    PrintHeader("#Step#");
  }
  const G4TouchableHandle touchable = QuorlPathFinder::CreateTouchableHandle();
  PrintColumns(touchable());
  G4String process = " UserLimit";
  const G4VProcess* definer = fStep->GetPostStepPoint()->GetProcessDefinedStep();
  if (definer != nullptr) process = definer->GetProcessName();
  if (fStepStatus == fWorldBoundary) process = "OutOfWorld";
  G4cout << "   " << std::setw(10) << process << G4endl;

  const int made = fN2ndariesAtRestDoIt + fN2ndariesAlongStepDoIt + fN2ndariesPostStepDoIt;
  if (verboseLevel == 2 && made > 0 && fSecondary != nullptr) {
    G4cout << "\n    :----- List of secondaries ----------------" << G4endl;
    G4cout.precision(kSecondaryPrecision);
    const std::size_t n = fSecondary->size();
    for (std::size_t i = n > std::size_t(made) ? n - made : 0; i < n; ++i) {
      const G4Track* secondary = (*fSecondary)[i];
      G4cout << "   " << std::setw(13) << secondary->GetDefinition()->GetParticleName()
             << ":  energy =" << std::setw(6) << G4BestUnit(secondary->GetKineticEnergy(), "Energy")
             << "  time =" << std::setw(6) << G4BestUnit(secondary->GetGlobalTime(), "Time")
             << G4endl;
    }
    G4cout << "    :------------------------------------------\n" << G4endl;
  }
}

void QuorlSteppingVerbose::TrackingStarted() {
  if (verboseLevel <= 0) return;  // silent: no lock, no state taken, the stream untouched
  G4AutoLock lock(fMutex);
  CopyState();
  PrecisionGuard precision(G4cout, kPrecision);
  PrintHeader("Step#");
  G4TransportationManager* transport = G4TransportationManager::GetTransportationManager();
  G4TouchableHistory* touchable = nullptr;
  auto worlds = transport->GetWorldsIterator();
  for (int index = int(transport->GetNoWorlds()) - 1; index >= 0 && touchable == nullptr; --index) {
    G4Navigator* navigator = transport->GetNavigator(*(worlds + index));
    const G4VPhysicalVolume* volume =
        navigator->LocateGlobalPointAndSetup(fTrack->GetPosition(), nullptr, false, true);
    if (volume != nullptr && volume->GetLogicalVolume()->GetMaterial() != nullptr) {
      touchable = navigator->CreateTouchableHistory();
    }
  }
  PrintColumns(touchable);
  delete touchable;
  G4cout << "   initStep" << G4endl;
}
