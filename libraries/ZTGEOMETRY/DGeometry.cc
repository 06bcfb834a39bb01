#include <ZTGEOMETRY/DGeometry.h>

#include <MOTA/JApplication.h>
#include <MOTA/JCalibration.h>
#include <MOTA/JException.h>
#include <ZTGEOMETRY/DPlacement.h>

#include <algorithm>
#include <cmath>
#include <iostream>

using ztgeometry::DRigidTransform;
using Vec3 = std::array<double, 3>;

namespace {

/// The table that lists the material maps, in the order they are asked.
constexpr const char* kMaterialMapList = "Material/material_maps";

constexpr int kCDCRings = 28;
/// More straws than this in one ring mean a broken description, not a chamber.
constexpr double kMaxStrawsPerRing = 10000;
constexpr int kFDCLayers = 24;
constexpr int kFDCLayersPerPackage = 6;
constexpr int kFDCWiresPerLayer = 96;
/// Wire w sits at u = w - kFDCCentralWire (cm): the wire pitch is 1 cm.
constexpr double kFDCCentralWire = 48.5;
/// Active radius of the forward wire planes, cm.
constexpr double kFDCActiveRadius = 48.5;
constexpr int kFDCStripsPerPlane = 192;
/// Cathode strip u = (strip - 1) kStripPitch + kFirstStripU, cm.
constexpr double kStripPitch = 0.5007;
constexpr double kFirstStripU = -47.81685;
/// Strip angles of a layer's upstream and downstream cathode planes, rad (75 and 105 degrees).
constexpr double kUpstreamStripAngle = 1.309;
constexpr double kDownstreamStripAngle = 1.8325926535897932;
/// Distance of each cathode plane from its wire plane, cm.
constexpr double kAnodeCathodeGap = 0.5;
constexpr int kStartCounterSectors = 30;
/// Planes of a start-counter paddle used as its face: straight section, bend and nose.
constexpr size_t kStartCounterPoints = 13;

DVector3 ToVector(const Vec3& v) {
  return DVector3(v[0], v[1], v[2]);
}

/// The `X_Y_Z` of a placement found by its attributes (absent means 0 0 0).
bool PlacementZ(const DGeometry& geom, const std::string& xpath, double& z) {
  std::map<std::string, std::string> attributes;
  if (!geom.Get(xpath, attributes)) return false;
  DRigidTransform transform;
  if (!ztgeometry::PlacementTransform(attributes, transform)) return false;
  z = transform.t[2];
  return true;
}

/// rmin, rmax and full length of a tubs.
bool TubsDimensions(const DGeometry& geom, const std::string& name, double rio_z[3]) {
  std::string text;
  return geom.Get("//tubs[@name='" + name + "']/@Rio_Z", text) &&
         ztgeometry::ReadNumbers(text, 3, rio_z);
}

/// The composition that fills shape `shape`, or the shape's own name when none does.
std::string FillingComposition(const DGeometry& geom, const std::string& shape) {
  std::string name;
  return geom.Get("//composition[@envelope='" + shape + "']/@name", name) ? name : shape;
}

bool Report(const std::string& what) {
  std::cerr << __FILE__ << ":" << __LINE__ << " " << what << std::endl;
  return false;
}

}  // namespace

DGeometry::DGeometry(mota::JGeometry* jgeom, mota::JCalibration* calib, unsigned /*run*/)
    : jgeom_(jgeom), calib_(calib) {}

DGeometry::DGeometry(mota::JGeometry* jgeom, mota::JApplication* app, unsigned run)
    : DGeometry(jgeom, app ? app->GetJCalibration(run) : nullptr, run) {}

DGeometry::~DGeometry() = default;

bool DGeometry::GetTargetZ(double& z) const {
  z = kDefaultTargetZ;
  double z_liquid = 0, z_vessel = 0, z_target = 0;
  if (!PlacementZ(*this, "//composition[@name='targetVessel']/posXYZ[@volume='LIH2']", z_liquid) ||
      !PlacementZ(*this, "//composition[@name='Target']/posXYZ[@volume='targetVessel']",
                  z_vessel) ||
      !PlacementZ(*this, "//composition[@name='Detector']/posXYZ[@volume='Target']", z_target)) {
    return false;
  }
  z = z_liquid + z_vessel + z_target;
  return true;
}

bool DGeometry::GetTargetLength(double& length) const {
  length = 0;
  std::vector<std::string> planes;
  if (!GetMultiple("//pcon[@name='LIH2']/polyplane/@Rio_Z", planes) || planes.size() < 2) {
    return false;
  }
  double z_low = 1e30, z_high = -1e30;
  for (const auto& plane : planes) {
    double rio_z[3];
    if (!ztgeometry::ReadNumbers(plane, 3, rio_z)) return false;
    z_low = std::min(z_low, rio_z[2]);
    z_high = std::max(z_high, rio_z[2]);
  }
  length = z_high - z_low;
  return true;
}

bool DGeometry::GetCDCWires(std::vector<std::vector<DCDCWire*>>& rings) const {
  const std::string chamber = "centralDC";
  std::vector<std::map<std::string, std::string>> placements;
  std::vector<std::string> ring_ids;
  if (!GetMultiple("//composition[@name='" + chamber + "']/mposPhi", placements) ||
      !GetMultiple("//composition[@name='" + chamber + "']/mposPhi/ring/@value", ring_ids) ||
      placements.size() != static_cast<size_t>(kCDCRings) || ring_ids.size() != placements.size()) {
    return Report("CDC geometry: expected 28 straw rings in " + chamber);
  }
  // The wires run between the inner faces of the end plates.
  double upstream[3], downstream[3], z_upstream_plate = 0, z_downstream_plate = 0;
  if (!TubsDimensions(*this, "CDPU", upstream) || !TubsDimensions(*this, "CDPD", downstream) ||
      !PlacementZ(*this, "//composition[@name='" + chamber + "']/posXYZ[@volume='CDPU']",
                  z_upstream_plate) ||
      !PlacementZ(*this, "//composition[@name='" + chamber + "']/posXYZ[@volume='CDPD']",
                  z_downstream_plate)) {
    return Report("CDC geometry: cannot read the end plates CDPU and CDPD");
  }
  const double z_begin = z_upstream_plate + 0.5 * upstream[2];
  const double z_end = z_downstream_plate - 0.5 * downstream[2];
  const double z_middle = 0.5 * (z_begin + z_end);
  DRigidTransform to_hall;
  std::string error;
  if (!ztgeometry::GlobalTransform(*jgeom_, chamber, to_hall, error)) return Report(error);

  std::vector<int> order(kCDCRings, -1);
  for (int i = 0; i < kCDCRings; ++i) {
    double id = 0;
    if (!ztgeometry::ReadNumbers(ring_ids[i], 1, &id) || id < 1 || id > kCDCRings ||
        id != std::floor(id) || order[static_cast<int>(id) - 1] >= 0) {
      return Report("CDC geometry: bad or repeated ring number " + ring_ids[i]);
    }
    order[static_cast<int>(id) - 1] = i;
  }
  for (int ring = 1; ring <= kCDCRings; ++ring) {
    const auto& placement = placements[order[ring - 1]];
    const auto ncopy_text = placement.find("ncopy");
    double ncopy = 0;
    if (ncopy_text == placement.end() || !ztgeometry::ReadNumbers(ncopy_text->second, 1, &ncopy) ||
        ncopy < 1 || ncopy > kMaxStrawsPerRing || ncopy != std::floor(ncopy)) {
      return Report("CDC geometry: bad ncopy of ring " + std::to_string(ring));
    }
    std::vector<DCDCWire*> straws;
    for (int k = 0; k < static_cast<int>(ncopy); ++k) {
      DRigidTransform local;
      if (!ztgeometry::PhiCopyTransform(placement, k, local)) {
        for (auto* w : straws)
          delete w;
        return Report("CDC geometry: bad placement of ring " + std::to_string(ring));
      }
      const DRigidTransform straw = to_hall * local;
      const Vec3 axis = local.ApplyToVector({0, 0, 1});
      // The point of the straw's axis at the chamber's middle z, and the length between plates.
      const double s_middle = (z_middle - local.t[2]) / axis[2];
      const Vec3 middle = {local.t[0] + s_middle * axis[0], local.t[1] + s_middle * axis[1],
                           z_middle};
      auto* wire = new DCDCWire;
      wire->ring = ring;
      wire->straw = k + 1;
      wire->origin = ToVector(to_hall.ApplyToPoint(middle));
      wire->udir = ToVector(straw.ApplyToVector({0, 0, 1}));
      wire->L = (z_end - z_begin) / axis[2];
      const double phi = std::atan2(wire->origin.Y(), wire->origin.X());
      wire->phi = static_cast<float>(phi);
      const DVector3 radial(std::cos(phi), std::sin(phi), 0.0);
      const DVector3 azimuthal(-std::sin(phi), std::cos(phi), 0.0);
      wire->stereo = static_cast<float>(std::asin(std::clamp(wire->udir.Dot(azimuthal), -1., 1.)));
      wire->sdir = radial;
      wire->tdir = wire->udir.Cross(wire->sdir);
      straws.push_back(wire);
    }
    rings.push_back(std::move(straws));
  }
  return true;
}

bool DGeometry::GetCDCEndplate(double& z, double& dz, double& rmin, double& rmax) const {
  double rio_z[3];
  DRigidTransform to_hall;
  std::string error;
  double z_local = 0;
  if (!TubsDimensions(*this, "CDPD", rio_z) ||
      !PlacementZ(*this, "//composition[@name='centralDC']/posXYZ[@volume='CDPD']", z_local) ||
      !ztgeometry::GlobalTransform(*jgeom_, "centralDC", to_hall, error)) {
    return Report("Unable to retrieve the CDC end plate (CDPD).");
  }
  z = to_hall.ApplyToPoint({0, 0, z_local})[2];
  dz = rio_z[2];
  rmin = rio_z[0];
  rmax = rio_z[1];
  return true;
}

bool DGeometry::ReadFDCPlanes(std::vector<double>& z, std::vector<double>& stereo) const {
  z.clear();
  stereo.clear();
  const int packages = kFDCLayers / kFDCLayersPerPackage;
  for (int package = 1; package <= packages; ++package) {
    const std::string p = std::to_string(package);
    const std::string gas = FillingComposition(*this, "FDM" + p);
    const std::string chamber = FillingComposition(*this, "FDC" + p);
    std::vector<std::map<std::string, std::string>> placements;
    GetMultiple("//composition[@name='" + gas + "']/posXYZ[@volume='" + chamber + "']", placements);
    if (chamber != "FDC" + p) {
      std::vector<std::map<std::string, std::string>> by_shape;
      GetMultiple("//composition[@name='" + gas + "']/posXYZ[@volume='FDC" + p + "']", by_shape);
      placements.insert(placements.end(), by_shape.begin(), by_shape.end());
    }
    DRigidTransform to_hall;
    std::string error;
    if (placements.size() != static_cast<size_t>(kFDCLayersPerPackage) ||
        !ztgeometry::GlobalTransform(*jgeom_, gas, to_hall, error)) {
      z.clear();
      stereo.clear();
      return false;
    }
    std::vector<DRigidTransform> layers;
    for (const auto& placement : placements) {
      DRigidTransform local;
      if (!ztgeometry::PlacementTransform(placement, local)) return false;
      layers.push_back(to_hall * local);
    }
    std::stable_sort(layers.begin(), layers.end(),
                     [](const auto& a, const auto& b) { return a.t[2] < b.t[2]; });
    for (const auto& layer : layers) {
      z.push_back(layer.t[2]);
      stereo.push_back(std::atan2(layer.R[1][0], layer.R[0][0]));
    }
  }
  return true;
}

bool DGeometry::GetFDCZ(std::vector<double>& z_wires) const {
  std::vector<double> z, stereo;
  if (!ReadFDCPlanes(z, stereo)) return false;
  z_wires.insert(z_wires.end(), z.begin(), z.end());
  return true;
}

bool DGeometry::GetFDCStereo(std::vector<double>& stereo_angles) const {
  std::vector<double> z, stereo;
  if (!ReadFDCPlanes(z, stereo)) return false;
  stereo_angles.insert(stereo_angles.end(), stereo.begin(), stereo.end());
  return true;
}

std::vector<std::map<std::string, double>> DGeometry::ReadAlignment(const std::string& namepath,
                                                                    size_t rows) const {
  std::vector<std::map<std::string, double>> table;
  if (!calib_ || calib_->Get(namepath, table) || table.size() != rows) {
    std::cerr << "Error loading " << namepath << " !" << std::endl;
    table.assign(rows, {});
  }
  return table;
}

bool DGeometry::GetFDCWires(std::vector<std::vector<DFDCWire*>>& layers) const {
  std::vector<double> z_planes, stereo;
  if (!ReadFDCPlanes(z_planes, stereo)) return false;
  const auto alignment = ReadAlignment("FDC/wire_alignment", kFDCLayers);
  auto offset = [&alignment](int layer, const char* key) {
    const auto found = alignment[layer].find(key);
    return found == alignment[layer].end() ? 0.0 : found->second;
  };
  for (int layer = 0; layer < kFDCLayers; ++layer) {
    const double angle = -stereo[layer] + offset(layer, "dPhi");
    const double z = z_planes[layer] + offset(layer, "dZ");
    std::vector<DFDCWire*> wires;
    for (int w = 1; w <= kFDCWiresPerLayer; ++w) {
      const double u = w - kFDCCentralWire;
      auto* wire = new DFDCWire;
      wire->layer = layer + 1;
      wire->wire = w;
      wire->angle = static_cast<float>(angle);
      wire->u = static_cast<float>(u + offset(layer, "dU"));
      wire->udir.SetXYZ(std::sin(angle), std::cos(angle), 0.0);
      wire->sdir.SetXYZ(std::cos(angle), -std::sin(angle), 0.0);
      wire->tdir.SetXYZ(0.0, 0.0, 1.0);
      wire->origin.SetXYZ(u * std::cos(angle), -u * std::sin(angle), z);
      wire->L = 2.0 * std::sqrt(kFDCActiveRadius * kFDCActiveRadius - u * u);
      wires.push_back(wire);
    }
    layers.push_back(std::move(wires));
  }
  return true;
}

bool DGeometry::GetFDCCathodes(std::vector<std::vector<DFDCCathode*>>& planes) const {
  std::vector<double> z_planes, stereo;
  if (!ReadFDCPlanes(z_planes, stereo)) return false;
  const auto alignment = ReadAlignment("FDC/cathode_alignment", kFDCLayers);
  auto offset = [&alignment](int layer, const char* key) {
    const auto found = alignment[layer].find(key);
    return found == alignment[layer].end() ? 0.0 : found->second;
  };
  struct StripPlane {
    double angle;
    double z_shift;
    const char* dphi;
    const char* du;
  };
  const StripPlane sides[2] = {{kUpstreamStripAngle, -kAnodeCathodeGap, "dPhiU", "dU"},
                               {kDownstreamStripAngle, kAnodeCathodeGap, "dPhiV", "dV"}};
  for (int layer = 0; layer < kFDCLayers; ++layer) {
    for (int side = 0; side < 2; ++side) {
      // `angle` is the strip angle in the chamber's frame, where the wires run along y; the
      // frame is turned by the layer's stereo angle in the hall.
      const double angle = sides[side].angle + offset(layer, sides[side].dphi);
      const double hall_angle = angle - stereo[layer];
      const double z = z_planes[layer] + sides[side].z_shift;
      std::vector<DFDCCathode*> strips;
      for (int s = 1; s <= kFDCStripsPerPlane; ++s) {
        const double u = (s - 1) * kStripPitch + kFirstStripU + offset(layer, sides[side].du);
        auto* strip = new DFDCCathode;
        strip->layer = 2 * layer + side + 1;
        strip->strip = s;
        strip->angle = static_cast<float>(angle);
        strip->u = static_cast<float>(u);
        strip->udir.SetXYZ(std::sin(hall_angle), std::cos(hall_angle), 0.0);
        strip->sdir.SetXYZ(std::cos(hall_angle), -std::sin(hall_angle), 0.0);
        strip->tdir.SetXYZ(0.0, 0.0, 1.0);
        strip->origin.SetXYZ(u * std::cos(hall_angle), -u * std::sin(hall_angle), z);
        strip->L = 2.0 * std::sqrt(std::max(0.0, kFDCActiveRadius * kFDCActiveRadius - u * u));
        strips.push_back(strip);
      }
      planes.push_back(std::move(strips));
    }
  }
  return true;
}

bool DGeometry::GetStartCounterGeom(std::vector<std::vector<DVector3>>& pos,
                                    std::vector<std::vector<DVector3>>& norm) const {
  pos.clear();
  norm.clear();
  const std::string counter = FillingComposition(*this, "STRT");
  std::vector<std::string> planes;
  std::map<std::string, std::string> paddles;
  double paddle_count = 0;
  DRigidTransform to_hall;
  std::string error;
  if (!GetMultiple("//pgon[@name='STRC']/polyplane/@Rio_Z", planes) ||
      planes.size() < kStartCounterPoints ||
      !Get("//composition[@name='" + counter + "']/mposPhi[@volume='STRC']", paddles) ||
      !ztgeometry::ReadNumbers(paddles["ncopy"], 1, &paddle_count) ||
      paddle_count != kStartCounterSectors ||
      !ztgeometry::GlobalTransform(*jgeom_, counter, to_hall, error)) {
    return Report("Unable to retrieve the start-counter geometry (STRC).");
  }
  // The inner face of the paddle in its own frame: points (rmin, 0, z), face normals (dz, 0, -dr).
  std::vector<Vec3> face;
  for (size_t i = 0; i < kStartCounterPoints; ++i) {
    double rio_z[3];
    if (!ztgeometry::ReadNumbers(planes[i], 3, rio_z)) {
      return Report("Unable to read the start-counter planes (STRC).");
    }
    face.push_back({rio_z[0], 0.0, rio_z[2]});
  }
  std::vector<Vec3> normals;
  for (size_t i = 0; i + 1 < face.size(); ++i) {
    const double dr = face[i + 1][0] - face[i][0];
    const double dz = face[i + 1][2] - face[i][2];
    const double length = std::hypot(dr, dz);
    normals.push_back({dz / length, 0.0, -dr / length});
  }
  normals.push_back(normals.back());
  for (int sector = 0; sector < kStartCounterSectors; ++sector) {
    DRigidTransform local;
    if (!ztgeometry::PhiCopyTransform(paddles, sector, local)) {
      pos.clear();
      norm.clear();
      return Report("Unable to read the start-counter paddles (STRC).");
    }
    const DRigidTransform paddle = to_hall * local;
    std::vector<DVector3> points, directions;
    for (size_t i = 0; i < face.size(); ++i) {
      points.push_back(ToVector(paddle.ApplyToPoint(face[i])));
      directions.push_back(ToVector(paddle.ApplyToVector(normals[i])));
    }
    pos.push_back(std::move(points));
    norm.push_back(std::move(directions));
  }
  return true;
}

// The description places the calorimeter's envelope by its centre, so the face lies half the
// envelope's depth upstream of the placement.
bool DGeometry::GetFCALZ(double& z_fcal) const {
  std::vector<double> xyz, size;
  std::string envelope;
  if (!Get("//section/composition/posXYZ[@volume='ForwardEMcal']/@X_Y_Z", xyz) || xyz.size() != 3 ||
      !Get("//composition[@name='ForwardEMcal']/@envelope", envelope) ||
      !Get("//box[@name='" + envelope + "']/@X_Y_Z", size) || size.size() != 3) {
    std::cerr << __FILE__ << ":" << __LINE__ << " Unable to retrieve ForwardEMcal position."
              << std::endl;
    z_fcal = 0.0;
    return false;
  }
  z_fcal = xyz[2] - 0.5 * size[2];
  return true;
}

bool DGeometry::GetTOFZ(std::vector<double>& z_tof) const {
  std::vector<double> wall;
  if (!Get("//section/composition/posXYZ[@volume='ForwardTOF']/@X_Y_Z", wall) || wall.size() != 3) {
    return Report("Unable to retrieve ForwardTOF position.");
  }
  for (const char* plane : {"0", "1"}) {
    std::vector<double> xyz;
    if (!Get(std::string("//composition[@name='ForwardTOF']/posXYZ[@volume='forwardTOF']/@X_Y_Z/"
                         "plane[@value='") +
                 plane + "']",
             xyz) ||
        xyz.size() != 3) {
      return Report("Unable to retrieve ForwardTOF plane positions.");
    }
    z_tof.push_back(wall[2] + xyz[2]);
  }
  return true;
}

bool DGeometry::GetBCALPhiShift(double& bcal_phi_shift) const {
  std::vector<double> values;
  if (!jgeom_->GetMultiple("//BarrelEMcal_s/section/composition/mposPhi/@Phi0", values)) {
    return false;
  }
  if (values.size() != 1) {
    bcal_phi_shift = 0.0;
    return false;
  }
  bcal_phi_shift = values[0];
  return true;
}

// ---------------------------------------------------------------------------------------------
// Material maps

namespace {

/// Material changes are looked for this far ahead (cm): the longest step of the fits, 2 cm, as
/// a change further on cannot shorten a step.
constexpr double kMaterialLookAhead = 2.0;
/// Distance to a map boundary when there is none, cm.
constexpr double kNoMapBoundary = 1.0e6;

/// Distance (cm) beyond which a point counts as clear of a map's boundary for the bound of
/// LeastDistanceToBoundary: far above the rounding of a crossing's distance.
constexpr double kClearOfRounding = 1e-6;

/// Lowers `s` (cm) to the distance along `line` at which it leaves the material of `map`'s cell
/// at its start, when that comes first; `edge` is the map's own distance to its boundary.
void LowerToMaterialChange(const DMaterialMap& map, const DMaterialMap::Line& line, double edge,
                           double look_ahead, double& s) {
  const double limit = std::min(s, look_ahead);
  const double change = map.DistanceToMaterialChange(line, limit, edge);
  if (change < limit) s = change;
}

/// Whether every boundary that bounds a step from `line` in map `answering` (all maps' when
/// `all`) lies beyond `look_ahead`, so that a material change within it is the answer
/// whatever the boundaries' distances.
bool ClearOfBoundaries(const std::vector<std::unique_ptr<DMaterialMap>>& maps, size_t answering,
                       bool all, const DMaterialMap::Line& line, double look_ahead) {
  if (!line.moving) return false;
  const double kClear = look_ahead + kClearOfRounding;
  for (size_t k = all ? 0 : answering; k < (all ? maps.size() : answering + 1); ++k) {
    if (!(maps[k]->LeastDistanceToBoundary(line) > kClear)) return false;
  }
  return true;
}

/// The material at `pos` from the first map from `last_index` on that holds it. With `mom` and
/// `s_to_boundary`, also the distance along `mom` to the answering map's boundary (to the nearest
/// boundary of all maps when the index falls back to 0), lowered to the first material change
/// within the answering map up to `look_ahead`. With `within_look_ahead`, a distance beyond
/// `look_ahead` is given as `look_ahead` whenever the boundaries need not be found for it.
jerror_t FindInMaps(const std::vector<std::unique_ptr<DMaterialMap>>& maps, const DVector3& pos,
                    const DMaterialMap::Direction* mom, double& K_rho_Z_over_A,
                    double& rho_Z_over_A, double& LnI, double& chi2c_factor, double& chi2a_factor,
                    double& chi2a_corr, unsigned int& last_index, double* s_to_boundary,
                    double look_ahead = kMaterialLookAhead, bool within_look_ahead = false) {
  const bool to_boundary = s_to_boundary && mom;
  // The line's r is the point's distance from the axis.
  const DMaterialMap::Line line(pos, to_boundary ? *mom : DMaterialMap::Direction());
  const double r = line.r;
  const double z = pos.Z();
  for (size_t i = last_index; i < maps.size(); ++i) {
    const DMaterialMap::MaterialNode* node = maps[i]->FindNode(r, z);
    if (!node) continue;
    K_rho_Z_over_A = node->K_rho_Z_over_A;
    rho_Z_over_A = node->rho_Z_over_A;
    LnI = node->LnI;
    chi2c_factor = node->chi2c_factor;
    chi2a_factor = node->chi2a_factor;
    chi2a_corr = node->chi2a_corr;
    last_index = i + 1 == maps.size() ? 0 : static_cast<unsigned int>(i);
    if (!to_boundary) return NOERROR;
    const DMaterialMap& answering = *maps[i];
    // Most steps meet a change of material within the look-ahead, far from any boundary: the
    // boundaries' distances then do not enter.
    if (ClearOfBoundaries(maps, i, last_index == 0, line, look_ahead)) {
      const double change = answering.DistanceToMaterialChange(line, look_ahead, kNoMapBoundary);
      if (change < look_ahead || within_look_ahead) {
        *s_to_boundary = change;
        return NOERROR;
      }
    }
    const double edge = answering.EstimatedDistanceToBoundary(line);
    double s = std::min(kNoMapBoundary, edge);
    if (last_index == 0) {
      for (size_t k = 0; k < maps.size(); ++k) {
        if (k != i) s = std::min(s, maps[k]->EstimatedDistanceToBoundary(line));
      }
    }
    LowerToMaterialChange(answering, line, edge, look_ahead, s);
    *s_to_boundary = s;
    return NOERROR;
  }
  return RESOURCE_UNAVAILABLE;
}

}  // namespace

const std::vector<std::unique_ptr<DMaterialMap>>& DGeometry::GetMaterialMapVector() const {
  if (!materials_read_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(materials_mutex_);
    if (!materials_read_.load(std::memory_order_relaxed)) {
      ReadMaterialMaps();
      materials_read_.store(true, std::memory_order_release);
    }
  }
  return material_maps_;
}

void DGeometry::ReadMaterialMaps() const {
  // Every map of the list is needed: without one, the tracks crossing its region would be
  // fitted without their energy loss and scattering there.
  if (!calib_) throw mota::JException(std::string("No calibration to read ") + kMaterialMapList);
  material_maps_.clear();
  std::vector<std::map<std::string, std::string>> list;
  calib_->GetRequired(kMaterialMapList, list, 1);
  for (size_t i = 0; i < list.size(); ++i) {
    const auto namepath = list[i].find("namepath");
    if (namepath == list[i].end()) {
      throw mota::JException(std::string("Calibration table ") + kMaterialMapList + " row " +
                             std::to_string(i + 1) + " has no column namepath");
    }
    const bool last = i + 1 == list.size();
    auto map = std::make_unique<DMaterialMap>(namepath->second, *calib_, last);
    if (!map->IsValid()) {
      throw mota::JException("Calibration table " + namepath->second + " (a map of " +
                             kMaterialMapList + ") cannot be used: " + map->GetError());
    }
    material_maps_.push_back(std::move(map));
  }
}

jerror_t DGeometry::FindMatALT1(const DVector3& pos, const DVector3& mom, double& KrhoZ_overA,
                                double& rhoZ_overA, double& LnI, double& X0,
                                double* s_to_boundary) const {
  return FindMatALT1(pos, mom, kMaterialLookAhead, KrhoZ_overA, rhoZ_overA, LnI, X0, s_to_boundary);
}

jerror_t DGeometry::FindMatALT1(const DVector3& pos, const DVector3& mom, double look_ahead,
                                double& KrhoZ_overA, double& rhoZ_overA, double& LnI, double& X0,
                                double* s_to_boundary) const {
  const auto& maps = GetMaterialMapVector();
  if (s_to_boundary) *s_to_boundary = kNoMapBoundary;
  const double r = std::sqrt(pos.X() * pos.X() + pos.Y() * pos.Y());
  const double z = pos.Z();
  const DMaterialMap::Line line(pos, mom);
  for (const auto& map : maps) {
    double edge = kNoMapBoundary;
    if (s_to_boundary) {
      edge = map->EstimatedDistanceToBoundary(line);
      *s_to_boundary = std::min(*s_to_boundary, edge);
    }
    const DMaterialMap::MaterialNode* node = map->FindNode(r, z);
    if (!node) continue;
    if (s_to_boundary) LowerToMaterialChange(*map, line, edge, look_ahead, *s_to_boundary);
    KrhoZ_overA = node->K_rho_Z_over_A;
    rhoZ_overA = node->rho_Z_over_A;
    LnI = node->LnI;
    X0 = node->X0;
    return NOERROR;
  }
  return RESOURCE_UNAVAILABLE;
}

jerror_t DGeometry::FindMatKalman(const DVector3& pos, double& K_rho_Z_over_A, double& rho_Z_over_A,
                                  double& LnI, double& chi2c_factor, double& chi2a_factor,
                                  double& chi2a_corr, unsigned int& last_index) const {
  return FindInMaps(GetMaterialMapVector(), pos, nullptr, K_rho_Z_over_A, rho_Z_over_A, LnI,
                    chi2c_factor, chi2a_factor, chi2a_corr, last_index, nullptr);
}

jerror_t DGeometry::FindMatKalman(const DVector3& pos, const DVector3& mom, double& K_rho_Z_over_A,
                                  double& rho_Z_over_A, double& LnI, double& chi2c_factor,
                                  double& chi2a_factor, double& chi2a_corr,
                                  unsigned int& last_index, double* s_to_boundary) const {
  const DMaterialMap::Direction dir(mom);
  return FindInMaps(GetMaterialMapVector(), pos, &dir, K_rho_Z_over_A, rho_Z_over_A, LnI,
                    chi2c_factor, chi2a_factor, chi2a_corr, last_index, s_to_boundary);
}

jerror_t DGeometry::FindMatKalman(const DVector3& pos, const DVector3& mom, double look_ahead,
                                  double& K_rho_Z_over_A, double& rho_Z_over_A, double& LnI,
                                  double& chi2c_factor, double& chi2a_factor, double& chi2a_corr,
                                  unsigned int& last_index, double& s_to_boundary) const {
  return FindMatKalman(pos, DMaterialMap::Direction(mom), look_ahead, K_rho_Z_over_A, rho_Z_over_A,
                       LnI, chi2c_factor, chi2a_factor, chi2a_corr, last_index, s_to_boundary);
}

jerror_t DGeometry::FindMatKalman(const DVector3& pos, const DMaterialMap::Direction& dir,
                                  double look_ahead, double& K_rho_Z_over_A, double& rho_Z_over_A,
                                  double& LnI, double& chi2c_factor, double& chi2a_factor,
                                  double& chi2a_corr, unsigned int& last_index,
                                  double& s_to_boundary) const {
  return FindInMaps(GetMaterialMapVector(), pos, &dir, K_rho_Z_over_A, rho_Z_over_A, LnI,
                    chi2c_factor, chi2a_factor, chi2a_corr, last_index, &s_to_boundary,
                    std::min(look_ahead, kMaterialLookAhead), true);
}
