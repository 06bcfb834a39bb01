// DRootGeom: the ROOT-geometry material service. It locates points in the compiled-in geometry
// of the detector (nerisroot, generated at build time from the description) and answers the
// material at a point or of a named material.
//
// The geometry is built on the first look-up, under the service's own lock: when no geometry
// manager is current one is made (and announced as "Created TGeoManager :" with its address)
// and owned by the service; nerisroot then builds the whole detector into the current manager.
// Every look-up locks, since locating writes the manager's current state; the answers never
// depend on which thread asks. Material constants are computed from A, Z and density (see
// DMaterialConstants), never taken from the lengths the materials were given. Units: cm, GeV.
#ifndef ZTGEOMETRY_DROOTGEOM_H
#define ZTGEOMETRY_DROOTGEOM_H

#include <DVector3.h>
#include <MOTA/jerror.h>
#include <ZTGEOMETRY/DMaterialConstants.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>

class TGeoManager;
class TGeoMaterial;
class TGeoNode;
class TGeoVolume;

/// The generated builder: builds the detector in the current geometry manager, which must
/// exist, closes it and returns it.
TGeoManager* nerisroot();
/// MD5 (32 lowercase hexadecimal digits) of the description the builder was generated from.
const char* md5geom();

class DRootGeom {
 public:
  DRootGeom();
  ~DRootGeom();
  DRootGeom(const DRootGeom&) = delete;
  DRootGeom& operator=(const DRootGeom&) = delete;

  /// Material at `pos`: rho Z/A, rho Z/A ln(I/GeV) and the radiation length (cm). Returns
  /// NOERROR; where no volume holds `pos` it names the position on the standard error stream
  /// and sets RadLen to 0 and the other two to NaN, which callers detect by RadLen <= 0.
  jerror_t FindMatLL(DVector3 pos, double& rhoZ_overA, double& rhoZ_overA_logI,
                     double& RadLen) const;
  /// The same for the material of that name; RESOURCE_UNAVAILABLE, changing nothing, when
  /// the geometry has no such material.
  jerror_t FindMat(const std::string& name, double& rhoZ_overA, double& rhoZ_overA_logI,
                   double& RadLen) const;
  /// All constants of the material at `pos`, or false where no volume holds it.
  bool FindConstants(const DVector3& pos, DMaterialConstants& constants) const;

  /// The deepest node holding `pos`, or null outside the world; with `path`, its path
  /// ("/SITE_1/HALL_1/..."). Nodes live as long as the service.
  const TGeoNode* FindNode(const DVector3& pos, std::string* path = nullptr) const;
  /// The volume of that name, or null.
  const TGeoVolume* FindVolume(const std::string& name) const;

  /// The manager holding the geometry, built on first use.
  TGeoManager* GetGeometry() const;

 private:
  TGeoManager* Build() const;                                                 // with mutex_ held
  const DMaterialConstants& ConstantsOf(const TGeoMaterial* material) const;  // mutex_ held

  mutable std::mutex mutex_;
  mutable TGeoManager* geometry_ = nullptr;
  mutable std::unique_ptr<TGeoManager> owned_;
  mutable std::map<const TGeoMaterial*, DMaterialConstants> constants_;
};

#endif  // ZTGEOMETRY_DROOTGEOM_H
