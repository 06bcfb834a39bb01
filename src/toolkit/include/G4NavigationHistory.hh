#ifndef G4NAVIGATIONHISTORY_HH
#define G4NAVIGATIONHISTORY_HH

#include <vector>

#include "G4AffineTransform.hh"
#include "G4VPhysicalVolume.hh"

/// The chain of volumes from the world down to the current one, each with
/// its copy (replica) number and the transform from global to its frame.
class G4NavigationHistory {
 public:
  G4NavigationHistory() { fLevels.reserve(16); }

  std::size_t GetDepth() const { return fLevels.size() - 1; }
  std::size_t GetMaxDepth() const { return fLevels.capacity(); }
  const G4AffineTransform& GetTopTransform() const { return fLevels.back().transform; }
  G4VPhysicalVolume* GetTopVolume() const { return fLevels.back().volume; }
  G4int GetTopReplicaNo() const { return fLevels.back().replicaNo; }
  EVolume GetTopVolumeType() const { return fLevels.back().type; }
  const G4AffineTransform& GetTransform(G4int n) const { return fLevels[n].transform; }
  G4VPhysicalVolume* GetVolume(G4int n) const { return fLevels[n].volume; }
  G4int GetReplicaNo(G4int n) const { return fLevels[n].replicaNo; }
  EVolume GetVolumeType(G4int n) const { return fLevels[n].type; }

  void SetFirstEntry(G4VPhysicalVolume* pVol);
  /// Pushes a daughter whose transform is taken from the volume as it stands.
  void NewLevel(G4VPhysicalVolume* pNewMother, EVolume vType = kNormal, G4int nReplica = -1);
  void BackLevel() { fLevels.pop_back(); }
  void BackLevel(G4int n) { fLevels.resize(fLevels.size() - n); }
  void Clear() { fLevels.clear(); }
  G4bool IsEmpty() const { return fLevels.empty(); }

 private:
  struct Level {
    G4VPhysicalVolume* volume;
    G4int replicaNo;
    EVolume type;
    G4AffineTransform transform;
  };
  std::vector<Level> fLevels;
};

#endif
