#pragma once

#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include <TList.h>
#include <TNamed.h>
#include <TObjArray.h>

class TGeoMaterial;
class TGeoMatrix;
class TGeoMedium;
class TGeoNode;
class TGeoShape;
class TGeoVolume;

/// The geometry of the point-location layer: it owns every material, medium, matrix and volume
/// made while it is current and the shapes of its volumes, builds volumes with its shape makers,
/// and after CloseGeometry locates points. A new manager becomes current (`gGeoManager`) and makes
/// the identity `gGeoIdentity`; deleting the current manager clears both. Locating changes the
/// current state (node, path): callers that share a manager between threads lock it.
class TGeoManager : public TNamed {
 public:
  TGeoManager(const char* name, const char* title);
  ~TGeoManager() override;
  TGeoManager(const TGeoManager&) = delete;
  TGeoManager& operator=(const TGeoManager&) = delete;

  TGeoVolume* MakeBox(const char* name, TGeoMedium* medium, Double_t dx, Double_t dy, Double_t dz);
  TGeoVolume* MakeTube(const char* name, TGeoMedium* medium, Double_t rmin, Double_t rmax,
                       Double_t dz);
  TGeoVolume* MakeTubs(const char* name, TGeoMedium* medium, Double_t rmin, Double_t rmax,
                       Double_t dz, Double_t phi1, Double_t phi2);
  TGeoVolume* MakeEltu(const char* name, TGeoMedium* medium, Double_t a, Double_t b, Double_t dz);
  TGeoVolume* MakePcon(const char* name, TGeoMedium* medium, Double_t phi, Double_t dphi, Int_t nz);
  TGeoVolume* MakePgon(const char* name, TGeoMedium* medium, Double_t phi, Double_t dphi,
                       Int_t nedges, Int_t nz);
  TGeoVolume* MakeTrap(const char* name, TGeoMedium* medium, Double_t dz, Double_t theta,
                       Double_t phi, Double_t h1, Double_t bl1, Double_t tl1, Double_t alpha1,
                       Double_t h2, Double_t bl2, Double_t tl2, Double_t alpha2);

  /// Makes `vol` the top volume, placed once with the identity. Setting the same volume again
  /// keeps its node.
  void SetTopVolume(TGeoVolume* vol);
  TGeoVolume* GetTopVolume() const { return fTopVolume; }
  TGeoNode* GetTopNode() const { return fTopNode.get(); }
  /// Completes the shapes and indexes the daughters of every volume that has many.
  void CloseGeometry(Option_t* option = "d");
  Bool_t IsClosed() const { return fClosed; }

  /// The deepest node holding the global point (x, y, z) in cm, which becomes the current
  /// node; null, with IsOutside() true, when the point is outside the top volume or there is
  /// no top volume.
  TGeoNode* FindNode(Double_t x, Double_t y, Double_t z);
  TGeoNode* GetCurrentNode() const { return fPath.empty() ? nullptr : fPath.back(); }
  TGeoVolume* GetCurrentVolume() const;
  /// Path of the current node: "/SITE_1/HALL_1/...".
  const char* GetPath() const;
  /// Depth of the current node, 0 for the top node.
  Int_t GetLevel() const { return fPath.empty() ? 0 : static_cast<Int_t>(fPath.size()) - 1; }
  Bool_t IsOutside() const { return fOutside; }

  TGeoMaterial* GetMaterial(const char* matname) const;
  TGeoMedium* GetMedium(const char* medium) const;
  TGeoVolume* GetVolume(const char* name) const;
  /// Every material and mixture, medium and volume (shape and division volumes) in the order
  /// they were made; the lists do not own them.
  TList* GetListOfMaterials() const { return &fMaterialList; }
  TList* GetListOfMedia() const { return &fMediumList; }
  TObjArray* GetListOfVolumes() const { return &fVolumeList; }

 private:
  friend class TGeoMaterial;
  friend class TGeoMedium;
  friend class TGeoMatrix;
  friend class TGeoVolume;

  void Adopt(TGeoMaterial* material);
  void Adopt(TGeoMedium* medium);
  void Adopt(TGeoMatrix* matrix);
  void Adopt(TGeoShape* shape);
  void Adopt(TGeoVolume* volume);
  TGeoMaterial* MaterialWithUniqueId(UInt_t id) const;
  TGeoMedium* MediumNumbered(Int_t numed) const;
  TGeoVolume* MakeVolume(const char* name, TGeoShape* shape, TGeoMedium* medium);

  std::vector<std::unique_ptr<TGeoMaterial>> fMaterials;
  std::vector<std::unique_ptr<TGeoMedium>> fMedia;
  std::vector<std::unique_ptr<TGeoMatrix>> fMatrices;
  std::vector<std::unique_ptr<TGeoShape>> fShapes;
  std::unordered_set<const TGeoShape*> fShapeSet;
  std::vector<std::unique_ptr<TGeoVolume>> fVolumes;
  TGeoVolume* fTopVolume = nullptr;
  std::unique_ptr<TGeoNode> fTopNode;
  bool fClosed = false;
  bool fOutside = false;
  std::vector<TGeoNode*> fPath;
  mutable std::string fPathText;
  mutable TList fMaterialList;
  mutable TList fMediumList;
  mutable TObjArray fVolumeList;
};

R__EXTERN TGeoManager* gGeoManager;
