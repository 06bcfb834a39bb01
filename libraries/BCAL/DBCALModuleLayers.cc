#include "DBCALModuleLayers.h"

#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DPlacement.h>

#include <cmath>
#include <map>

namespace {

using Attributes = std::map<std::string, std::string>;

/// Radii of two tubs agreeing to this much are the same layer, cm.
constexpr double kSameRadius = 1e-4;

/// The attribute `name`, or "" when the element lacks it.
std::string AttributeOf(const Attributes& element, const std::string& name) {
  const auto found = element.find(name);
  return found == element.end() ? std::string() : found->second;
}

/// A tubs of the description: its attributes, and rmin, rmax and full length from `Rio_Z`.
bool ReadTubs(const DGeometry& geometry, const std::string& name, Attributes& tubs,
              double rio_z[3]) {
  return geometry.Get("//tubs[@name='" + name + "']", tubs) &&
         ztgeometry::ReadNumbers(AttributeOf(tubs, "Rio_Z"), 3, rio_z) && rio_z[0] >= 0.0 &&
         rio_z[1] > rio_z[0] && rio_z[2] > 0.0;
}

/// The sensitive tubs that fills a layer envelope of radii [r_inner, r_outer]: the fibres of
/// the layer's cells, which span the layer's radii.
bool FibresOfLayer(const std::vector<Attributes>& sensitive, double r_inner, double r_outer,
                   std::string& material, double& length) {
  for (const Attributes& tubs : sensitive) {
    double rio_z[3];
    if (!ztgeometry::ReadNumbers(AttributeOf(tubs, "Rio_Z"), 3, rio_z)) continue;
    if (std::fabs(rio_z[0] - r_inner) < kSameRadius &&
        std::fabs(rio_z[1] - r_outer) < kSameRadius) {
      material = AttributeOf(tubs, "material");
      length = rio_z[2];
      return true;
    }
  }
  return false;
}

}  // namespace

double DBCALModuleLayers::FibreInner() const {
  for (const Layer& layer : layers) {
    if (layer.fibres) return layer.r_inner;
  }
  return std::nan("");
}

double DBCALModuleLayers::FibreOuter() const {
  for (auto layer = layers.rbegin(); layer != layers.rend(); ++layer) {
    if (layer->fibres) return layer->r_outer;
  }
  return std::nan("");
}

std::vector<DBCALModuleLayers::Layer> DBCALModuleLayers::FibreLayers() const {
  std::vector<Layer> fibres;
  for (const Layer& layer : layers) {
    if (layer.fibres) fibres.push_back(layer);
  }
  return fibres;
}

bool DBCALModuleLayers::Read(const DGeometry& geometry, DBCALModuleLayers& module,
                             std::string& error) {
  module = DBCALModuleLayers();
  std::string module_name;
  if (!geometry.Get("//BarrelEMcal_s/section/composition/mposPhi/@volume", module_name)) {
    error = "the barrel calorimeter's ring of modules";
    return false;
  }
  std::string ring;
  std::string envelope;
  if (!geometry.Get(
          "//BarrelEMcal_s/section/composition/@name/mposPhi[@volume='" + module_name + "']",
          ring) ||
      !geometry.Get("//composition[@name='" + module_name + "']/@envelope", envelope)) {
    error = "the composition of the barrel module " + module_name;
    return false;
  }
  Attributes shape;
  double rio_z[3];
  if (!ReadTubs(geometry, envelope, shape, rio_z)) {
    error = "the barrel module's envelope " + envelope;
    return false;
  }
  module.module_inner = rio_z[0];
  module.module_outer = rio_z[1];

  std::vector<Attributes> placements;
  std::vector<Attributes> sensitive;
  if (!geometry.GetMultiple("//composition[@name='" + module_name + "']/posXYZ", placements) ||
      !geometry.GetMultiple("//tubs[@sensitive='true']", sensitive)) {
    error = "the layers of the barrel module " + module_name;
    return false;
  }
  double fibre_length = 0.0;
  for (const Attributes& placement : placements) {
    // The co-axial layers are placed without offset; end boxes and plates at the ends are not.
    if (!AttributeOf(placement, "X_Y_Z").empty()) continue;
    const std::string volume = AttributeOf(placement, "volume");
    Layer layer;
    Attributes tubs;
    if (ReadTubs(geometry, volume, tubs, rio_z)) {
      layer.material = AttributeOf(tubs, "material");
      layer.fibres = AttributeOf(tubs, "sensitive") == "true";
      if (layer.fibres) fibre_length = rio_z[2];
    } else {
      std::string layer_envelope;
      if (!geometry.Get("//composition[@name='" + volume + "']/@envelope", layer_envelope) ||
          !ReadTubs(geometry, layer_envelope, tubs, rio_z) ||
          !FibresOfLayer(sensitive, rio_z[0], rio_z[1], layer.material, fibre_length)) {
        error = "the barrel module's layer " + volume;
        return false;
      }
      layer.fibres = true;
    }
    layer.r_inner = rio_z[0];
    layer.r_outer = rio_z[1];
    if (!module.layers.empty() && layer.r_inner < module.layers.back().r_outer - kSameRadius) {
      error = "the barrel module's layer " + volume + " (it overlaps the one inside it)";
      return false;
    }
    module.layers.push_back(layer);
  }
  if (!(fibre_length > 0.0)) {
    error = "the fibre layers of the barrel module " + module_name;
    return false;
  }
  ztgeometry::DRigidTransform to_hall;
  if (!ztgeometry::GlobalTransform(*geometry.GetJGeometry(), ring, to_hall, error)) return false;
  module.fibre_z_min = to_hall.t[2] - 0.5 * fibre_length;
  module.fibre_z_max = to_hall.t[2] + 0.5 * fibre_length;
  return true;
}
