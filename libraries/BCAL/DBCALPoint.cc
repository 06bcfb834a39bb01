#include "DBCALPoint.h"

#include <BCAL/DBCALGeometry.h>
#include <BCAL/DBCALHit.h>
#include <BCAL/DBCALUnifiedHit.h>

#include <cassert>
#include <cmath>

namespace {
constexpr double kTwoPi = 6.28318530716;
constexpr double kSqrt12 = 3.4641016151377544;
}  // namespace

DBCALPoint::DBCALPoint(const DBCALUnifiedHit& hit1, const DBCALUnifiedHit& hit2,
                       double z_target_center, double attenuation_length) {
  const int cellId = DBCALGeometry::cellId(hit1.module, hit1.layer, hit1.sector);
  assert(hit1.end != hit2.end);
  assert(cellId == DBCALGeometry::cellId(hit2.module, hit2.layer, hit2.sector));

  const DBCALUnifiedHit& up = hit1.end == DBCALGeometry::kUpstream ? hit1 : hit2;
  const DBCALUnifiedHit& down = hit1.end == DBCALGeometry::kDownstream ? hit1 : hit2;
  const double fibre = DBCALGeometry::BCALFIBERLENGTH;
  const double velocity = DBCALGeometry::C_EFFECTIVE;

  // Light emitted at zLocal reaches the upstream end after (L/2 + zLocal) / v and the
  // downstream end after (L/2 - zLocal) / v.
  m_zLocal = static_cast<float>(0.5 * velocity * (static_cast<double>(up.t) - down.t));
  m_z = static_cast<float>((DBCALGeometry::GLOBAL_CENTER + m_zLocal) - z_target_center);
  const float transit = DBCALGeometry::BCALFIBERLENGTH / DBCALGeometry::C_EFFECTIVE;
  m_t = static_cast<float>(0.5 * (static_cast<double>(up.t) + down.t - transit));

  const float path_up = static_cast<float>(fibre / 2 + m_zLocal);
  const float path_down = static_cast<float>(fibre / 2 - m_zLocal);
  const float survive_up = static_cast<float>(std::exp(-path_up / attenuation_length));
  const float survive_down = static_cast<float>(std::exp(-path_down / attenuation_length));
  m_E_US = up.E / survive_up;
  m_E_DS = down.E / survive_down;
  m_E = (m_E_US + m_E_DS) * 0.5f;

  m_r = DBCALGeometry::r(cellId);
  m_sig_r = static_cast<float>(DBCALGeometry::rSize(cellId) / kSqrt12);
  m_phi = DBCALGeometry::phi(cellId);
  m_sig_phi = static_cast<float>(DBCALGeometry::phiSize(cellId) / kSqrt12);

  // Position resolution along the module: 1.1 cm at 1 GeV with TDC times, else 10 cm.
  m_sig_z = up.has_TDC_hit && down.has_TDC_hit
                ? static_cast<float>(1.1 / std::sqrt(static_cast<double>(m_E)))
                : 10.0f;

  m_module = hit1.module;
  m_layer = hit1.layer;
  m_sector = hit1.sector;
  convertCylindricalToSpherical();
}

DBCALPoint::DBCALPoint(const DBCALHit& hit, float z, float z_target_center) {
  const double fibre = DBCALGeometry::BCALFIBERLENGTH;
  const float velocity = DBCALGeometry::C_EFFECTIVE;
  m_z = z;
  m_zLocal = z + z_target_center - DBCALGeometry::GLOBAL_CENTER;
  const float path = static_cast<float>(
      hit.end == DBCALGeometry::kUpstream ? fibre * 0.5 + m_zLocal : fibre * 0.5 - m_zLocal);
  m_t = hit.t - path / velocity;
  m_E = static_cast<float>(hit.E / std::exp(-path / DBCALGeometry::ATTEN_LENGTH));

  const int cellId = DBCALGeometry::cellId(hit.module, hit.layer, hit.sector);
  m_r = DBCALGeometry::r(cellId);
  m_sig_r = DBCALGeometry::rSize(cellId);
  m_phi = DBCALGeometry::phi(cellId);
  m_sig_phi = DBCALGeometry::phiSize(cellId);
  // The distance light runs along the fibres in 0.4 ns.
  m_sig_z = (velocity * 400.0f) * 0.001f;

  m_module = hit.module;
  m_layer = hit.layer;
  m_sector = hit.sector;
  convertCylindricalToSpherical();
}

void DBCALPoint::convertCylindricalToSpherical() {
  const float r = m_r;
  const float z = m_z;
  m_rho = std::sqrt(r * r + z * z);
  m_theta = std::fabs(std::atan2(r, z));

  const double rho = std::sqrt(static_cast<double>(r * r + z * z));
  const float r_over_rho = static_cast<float>(r / rho);
  const float z_over_rho = static_cast<float>(z / rho);
  m_sig_rho = std::sqrt(m_sig_r * m_sig_r * r_over_rho * r_over_rho +
                        m_sig_z * m_sig_z * z_over_rho * z_over_rho);

  const float s = r * r + z * z;
  m_sig_theta =
      std::sqrt(m_sig_r * m_sig_r * (z / s) * (z / s) + m_sig_z * m_sig_z * (r / s) * (r / s));
}

float DBCALPoint::tInnerRadius() const {
  const float path = static_cast<float>(m_rho - DBCALGeometry::BCALINNERRAD / std::sin(m_theta));
  return static_cast<float>(m_t + path / (-30.0));
}

void DBCALPoint::add2Pi() const {
  m_phi = static_cast<float>(m_phi + kTwoPi);
}

void DBCALPoint::sub2Pi() const {
  m_phi = static_cast<float>(m_phi - kTwoPi);
}

void DBCALPoint::toStrings(Row& rows) const {
  AddString(rows, "E(GeV)", "%5.3f", m_E);
  AddString(rows, "t(ns)", "%5.1f", m_t);
  AddString(rows, "z(cm)", "%5.1f", m_z);
  AddString(rows, "r(cm)", "%5.1f", m_r);
  AddString(rows, "phi", "%5.3f", m_phi);
  AddString(rows, "module", "%i", m_module);
  AddString(rows, "layer", "%i", m_layer);
  AddString(rows, "sector", "%i", m_sector);
}
