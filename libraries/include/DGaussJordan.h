#pragma once

#include <cmath>
#include <utility>

/// In-place inverse of a general n x n matrix `m` (row-major) by Gauss-Jordan elimination with
/// partial pivoting; `inverse` is n x n scratch that ends holding the inverse too. False, with
/// `m` spoilt, where a pivot's magnitude is not above `smallest_pivot` or is not finite: the
/// caller decides what a singular matrix means at its scale.
inline bool InvertWithPivoting(double* m, double* inverse, int n, double smallest_pivot) {
  for (int i = 0; i < n * n; i++)
    inverse[i] = 0.0;
  for (int i = 0; i < n; i++)
    inverse[i * n + i] = 1.0;
  for (int col = 0; col < n; col++) {
    int pivot = col;
    for (int row = col + 1; row < n; row++) {
      if (std::fabs(m[row * n + col]) > std::fabs(m[pivot * n + col])) pivot = row;
    }
    const double largest = std::fabs(m[pivot * n + col]);
    if (!(largest > smallest_pivot) || !std::isfinite(largest)) return false;
    if (pivot != col) {
      for (int j = 0; j < n; j++) {
        std::swap(m[pivot * n + j], m[col * n + j]);
        std::swap(inverse[pivot * n + j], inverse[col * n + j]);
      }
    }
    const double scale = 1.0 / m[col * n + col];
    for (int j = 0; j < n; j++) {
      m[col * n + j] *= scale;
      inverse[col * n + j] *= scale;
    }
    for (int row = 0; row < n; row++) {
      if (row == col) continue;
      const double factor = m[row * n + col];
      if (factor == 0.0) continue;
      for (int j = 0; j < n; j++) {
        m[row * n + j] -= factor * m[col * n + j];
        inverse[row * n + j] -= factor * inverse[col * n + j];
      }
    }
  }
  for (int i = 0; i < n * n; i++)
    m[i] = inverse[i];
  return true;
}
