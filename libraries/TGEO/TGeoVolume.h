#pragma once

#include <memory>
#include <vector>

#include <TNamed.h>

class TGeoMaterial;
class TGeoMatrix;
class TGeoMedium;
class TGeoNode;
class TGeoShape;
class TGeoManager;

namespace tgeo_detail {
class DaughterGrid;
}

/// A shape filled with a medium, holding placed daughters or the cells of one division.
/// Daughters are searched in the order they were added, so where two overlap the first one
/// added holds the point. A volume belongs to the current manager.
class TGeoVolume : public TNamed {
 public:
  TGeoVolume(const char* name, const TGeoShape* shape, const TGeoMedium* med = nullptr);
  ~TGeoVolume() override;

  /// Places `vol` with copy number `copy_no`; a null matrix means the identity. Throws
  /// std::logic_error on a divided volume, whose only daughters are its cells.
  virtual void AddNode(TGeoVolume* vol, Int_t copy_no, TGeoMatrix* mat = nullptr,
                       Option_t* option = "");
  /// Divides the volume into `ndiv` cells of width `step` along `iaxis`, the first starting at
  /// `start`: axis 1 (x) or 2 (y) of a box, cm; axis 2 (phi) of a tube or tube segment,
  /// degrees. The cells are the volume `divname`, with the medium numbered `numed` or, for 0,
  /// this volume's medium; it is returned. Throws std::invalid_argument for another axis or
  /// shape, a non-positive step or cell count, and std::logic_error when the volume already
  /// has daughters.
  virtual TGeoVolume* Divide(const char* divname, Int_t iaxis, Int_t ndiv, Double_t start,
                             Double_t step, Int_t numed = 0, Option_t* option = "");

  TGeoShape* GetShape() const { return fShape; }
  TGeoMedium* GetMedium() const { return fMedium; }
  TGeoMaterial* GetMaterial() const;
  Int_t GetNdaughters() const { return static_cast<Int_t>(fNodes.size()); }
  TGeoNode* GetNode(Int_t i) const;
  Bool_t Contains(const Double_t* point) const;

 private:
  friend class TGeoManager;

  /// How the cells of a division are found from a point of this volume.
  struct Division {
    Int_t axis;  // 0 x, 1 y, 2 phi
    Int_t ndiv;
    Double_t start;
    Double_t step;
  };

  /// The daughter holding `point` (this volume's frame) and the point in its frame, or null.
  TGeoNode* FindDaughter(const Double_t* point, Double_t* local) const;
  TGeoNode* FindCell(const Double_t* point, Double_t* local) const;
  TGeoNode* TryDaughter(Int_t i, const Double_t* point, Double_t* local) const;
  /// Builds the spatial index of a volume with many daughters.
  void Voxelize();

  TGeoShape* fShape;
  TGeoMedium* fMedium;
  std::vector<std::unique_ptr<TGeoNode>> fNodes;
  std::unique_ptr<Division> fDivision;
  std::unique_ptr<tgeo_detail::DaughterGrid> fGrid;
};
