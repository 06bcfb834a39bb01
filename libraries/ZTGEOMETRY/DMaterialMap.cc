#include <ZTGEOMETRY/DMaterialMap.h>

#include <ZTGEOMETRY/DCalibrationGrid.h>

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr std::array<const char*, 9> kColumns = {
    "r",         "z", "K_rho_Z_over_A", "rho_Z_over_A", "LnI", "X0", "chi2c_factor", "chi2a_factor",
    "chi2a_corr"};

constexpr double kNoBoundary = 1e6;  // cm

/// Neighbouring cells are one material when they hold the same material. A step takes the
/// material of its start for its whole length, so that one run on through a change, even a
/// gradual one of cells that differ little from one to the next, loses the energy of the
/// material it left where it has entered another: a step sized by the energy loss of the
/// lighter side runs further into the denser one than the other way round, and the loss comes
/// out short in every layer a track enters.
bool SameMaterial(const DMaterialMap::MaterialNode& a, const DMaterialMap::MaterialNode& b) {
  return a.rho_Z_over_A == b.rho_Z_over_A && a.LnI == b.LnI;
}

/// The roots s1 <= s2 of a s^2 + b s + c = 0 (a > 0); both +infinity without a real root.
struct RootPair {
  double s1, s2;
};
RootPair Roots(double a, double b, double c) {
  const double disc = b * b - 4 * a * c;
  if (disc < 0) return {HUGE_VAL, HUGE_VAL};
  const double root = std::sqrt(disc);
  // The two roots without cancellation: q = -(b + sign(b) root) / 2, s1 = q / a, s2 = c / q.
  const double q = -0.5 * (b + std::copysign(root, b));
  double s1 = q / a, s2 = q != 0 ? c / q : s1;
  if (s1 > s2) std::swap(s1, s2);
  return {s1, s2};
}

/// The smallest of the roots beyond `after`, or +infinity.
double NextRoot(const RootPair& roots, double after) {
  if (roots.s1 > after) return roots.s1;
  if (roots.s2 > after) return roots.s2;
  return HUGE_VAL;
}

std::vector<double> Distinct(const std::vector<std::array<double, 9>>& rows, int column) {
  std::vector<double> values;
  for (const auto& row : rows)
    values.push_back(row[column]);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

bool EvenlySpaced(const std::vector<double>& values, double& step) {
  step = values.size() > 1 ? (values.back() - values.front()) / (values.size() - 1) : 0.0;
  if (values.size() < 2 || step <= 0) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (std::fabs(values[i] - (values.front() + i * step)) > 1e-6 * step) return false;
  }
  return true;
}

}  // namespace

DMaterialMap::DMaterialMap(std::string namepath, mota::JCalibration& calib, bool covers_everything)
    : namepath_(std::move(namepath)), covers_everything_(covers_everything) {
  std::vector<std::array<double, 9>> rows;
  if (!ztgeometry::ReadNumericColumns(calib, namepath_, kColumns, rows, error_)) return;
  for (const auto& row : rows) {
    if (!std::isfinite(row[0]) || !std::isfinite(row[1])) {
      error_ = "a cell centre of " + namepath_ + " is not a finite number";
      return;
    }
  }
  const std::vector<double> rs = Distinct(rows, 0);
  const std::vector<double> zs = Distinct(rows, 1);
  double dr = 0, dz = 0;
  if (!EvenlySpaced(rs, dr) || !EvenlySpaced(zs, dz) || rs.size() * zs.size() != rows.size()) {
    error_ = "the cells of " + namepath_ + " do not form a regular grid of at least 2 x 2";
    return;
  }
  nr_ = static_cast<int>(rs.size());
  nz_ = static_cast<int>(zs.size());
  r0_ = rs.front();
  z0_ = zs.front();
  inv_dr_ = 1.0 / dr;
  inv_dz_ = 1.0 / dz;
  // A first cell centred at half a cell from the axis starts at the axis (rounding aside).
  r_low_ = r0_ - 0.5 * dr < 1e-6 * dr ? 0.0 : r0_ - 0.5 * dr;
  r_high_ = rs.back() + 0.5 * dr;
  z_low_ = z0_ - 0.5 * dz;
  z_high_ = zs.back() + 0.5 * dz;
  std::vector<MaterialNode> nodes(static_cast<size_t>(nr_) * nz_);
  std::vector<char> seen(nodes.size(), 0);
  for (const auto& row : rows) {
    const int i = static_cast<int>(std::lround((row[0] - r0_) * inv_dr_));
    const int j = static_cast<int>(std::lround((row[1] - z0_) * inv_dz_));
    const size_t cell = static_cast<size_t>(i) * nz_ + j;
    if (seen[cell]) {
      error_ = "a cell of " + namepath_ + " appears twice";
      return;
    }
    seen[cell] = 1;
    nodes[cell] = {row[2], row[3], row[4], row[5], row[6], row[7], row[8]};
  }
  nodes_ = std::move(nodes);
  dr_ = dr;
  dz_ = dz;
  FindSameMaterialReach();
}

// A cell whose eight neighbours all hold its material is inside its material; the reach of a
// cell is its Chebyshev distance (in cells) to the nearest cell that is not, found in two passes
// over the grid. Every cell within a cell's reach holds the cell's material: the square of cells
// around it is connected through inner cells, each of which shares its neighbours' material.
void DMaterialMap::FindSameMaterialReach() {
  constexpr uint16_t kFar = 65535;
  std::vector<uint16_t> reach(nodes_.size(), kFar);
  for (int i = 0; i < nr_; ++i) {
    for (int j = 0; j < nz_; ++j) {
      bool inner = true;
      for (int di = -1; di <= 1 && inner; ++di) {
        for (int dj = -1; dj <= 1 && inner; ++dj) {
          const int ni = i + di, nj = j + dj;
          if (ni < 0 || nj < 0 || ni >= nr_ || nj >= nz_) continue;
          inner = SameMaterial(Node(i, j), Node(ni, nj));
        }
      }
      if (!inner) reach[static_cast<size_t>(i) * nz_ + j] = 0;
    }
  }
  auto relax = [&](int i, int j, int di, int dj) {
    const int ni = i + di, nj = j + dj;
    if (ni < 0 || nj < 0 || ni >= nr_ || nj >= nz_) return;
    uint16_t& here = reach[static_cast<size_t>(i) * nz_ + j];
    const uint16_t there = reach[static_cast<size_t>(ni) * nz_ + nj];
    if (there != kFar && there + 1 < here) here = static_cast<uint16_t>(there + 1);
  };
  for (int i = 0; i < nr_; ++i) {
    for (int j = 0; j < nz_; ++j) {
      relax(i, j, -1, -1), relax(i, j, -1, 0), relax(i, j, -1, 1), relax(i, j, 0, -1);
    }
  }
  for (int i = nr_ - 1; i >= 0; --i) {
    for (int j = nz_ - 1; j >= 0; --j) {
      relax(i, j, 1, 1), relax(i, j, 1, 0), relax(i, j, 1, -1), relax(i, j, 0, 1);
    }
  }
  same_material_reach_ = std::move(reach);
}

double DMaterialMap::EstimatedDistanceToBoundary(const DVector3& pos, const DVector3& mom) const {
  return EstimatedDistanceToBoundary(Line(pos, mom));
}

double DMaterialMap::EstimatedDistanceToBoundary(const Line& line) const {
  if (!line.moving || !IsValid()) return kNoBoundary;
  double s = kNoBoundary;
  auto keep = [&s](double candidate) {
    if (candidate > 0 && candidate < s) s = candidate;
  };
  if (line.uz != 0) {
    keep((z_low_ - line.z) / line.uz);
    keep((z_high_ - line.z) / line.uz);
  }
  // Crossings of the cylinder of radius R: a s^2 + b s + (c - R^2) = 0.
  const double a = line.a, b = line.b;
  if (a > 0) {
    for (double radius : {r_low_, r_high_}) {
      if (radius <= 0) continue;
      const double c = line.c - radius * radius;
      const double disc = b * b - 4 * a * c;
      if (disc < 0) continue;
      const double root = std::sqrt(disc);
      keep((-b - root) / (2 * a));
      keep((-b + root) / (2 * a));
    }
  }
  return s;
}

double DMaterialMap::DistanceToMaterialChange(const DVector3& pos, const DVector3& mom,
                                              double limit) const {
  const Line line(pos, mom);
  return DistanceToMaterialChange(line, limit, EstimatedDistanceToBoundary(line));
}

double DMaterialMap::DistanceToMaterialChange(const DVector3& pos, const DVector3& mom,
                                              double limit, double edge) const {
  return DistanceToMaterialChange(Line(pos, mom), limit, edge);
}

double DMaterialMap::DistanceToMaterialChange(const Line& line, double limit, double edge) const {
  if (!line.moving || !IsValid()) return limit;
  const double x = line.x, y = line.y, z = line.z;
  const double ux = line.ux, uy = line.uy, uz = line.uz;
  // The cell of a point: i from r, j from z; outside the cells there is nothing to follow.
  auto cell_of = [this](double r, double zz, int& i, int& j) {
    const double si = (r - r0_) * inv_dr_ + 0.5, sj = (zz - z0_) * inv_dz_ + 0.5;
    if (!(si >= 0 && sj >= 0 && si < nr_ && sj < nz_)) return false;
    i = static_cast<int>(si);
    j = static_cast<int>(sj);
    return true;
  };
  // r^2(s) = a s^2 + b s + c along the line.
  const double a = line.a, b = line.b, c = line.c;
  int i = 0, j = 0;
  if (!cell_of(line.r, z, i, j)) return limit;
  auto cell_at = [&](double path) {
    const double px = x + ux * path, py = y + uy * path;
    return cell_of(std::sqrt(px * px + py * py), z + uz * path, i, j);
  };

  // Follow the line from cell to cell. A path of length L moves the point by at most L in
  // (r, z), so from a cell of reach k the line may jump (k - 1) min(dr, dz) without crossing a
  // face between distinct materials.
  const double cell = std::min(dr_, dz_);
  constexpr double kTiny = 1e-9;  // cm: past a cell's face
  // The crossings of the cylinder between cells k - 1 and k, r = r0 + (k - 1/2) dr, for the two
  // cylinders last met: a cell's outer cylinder is its outer neighbour's inner one.
  struct CylinderCrossings {
    int k;
    RootPair roots;
  };
  CylinderCrossings met[2] = {{INT_MIN, {}}, {INT_MIN, {}}};
  auto crossings = [&](int k) {
    for (const CylinderCrossings& cylinder : met) {
      if (cylinder.k == k) return cylinder.roots;
    }
    const double radius = r0_ + (k - 0.5) * dr_;
    CylinderCrossings& replaced = met[0].k == i || met[0].k == i + 1 ? met[1] : met[0];
    replaced = {k, Roots(a, b, c - radius * radius)};
    return replaced.roots;
  };
  // A line that starts outside a cylinder and does not head in (b >= 0: r grows along it from
  // s = 0 on) never meets it: both roots are at s <= 0.
  auto never_meets = [&](double radius) { return b >= 0 && c - radius * radius >= 0; };
  // The line leaves the cells where it crosses the map's edge.
  const double end = std::min(limit, edge);
  double s = 0;
  while (s < end) {
    const int reach = same_material_reach_[static_cast<size_t>(i) * nz_ + j];
    if (reach >= 2) {
      s += (reach - 1) * cell;
      if (s >= end || !cell_at(s)) return end;
      continue;
    }
    const double r_in = r0_ + (i - 0.5) * dr_;
    const double z_in = z0_ + (j - 0.5) * dz_, z_out = z0_ + (j + 0.5) * dz_;
    double exit = HUGE_VAL;
    if (uz > 0) exit = (z_out - z) / uz;
    if (uz < 0) exit = (z_in - z) / uz;
    if (a > 0) {
      exit = std::min(exit, NextRoot(crossings(i + 1), s + kTiny));
      if (r_in > 0 && !never_meets(r_in)) {
        exit = std::min(exit, NextRoot(crossings(i), s + kTiny));
      }
    }
    if (!(exit > s)) return s;  // no way on: take the face as the change
    if (exit >= end) return end;
    s = exit;
    const MaterialNode& left = Node(i, j);
    if (!cell_at(s + kTiny)) return s;
    if (!SameMaterial(Node(i, j), left)) return s;
  }
  return end;
}
