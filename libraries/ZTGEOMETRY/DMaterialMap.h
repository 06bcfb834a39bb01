// DMaterialMap: the material of the detector averaged over the cells of a regular (r, z) grid,
// for the energy loss and multiple scattering of the track fits.
//
// The calibration table holds one row per cell centre: r, z (cm) and the cell's
// K_rho_Z_over_A (GeV/cm, 0.1535e-3 rho Z/A), rho_Z_over_A (g/cm^3), LnI (ln of the mean
// excitation energy in GeV), X0 (radiation length, cm) and the scattering factors of Lynch and
// Dahl, chi2c_factor = 0.157 rho Z(Z+1)/A, chi2a_factor = 2.007e-5 Z^(2/3) and
// chi2a_corr = 3.34 (Z alpha)^2. A map holds the points of its cells,
// [r_first - dr/2, r_last + dr/2] x [z_first - dz/2, z_last + dz/2]; a map made to cover
// everything answers every point, a point outside its cells taking the nearest cell.
#ifndef ZTGEOMETRY_DMATERIALMAP_H
#define ZTGEOMETRY_DMATERIALMAP_H

#include <DVector3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace mota {
class JCalibration;
}

class DMaterialMap {
 public:
  struct MaterialNode {
    double K_rho_Z_over_A = 0;
    double rho_Z_over_A = 0;
    double LnI = 0;
    double X0 = 0;
    double chi2c_factor = 0;
    double chi2a_factor = 0;
    double chi2a_corr = 0;
  };

  /// Reads the map `namepath` of `calib`. When the table cannot be read, or its cells do not
  /// form a regular grid, `IsValid` is false and `GetError` says why.
  DMaterialMap(std::string namepath, mota::JCalibration& calib, bool covers_everything = false);

  bool IsValid() const { return !nodes_.empty(); }
  const std::string& GetError() const { return error_; }
  const std::string& GetNamepath() const { return namepath_; }
  bool CoversEverything() const { return covers_everything_; }

  bool IsInMap(double r, double z) const {
    return covers_everything_ ||
           (r >= r_low_ && r <= r_high_ && z >= z_low_ && z <= z_high_ && IsValid());
  }
  /// The cell holding (r, z), or null when the map does not hold the point.
  const MaterialNode* FindNode(double r, double z) const {
    // A NaN coordinate fails the bounds of a map that does not cover everything.
    if (covers_everything_) {
      if (std::isnan(r) || std::isnan(z) || !IsValid()) return nullptr;
    } else if (!(r >= r_low_ && r <= r_high_ && z >= z_low_ && z <= z_high_) || !IsValid()) {
      return nullptr;
    }
    // Cell i spans [r0 + (i - 1/2) dr, r0 + (i + 1/2) dr); clamped for the map that covers all.
    const double si = std::clamp((r - r0_) * inv_dr_ + 0.5, 0.0, nr_ - 1.0);
    const double sj = std::clamp((z - z0_) * inv_dz_ + 0.5, 0.0, nz_ - 1.0);
    return &nodes_[static_cast<size_t>(si) * nz_ + static_cast<size_t>(sj)];
  }

  /// The unit direction u of `mom` and the coefficient a = ux^2 + uy^2 of r^2(s): what the lines
  /// from the points of one straight step share.
  struct Direction {
    Direction() : moving(false) {}  // no direction
    Direction(double mx, double my, double mz) {
      const double p = std::sqrt(mx * mx + my * my + mz * mz);
      moving = p != 0.0;
      if (!moving) return;
      ux = mx / p;
      uy = my / p;
      uz = mz / p;
      a = ux * ux + uy * uy;
    }
    explicit Direction(const DVector3& mom) : Direction(mom.X(), mom.Y(), mom.Z()) {}
    double ux = 0, uy = 0, uz = 0;
    double a = 0;
    bool moving;  // mom is not zero
  };

  /// A straight line from `pos` along `mom`, with what every look-up along it takes: the unit
  /// direction u, the distance r from the axis and r^2(s) = a s^2 + b s + c along the line. One
  /// line serves every map that a step consults.
  struct Line {
    Line(const DVector3& pos, const DVector3& mom) : Line(pos, Direction(mom)) {}
    Line(const DVector3& pos, const Direction& u)
        : x(pos.X()), y(pos.Y()), z(pos.Z()), c(x * x + y * y), r(std::sqrt(c)), moving(u.moving) {
      if (!moving) return;
      ux = u.ux;
      uy = u.uy;
      uz = u.uz;
      a = u.a;
      b = 2 * (x * ux + y * uy);
    }
    double x, y, z;
    double ux = 0, uy = 0, uz = 0;
    double a = 0, b = 0, c;
    double r;
    bool moving;  // mom is not zero
  };

  /// Estimated path length (cm) from `pos` along `mom` to the next crossing of the map's
  /// boundary (the cylinders r_low, r_high and the planes z_low, z_high), where the track
  /// leaves or enters the map; 1e6 when there is none or `mom` is zero.
  double EstimatedDistanceToBoundary(const DVector3& pos, const DVector3& mom) const;
  double EstimatedDistanceToBoundary(const Line& line) const;
  /// A lower bound of EstimatedDistanceToBoundary(line) from the point alone: the distance in
  /// (r, z) to the nearest of the boundary's cylinders and planes, which a path of length L
  /// cannot move the point further than L.
  double LeastDistanceToBoundary(const Line& line) const {
    double d = std::min(
        {std::fabs(line.z - z_low_), std::fabs(line.z - z_high_), std::fabs(line.r - r_high_)});
    if (r_low_ > 0) d = std::min(d, std::fabs(line.r - r_low_));
    return d;
  }

  /// Path length (cm) from `pos` along `mom` to the first face between neighbouring cells of
  /// different material (density times Z/A or mean excitation energy) that the straight line
  /// crosses, or to where it leaves the cells, looked for up to `limit`: `limit` when there is
  /// neither that near, when `pos` lies outside the cells or `mom` is zero. A fit that steps to
  /// such faces takes the material of each cell over the path that lies in it.
  double DistanceToMaterialChange(const DVector3& pos, const DVector3& mom, double limit) const;
  /// The same, for a caller that holds `edge`, this map's EstimatedDistanceToBoundary(pos, mom).
  double DistanceToMaterialChange(const DVector3& pos, const DVector3& mom, double limit,
                                  double edge) const;
  /// The same along `line`, looked for up to min(limit, edge).
  double DistanceToMaterialChange(const Line& line, double limit, double edge) const;

  double GetRmin() const { return r_low_; }
  double GetRmax() const { return r_high_; }
  double GetZmin() const { return z_low_; }
  double GetZmax() const { return z_high_; }

 private:
  std::string namepath_;
  std::string error_;
  bool covers_everything_;
  int nr_ = 0, nz_ = 0;
  double r0_ = 0, z0_ = 0, inv_dr_ = 0, inv_dz_ = 0;
  double r_low_ = 0, r_high_ = -1, z_low_ = 0, z_high_ = -1;
  std::vector<MaterialNode> nodes_;  // cell (i, j) at i nz + j
  /// Per cell: how many cells (in i and j) one may move from it without crossing a face between
  /// distinct materials, up to 65535.
  std::vector<uint16_t> same_material_reach_;
  double dr_ = 0, dz_ = 0;

  const MaterialNode& Node(int i, int j) const { return nodes_[static_cast<size_t>(i) * nz_ + j]; }
  void FindSameMaterialReach();
};

#endif  // ZTGEOMETRY_DMATERIALMAP_H
