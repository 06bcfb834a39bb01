#include <PID/DChargedTrackHypothesis_factory.h>

#include <DMatrixDSym.h>

#include <cmath>

namespace {

constexpr int kP = 0;  // px, py, pz at 0, 1, 2
constexpr int kX = 3;  // x, y, z at 3, 4, 5
constexpr int kT = 6;

}  // namespace

// The Jacobians (px, py, pz) -> (p, theta, phi) and back, with the time t = t_hit - t_flight as
// the fourth output, reach the written elements only through row p of the first and column p and
// row t of the second; the products reduce to the closed form of the header.
void DChargedTrackHypothesis_factory::Add_TimeToTrackingMatrix(
    DChargedTrackHypothesis* locChargedTrackHypothesis, double locFlightTimeVariance,
    double locHitTimeVariance, double locFlightTimePCorrelation) const {
  DMatrixDSym matrix = locChargedTrackHypothesis->errorMatrix();
  const DVector3& momentum = locChargedTrackHypothesis->momentum();
  const double p = momentum.Mag();
  const double sigma_f = std::sqrt(locFlightTimeVariance);
  const double sigma_h = std::sqrt(locHitTimeVariance);
  const double direction[3] = {p > 0.0 ? momentum.X() / p : 0.0, p > 0.0 ? momentum.Y() / p : 0.0,
                               p > 0.0 ? momentum.Z() / p : 0.0};
  double p_variance = 0.0;  // sigma_p^2 = J_p C_ppp J_p^T
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      p_variance += direction[i] * matrix(kP + i, kP + j) * direction[j];
  }
  const double p_time = locFlightTimePCorrelation * p_variance * (sigma_h - sigma_f);
  for (int i = 0; i < 3; ++i) {
    matrix(kP + i, kT) = direction[i] * p_time;
    matrix(kT, kP + i) = matrix(kP + i, kT);
    matrix(kX + i, kT) = 0.0;
    matrix(kT, kX + i) = 0.0;
  }
  matrix(kT, kT) = (sigma_h - sigma_f) * (sigma_h - sigma_f);
  locChargedTrackHypothesis->setErrorMatrix(matrix);
}
