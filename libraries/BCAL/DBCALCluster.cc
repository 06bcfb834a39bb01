#include "DBCALCluster.h"

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALPoint.h>

#include <algorithm>
#include <cassert>
#include <cmath>

namespace {

constexpr double kTwoPi = 6.28318530716;
constexpr double kPi = 3.14159265358;

/// Polar-angle resolution of the barrel: sigma_z = sqrt(1.394^2 / E + 0.859^2) cm at the inner
/// radius, E in GeV.
constexpr double kSigmaZStochastic2 = 1.394 * 1.394;
constexpr double kSigmaZConstant2 = 0.859 * 0.859;

/// The azimuthal distance of two angles, taking the shorter way around the ring.
float AzimuthDistance(float phi_a, float phi_b) {
  const float direct = std::fabs(phi_a - phi_b);
  const float across = phi_a > phi_b ? static_cast<float>(std::fabs((phi_a - phi_b) - kTwoPi))
                                     : static_cast<float>(std::fabs((phi_b - phi_a) - kTwoPi));
  return std::min(direct, across);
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
  m_E = m_t = m_sig_t = 0.0f;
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

  double S1 = 0.0, S2 = 0.0, S22 = 0.0, Ssin = 0.0, Scos = 0.0;
  for (const DBCALPoint* point : m_points) {
    const double energy = point->E();
    Accumulate(m_E, energy);
    const bool averaged = average_outer || point->layer() != 4;
    const double w1 = averaged ? energy : 0.0;
    const double w2 = averaged ? energy * energy : 0.0;
    S1 += w1;
    S2 += w2;
    S22 += w2 * w2;
    const float t_inner = point->tInnerRadius();
    const float theta = point->theta();
    const float rho = point->rho();
    Accumulate(m_t, w2 * t_inner);
    Accumulate(m_sig_t, w2 * (t_inner * t_inner));
    Accumulate(m_theta, w2 * theta);
    Accumulate(m_sig_theta, w2 * (theta * theta));
    Ssin += w1 * std::sin(point->phi());
    Scos += w1 * std::cos(point->phi());
    Accumulate(m_rho, w2 * rho);
    Accumulate(m_sig_rho, w2 * (rho * rho));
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
    m_sig_t = 0.0f;
  } else {
    const double n_eff = S2 * S2 / S22;

    m_t = static_cast<float>(m_t / S2);
    // Rounding can leave a spread of equal times slightly negative.
    const float t_variance = std::max(0.0f, static_cast<float>(m_sig_t / S2) - m_t * m_t);
    m_sig_t = static_cast<float>(std::sqrt(t_variance) / std::sqrt(n_eff));

    m_theta = static_cast<float>(m_theta / S2);
    const double sigma_z = std::sqrt(kSigmaZStochastic2 / m_E + kSigmaZConstant2);
    m_sig_theta = static_cast<float>(sigma_z * std::sin(m_theta) * std::sin(m_theta) /
                                     DBCALGeometry::BCALINNERRAD);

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
    const float rho_variance = std::fabs(static_cast<float>(m_sig_rho / S2) - m_rho * m_rho);
    m_sig_rho = static_cast<float>(std::sqrt(rho_variance) / std::sqrt(n_eff));
  }

  // Hold the position inside the barrel: z within the fibres, r within the layer centres.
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

  if (n_points == 1) {
    m_sig_theta = first.sigTheta();
    m_sig_phi = first.sigPhi();
    m_sig_rho = first.sigRho();
  }
  if (m_sig_phi < 1e-6) m_sig_phi = static_cast<float>(first.sigPhi() / std::sqrt(n_avg));
  if (m_sig_theta < 1e-6) m_sig_theta = static_cast<float>(first.sigTheta() / std::sqrt(n_avg));

  if (m_phi > kTwoPi) m_phi = static_cast<float>(m_phi - kTwoPi);
  if (m_phi < 0) m_phi = static_cast<float>(m_phi + kTwoPi);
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
