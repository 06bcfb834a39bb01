#ifndef G4OPTICALSURFACE_HH
#define G4OPTICALSURFACE_HH

#include "G4SurfaceProperty.hh"

class G4MaterialPropertiesTable;

enum G4OpticalSurfaceModel { glisur, unified, LUT, DAVIS, dichroic };
enum G4OpticalSurfaceFinish {
  polished,
  polishedfrontpainted,
  polishedbackpainted,
  ground,
  groundfrontpainted,
  groundbackpainted
};

/// Optical description of a surface: model, finish, type and polish. The
/// layer transports no optical photons; the description is kept for callers.
class G4OpticalSurface : public G4SurfaceProperty {
 public:
  G4OpticalSurface(const G4String& name, G4OpticalSurfaceModel model = glisur,
                   G4OpticalSurfaceFinish finish = polished,
                   G4SurfaceType type = dielectric_dielectric, G4double value = 1.0)
      : G4SurfaceProperty(name, type), theModel(model), theFinish(finish) {
    if (model == glisur)
      polish = value;
    else
      sigma_alpha = value;
  }
  ~G4OpticalSurface() override = default;

  void SetType(const G4SurfaceType& type) override { theType = type; }
  G4OpticalSurfaceFinish GetFinish() const { return theFinish; }
  void SetFinish(const G4OpticalSurfaceFinish finish) { theFinish = finish; }
  G4OpticalSurfaceModel GetModel() const { return theModel; }
  void SetModel(const G4OpticalSurfaceModel model) { theModel = model; }
  G4double GetSigmaAlpha() const { return sigma_alpha; }
  void SetSigmaAlpha(const G4double s_a) { sigma_alpha = s_a; }
  G4double GetPolish() const { return polish; }
  void SetPolish(const G4double plsh) { polish = plsh; }
  G4MaterialPropertiesTable* GetMaterialPropertiesTable() const {
    return theMaterialPropertiesTable;
  }
  void SetMaterialPropertiesTable(G4MaterialPropertiesTable* table) {
    theMaterialPropertiesTable = table;
  }

 private:
  G4OpticalSurfaceModel theModel;
  G4OpticalSurfaceFinish theFinish;
  G4double sigma_alpha = 0.0;
  G4double polish = 1.0;
  G4MaterialPropertiesTable* theMaterialPropertiesTable = nullptr;
};

#endif
