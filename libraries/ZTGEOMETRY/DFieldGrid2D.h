// DFieldGrid2D: field components tabulated on a regular two-dimensional grid of nodes, with the
// interpolations that the field maps evaluate.
//
// The grid spans [u0, u0 + (nu - 1) du] x [v0, v0 + (nv - 1) dv]; node (i, j) holds K values.
// Each cell keeps its interpolant's coefficients as well, so that an evaluation reads one cell.
// Inside a cell the bilinear interpolant is
//   f(u, v) = (1-a)(1-b) f00 + a(1-b) f10 + (1-a) b f01 + a b f11,  a = (u - u_i)/du, b = ...,
// and its derivatives df/du, df/dv are exact, so they match finite differences of f inside the
// cell. The bicubic form is the cubic convolution (Catmull-Rom) of the 4 x 4 nodes around the
// cell, clamped at the edges of the grid. A point outside the grid is the caller's business
// (`Contains`).
#ifndef ZTGEOMETRY_DFIELDGRID2D_H
#define ZTGEOMETRY_DFIELDGRID2D_H

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

template <int K>
class DFieldGrid2D {
 public:
  using Values = std::array<double, K>;

  /// Builds the grid from rows (u, v, value_1 ... value_K) in any order. The nodes must form a
  /// complete regular grid of at least 2 x 2 nodes; otherwise `error` says what is wrong and the
  /// grid stays empty.
  bool Build(const std::vector<std::array<double, K + 2>>& rows, std::string& error);

  bool Empty() const { return values_.empty(); }
  bool Contains(double u, double v) const {
    return u >= u0_ && u <= u_last_ && v >= v0_ && v <= v_last_;
  }
  double UMin() const { return u0_; }
  double UMax() const { return u_last_; }
  double VMin() const { return v0_; }
  double VMax() const { return v_last_; }

  /// Bilinear value and its two partial derivatives at a point inside the grid.
  void Bilinear(double u, double v, Values& f, Values& dfdu, Values& dfdv) const {
    const double su = (u - u0_) * inv_du_;
    const double sv = (v - v0_) * inv_dv_;
    const int i = std::min(static_cast<int>(su), nu_ - 2);
    const int j = std::min(static_cast<int>(sv), nv_ - 2);
    const double du = u - (u0_ + i * du_);  // offsets from the cell's lower node, cm
    const double dv = v - (v0_ + j * dv_);
    const Cell& cell = cells_[static_cast<size_t>(i) * (nv_ - 1) + j];
    for (int k = 0; k < K; ++k) {
      const double* p = cell.p[k];
      dfdu[k] = p[1] + dv * p[3];
      dfdv[k] = p[2] + du * p[3];
      f[k] = p[0] + du * dfdu[k] + dv * p[2];
    }
  }

  void Bilinear(double u, double v, Values& f) const {
    Values dfdu, dfdv;
    Bilinear(u, v, f, dfdu, dfdv);
  }

  /// Cubic-convolution value at a point inside the grid.
  void Bicubic(double u, double v, Values& f) const {
    int i, j;
    double a, b;
    Locate(u, v, i, j, a, b);
    double wu[4], wv[4];
    CatmullRomWeights(a, wu);
    CatmullRomWeights(b, wv);
    f.fill(0.0);
    for (int p = 0; p < 4; ++p) {
      const int ii = std::clamp(i - 1 + p, 0, nu_ - 1);
      for (int q = 0; q < 4; ++q) {
        const int jj = std::clamp(j - 1 + q, 0, nv_ - 1);
        const double w = wu[p] * wv[q];
        const double* node = Node(ii, jj);
        for (int k = 0; k < K; ++k)
          f[k] += w * node[k];
      }
    }
  }

 private:
  const double* Node(int i, int j) const {
    return &values_[(static_cast<size_t>(i) * nv_ + j) * K];
  }

  /// Lower node (i, j) of the cell holding (u, v) and the fractions a, b within it.
  void Locate(double u, double v, int& i, int& j, double& a, double& b) const {
    const double su = (u - u0_) * inv_du_;
    const double sv = (v - v0_) * inv_dv_;
    i = std::clamp(static_cast<int>(su), 0, nu_ - 2);
    j = std::clamp(static_cast<int>(sv), 0, nv_ - 2);
    a = su - i;
    b = sv - j;
  }

  static void CatmullRomWeights(double t, double w[4]) {
    const double t2 = t * t;
    const double t3 = t2 * t;
    w[0] = 0.5 * (-t3 + 2 * t2 - t);
    w[1] = 0.5 * (3 * t3 - 5 * t2 + 2);
    w[2] = 0.5 * (-3 * t3 + 4 * t2 + t);
    w[3] = 0.5 * (t3 - t2);
  }

  /// The bilinear form of a cell in the offsets du, dv (cm) from its lower node,
  /// f = p0 + p1 du + p2 dv + p3 du dv, for each of the K values; one cell is one or two cache
  /// lines.
  struct alignas(64) Cell {
    double p[K][4];
  };

  double u0_ = 0, v0_ = 0, u_last_ = -1, v_last_ = -1;
  double du_ = 0, dv_ = 0, inv_du_ = 0, inv_dv_ = 0;
  int nu_ = 0, nv_ = 0;
  std::vector<double> values_;  // node (i, j) at (i nv + j) K
  std::vector<Cell> cells_;     // cell (i, j) at i (nv - 1) + j
};

template <int K>
bool DFieldGrid2D<K>::Build(const std::vector<std::array<double, K + 2>>& rows,
                            std::string& error) {
  values_.clear();
  cells_.clear();
  for (const auto& row : rows) {
    for (double value : row) {
      if (!std::isfinite(value)) {
        error = "a value is not a finite number";
        return false;
      }
    }
  }
  auto distinct = [&rows](int column) {
    std::vector<double> coords;
    coords.reserve(rows.size());
    for (const auto& row : rows)
      coords.push_back(row[column]);
    std::sort(coords.begin(), coords.end());
    coords.erase(std::unique(coords.begin(), coords.end()), coords.end());
    return coords;
  };
  const std::vector<double> us = distinct(0);
  const std::vector<double> vs = distinct(1);
  if (us.size() < 2 || vs.size() < 2) {
    error = "fewer than 2 x 2 grid nodes";
    return false;
  }
  if (us.size() * vs.size() != rows.size()) {
    error = "the nodes do not form a complete grid (" + std::to_string(us.size()) + " x " +
            std::to_string(vs.size()) + " coordinates, " + std::to_string(rows.size()) + " rows)";
    return false;
  }
  const double du = (us.back() - us.front()) / (us.size() - 1);
  const double dv = (vs.back() - vs.front()) / (vs.size() - 1);
  for (size_t i = 0; i < us.size(); ++i) {
    if (std::fabs(us[i] - (us.front() + i * du)) > 1e-6 * du) {
      error = "the grid is not evenly spaced in its first coordinate";
      return false;
    }
  }
  for (size_t j = 0; j < vs.size(); ++j) {
    if (std::fabs(vs[j] - (vs.front() + j * dv)) > 1e-6 * dv) {
      error = "the grid is not evenly spaced in its second coordinate";
      return false;
    }
  }
  nu_ = static_cast<int>(us.size());
  nv_ = static_cast<int>(vs.size());
  u0_ = us.front();
  v0_ = vs.front();
  u_last_ = us.back();
  v_last_ = vs.back();
  du_ = du;
  dv_ = dv;
  inv_du_ = 1.0 / du;
  inv_dv_ = 1.0 / dv;
  std::vector<double> values(static_cast<size_t>(nu_) * nv_ * K, 0.0);
  std::vector<char> seen(static_cast<size_t>(nu_) * nv_, 0);
  for (const auto& row : rows) {
    const int i = static_cast<int>(std::lround((row[0] - u0_) * inv_du_));
    const int j = static_cast<int>(std::lround((row[1] - v0_) * inv_dv_));
    const size_t node = static_cast<size_t>(i) * nv_ + j;
    if (seen[node]) {
      error = "a grid node appears twice";
      return false;
    }
    seen[node] = 1;
    for (int k = 0; k < K; ++k)
      values[node * K + k] = row[2 + k];
  }
  values_ = std::move(values);
  cells_.assign(static_cast<size_t>(nu_ - 1) * (nv_ - 1), Cell{});
  for (int i = 0; i + 1 < nu_; ++i) {
    for (int j = 0; j + 1 < nv_; ++j) {
      Cell& cell = cells_[static_cast<size_t>(i) * (nv_ - 1) + j];
      const double* f00 = Node(i, j);
      const double* f10 = Node(i + 1, j);
      const double* f01 = Node(i, j + 1);
      const double* f11 = Node(i + 1, j + 1);
      for (int k = 0; k < K; ++k) {
        cell.p[k][0] = f00[k];
        cell.p[k][1] = (f10[k] - f00[k]) * inv_du_;
        cell.p[k][2] = (f01[k] - f00[k]) * inv_dv_;
        cell.p[k][3] = (f11[k] - f10[k] - f01[k] + f00[k]) * inv_du_ * inv_dv_;
      }
    }
  }
  return true;
}

#endif  // ZTGEOMETRY_DFIELDGRID2D_H
