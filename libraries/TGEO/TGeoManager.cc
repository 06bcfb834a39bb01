#include <TGeoArb8.h>
#include <TGeoBBox.h>
#include <TGeoEltu.h>
#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMatrix.h>
#include <TGeoMedium.h>
#include <TGeoNode.h>
#include <TGeoPcon.h>
#include <TGeoPgon.h>
#include <TGeoTube.h>
#include <TGeoVolume.h>

#include <cstring>

TGeoManager* gGeoManager = nullptr;

namespace {

template <class T>
T* Named(const std::vector<std::unique_ptr<T>>& objects, const char* name) {
  if (!name) return nullptr;
  for (const auto& object : objects) {
    if (std::strcmp(object->GetName(), name) == 0) return object.get();
  }
  return nullptr;
}

}  // namespace

TGeoManager::TGeoManager(const char* name, const char* title) : TNamed(name, title) {
  gGeoManager = this;
  gGeoIdentity = new TGeoIdentity("Identity");
}

TGeoManager::~TGeoManager() {
  if (gGeoManager == this) {
    gGeoManager = nullptr;
    gGeoIdentity = nullptr;
  }
}

void TGeoManager::Adopt(TGeoMaterial* material) {
  fMaterials.emplace_back(material);
  fMaterialList.Add(material);
}
void TGeoManager::Adopt(TGeoMedium* medium) {
  fMedia.emplace_back(medium);
  fMediumList.Add(medium);
}
void TGeoManager::Adopt(TGeoMatrix* matrix) {
  fMatrices.emplace_back(matrix);
}
void TGeoManager::Adopt(TGeoVolume* volume) {
  fVolumes.emplace_back(volume);
  fVolumeList.Add(volume);
}

void TGeoManager::Adopt(TGeoShape* shape) {
  if (fShapeSet.insert(shape).second) fShapes.emplace_back(shape);
}

TGeoMaterial* TGeoManager::MaterialWithUniqueId(UInt_t id) const {
  for (const auto& material : fMaterials) {
    if (material->GetUniqueID() == id) return material.get();
  }
  return nullptr;
}

TGeoMedium* TGeoManager::MediumNumbered(Int_t numed) const {
  for (const auto& medium : fMedia) {
    if (medium->GetId() == numed) return medium.get();
  }
  return nullptr;
}

TGeoVolume* TGeoManager::MakeVolume(const char* name, TGeoShape* shape, TGeoMedium* medium) {
  Adopt(shape);
  return new TGeoVolume(name, shape, medium);
}

TGeoVolume* TGeoManager::MakeBox(const char* name, TGeoMedium* medium, Double_t dx, Double_t dy,
                                 Double_t dz) {
  return MakeVolume(name, new TGeoBBox(name, dx, dy, dz), medium);
}

TGeoVolume* TGeoManager::MakeTube(const char* name, TGeoMedium* medium, Double_t rmin,
                                  Double_t rmax, Double_t dz) {
  return MakeVolume(name, new TGeoTube(name, rmin, rmax, dz), medium);
}

TGeoVolume* TGeoManager::MakeTubs(const char* name, TGeoMedium* medium, Double_t rmin,
                                  Double_t rmax, Double_t dz, Double_t phi1, Double_t phi2) {
  return MakeVolume(name, new TGeoTubeSeg(name, rmin, rmax, dz, phi1, phi2), medium);
}

TGeoVolume* TGeoManager::MakeEltu(const char* name, TGeoMedium* medium, Double_t a, Double_t b,
                                  Double_t dz) {
  return MakeVolume(name, new TGeoEltu(name, a, b, dz), medium);
}

TGeoVolume* TGeoManager::MakePcon(const char* name, TGeoMedium* medium, Double_t phi, Double_t dphi,
                                  Int_t nz) {
  return MakeVolume(name, new TGeoPcon(name, phi, dphi, nz), medium);
}

TGeoVolume* TGeoManager::MakePgon(const char* name, TGeoMedium* medium, Double_t phi, Double_t dphi,
                                  Int_t nedges, Int_t nz) {
  return MakeVolume(name, new TGeoPgon(name, phi, dphi, nedges, nz), medium);
}

TGeoVolume* TGeoManager::MakeTrap(const char* name, TGeoMedium* medium, Double_t dz, Double_t theta,
                                  Double_t phi, Double_t h1, Double_t bl1, Double_t tl1,
                                  Double_t alpha1, Double_t h2, Double_t bl2, Double_t tl2,
                                  Double_t alpha2) {
  return MakeVolume(
      name, new TGeoTrap(name, dz, theta, phi, h1, bl1, tl1, alpha1, h2, bl2, tl2, alpha2), medium);
}

void TGeoManager::SetTopVolume(TGeoVolume* vol) {
  if (vol == fTopVolume && fTopNode) return;
  fTopVolume = vol;
  fTopNode.reset();
  fPath.clear();
  if (!vol) return;
  fTopNode = std::make_unique<TGeoNodeMatrix>(vol, gGeoIdentity);
  fTopNode->SetName((std::string(vol->GetName()) + "_1").c_str());
  fTopNode->SetNumber(1);
}

void TGeoManager::CloseGeometry(Option_t*) {
  for (const auto& shape : fShapes)
    shape->ComputeBBox();
  for (const auto& volume : fVolumes)
    volume->Voxelize();
  fClosed = true;
}

TGeoNode* TGeoManager::FindNode(Double_t x, Double_t y, Double_t z) {
  fPath.clear();
  double point[3] = {x, y, z};
  fOutside = !fTopVolume || !fTopVolume->Contains(point);
  if (fOutside) return nullptr;
  fPath.push_back(fTopNode.get());
  double local[3];
  for (const TGeoVolume* volume = fTopVolume;;) {
    TGeoNode* daughter = volume->FindDaughter(point, local);
    if (!daughter) break;
    fPath.push_back(daughter);
    volume = daughter->GetVolume();
    for (int i = 0; i < 3; ++i)
      point[i] = local[i];
  }
  return fPath.back();
}

TGeoVolume* TGeoManager::GetCurrentVolume() const {
  TGeoNode* node = GetCurrentNode();
  return node ? node->GetVolume() : nullptr;
}

const char* TGeoManager::GetPath() const {
  fPathText.clear();
  for (const TGeoNode* node : fPath) {
    fPathText += '/';
    fPathText += node->GetName();
  }
  if (fPathText.empty()) fPathText = "/";
  return fPathText.c_str();
}

TGeoMaterial* TGeoManager::GetMaterial(const char* matname) const {
  return Named(fMaterials, matname);
}

TGeoMedium* TGeoManager::GetMedium(const char* medium) const {
  return Named(fMedia, medium);
}

TGeoVolume* TGeoManager::GetVolume(const char* name) const {
  return Named(fVolumes, name);
}
