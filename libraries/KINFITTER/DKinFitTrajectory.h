// Trajectories of the kinematic fit: a charged particle in a uniform axial field moves on a helix,
// any other on a straight line. Each function gives a value and its derivatives with respect to
// the momentum p (GeV/c) at a point x and to the separation d = v - x (cm) of a second point v
// that the trajectory is taken to pass through.
//
// The bending a = -k q Bz (GeV/c per cm, k = 0.00299792458 GeV/(c T cm), Bz in tesla) turns the
// transverse momentum by the angle rho = a s / |p| over the path s:
//   dp_x/ds = -a p_y/|p|,  dp_y/ds = a p_x/|p|,  so  p(v) = p + a (-d_y, d_x, 0)  exactly.
#ifndef VEXMOOR_DKINFIT_TRAJECTORY_H
#define VEXMOOR_DKINFIT_TRAJECTORY_H

#include <cmath>

namespace DKinFitTrajectory {

/// The turn of a helix (a != 0) from x to x + d: with A' = p_x d_x + p_y d_y and
/// B = pT^2 - a (p_x d_y - p_y d_x), the turning angle is rho = atan2(a A', B); R = rho / a
/// (cm per GeV/c) and  dR = (B dA' - A' dB) / ((a A')^2 + B^2).  R has no z derivatives.
struct HelixTurn {
  double R = 0.0;
  double dR_dp[2] = {};
  double dR_dd[2] = {};
};

inline HelixTurn Calc_HelixTurn(double a, const double* p, const double* d) {
  HelixTurn turn;
  const double pT2 = p[0] * p[0] + p[1] * p[1];
  const double Ap = p[0] * d[0] + p[1] * d[1];
  const double B = pT2 - a * (p[0] * d[1] - p[1] * d[0]);
  const double A = a * Ap;
  const double norm = A * A + B * B;
  const double dAp_dp[2] = {d[0], d[1]};
  const double dAp_dd[2] = {p[0], p[1]};
  const double dB_dp[2] = {2.0 * p[0] - a * d[1], 2.0 * p[1] + a * d[0]};
  const double dB_dd[2] = {a * p[1], -a * p[0]};
  turn.R = std::atan2(A, B) / a;
  for (int k = 0; k < 2; k++) {
    turn.dR_dp[k] = (B * dAp_dp[k] - Ap * dB_dp[k]) / norm;
    turn.dR_dd[k] = (B * dAp_dd[k] - Ap * dB_dd[k]) / norm;
  }
  return turn;
}

/// The signed path s (cm) from x to v along the trajectory.
struct ArcLength {
  double s = 0.0;
  double ds_dp[3] = {};
  double ds_dd[3] = {};
};

/// Helix (a != 0): s = |p| R, R from Calc_HelixTurn.
/// Straight line (a = 0): s = p.d / |p|.
inline ArcLength Calc_ArcLength(double a, const double* p, const double* d) {
  ArcLength arc;
  const double p2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  const double pmag = std::sqrt(p2);
  if (a == 0.0) {
    const double pd = p[0] * d[0] + p[1] * d[1] + p[2] * d[2];
    arc.s = pd / pmag;
    for (int k = 0; k < 3; k++) {
      arc.ds_dd[k] = p[k] / pmag;
      arc.ds_dp[k] = d[k] / pmag - pd * p[k] / (p2 * pmag);
    }
    return arc;
  }
  const HelixTurn turn = Calc_HelixTurn(a, p, d);
  arc.s = turn.R * pmag;
  for (int k = 0; k < 2; k++) {
    arc.ds_dp[k] = pmag * turn.dR_dp[k] + turn.R * p[k] / pmag;
    arc.ds_dd[k] = pmag * turn.dR_dd[k];
  }
  arc.ds_dp[2] = turn.R * p[2] / pmag;
  arc.ds_dd[2] = 0.0;
  return arc;
}

/// Time of flight tau = s E / (|p| c) (ns) of a particle of mass m (GeV), c = 29.9792458 cm/ns:
///   d(E/|p|)/dp_k = -(p_k/|p|) m^2 / (E p^2).
struct FlightTime {
  double tau = 0.0;
  double dtau_dp[3] = {};
  double dtau_dd[3] = {};
};

inline FlightTime Calc_FlightTime(double a, double mass, const double* p, const double* d,
                                  double speed_of_light) {
  const ArcLength arc = Calc_ArcLength(a, p, d);
  const double p2 = p[0] * p[0] + p[1] * p[1] + p[2] * p[2];
  const double pmag = std::sqrt(p2);
  const double E = std::sqrt(p2 + mass * mass);
  const double inverse_beta_c = E / (pmag * speed_of_light);
  FlightTime flight;
  flight.tau = arc.s * inverse_beta_c;
  for (int k = 0; k < 3; k++) {
    flight.dtau_dp[k] = inverse_beta_c * arc.ds_dp[k] -
                        arc.s / speed_of_light * (p[k] / pmag) * mass * mass / (E * p2);
    flight.dtau_dd[k] = inverse_beta_c * arc.ds_dd[k];
  }
  return flight;
}

/// The two equations that say the trajectory through x with momentum p passes through v.
/// Helix:  g1 = a (d_x^2 + d_y^2) - 2 (p_x d_y - p_y d_x)   (GeV cm: the circle)
///         g2 = d_z - p_z R                                  (cm: the pitch)
/// Straight line, along its largest momentum component k, i the other two:
///         g_i = d_i p_k - d_k p_i                           (GeV cm)
/// Both are unchanged when x and p slide along the trajectory, the direction in which a track's
/// covariance has no variance.
struct VertexRows {
  double g[2] = {};
  double dg_dp[2][3] = {};
  double dg_dd[2][3] = {};
};

inline VertexRows Calc_VertexRows(double a, int straight_axis, const double* p, const double* d) {
  VertexRows rows;
  if (a == 0.0) {
    const int k = straight_axis;
    int row = 0;
    for (int i = 0; i < 3; i++) {
      if (i == k) continue;
      rows.g[row] = d[i] * p[k] - d[k] * p[i];
      rows.dg_dd[row][i] = p[k];
      rows.dg_dd[row][k] = -p[i];
      rows.dg_dp[row][k] = d[i];
      rows.dg_dp[row][i] = -d[k];
      row++;
    }
    return rows;
  }
  rows.g[0] = a * (d[0] * d[0] + d[1] * d[1]) - 2.0 * (p[0] * d[1] - p[1] * d[0]);
  rows.dg_dd[0][0] = 2.0 * a * d[0] + 2.0 * p[1];
  rows.dg_dd[0][1] = 2.0 * a * d[1] - 2.0 * p[0];
  rows.dg_dp[0][0] = -2.0 * d[1];
  rows.dg_dp[0][1] = 2.0 * d[0];

  const HelixTurn turn = Calc_HelixTurn(a, p, d);
  rows.g[1] = d[2] - p[2] * turn.R;
  for (int k = 0; k < 2; k++) {
    rows.dg_dp[1][k] = -p[2] * turn.dR_dp[k];
    rows.dg_dd[1][k] = -p[2] * turn.dR_dd[k];
  }
  rows.dg_dp[1][2] = -turn.R;
  rows.dg_dd[1][2] = 1.0;
  return rows;
}

/// The largest momentum component, the axis of the straight-line equations.
inline int Straight_Axis(const double* p) {
  int k = 0;
  for (int i = 1; i < 3; i++) {
    if (std::fabs(p[i]) > std::fabs(p[k])) k = i;
  }
  return k;
}

}  // namespace DKinFitTrajectory

#endif  // VEXMOOR_DKINFIT_TRAJECTORY_H
