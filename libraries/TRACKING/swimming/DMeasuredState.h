// DMeasuredState: a fit's smoothed track where its measurements end, in the order of a swim's
// state (px, py, pz in GeV/c, then x, y, z in cm) with its covariance. A swim that carries a
// covariance past that point goes on from this state rather than from the one it brought there
// from the beam line: the hits measured the track where they are.
#ifndef TRACKING_SWIMMING_DMEASUREDSTATE_H
#define TRACKING_SWIMMING_DMEASUREDSTATE_H

#include <array>
#include <cmath>
#include <limits>

struct DMeasuredState {
  static constexpr int kSize = 6;

  std::array<double, kSize> state = {
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
      std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
  /// Row-major, (GeV/c)^2, GeV/c cm and cm^2.
  std::array<double, kSize * kSize> covariance{};

  double Covariance(int i, int j) const { return covariance[i * kSize + j]; }
  double& Covariance(int i, int j) { return covariance[i * kSize + j]; }
  /// A finite state of non-zero momentum with a finite covariance whose diagonal is not negative.
  bool Usable() const {
    for (double v : state) {
      if (!std::isfinite(v)) return false;
    }
    for (double v : covariance) {
      if (!std::isfinite(v)) return false;
    }
    for (int i = 0; i < kSize; i++) {
      if (Covariance(i, i) < 0.0) return false;
    }
    return state[0] * state[0] + state[1] * state[1] + state[2] * state[2] > 0.0;
  }
};

#endif  // TRACKING_SWIMMING_DMEASUREDSTATE_H
