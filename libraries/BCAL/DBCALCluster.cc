#include "DBCALCluster.h"

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALPoint.h>
#include <BCAL/DBCALResolution.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.28318530716;
constexpr double kPi = 3.14159265358;

/// The azimuthal distance of two angles, taking the shorter way around the ring.
float AzimuthDistance(float phi_a, float phi_b) {
  const float direct = std::fabs(phi_a - phi_b);
  const float across = phi_a > phi_b ? static_cast<float>(std::fabs((phi_a - phi_b) - kTwoPi))
                                     : static_cast<float>(std::fabs((phi_b - phi_a) - kTwoPi));
  return std::min(direct, across);
}

/// A point lies somewhere across its layer: its radius is known to the thickness / sqrt(12).
double LayerRadiusError(const DBCALPoint& point) {
  return DBCALGeometry::rSize(
             DBCALGeometry::cellId(point.module(), point.layer(), point.sector())) /
         std::sqrt(12.0);
}

/// member += term, summed in double precision and stored in single precision.
void Accumulate(float& member, double term) {
  member = static_cast<float>(member + term);
}

}  // namespace

DBCALCluster::DBCALCluster(double z_target_center)
    : m_z_target_center(static_cast<float>(z_target_center)) {}

DBCALCluster::DBCALCluster(const DBCALPoint* point, double z_target_center)
    : m_z_target_center(static_cast<float>(z_target_center)) {
  assert(point != nullptr);
  m_points.push_back(point);
  AddAssociatedObject(point);
  makeFromPoints();
}

float DBCALCluster::t0() const {
  const float path = static_cast<float>(DBCALGeometry::BCALINNERRAD / std::sin(m_theta));
  return static_cast<float>(m_t + path / (-30.0));
}

void DBCALCluster::AlignAzimuth(const DBCALPoint& point, float cluster_phi) const {
  const float point_phi = point.phi();
  if (cluster_phi > point_phi) {
    if (std::fabs((cluster_phi - point_phi) - kTwoPi) < kPi) point.add2Pi();
  } else if (std::fabs((point_phi - cluster_phi) - kTwoPi) < kPi) {
    point.sub2Pi();
  }
}

void DBCALCluster::addPoint(const DBCALPoint* point) {
  AlignAzimuth(*point, m_phi);
  m_points.push_back(point);
  AddAssociatedObject(point);
  makeFromPoints();
}

void DBCALCluster::mergeClust(const DBCALCluster& other) {
  const float phi_before = m_phi;
  for (const DBCALPoint* point : other.m_points) {
    AlignAzimuth(*point, phi_before);
    m_points.push_back(point);
    AddAssociatedObject(point);
  }
  makeFromPoints();
}

void DBCALCluster::clear() {
  m_E = m_t = m_sig_t = m_sig_r = m_sig_z = m_cov_rz = 0.0f;
  m_rho = m_sig_rho = m_theta = m_sig_theta = m_phi = m_sig_phi = 0.0f;
}

void DBCALCluster::makeFromPoints() {
  clear();
  const size_t n_points = m_points.size();
  if (n_points == 0) return;
  const size_t n_outer = static_cast<size_t>(std::count_if(
      m_points.begin(), m_points.end(), [](const DBCALPoint* p) { return p->layer() == 4; }));
  // Layer 4 is coarse: it joins the averages only when the cluster has nothing else.
  const bool average_outer = n_outer == n_points;
  const double n_avg = static_cast<double>(average_outer ? n_points : n_points - n_outer);

  // The errors of the E^2-weighted means follow from the points' own: sigma_mean^2 =
  // sum w^2 sigma_i^2 / (sum w)^2. A point's time and its place along the module come from the
  // same two end times, t = (t_up + t_down) / 2 and z = v (t_up - t_down) / 2, so that its time
  // is known to sigma_z / v.
  double St = 0.0, Stheta = 0.0, Srho = 0.0, Sz = 0.0;
  double S1 = 0.0, S2 = 0.0, Ssin = 0.0, Scos = 0.0;
  double Sradius = 0.0, Senergy = 0.0;  // over all points, layer 4 included
  for (const DBCALPoint* point : m_points) {
    const double energy = point->E();
    Accumulate(m_E, energy);
    Sradius += energy * point->r();
    Senergy += energy;
    const bool averaged = average_outer || point->layer() != 4;
    const double w1 = averaged ? energy : 0.0;
    const double w2 = averaged ? energy * energy : 0.0;
    S1 += w1;
    S2 += w2;
    const double time_error = point->sigZ() / DBCALGeometry::C_EFFECTIVE;
    St += w2 * w2 * time_error * time_error;
    Stheta += w2 * w2 * point->sigTheta() * point->sigTheta();
    Srho += w2 * w2 * point->sigRho() * point->sigRho();
    Sz += w2 * w2 * point->sigZ() * point->sigZ();
    const float t_inner = point->tInnerRadius();
    const float theta = point->theta();
    const float rho = point->rho();
    Accumulate(m_t, w2 * t_inner);
    Accumulate(m_theta, w2 * theta);
    Ssin += w1 * std::sin(point->phi());
    Scos += w1 * std::cos(point->phi());
    Accumulate(m_rho, w2 * rho);
  }

  const DBCALPoint& first = *m_points.front();
  if (!(S2 > 0.0)) {
    // No averaging weight (points without energy): the first point stands for the cluster.
    m_t = first.tInnerRadius();
    m_rho = first.rho();
    m_theta = first.theta();
    m_phi = first.phi();
    m_sig_rho = first.sigRho();
    m_sig_theta = first.sigTheta();
    m_sig_phi = first.sigPhi();
    m_sig_t = first.sigZ() / DBCALGeometry::C_EFFECTIVE;
    m_sig_r = static_cast<float>(LayerRadiusError(first));
    m_sig_z = first.sigZ();
    m_cov_rz = 0.0f;
  } else {
    m_t = static_cast<float>(m_t / S2);
    m_sig_t = static_cast<float>(std::sqrt(St) / S2);

    m_theta = static_cast<float>(m_theta / S2);
    m_sig_theta = static_cast<float>(std::sqrt(Stheta) / S2);

    m_phi = static_cast<float>(std::atan2(Ssin, Scos));
    if (m_phi < 0) m_phi = static_cast<float>(m_phi + kTwoPi);

    double spread = 0.0;
    for (const DBCALPoint* point : m_points) {
      const double weight = point->layer() == 4 ? 0.0 : point->E();
      const double distance = AzimuthDistance(point->phi(), m_phi);
      spread += weight * distance * distance;
    }
    m_sig_phi = static_cast<float>(std::sqrt(std::fabs(static_cast<float>(spread / S1))) /
                                   std::sqrt(n_avg));

    m_rho = static_cast<float>(m_rho / S2);
    m_sig_rho = static_cast<float>(std::sqrt(Srho) / S2);
    // The centroid lies on the averaged direction at the radius of the energy's centroid, every
    // layer's energy taken where its points lie: the outer layer's share, which grows with the
    // shower's energy, is where the shower's energy is even when its coarse z is not averaged.
    const double sin_theta = std::sin(m_theta);
    if (Senergy > 0.0 && sin_theta > 0.0) {
      const double averaged_radius = m_rho * sin_theta;
      m_rho = static_cast<float>(Sradius / Senergy / sin_theta);
      SetDepthErrors(average_outer, S2, Senergy, averaged_radius, std::sqrt(Sz) / S2);
    } else {
      SetDepthErrors(average_outer, S2, Senergy, m_rho * sin_theta, std::sqrt(Sz) / S2);
    }
  }

  HoldInsideBarrel();

  if (n_points == 1) {
    m_sig_theta = first.sigTheta();
    m_sig_phi = first.sigPhi();
    m_sig_rho = first.sigRho();
  }
  // Points of one column of cells share its azimuth: averaging them does not place the shower
  // within the column any better.
  if (m_sig_phi < 1e-6) m_sig_phi = first.sigPhi();
  if (m_sig_theta < 1e-6) m_sig_theta = static_cast<float>(first.sigTheta() / std::sqrt(n_avg));

  if (m_phi > kTwoPi) m_phi = static_cast<float>(m_phi - kTwoPi);
  if (m_phi < 0) m_phi = static_cast<float>(m_phi + kTwoPi);
}

// z within the fibres, r within the layer centres, seen from the target centre.
void DBCALCluster::HoldInsideBarrel() {
  const double half_length = DBCALGeometry::BCALFIBERLENGTH / 2.0;
  const double z_min = DBCALGeometry::GLOBAL_CENTER - half_length;
  const double z_max = DBCALGeometry::GLOBAL_CENTER + half_length;
  const double r_min = DBCALGeometry::r(DBCALGeometry::cellId(1, 1, 1));
  const double r_max = DBCALGeometry::r(DBCALGeometry::cellId(1, 4, 1));
  const double z =
      std::clamp(static_cast<double>(m_rho * std::cos(m_theta) + m_z_target_center), z_min, z_max);
  const double r = std::clamp(static_cast<double>(m_rho * std::sin(m_theta)), r_min, r_max);
  m_theta = static_cast<float>(std::atan2(r, z - m_z_target_center));
  m_rho = static_cast<float>(std::sqrt(r * r + (z - m_z_target_center) * (z - m_z_target_center)));
}

// The centroid's radius is the energy-weighted mean of its points' layer radii, r = sum E_i r_i /
// E, and its polar angle the E^2-weighted mean of the averaged points' theta_i; each moves with the
// cells' sampling errors sigma_i:
//   d r / d E_i = (r_i - r) / E,  d theta / d E_i = 2 E_i (theta_i - theta) / S2.
// On the line from the target, z = r cot(theta):
//   dz = cot(theta) dr - r / sin^2(theta) d theta,
// so the sharing among the layers moves r and z together along the shower's line, and the
// covariance keeps their correlation. The averaged points' own z errors (z_error, at their
// E^2-weighted radius) reach z through theta, scaled out to r. With all its energy in one layer,
// the sharing tells nothing of the depth; the layer's thickness does.
void DBCALCluster::SetDepthErrors(bool average_outer, double S2, double E, double averaged_radius,
                                  double z_error) {
  const double sin_theta = std::sin(m_theta);
  const double cos_theta = std::cos(m_theta);
  const double r = m_rho * sin_theta;
  const double lever = averaged_radius > 0.0 ? r / averaged_radius : 1.0;
  double var_r = 0.0, var_z = lever * lever * z_error * z_error, cov_rz = 0.0;
  const DBCALPoint* first = nullptr;  // of the points that carry energy
  bool one_layer = true;
  for (const DBCALPoint* point : m_points) {
    const double energy = point->E();
    if (!(energy > 0.0)) continue;
    if (!first) first = point;
    one_layer = one_layer && point->layer() == first->layer();
    const double sigma = bcal::CellEnergyError(energy);
    const bool averaged = average_outer || point->layer() != 4;
    const double d_r = E > 0.0 ? (point->r() - r) / E * sigma : 0.0;
    const double d_theta = averaged ? 2.0 * energy * (point->theta() - m_theta) / S2 * sigma : 0.0;
    const double dz = cos_theta / sin_theta * d_r - r / (sin_theta * sin_theta) * d_theta;
    var_r += d_r * d_r;
    var_z += dz * dz;
    cov_rz += d_r * dz;
  }
  if (one_layer && first) {
    const double layer_error = LayerRadiusError(*first);
    var_r += layer_error * layer_error;
    const double dz = cos_theta / sin_theta * layer_error;
    var_z += dz * dz;
    cov_rz += layer_error * dz;
  }
  m_sig_r = static_cast<float>(std::sqrt(var_r));
  m_sig_z = static_cast<float>(std::sqrt(var_z));
  m_cov_rz = static_cast<float>(cov_rz);
}

void DBCALCluster::toStrings(Row& rows) const {
  AddString(rows, "r", "%5.2f", m_rho * std::sin(m_theta));
  AddString(rows, "phi", "%5.2f", m_phi);
  AddString(rows, "z", "%5.2f", m_rho * std::cos(m_theta) + m_z_target_center);
  AddString(rows, "theta", "%5.2f", m_theta);
  AddString(rows, "t", "%5.2f", m_t);
  AddString(rows, "E", "%5.2f", m_E);
  AddString(rows, "N_cell", "%i", static_cast<int>(m_points.size()));
}
