#ifndef BCAL_DBCALPOINT_H
#define BCAL_DBCALPOINT_H

#include <MOTA/JObject.h>

class DBCALHit;
class DBCALUnifiedHit;

/// The light produced in one fADC cell, reconstructed from its two readout ends: position
/// along the module from the difference of the arrival times, deposit time from their mean,
/// energy from the two end energies corrected for attenuation. Radius and azimuth are the
/// cell's. z is measured from the target centre; rho and theta are spherical coordinates seen
/// from it.
///
/// The azimuth is mutable: clustering code holding the point read-only may move it by a full
/// turn (add2Pi, sub2Pi), so a point's phi may lie outside [0, 2pi).
class DBCALPoint : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALPoint)

  /// The point of one cell from its two end hits, in either order. Preconditions: the hits are
  /// of different ends and of the same cell. z_target_center and attenuation_length in cm.
  DBCALPoint(const DBCALUnifiedHit& hit1, const DBCALUnifiedHit& hit2, double z_target_center,
             double attenuation_length);
  /// A point from one end hit at a known z (from the target centre); sets no end energies.
  DBCALPoint(const DBCALHit& hit, float z, float z_target_center);

  float E() const { return m_E; }
  float E_US() const { return m_E_US; }
  float E_DS() const { return m_E_DS; }
  float t() const { return m_t; }
  float rho() const { return m_rho; }
  float sigRho() const { return m_sig_rho; }
  float theta() const { return m_theta; }
  float sigTheta() const { return m_sig_theta; }
  float phi() const { return m_phi; }
  float sigPhi() const { return m_sig_phi; }
  float z() const { return m_z; }
  float sigZ() const { return m_sig_z; }
  float r() const { return m_r; }
  int module() const { return m_module; }
  int layer() const { return m_layer; }
  int sector() const { return m_sector; }

  /// Time at which the particle crossed the barrel's inner radius, flying at 30 cm/ns:
  /// t - (rho - R_in / sin theta) / 30.
  float tInnerRadius() const;
  void add2Pi() const;
  void sub2Pi() const;

  void toStrings(Row& rows) const override;

  float m_E = 0.0f;     ///< GeV: mean of the two corrected end energies
  float m_E_US = 0.0f;  ///< GeV
  float m_E_DS = 0.0f;  ///< GeV
  float m_t = 0.0f;     ///< ns
  int m_module = 0;
  int m_layer = 0;
  int m_sector = 0;
  float m_zLocal = 0.0f;  ///< cm from the module centre, positive downstream
  float m_z = 0.0f;       ///< cm from the target centre
  float m_sig_z = 0.0f;
  float m_r = 0.0f;
  float m_sig_r = 0.0f;
  mutable float m_phi = 0.0f;
  float m_sig_phi = 0.0f;
  float m_rho = 0.0f;
  float m_sig_rho = 0.0f;
  float m_theta = 0.0f;
  float m_sig_theta = 0.0f;

 private:
  void convertCylindricalToSpherical();
};

#endif
