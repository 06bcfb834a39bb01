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

/// A point's place along the module, cm, and its time, ns, come from its two ends' pulse times,
/// z = v (t_up - t_down) / 2 and t = (t_up + t_down) / 2: the ends' sampling resolves both as
///   sigma_z = 1.1 cm / sqrt(E / GeV),  sigma_t = sigma_z / v.
/// The pulse times are those of every layer's cells alike (the TDC's replace them only with
/// BCAL:USE_TDC), so the outer layer, whose cells have no TDC and whose points state 10 cm, is
/// timed and placed as well as the others.
constexpr double kPlaceResolution = 1.1;  ///< cm sqrt(GeV)
double PlaceAlongModuleError(const DBCALPoint& point) {
  return point.E() > 0.0f ? kPlaceResolution / std::sqrt(static_cast<double>(point.E()))
                          : static_cast<double>(point.sigZ());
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
  m_place_var_r = m_place_var_z = m_place_cov_rz = m_pulse_var_t = 0.0f;
  m_rho = m_sig_rho = m_theta = m_sig_theta = m_phi = m_sig_phi = 0.0f;
}

void DBCALCluster::makeFromPoints() {
  clear();
  const size_t n_points = m_points.size();
  if (n_points == 0) return;
  const size_t n_outer = static_cast<size_t>(std::count_if(
      m_points.begin(), m_points.end(), [](const DBCALPoint* p) { return p->layer() == 4; }));
  // The azimuth, the E-weighted mean of the points' cells, and the errors of the azimuth,
  // direction and distance that the clustering compares clusters by leave layer 4 out, unless it
  // holds everything: sigma_mean^2 = sum w^2 sigma_i^2 / (sum w)^2 with w = E^2, from the points'
  // own errors. Weighed into the azimuth, the outer cells widen the x and y pulls of photons at
  // 30 degrees by up to a tenth.
  const bool average_outer = n_outer == n_points;
  const double n_avg = static_cast<double>(average_outer ? n_points : n_points - n_outer);
  double Stheta = 0.0, Srho = 0.0;
  double S1 = 0.0, S2 = 0.0, Ssin = 0.0, Scos = 0.0;
  for (const DBCALPoint* point : m_points) {
    const double energy = point->E();
    Accumulate(m_E, energy);
    const bool averaged = average_outer || point->layer() != 4;
    const double w1 = averaged ? energy : 0.0;
    const double w2 = averaged ? energy * energy : 0.0;
    S1 += w1;
    S2 += w2;
    Stheta += w2 * w2 * point->sigTheta() * point->sigTheta();
    Srho += w2 * w2 * point->sigRho() * point->sigRho();
    Ssin += w1 * std::sin(point->phi());
    Scos += w1 * std::cos(point->phi());
  }

  const DBCALPoint& first = *m_points.front();
  if (!(S2 > 0.0) || !(m_E > 0.0f)) {
    StandForByPoint(first);
  } else {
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

    m_sig_rho = static_cast<float>(std::sqrt(Srho) / S2);
    PlaceAtEnergyCentroid();
  }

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

// No energy to weigh the points by: the first point stands for the cluster.
void DBCALCluster::StandForByPoint(const DBCALPoint& point) {
  m_t = point.tInnerRadius();
  m_rho = point.rho();
  m_theta = point.theta();
  m_phi = point.phi();
  m_sig_rho = point.sigRho();
  m_sig_theta = point.sigTheta();
  m_sig_phi = point.sigPhi();
  m_sig_t = point.sigZ() / DBCALGeometry::C_EFFECTIVE;
  m_sig_r = static_cast<float>(LayerRadiusError(point));
  m_sig_z = point.sigZ();
  m_cov_rz = 0.0f;
  m_place_var_r = m_sig_r * m_sig_r;
  m_place_var_z = m_sig_z * m_sig_z;
  m_place_cov_rz = 0.0f;
  m_pulse_var_t = m_sig_t * m_sig_t;
  HoldInsideBarrel();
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

// The shower sits at the centroid of its energy, every point's energy taken where the point lies
// and when it was made, layer 4 included:
//   r = sum E_i r_i / E,  z = sum E_i z_i / E,  t_c = sum E_i t_i / E.
// One set of weights for the place and the time keeps them together whatever made the points:
// a photon's shower at the speed of light along its line, or a hadron that slows and curls
// through the layers, depositing along its whole path. A time carried from one depth to another
// at the speed of light along the line from the target would leave a hadron's slower and longer
// flight out: from the outer layer back to the inner radius, a 1 GeV/c kaon at 20 degrees comes
// out 0.6 ns late. m_t is t_c quoted at the inner radius, t_c less the flight from there along
// the line from the target at 30 cm/ns, which the shower adds back.
//
// Errors: each point's own place and time (sigma_z, sigma_t above) and the sampling of each
// cell's energy, sigma_i, which moves the centroid's place and time together,
//   d r / d E_i = (r_i - r) / E,  d z / d E_i = (z_i - z) / E,  d t_c / d E_i = (t_i - t_c) / E,
// the covariance keeping the correlation of r and z. The ends' share of the time's variance,
// sum (E_i sigma_t,i / E)^2, is kept apart as the place's is: a flight carried to the centroid
// moves with the sharing's share of its time and takes it out again. With all its energy in one
// layer, the sharing tells nothing of the depth; the layer's thickness does, along the line from
// the target.
// Precondition: the points' energies sum to more than 0.
void DBCALCluster::PlaceAtEnergyCentroid() {
  double E = 0.0, Sr = 0.0, Sz = 0.0, St = 0.0;
  for (const DBCALPoint* point : m_points) {
    const double energy = point->E();
    E += energy;
    Sr += energy * point->r();
    Sz += energy * point->z();
    St += energy * point->t();
  }
  const double r = Sr / E, z = Sz / E, t_centroid = St / E;
  m_theta = static_cast<float>(std::atan2(r, z));
  m_rho = static_cast<float>(std::sqrt(r * r + z * z));

  double var_r = 0.0, var_z = 0.0, cov_rz = 0.0, var_t = 0.0;
  double place_var_r = 0.0, place_var_z = 0.0, place_cov_rz = 0.0, pulse_var_t = 0.0;
  const DBCALPoint* first = nullptr;  // of the points that carry energy
  bool one_layer = true;
  for (const DBCALPoint* point : m_points) {
    const double energy = point->E();
    if (!(energy > 0.0)) continue;
    if (!first) first = point;
    one_layer = one_layer && point->layer() == first->layer();
    const double place = energy * PlaceAlongModuleError(*point) / E;
    const double sigma = bcal::CellEnergyError(energy);
    const double d_r = (point->r() - r) / E * sigma;
    const double d_z = (point->z() - z) / E * sigma;
    var_r += d_r * d_r;
    var_z += place * place + d_z * d_z;
    place_var_z += place * place;
    cov_rz += d_r * d_z;
    const double d_t = (point->t() - t_centroid) / E * sigma;
    const double pulse_t = place / DBCALGeometry::C_EFFECTIVE;
    pulse_var_t += pulse_t * pulse_t;
    var_t += pulse_t * pulse_t + d_t * d_t;
  }
  if (one_layer && first) {
    const double layer_error = LayerRadiusError(*first);
    const double dz = z / r * layer_error;
    var_r += layer_error * layer_error;
    var_z += dz * dz;
    cov_rz += layer_error * dz;
    place_var_r += layer_error * layer_error;
    place_var_z += dz * dz;
    place_cov_rz += layer_error * dz;
  }
  m_sig_r = static_cast<float>(std::sqrt(var_r));
  m_sig_z = static_cast<float>(std::sqrt(var_z));
  m_cov_rz = static_cast<float>(cov_rz);
  m_sig_t = static_cast<float>(std::sqrt(var_t));
  m_place_var_r = static_cast<float>(place_var_r);
  m_place_var_z = static_cast<float>(place_var_z);
  m_place_cov_rz = static_cast<float>(place_cov_rz);
  m_pulse_var_t = static_cast<float>(pulse_var_t);

  HoldInsideBarrel();
  const double flight_in =
      m_rho - static_cast<double>(DBCALGeometry::BCALINNERRAD) / std::sin(m_theta);
  m_t = static_cast<float>(t_centroid - flight_in / 30.0);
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
