#include <ZTGEOMETRY/DRootGeom.h>

#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMedium.h>
#include <TGeoNode.h>
#include <TGeoVolume.h>

#include <cmath>
#include <iostream>
#include <limits>

// The generated builder of the detector, written from the description at build time.
#include <nerisroot.h>

DRootGeom::DRootGeom() = default;

// A manager the service made is deleted with it; one it found current stays with its maker.
DRootGeom::~DRootGeom() = default;

TGeoManager* DRootGeom::Build() const {
  if (geometry_) return geometry_;
  if (gGeoManager == nullptr) {
    owned_ = std::make_unique<TGeoManager>("NERIS", "the compiled-in detector geometry");
    std::cout << "Created TGeoManager :" << static_cast<const void*>(owned_.get()) << std::endl;
  }
  geometry_ = nerisroot();
  return geometry_;
}

TGeoManager* DRootGeom::GetGeometry() const {
  std::lock_guard<std::mutex> guard(mutex_);
  return Build();
}

const DMaterialConstants& DRootGeom::ConstantsOf(const TGeoMaterial* material) const {
  auto it = constants_.find(material);
  if (it == constants_.end()) {
    it = constants_.emplace(material, DMaterialConstants::Of(*material)).first;
  }
  return it->second;
}

bool DRootGeom::FindConstants(const DVector3& pos, DMaterialConstants& constants) const {
  std::lock_guard<std::mutex> guard(mutex_);
  TGeoManager* geometry = Build();
  const TGeoNode* node = geometry->FindNode(pos.X(), pos.Y(), pos.Z());
  const TGeoVolume* volume = node ? node->GetVolume() : nullptr;
  const TGeoMedium* medium = volume ? volume->GetMedium() : nullptr;
  if (medium == nullptr || medium->GetMaterial() == nullptr) return false;
  constants = ConstantsOf(medium->GetMaterial());
  return true;
}

jerror_t DRootGeom::FindMatLL(DVector3 pos, double& rhoZ_overA, double& rhoZ_overA_logI,
                              double& RadLen) const {
  DMaterialConstants c;
  if (!FindConstants(pos, c)) {
    std::cerr << "DRootGeom::FindMatLL: no volume at (" << pos.X() << ", " << pos.Y() << ", "
              << pos.Z() << ") cm" << std::endl;
    rhoZ_overA = rhoZ_overA_logI = std::numeric_limits<double>::quiet_NaN();
    RadLen = 0;
    return NOERROR;
  }
  rhoZ_overA = c.rhoZ_overA;
  rhoZ_overA_logI = c.rhoZ_overA_logI;
  RadLen = c.RadLen();
  return NOERROR;
}

jerror_t DRootGeom::FindMat(const std::string& name, double& rhoZ_overA, double& rhoZ_overA_logI,
                            double& RadLen) const {
  std::lock_guard<std::mutex> guard(mutex_);
  const TGeoMaterial* material = Build()->GetMaterial(name.c_str());
  if (material == nullptr) {
    std::cerr << "DRootGeom::FindMat: the geometry has no material " << name << std::endl;
    return RESOURCE_UNAVAILABLE;
  }
  const DMaterialConstants& c = ConstantsOf(material);
  rhoZ_overA = c.rhoZ_overA;
  rhoZ_overA_logI = c.rhoZ_overA_logI;
  RadLen = c.RadLen();
  return NOERROR;
}

const TGeoNode* DRootGeom::FindNode(const DVector3& pos, std::string* path) const {
  std::lock_guard<std::mutex> guard(mutex_);
  TGeoManager* geometry = Build();
  const TGeoNode* node = geometry->FindNode(pos.X(), pos.Y(), pos.Z());
  if (path) *path = node ? geometry->GetPath() : "";
  return node;
}

const TGeoVolume* DRootGeom::FindVolume(const std::string& name) const {
  std::lock_guard<std::mutex> guard(mutex_);
  return Build()->GetVolume(name.c_str());
}
