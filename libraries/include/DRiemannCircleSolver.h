// DRiemannCircleSolver: the weighted Riemann-surface circle fit of the chamber and track fits.
//
// Each point (x, y) with weight w is mapped onto the paraboloid p = (x, y, x^2 + y^2). A plane
// N.p + c = 0 through the weighted mean of the mapped points, with N the unit eigenvector of the
// smallest eigenvalue of the weighted moment matrix
//   A = sum_i w_i p_i p_i^T - W <p> <p>^T,   W = sum_i w_i,   <p> = sum_i w_i p_i / W,
// cuts the paraboloid in a curve whose projection is the circle
//   xc = -N0 / (2 N2),  yc = -N1 / (2 N2),  rc = sqrt(1 - N2^2 - 4 c N2) / |2 N2|.
// The smallest eigenvalue is the smallest root of the characteristic cubic
//   lambda^3 + B0 lambda^2 + B1 lambda + B2 = 0,
// taken in closed form (trigonometric solution) with the roots scaled by 1/`root_scale` so that
// the cubes stay in range; the root is evaluated in extended precision.
//
// The solver keeps only the ten weighted sums of the moments, so adding a point costs a few
// multiplications and nothing is allocated. A beam-line point is an ordinary point at (0, 0).
//
// What a caller may rely on:
// - `Solve` never throws and leaves the solver's sums unchanged; it may be called again after
//   more points are added.
// - `kDegenerate`: det(A) is exactly 0 or not finite (no points, say, or a weight that is
//   infinite or not a number). `kNoThreeRealRoots`: the cubic has no three real roots, or its
//   discriminant is not a number. In both cases only `status` is meaningful.
// - `kSolved`: every field is set; N has unit length and a positive first component.
//   Zero denominators in the eigenvector (a plane parallel to an axis) are not guarded and give
//   non-finite values, as does N2 = 0 (a straight line).
#ifndef VEXMOOR_DRIEMANN_CIRCLE_SOLVER_H
#define VEXMOOR_DRIEMANN_CIRCLE_SOLVER_H

#include <cmath>

class DRiemannCircleSolver {
 public:
  enum Status { kSolved = 0, kDegenerate, kNoThreeRealRoots };

  struct Result {
    Status status = kDegenerate;
    double N[3] = {0.0, 0.0, 0.0};        ///< unit normal of the plane
    double c = 0.0;                       ///< plane offset: N.p + c = 0
    double xavg[3] = {0.0, 0.0, 0.0};     ///< weighted mean of the mapped points
    double var_avg = 0.0;                 ///< 1 / sum of the weights
    double lambda_min = 0.0;              ///< smallest eigenvalue of A
    double xc = 0.0, yc = 0.0, rc = 0.0;  ///< circle, cm
  };

  void Clear() { *this = DRiemannCircleSolver(); }

  /// Adds the point (x, y) with weight `w` (1 / its r-phi variance, say).
  void Add(double x, double y, double w) {
    const double r2 = x * x + y * y;
    const double p[3] = {x, y, r2};
    sum_w_ += w;
    for (int i = 0; i < 3; ++i) {
      sum_p_[i] += w * p[i];
      for (int j = i; j < 3; ++j)
        sum_pp_[i][j] += w * p[i] * p[j];
    }
    ++points_;
  }

  int size() const { return points_; }

  /// The circle of the points added so far. `root_scale` is the factor by which the roots of the
  /// cubic are scaled down (100 for chamber-sized moments).
  Result Solve(double root_scale = 100.0) const {
    Result result;
    result.var_avg = 1.0 / sum_w_;
    for (int i = 0; i < 3; ++i)
      result.xavg[i] = result.var_avg * sum_p_[i];

    double A[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = i; j < 3; ++j) {
        A[i][j] = sum_pp_[i][j] - sum_w_ * result.xavg[i] * result.xavg[j];
        A[j][i] = A[i][j];
      }
    }

    const double B0 = -(A[0][0] + A[1][1] + A[2][2]);
    const double B1 = A[0][0] * A[1][1] - A[1][0] * A[0][1] + A[0][0] * A[2][2] -
                      A[2][0] * A[0][2] + A[1][1] * A[2][2] - A[2][1] * A[1][2];
    const double det = A[0][0] * (A[1][1] * A[2][2] - A[1][2] * A[2][1]) -
                       A[0][1] * (A[1][0] * A[2][2] - A[1][2] * A[2][0]) +
                       A[0][2] * (A[1][0] * A[2][1] - A[1][1] * A[2][0]);
    const double B2 = -det;
    if (B2 == 0.0 || !std::isfinite(B2)) return result;

    // Depressed cubic in units of root_scale: Q = (3 B1 - B0^2) / (9 s^2),
    // R = (9 B0 B1 - 27 B2 - 2 B0^3) / (54 s^3); three real roots need Q^3 + R^2 < 0.
    const long double s = root_scale;
    const long double b0 = B0;
    const long double b1 = B1;
    const long double b2 = B2;
    const long double Q = (3.0L * b1 - b0 * b0) / (9.0L * s * s);
    const long double R = (9.0L * b0 * b1 - 27.0L * b2 - 2.0L * b0 * b0 * b0) / (54.0L * s * s * s);
    const long double discriminant = Q * Q * Q + R * R;
    if (!(discriminant < 0.0L)) {
      result.status = kNoThreeRealRoots;
      return result;
    }
    const long double Q1 = std::sqrt(-discriminant);
    const long double temp = std::cbrt(Q1 * Q1 + R * R);  // = -Q
    const long double theta1 = std::atan2(Q1, R);
    const long double sqrt3 = 1.7320508075688772935L;
    const long double lambda =
        -b0 / 3.0L -
        s * std::sqrt(temp) * (std::cos(theta1 / 3.0L) + sqrt3 * std::sin(theta1 / 3.0L));
    result.lambda_min = static_cast<double>(lambda);

    // Eigenvector of lambda_min with N0 = 1, then normalised.
    const double l = result.lambda_min;
    double N[3];
    N[0] = 1.0;
    N[1] = (A[1][0] * A[0][2] - (A[0][0] - l) * A[1][2]) /
           (A[0][1] * A[2][1] - (A[1][1] - l) * A[0][2]);
    N[2] = ((A[1][1] - l) * A[2][0] - A[1][0] * A[2][1]) /
           (A[1][2] * A[2][1] - (A[2][2] - l) * (A[1][1] - l));
    const double norm = std::sqrt(N[0] * N[0] + N[1] * N[1] + N[2] * N[2]);
    for (int i = 0; i < 3; ++i)
      result.N[i] = N[i] / norm;

    result.c = -(result.N[0] * result.xavg[0] + result.N[1] * result.xavg[1] +
                 result.N[2] * result.xavg[2]);
    const double two_N2 = 2.0 * result.N[2];
    result.xc = -result.N[0] / two_N2;
    result.yc = -result.N[1] / two_N2;
    result.rc = std::sqrt(1.0 - result.N[2] * result.N[2] - 4.0 * result.c * result.N[2]) /
                std::fabs(two_N2);
    result.status = kSolved;
    return result;
  }

 private:
  double sum_w_ = 0.0;
  double sum_p_[3] = {0.0, 0.0, 0.0};
  double sum_pp_[3][3] = {};  // upper triangle
  int points_ = 0;
};

#endif  // VEXMOOR_DRIEMANN_CIRCLE_SOLVER_H
