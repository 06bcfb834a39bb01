#include <ZTGEOMETRY/DMaterialMap.h>

#include <ZTGEOMETRY/DCalibrationGrid.h>

#include <algorithm>
#include <cmath>

namespace {

constexpr std::array<const char*, 9> kColumns = {
    "r",         "z", "K_rho_Z_over_A", "rho_Z_over_A", "LnI", "X0", "chi2c_factor", "chi2a_factor",
    "chi2a_corr"};

constexpr double kNoBoundary = 1e6;  // cm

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
}

const DMaterialMap::MaterialNode* DMaterialMap::FindNode(double r, double z) const {
  if (!IsValid() || std::isnan(r) || std::isnan(z) || !IsInMap(r, z)) return nullptr;
  // Cell i spans [r0 + (i - 1/2) dr, r0 + (i + 1/2) dr); clamped for the map that covers all.
  const double si = std::clamp((r - r0_) * inv_dr_ + 0.5, 0.0, nr_ - 1.0);
  const double sj = std::clamp((z - z0_) * inv_dz_ + 0.5, 0.0, nz_ - 1.0);
  return &nodes_[static_cast<size_t>(si) * nz_ + static_cast<size_t>(sj)];
}

double DMaterialMap::EstimatedDistanceToBoundary(const DVector3& pos, const DVector3& mom) const {
  const double p = mom.Mag();
  if (p == 0.0 || !IsValid()) return kNoBoundary;
  const double x = pos.X(), y = pos.Y(), z = pos.Z();
  const double ux = mom.X() / p, uy = mom.Y() / p, uz = mom.Z() / p;
  double s = kNoBoundary;
  auto keep = [&s](double candidate) {
    if (candidate > 0 && candidate < s) s = candidate;
  };
  if (uz != 0) {
    keep((z_low_ - z) / uz);
    keep((z_high_ - z) / uz);
  }
  // Crossings of the cylinder of radius R: a s^2 + b s + c = 0.
  const double a = ux * ux + uy * uy;
  if (a > 0) {
    const double b = 2 * (x * ux + y * uy);
    for (double radius : {r_low_, r_high_}) {
      if (radius <= 0) continue;
      const double c = x * x + y * y - radius * radius;
      const double disc = b * b - 4 * a * c;
      if (disc < 0) continue;
      const double root = std::sqrt(disc);
      keep((-b - root) / (2 * a));
      keep((-b + root) / (2 * a));
    }
  }
  return s;
}
