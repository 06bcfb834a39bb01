#include <ZTGEOMETRY/DPlacement.h>

#include <MOTA/JCalibration.h>
#include <MOTA/JGeometry.h>

#include <cmath>
#include <sstream>
#include <vector>

namespace ztgeometry {

namespace {

constexpr double kDegree = M_PI / 180.0;
/// The composition at the top of every description; its frame is the hall frame.
constexpr const char* kTopComposition = "everything";
/// Longer chains than this mean a cycle in the description.
constexpr int kMaxDepth = 64;

std::string Attribute(const std::map<std::string, std::string>& attributes,
                      const std::string& name) {
  const auto found = attributes.find(name);
  return found == attributes.end() ? std::string() : found->second;
}

}  // namespace

std::array<double, 3> DRigidTransform::ApplyToVector(const std::array<double, 3>& v) const {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i)
    out[i] = R[i][0] * v[0] + R[i][1] * v[1] + R[i][2] * v[2];
  return out;
}

std::array<double, 3> DRigidTransform::ApplyToPoint(const std::array<double, 3>& q) const {
  std::array<double, 3> out = ApplyToVector(q);
  for (int i = 0; i < 3; ++i)
    out[i] += t[i];
  return out;
}

DRigidTransform DRigidTransform::operator*(const DRigidTransform& inner) const {
  DRigidTransform out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out.R[i][j] = R[i][0] * inner.R[0][j] + R[i][1] * inner.R[1][j] + R[i][2] * inner.R[2][j];
    }
  }
  out.t = ApplyToPoint(inner.t);
  return out;
}

DRigidTransform DRigidTransform::FromAngles(double a, double b, double c) {
  const double ca = std::cos(a), sa = std::sin(a);
  const double cb = std::cos(b), sb = std::sin(b);
  const double cc = std::cos(c), sc = std::sin(c);
  DRigidTransform out;
  out.R = {{{cc * cb, cc * sb * sa - sc * ca, cc * sb * ca + sc * sa},
            {sc * cb, sc * sb * sa + cc * ca, sc * sb * ca - cc * sa},
            {-sb, cb * sa, cb * ca}}};
  return out;
}

bool ReadNumbers(const std::string& text, size_t n, double* values) {
  std::istringstream in(text);
  mota::JCalibrationValueReader reader;
  std::string piece;
  size_t count = 0;
  while (in >> piece) {
    if (count == n || !reader.Read(piece, values[count])) return false;
    ++count;
  }
  return count == n;
}

bool PlacementTransform(const std::map<std::string, std::string>& attributes,
                        DRigidTransform& transform) {
  double xyz[3] = {0, 0, 0};
  double rot[3] = {0, 0, 0};
  const std::string position = Attribute(attributes, "X_Y_Z");
  const std::string rotation = Attribute(attributes, "rot");
  if (!position.empty() && !ReadNumbers(position, 3, xyz)) return false;
  if (!rotation.empty() && !ReadNumbers(rotation, 3, rot)) return false;
  transform = DRigidTransform::FromAngles(rot[0] * kDegree, rot[1] * kDegree, rot[2] * kDegree);
  transform.t = {xyz[0], xyz[1], xyz[2]};
  return true;
}

bool PhiCopyTransform(const std::map<std::string, std::string>& attributes, int k,
                      DRigidTransform& transform, double* phi_degrees) {
  double ncopy = 0, phi0 = 0, dphi = 0;
  double rz[2] = {0, 0};
  double rot[3] = {0, 0, 0};
  if (!ReadNumbers(Attribute(attributes, "ncopy"), 1, &ncopy) || ncopy < 1) return false;
  const std::string phi0_text = Attribute(attributes, "Phi0");
  const std::string dphi_text = Attribute(attributes, "dPhi");
  const std::string rz_text = Attribute(attributes, "R_Z");
  const std::string rot_text = Attribute(attributes, "rot");
  if (!phi0_text.empty() && !ReadNumbers(phi0_text, 1, &phi0)) return false;
  if (dphi_text.empty()) {
    dphi = 360.0 / ncopy;
  } else if (!ReadNumbers(dphi_text, 1, &dphi)) {
    return false;
  }
  if (!rz_text.empty() && !ReadNumbers(rz_text, 2, rz)) return false;
  if (!rot_text.empty() && !ReadNumbers(rot_text, 3, rot)) return false;
  const double phi = phi0 + k * dphi;
  const bool turned = Attribute(attributes, "impliedRot") != "false";
  const DRigidTransform own =
      DRigidTransform::FromAngles(rot[0] * kDegree, rot[1] * kDegree, rot[2] * kDegree);
  transform = turned ? DRigidTransform::FromAngles(0, 0, phi * kDegree) * own : own;
  transform.t = {rz[0] * std::cos(phi * kDegree), rz[0] * std::sin(phi * kDegree), rz[1]};
  if (phi_degrees) *phi_degrees = phi;
  return true;
}

bool GlobalTransform(mota::JGeometry& geometry, const std::string& volume,
                     DRigidTransform& transform, std::string& error) {
  transform = DRigidTransform();
  std::string current = volume;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    if (current == kTopComposition) return true;
    // A composition with an envelope may be placed under the envelope's name, and a shape
    // that envelopes a composition under the composition's.
    std::vector<std::string> names = {current};
    std::string envelope;
    if (geometry.Get("//composition[@name='" + current + "']/@envelope", envelope)) {
      names.push_back(envelope);
    }
    std::vector<std::string> enveloped;
    geometry.GetMultiple("//composition[@envelope='" + current + "']/@name", enveloped);
    names.insert(names.end(), enveloped.begin(), enveloped.end());
    std::vector<std::map<std::string, std::string>> placements;
    std::vector<std::string> parents;
    for (const auto& name : names) {
      std::vector<std::map<std::string, std::string>> found;
      std::vector<std::string> found_parents;
      geometry.GetMultiple("//composition/posXYZ[@volume='" + name + "']", found);
      geometry.GetMultiple("//composition/@name/posXYZ[@volume='" + name + "']", found_parents);
      placements.insert(placements.end(), found.begin(), found.end());
      parents.insert(parents.end(), found_parents.begin(), found_parents.end());
    }
    if (placements.size() != 1 || parents.size() != 1) {
      error = "the volume " + current + " is placed " + std::to_string(placements.size()) +
              " times by posXYZ in the detector description, not once";
      return false;
    }
    DRigidTransform local;
    if (!PlacementTransform(placements[0], local)) {
      error = "the placement of " + current + " does not read as numbers";
      return false;
    }
    transform = local * transform;
    current = parents[0];
  }
  error = "the placements above " + volume + " form a cycle";
  return false;
}

}  // namespace ztgeometry
