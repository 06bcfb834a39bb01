// The forward fit's state on a plane of constant z, (x, y, tx = px/pz, ty = py/pz, q/p) in cm and
// c/GeV, as the state a swim carries, (px, py, pz, x, y, z):
//   N = sqrt(1 + tx^2 + ty^2),  p = 1/|q/p|,  q = sign(q/p),
//   px = p tx / N,  py = p ty / N,  pz = p / N,
// with the Jacobian J = d(px, py, pz, x, y, z) / d(x, y, tx, ty, q/p),
//   dpx/dtx = p (1 + ty^2) / N^3,  dpx/dty = -p tx ty / N^3,
//   dpy/dtx = -p tx ty / N^3,      dpy/dty = p (1 + tx^2) / N^3,
//   dpz/dtx = -p tx / N^3,         dpz/dty = -p ty / N^3,
//   d(px, py, pz)/d(q/p) = -q p^2 (tx, ty, 1) / N,
// and the covariance J C J^T. The point lies on the plane, so z carries no error.
#ifndef TRACKING_KALMAN_FORWARDMEASUREDSTATE_H
#define TRACKING_KALMAN_FORWARDMEASUREDSTATE_H

#include <TRACKING/swimming/DMeasuredState.h>

#include <array>
#include <cmath>

namespace kalman {

constexpr int kForwardStateSize = 5;

/// `forward` in the order (x, y, tx, ty, q/p), `covariance` row-major in the same order. A state
/// without momentum (q/p = 0) or not finite gives a state that is not `Usable`.
inline DMeasuredState MeasuredStateOnPlane(
    double z, const std::array<double, kForwardStateSize>& forward,
    const std::array<double, kForwardStateSize * kForwardStateSize>& covariance) {
  enum { kX = 0, kY, kTx, kTy, kQOverP };
  DMeasuredState measured;
  const double q_over_p = forward[kQOverP];
  if (!(std::fabs(q_over_p) > 0.0) || !std::isfinite(q_over_p)) return measured;
  const double tx = forward[kTx], ty = forward[kTy];
  const double q = q_over_p > 0.0 ? 1.0 : -1.0;
  const double p = 1.0 / std::fabs(q_over_p);
  const double n = std::sqrt(1.0 + tx * tx + ty * ty);
  const double p_over_n3 = p / (n * n * n);
  const double dp_dq_over_p = -q * p * p / n;
  measured.state = {p * tx / n, p * ty / n, p / n, forward[kX], forward[kY], z};

  double J[DMeasuredState::kSize][kForwardStateSize] = {};
  J[0][kTx] = p_over_n3 * (1.0 + ty * ty);
  J[0][kTy] = -p_over_n3 * tx * ty;
  J[0][kQOverP] = dp_dq_over_p * tx;
  J[1][kTx] = -p_over_n3 * tx * ty;
  J[1][kTy] = p_over_n3 * (1.0 + tx * tx);
  J[1][kQOverP] = dp_dq_over_p * ty;
  J[2][kTx] = -p_over_n3 * tx;
  J[2][kTy] = -p_over_n3 * ty;
  J[2][kQOverP] = dp_dq_over_p;
  J[3][kX] = 1.0;
  J[4][kY] = 1.0;
  for (int i = 0; i < DMeasuredState::kSize; i++) {
    for (int j = 0; j < DMeasuredState::kSize; j++) {
      double sum = 0.0;
      for (int k = 0; k < kForwardStateSize; k++) {
        for (int l = 0; l < kForwardStateSize; l++)
          sum += J[i][k] * covariance[k * kForwardStateSize + l] * J[j][l];
      }
      measured.Covariance(i, j) = sum;
    }
  }
  return measured;
}

}  // namespace kalman

#endif  // TRACKING_KALMAN_FORWARDMEASUREDSTATE_H
