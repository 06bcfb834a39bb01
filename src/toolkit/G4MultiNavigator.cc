#include "G4MultiNavigator.hh"

#include <algorithm>

#include "G4TransportationManager.hh"

void G4MultiNavigator::PrepareNavigators() {
  G4TransportationManager* tm = G4TransportationManager::GetTransportationManager();
  fNavigators.clear();
  for (std::size_t i = 0; i < tm->GetNoWorlds(); ++i) {
    fNavigators.push_back(tm->GetNavigator(*(tm->GetWorldsIterator() + i)));
  }
}

G4double G4MultiNavigator::ComputeStep(const G4ThreeVector& pGlobalPoint,
                                       const G4ThreeVector& pDirection,
                                       const G4double pCurrentProposedStepLength,
                                       G4double& pNewSafety) {
  G4double step = kInfinity;
  pNewSafety = kInfinity;
  for (G4Navigator* navigator : fNavigators) {
    G4double safety;
    step = std::min(
        step, navigator->ComputeStep(pGlobalPoint, pDirection, pCurrentProposedStepLength, safety));
    pNewSafety = std::min(pNewSafety, safety);
  }
  return step;
}

G4double G4MultiNavigator::ComputeStepWithoutSafety(const G4ThreeVector& pGlobalPoint,
                                                    const G4ThreeVector& pDirection,
                                                    const G4double pCurrentProposedStepLength) {
  G4double step = kInfinity;
  for (G4Navigator* navigator : fNavigators) {
    step = std::min(step, navigator->ComputeStepWithoutSafety(pGlobalPoint, pDirection,
                                                              pCurrentProposedStepLength));
  }
  return step;
}

void G4MultiNavigator::DeferStepWithoutSafety(const G4ThreeVector& p, const G4ThreeVector& v,
                                              G4double length) {
  for (G4Navigator* navigator : fNavigators)
    navigator->DeferStepWithoutSafety(p, v, length);
}

G4VPhysicalVolume* G4MultiNavigator::LocateGlobalPointAndSetup(const G4ThreeVector& point,
                                                               const G4ThreeVector* direction,
                                                               const G4bool pRelativeSearch,
                                                               const G4bool ignoreDirection) {
  G4VPhysicalVolume* mass = nullptr;
  for (std::size_t i = 0; i < fNavigators.size(); ++i) {
    G4VPhysicalVolume* pv = fNavigators[i]->LocateGlobalPointAndSetup(
        point, direction, pRelativeSearch, ignoreDirection);
    if (i == 0) mass = pv;
  }
  return mass;
}

void G4MultiNavigator::LocateGlobalPointWithinVolume(const G4ThreeVector& position) {
  for (G4Navigator* navigator : fNavigators)
    navigator->LocateGlobalPointWithinVolume(position);
}

G4Navigator* G4MultiNavigator::GetNavigator(G4int n) const {
  return n >= 0 && n < G4int(fNavigators.size()) ? fNavigators[n] : nullptr;
}
