#pragma once

#include <cmath>

namespace tgeo_detail {

constexpr double kDegree = M_PI / 180;

/// Azimuth of (x, y) counted counter-clockwise from `phi0`, in degrees in [0, 360).
inline double AzimuthFrom(double x, double y, double phi0) {
  const double offset = std::atan2(y, x) / kDegree - phi0;
  return offset - 360 * std::floor(offset / 360);
}

}  // namespace tgeo_detail
