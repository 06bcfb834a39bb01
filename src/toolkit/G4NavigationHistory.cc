#include "G4NavigationHistory.hh"

void G4NavigationHistory::SetFirstEntry(G4VPhysicalVolume* pVol) {
  fLevels.clear();
  G4AffineTransform toWorld;  // the world's frame is the global one, unless it is placed
  if (pVol != nullptr) {
    toWorld = G4AffineTransform(pVol->GetRotation(), pVol->GetTranslation()).Inverse();
  }
  fLevels.push_back({pVol, pVol != nullptr ? pVol->GetCopyNo() : -1, kNormal, toWorld});
}

// global -> daughter = (global -> mother) then (mother -> daughter).
void G4NavigationHistory::NewLevel(G4VPhysicalVolume* pNewMother, EVolume vType, G4int nReplica) {
  const G4AffineTransform motherToDaughter =
      G4AffineTransform(pNewMother->GetRotation(), pNewMother->GetTranslation()).Inverse();
  const G4AffineTransform transform = fLevels.back().transform * motherToDaughter;
  fLevels.push_back({pNewMother, nReplica, vType, transform});
}
