#include "G4SteppingManager.hh"

#include <cmath>

#include "G4FieldManager.hh"
#include "G4FieldTrack.hh"
#include "G4LogicalVolume.hh"
#include "G4Navigator.hh"
#include "G4PathFinder.hh"
#include "G4PropagatorInField.hh"
#include "G4SteppingVerbose.hh"
#include "G4TransportationManager.hh"
#include "G4UserSteppingAction.hh"
#include "G4VProcess.hh"

namespace {
// The one process of the layer: it takes a track to the next boundary.
const G4VProcess& Transportation() {
  static const G4VProcess process("Transportation");
  return process;
}
constexpr G4double kLooperPathLimit = 100000.0;  // mm: 100 m, then a looper is ended
constexpr G4int kMaxZeroSteps = 25;              // then a stuck track is abandoned
}  // namespace

G4SteppingManager::G4SteppingManager() : fStep(std::make_unique<G4Step>()) {}
G4SteppingManager::~G4SteppingManager() = default;

G4double G4SteppingManager::GetLooperPathLimit() {
  return kLooperPathLimit;
}

void G4SteppingManager::FillPoint(G4StepPoint* point) {
  point->SetPosition(fTrack->GetPosition());
  point->SetGlobalTime(fTrack->GetGlobalTime());
  point->SetLocalTime(fTrack->GetLocalTime());
  point->SetMomentumDirection(fTrack->GetMomentumDirection());
  point->SetMomentum(fTrack->GetDynamicParticle()->GetTotalMomentum());
  point->SetKineticEnergy(fTrack->GetKineticEnergy());
  point->SetMass(fTrack->GetDynamicParticle()->GetMass());
  point->SetCharge(fTrack->GetDynamicParticle()->GetCharge());
  point->SetVelocity(fTrack->GetVelocity());
  point->SetTouchableHandle(fTrack->GetTouchableHandle());
  point->SetMaterial(LayeredMaterial(fTrack->GetMaterial()));
}

// With parallel worlds the material is that of layered mass geometry.
G4Material* G4SteppingManager::LayeredMaterial(G4Material* massMaterial) const {
  if (!fParallelWorlds) return massMaterial;
  G4Material* layered = G4PathFinder::GetInstance()->GetLayeredMaterial();
  return layered != nullptr ? layered : massMaterial;
}

void G4SteppingManager::SetInitialStep(G4Track* valueTrack) {
  fTrack = valueTrack;
  fZeroSteps = 0;
  fTrack->SetStep(fStep.get());
  fStep->SetTrack(fTrack);
  G4Navigator* navigator =
      G4TransportationManager::GetTransportationManager()->GetNavigatorForTracking();
  const G4ThreeVector direction = fTrack->GetMomentumDirection();
  fParallelWorlds = G4TransportationManager::GetTransportationManager()->GetNoWorlds() > 1;
  if (fParallelWorlds)
    G4PathFinder::GetInstance()->PrepareNewTrack(fTrack->GetPosition(), direction);
  navigator->ResetStackAndState();  // nothing of an earlier track carries over
  G4TransportationManager::GetTransportationManager()
      ->GetPropagatorInField()
      ->ClearPropagatorState();
  G4VPhysicalVolume* pv =
      navigator->LocateGlobalPointAndSetup(fTrack->GetPosition(), &direction, false, false);
  fTrack->SetTouchableHandle(navigator->CreateTouchableHistoryHandle());
  fTrack->SetNextTouchableHandle(fTrack->GetTouchableHandle());
  if (pv == nullptr) fTrack->SetTrackStatus(fStopAndKill);  // starts outside the world
  FillPoint(fStep->GetPreStepPoint());
  FillPoint(fStep->GetPostStepPoint());
  fStep->GetPostStepPoint()->SetStepStatus(fUndefined);
  fStep->SetStepLength(0);
  if (fVerbose != nullptr) {
    fVerbose->SetManager(this);
    fVerbose->TrackingStarted();
  }
}

G4StepStatus G4SteppingManager::Stepping() {
  G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
  G4Navigator* navigator = tm->GetNavigatorForTracking();
  G4PropagatorInField* propagator = tm->GetPropagatorInField();
  fTrack->IncrementCurrentStepNumber();
  fStep->CopyPostToPreStepPoint();
  FillPoint(fStep->GetPreStepPoint());

  const G4ThreeVector p = fTrack->GetPosition();
  const G4ThreeVector v = fTrack->GetMomentumDirection();
  const G4DynamicParticle* particle = fTrack->GetDynamicParticle();
  G4double step, safety;
  G4ThreeVector endPoint, endDirection = v;
  G4bool geometryLimited;
  G4bool straightInWorlds = false;
  G4FieldManager* fieldManager = propagator->FindAndSetFieldManager(fTrack->GetVolume());
  if (particle->GetCharge() != 0 && fieldManager != nullptr && fieldManager->DoesFieldExist()) {
    G4FieldTrack fieldTrack(p, v, 0.0, particle->GetKineticEnergy(), particle->GetMass(),
                            fTrack->GetVelocity());
    fieldTrack.SetChargeAndMoments(particle->GetCharge() / CLHEP::eplus);
    // With parallel worlds the curve stops at the boundaries of every world.
    G4Navigator* propagating = propagator->GetNavigatorForPropagating();
    if (fParallelWorlds) {
      fMultiNavigator.PrepareNavigators();
      propagator->SetNavigatorForPropagating(&fMultiNavigator);
    }
    step = propagator->ComputeStep(fieldTrack, kInfinity, safety, fTrack->GetVolume());
    propagator->SetNavigatorForPropagating(propagating);
    endPoint = fieldTrack.GetPosition();
    endDirection = fieldTrack.GetMomentumDir();
    geometryLimited = propagator->IsLastStepGeometryLimited();
  } else if (fParallelWorlds) {
    // Every world limits the step.
    G4FieldTrack start(p, v, 0.0, particle->GetKineticEnergy(), particle->GetMass(),
                       fTrack->GetVelocity());
    G4FieldTrack end('0');
    ELimited limited;
    step = G4PathFinder::GetInstance()->ComputeStep(start, kInfinity, 0,
                                                    fTrack->GetCurrentStepNumber(), safety, limited,
                                                    end, fTrack->GetVolume());
    geometryLimited = step < kInfinity;
    if (!geometryLimited) step = 0;
    endPoint = p + step * v;
    straightInWorlds = true;
  } else {
    step = navigator->ComputeStep(p, v, kInfinity, safety);
    geometryLimited = step < kInfinity;
    if (!geometryLimited) step = 0;
    endPoint = p + step * v;
  }
  fGeometricalStep = fPhysicalStep = step;

  G4StepPoint* post = fStep->GetPostStepPoint();
  fTrack->SetPosition(endPoint);
  fTrack->SetMomentumDirection(endDirection);
  const G4double dt = fTrack->GetVelocity() > 0 ? step / fTrack->GetVelocity() : 0.0;
  fTrack->SetGlobalTime(fTrack->GetGlobalTime() + dt);
  fTrack->SetLocalTime(fTrack->GetLocalTime() + dt);
  fTrack->AddTrackLength(step);
  fTrack->SetStepLength(step);
  fStep->SetStepLength(step);

  G4StepStatus status = fGeomBoundary;
  if (straightInWorlds) {
    // The worlds the step reached relocate, the mass world among them.
    G4PathFinder::GetInstance()->Locate(endPoint, endDirection, true);
  } else if (fParallelWorlds) {
    // A curved step is limited by the mass world only; the others follow it.
    G4PathFinder::GetInstance()->Relocate(endPoint, endDirection);
  }
  if (geometryLimited) {
    G4VPhysicalVolume* next = nullptr;
    if (fParallelWorlds) {
      next = G4PathFinder::GetInstance()->GetLocatedVolume(0);
    } else {
      navigator->SetGeometricallyLimitedStep();
      next = navigator->LocateGlobalPointAndSetup(endPoint, &endDirection, true, false);
    }
    fTrack->SetNextTouchableHandle(navigator->CreateTouchableHistoryHandle());
    if (next == nullptr) {
      status = fWorldBoundary;
      fTrack->SetTrackStatus(fStopAndKill);
    }
  } else {
    navigator->LocateGlobalPointWithinVolume(endPoint);
    status = fAlongStepDoItProc;
    if (step == 0) fTrack->SetTrackStatus(fStopAndKill);  // nothing limits it: it has left
  }
  fZeroSteps = step == 0 ? fZeroSteps + 1 : 0;
  if (fTrack->GetTrackStatus() == fAlive && fZeroSteps > kMaxZeroSteps) {
    std::ostringstream message;
    message << "Track stuck or not moving." << G4endl << "          Track " << fTrack->GetTrackID()
            << " made " << fZeroSteps << " steps of zero length at " << fTrack->GetPosition()
            << " in volume -"
            << (fTrack->GetVolume() != nullptr ? fTrack->GetVolume()->GetName() : G4String("none"))
            << "-." << G4endl << "          Track *abandoned*.";
    G4Exception("G4SteppingManager::Stepping()", "Transport0104", JustWarning, message);
    fTrack->SetTrackStatus(fStopAndKill);
  }
  if (fTrack->GetTrackStatus() == fAlive && fTrack->GetTrackLength() > kLooperPathLimit) {
    // Trapped in the field: ended after a bounded path.
    std::ostringstream message;
    message << "Track " << fTrack->GetTrackID() << " ("
            << (fTrack->GetParticleDefinition() != nullptr
                    ? fTrack->GetParticleDefinition()->GetParticleName()
                    : G4String("unknown"))
            << ") ended as a looper after " << fTrack->GetTrackLength() << " mm at "
            << fTrack->GetPosition() << ".";
    G4Exception("G4Transportation::AlongStepDoIt()", "Transport0103", JustWarning, message);
    fTrack->SetTrackStatus(fStopAndKill);
  }
  FillPoint(post);
  post->SetTouchableHandle(fTrack->GetNextTouchableHandle());
  post->SetMaterial(fTrack->GetNextMaterial());
  post->SetStepStatus(status);
  post->SetProcessDefinedStep(&Transportation());
  post->SetSafety(safety);
  fTrack->SetTouchableHandle(fTrack->GetNextTouchableHandle());

  if (fVerbose != nullptr) {
    fVerbose->SetManager(this);
    fVerbose->StepInfo();
  }
  if (fUserSteppingAction != nullptr) fUserSteppingAction->UserSteppingAction(fStep.get());
  return status;
}
