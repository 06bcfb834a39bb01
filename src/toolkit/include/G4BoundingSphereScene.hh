#ifndef G4BOUNDINGSPHERESCENE_HH
#define G4BOUNDINGSPHERESCENE_HH

#include <cfloat>
#include "G4PseudoScene.hh"

#include "G4ThreeVector.hh"

class G4PhysicalVolumeModel;

/// Accumulates a sphere around every volume a physical-volume model draws: the centre is the
/// mean of the volumes' centres and the radius reaches the farthest volume's sphere. A radius
/// below 0 means nothing was drawn.
class G4BoundingSphereScene : public G4PseudoScene {
 public:
  explicit G4BoundingSphereScene(G4PhysicalVolumeModel* pModel = nullptr) : fpPVModel(pModel) {}
  G4ThreeVector GetCentre() const;
  G4double GetRadius() const;

 private:
  void ProcessVolume(const G4VSolid&) override;
  G4PhysicalVolumeModel* fpPVModel;
  G4ThreeVector fMin{DBL_MAX, DBL_MAX, DBL_MAX};
  G4ThreeVector fMax{-DBL_MAX, -DBL_MAX, -DBL_MAX};
  G4bool fAny = false;
};

#endif
