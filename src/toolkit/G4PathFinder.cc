#include "G4PathFinder.hh"

#include <algorithm>

#include "G4FieldTrack.hh"
#include "G4LogicalVolume.hh"
#include "G4Navigator.hh"
#include "G4TransportationManager.hh"
#include "G4VPhysicalVolume.hh"

namespace {
G4ThreadLocal G4PathFinder* gPathFinder = nullptr;
constexpr G4double kSameStep = 1e-9;  // mm: steps this close end on the same crossing
}  // namespace

G4PathFinder* G4PathFinder::GetInstance() {
  if (gPathFinder == nullptr) gPathFinder = new G4PathFinder();
  return gPathFinder;
}

G4PathFinder* G4PathFinder::GetInstanceIfExist() {
  return gPathFinder;
}

G4PathFinder::~G4PathFinder() {
  if (gPathFinder == this) gPathFinder = nullptr;
}

void G4PathFinder::Refresh() {
  G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
  fNavigators.clear();
  for (std::size_t i = 0; i < tm->GetNoWorlds(); ++i) {
    fNavigators.push_back(tm->GetNavigator(*(tm->GetWorldsIterator() + i)));
  }
  fSteps.assign(fNavigators.size(), kInfinity);
  fLocated.assign(fNavigators.size(), nullptr);
  fLimiting.assign(fNavigators.size(), false);
}

void G4PathFinder::PrepareNewTrack(const G4ThreeVector& position, const G4ThreeVector& direction,
                                   G4VPhysicalVolume*) {
  Refresh();
  fLastStepNo = -1;
  for (std::size_t i = 0; i < fNavigators.size(); ++i) {
    fNavigators[i]->ResetStackAndState();
    fLocated[i] = fNavigators[i]->LocateGlobalPointAndSetup(position, &direction, false, false);
  }
}

G4double G4PathFinder::ComputeStep(const G4FieldTrack& pFieldTrack,
                                   G4double pCurrentProposedStepLength, G4int navigatorId,
                                   G4int stepNo, G4double& pNewSafety, ELimited& limitedStep,
                                   G4FieldTrack& EndState, G4VPhysicalVolume*) {
  if (stepNo != fLastStepNo) {
    fLastStepNo = stepNo;
    const G4ThreeVector p = pFieldTrack.GetPosition(), v = pFieldTrack.GetMomentumDir();
    fMinStep = kInfinity;
    fMinSafety = kInfinity;
    for (std::size_t i = 0; i < fNavigators.size(); ++i) {
      G4double safety;
      fSteps[i] = fNavigators[i]->ComputeStep(p, v, pCurrentProposedStepLength, safety);
      fMinStep = std::min(fMinStep, fSteps[i]);
      fMinSafety = std::min(fMinSafety, safety);
    }
    fNoGeometriesLimiting = 0;
    for (std::size_t i = 0; i < fNavigators.size(); ++i) {
      fLimiting[i] = fSteps[i] <= fMinStep + kSameStep && fSteps[i] <= pCurrentProposedStepLength;
      if (fLimiting[i]) ++fNoGeometriesLimiting;
    }
    EndState = pFieldTrack;
    const G4double taken = std::min(fMinStep, pCurrentProposedStepLength);
    EndState.SetPosition(p + taken * v);
    EndState.SetCurveLength(pFieldTrack.GetCurveLength() + taken);
  }
  pNewSafety = fMinSafety;
  if (navigatorId < 0 || navigatorId >= G4int(fNavigators.size())) {
    limitedStep = kUndefLimited;
    return kInfinity;
  }
  if (!fLimiting[navigatorId]) {
    limitedStep = kDoNot;
  } else if (fNoGeometriesLimiting == 1) {
    limitedStep = kUnique;
  } else {
    limitedStep = navigatorId == 0 ? kSharedTransport : kSharedOther;
  }
  return fMinStep;
}

void G4PathFinder::Locate(const G4ThreeVector& position, const G4ThreeVector& direction,
                          G4bool relativeSearch) {
  for (std::size_t i = 0; i < fNavigators.size(); ++i) {
    if (fLimiting[i] || !relativeSearch) {
      fNavigators[i]->SetGeometricallyLimitedStep();
      fLocated[i] =
          fNavigators[i]->LocateGlobalPointAndSetup(position, &direction, relativeSearch, false);
    } else {
      fNavigators[i]->LocateGlobalPointWithinVolume(position);
    }
    fLimiting[i] = false;
  }
}

void G4PathFinder::Relocate(const G4ThreeVector& position, const G4ThreeVector& direction) {
  for (std::size_t i = 0; i < fNavigators.size(); ++i) {
    fLocated[i] = fNavigators[i]->RelocateAlongPath(position, direction);
    fLimiting[i] = false;
  }
}

G4VPhysicalVolume* G4PathFinder::GetLocatedVolume(G4int navId) const {
  return navId >= 0 && navId < G4int(fLocated.size()) ? fLocated[navId] : nullptr;
}

G4TouchableHandle G4PathFinder::CreateTouchableHandle(G4int navId) const {
  if (navId < 0 || navId >= G4int(fNavigators.size())) return G4TouchableHandle(nullptr);
  return fNavigators[navId]->CreateTouchableHistoryHandle();
}

G4Navigator* G4PathFinder::GetNavigator(G4int n) const {
  return n >= 0 && n < G4int(fNavigators.size()) ? fNavigators[n] : nullptr;
}

G4Material* G4PathFinder::GetLayeredMaterial() const {
  for (G4int i = G4int(fLocated.size()) - 1; i >= 0; --i) {
    if (fLocated[i] != nullptr && fLocated[i]->GetLogicalVolume()->GetMaterial() != nullptr) {
      return fLocated[i]->GetLogicalVolume()->GetMaterial();
    }
  }
  return nullptr;
}
