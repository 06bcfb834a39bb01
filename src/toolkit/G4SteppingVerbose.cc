#include "G4SteppingVerbose.hh"

#include <iomanip>

#include "G4SteppingManager.hh"
#include "G4VProcess.hh"

namespace {
G4ThreadLocal G4VSteppingVerbose* gInstance = nullptr;
G4int gSilent = 0;
G4int gSilentStepInfo = 0;
}  // namespace

G4VSteppingVerbose::G4VSteppingVerbose() = default;

G4VSteppingVerbose::~G4VSteppingVerbose() {
  if (gInstance == this) gInstance = nullptr;
}

void G4VSteppingVerbose::SetInstance(G4VSteppingVerbose* Instance) {
  gInstance = Instance;
}
G4VSteppingVerbose* G4VSteppingVerbose::GetInstance() {
  return gInstance;
}
G4int G4VSteppingVerbose::GetSilent() {
  return gSilent;
}
void G4VSteppingVerbose::SetSilent(G4int fSilent) {
  gSilent = fSilent;
}
G4int G4VSteppingVerbose::GetSilentStepInfo() {
  return gSilentStepInfo;
}
void G4VSteppingVerbose::SetSilentStepInfo(G4int fSilent) {
  gSilentStepInfo = fSilent;
}

void G4VSteppingVerbose::CopyState() {
  if (fManager == nullptr) return;
  fTrack = fManager->GetTrack();
  fStep = fManager->GetStep();
  fPreStepPoint = fStep->GetPreStepPoint();
  fPostStepPoint = fStep->GetPostStepPoint();
  fStepStatus = fManager->GetfStepStatus();
  fSecondary = fManager->GetSecondary();
  fN2ndariesAtRestDoIt = fManager->GetfN2ndariesAtRestDoIt();
  fN2ndariesAlongStepDoIt = fManager->GetfN2ndariesAlongStepDoIt();
  fN2ndariesPostStepDoIt = fManager->GetfN2ndariesPostStepDoIt();
  PhysicalStep = fManager->GetPhysicalStep();
  GeometricalStep = fManager->GetGeometricalStep();
  fCurrentProcess = fPostStepPoint->GetProcessDefinedStep();
}

namespace {
void Columns(std::ostream& os, const G4Track* track, const G4Step* step) {
  os << std::setw(5) << track->GetCurrentStepNumber() << " " << std::setw(10)
     << track->GetPosition().x() << " " << std::setw(10) << track->GetPosition().y() << " "
     << std::setw(10) << track->GetPosition().z() << " " << std::setw(10)
     << track->GetKineticEnergy() << " " << std::setw(10) << step->GetTotalEnergyDeposit() << " "
     << std::setw(10) << step->GetStepLength() << " " << std::setw(10) << track->GetTrackLength()
     << "  " << std::setw(10)
     << (track->GetVolume() != nullptr ? track->GetVolume()->GetName() : G4String("OutOfWorld"));
}
}  // namespace

void G4SteppingVerbose::StepInfo() {
  CopyState();
  if (verboseLevel < 1 || gSilentStepInfo != 0) return;
  if (verboseLevel >= 3) {
    G4cout << G4endl << "Step#      X(mm)      Y(mm)      Z(mm) KinE(MeV)  dE(MeV) "
           << "StepLeng  TrackLeng  NextVolume ProcName" << G4endl;
  }
  Columns(G4cout, fTrack, fStep);
  const G4VProcess* process = fPostStepPoint->GetProcessDefinedStep();
  G4cout << "  " << (process != nullptr ? process->GetProcessName() : G4String("UserLimit"))
         << G4endl;
}

void G4SteppingVerbose::TrackingStarted() {
  CopyState();
  if (verboseLevel <= 0 || gSilent != 0) return;
  G4cout << "Step#      X(mm)      Y(mm)      Z(mm) KinE(MeV)  dE(MeV) "
         << "StepLeng  TrackLeng  NextVolume ProcName" << G4endl;
  Columns(G4cout, fTrack, fStep);
  G4cout << "    initStep" << G4endl;
}

void G4SteppingVerbose::VerboseTrack() {
  CopyState();
  G4cout << G4endl << "    ++G4Track Information " << G4endl << "      -----------------------"
         << G4endl << "        Track ID       " << fTrack->GetTrackID() << G4endl
         << "        Parent ID      " << fTrack->GetParentID() << G4endl
         << "        Step number    " << fTrack->GetCurrentStepNumber() << G4endl
         << "        Position - x (mm)   : " << fTrack->GetPosition().x() << G4endl
         << "        Position - y (mm)   : " << fTrack->GetPosition().y() << G4endl
         << "        Position - z (mm)   : " << fTrack->GetPosition().z() << G4endl
         << "        Global Time (ns)    : " << fTrack->GetGlobalTime() << G4endl
         << "        Track length (mm)   : " << fTrack->GetTrackLength() << G4endl
         << "        Kinetic Energy (MeV): " << fTrack->GetKineticEnergy() << G4endl;
}
