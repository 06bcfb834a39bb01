#include "G4TouchableHistory.hh"

#include "G4LogicalVolume.hh"

G4TouchableHistory::G4TouchableHistory(const G4NavigationHistory& history) : fhistory(history) {}

G4VPhysicalVolume* G4TouchableHistory::GetVolume(G4int depth) const {
  if (fhistory.IsEmpty() || Index(depth) < 0) return nullptr;
  return fhistory.GetVolume(Index(depth));
}

G4VSolid* G4TouchableHistory::GetSolid(G4int depth) const {
  G4VPhysicalVolume* pv = GetVolume(depth);
  return pv != nullptr ? pv->GetLogicalVolume()->GetSolid() : nullptr;
}

void G4TouchableHistory::Refresh() {
  const G4AffineTransform& t = fhistory.GetTransform(fDepthOfRefresh);
  frot = t.NetRotation();
  ftlate = t.InverseNetTranslation();
}

// The frame of the volume at this depth: its origin in global coordinates,
// and the rotation of its global-to-local transform.
const G4ThreeVector& G4TouchableHistory::GetTranslation(G4int depth) const {
  auto* self = const_cast<G4TouchableHistory*>(this);
  self->fDepthOfRefresh = Index(depth);
  self->Refresh();
  return ftlate;
}

const G4RotationMatrix* G4TouchableHistory::GetRotation(G4int depth) const {
  auto* self = const_cast<G4TouchableHistory*>(this);
  self->fDepthOfRefresh = Index(depth);
  self->Refresh();
  return &frot;
}

G4int G4TouchableHistory::GetReplicaNumber(G4int depth) const {
  if (fhistory.IsEmpty() || Index(depth) < 0) return 0;
  const G4int replica = fhistory.GetReplicaNo(Index(depth));
  if (fhistory.GetVolumeType(Index(depth)) != kNormal) return replica;
  G4VPhysicalVolume* pv = fhistory.GetVolume(Index(depth));
  return pv != nullptr ? pv->GetCopyNo() : 0;
}

G4int G4TouchableHistory::GetCopyNumber(G4int depth) const {
  return GetReplicaNumber(depth);
}

G4int G4TouchableHistory::GetHistoryDepth() const {
  return fhistory.IsEmpty() ? 0 : G4int(fhistory.GetDepth());
}

G4int G4TouchableHistory::MoveUpHistory(G4int num_levels) {
  const G4int maxLevels = GetHistoryDepth();
  if (num_levels > maxLevels) num_levels = maxLevels;
  if (num_levels > 0) fhistory.BackLevel(num_levels);
  return num_levels;
}

void G4TouchableHistory::UpdateYourself(G4VPhysicalVolume*, const G4NavigationHistory* history) {
  if (history != nullptr) fhistory = *history;
}
