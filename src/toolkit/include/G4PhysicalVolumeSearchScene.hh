#ifndef G4PHYSICALVOLUMESEARCHSCENE_HH
#define G4PHYSICALVOLUMESEARCHSCENE_HH

#include "G4PseudoScene.hh"
#include "globals.hh"

class G4PhysicalVolumeModel;
class G4VPhysicalVolume;

/// Finds the first volume of a given name (and copy number, unless it is negative) that a
/// physical-volume model draws, and stops the traversal there.
class G4PhysicalVolumeSearchScene : public G4PseudoScene {
 public:
  G4PhysicalVolumeSearchScene(G4PhysicalVolumeModel* pModel,
                              const G4String& requiredPhysicalVolumeName, G4int requiredCopyNo = -1,
                              G4int verbosity = 0)
      : fpPVModel(pModel),
        fRequiredPhysicalVolumeName(requiredPhysicalVolumeName),
        fRequiredCopyNo(requiredCopyNo),
        fVerbosity(verbosity) {}
  G4VPhysicalVolume* GetFoundVolume() const { return fpFoundPV; }
  G4int GetFoundDepth() const { return fFoundDepth; }

 private:
  void ProcessVolume(const G4VSolid&) override;
  G4PhysicalVolumeModel* fpPVModel;
  G4String fRequiredPhysicalVolumeName;
  G4int fRequiredCopyNo;
  G4int fVerbosity;
  G4VPhysicalVolume* fpFoundPV = nullptr;
  G4int fFoundDepth = 0;
};

#endif
