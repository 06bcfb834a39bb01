#ifndef G4LOGICALVOLUMEMODEL_HH
#define G4LOGICALVOLUMEMODEL_HH

#include "G4PhysicalVolumeModel.hh"

/// A logical volume shown on its own, through a placement made for it. This layer's commands
/// never make one; the stored scene handler only needs to tell it apart.
class G4LogicalVolumeModel : public G4PhysicalVolumeModel {
 public:
  using G4PhysicalVolumeModel::G4PhysicalVolumeModel;
};

#endif
