#ifndef G4TOUCHABLEHISTORY_HH
#define G4TOUCHABLEHISTORY_HH

#include "G4NavigationHistory.hh"

class G4VSolid;

/// A copy of a navigation history: the volume and copy number at each depth
/// (depth 0 the deepest), with the translation and rotation of its frame.
class G4TouchableHistory {
 public:
  G4TouchableHistory() = default;
  explicit G4TouchableHistory(const G4NavigationHistory& history);
  virtual ~G4TouchableHistory() = default;

  virtual G4VPhysicalVolume* GetVolume(G4int depth = 0) const;
  virtual G4VSolid* GetSolid(G4int depth = 0) const;
  virtual const G4ThreeVector& GetTranslation(G4int depth = 0) const;
  virtual const G4RotationMatrix* GetRotation(G4int depth = 0) const;
  virtual G4int GetReplicaNumber(G4int depth = 0) const;
  virtual G4int GetCopyNumber(G4int depth = 0) const;
  virtual G4int GetHistoryDepth() const;
  virtual G4int MoveUpHistory(G4int num_levels = 1);
  virtual void UpdateYourself(G4VPhysicalVolume* pPhysVol,
                              const G4NavigationHistory* history = nullptr);
  virtual const G4NavigationHistory* GetHistory() const { return &fhistory; }

 private:
  G4int Index(G4int depth) const { return G4int(fhistory.GetDepth()) - depth; }
  void Refresh();
  G4NavigationHistory fhistory;
  G4RotationMatrix frot;
  G4ThreeVector ftlate;
  G4int fDepthOfRefresh = -1;
};

#endif
