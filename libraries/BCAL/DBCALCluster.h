#ifndef BCAL_DBCALCLUSTER_H
#define BCAL_DBCALCLUSTER_H

#include <MOTA/JObject.h>

#include <vector>

class DBCALPoint;

/// A group of barrel points that belong to one shower, with the shower's energy (the sum over
/// all points) and the place and time of its energy's centroid: the E-weighted means of all the
/// points' layer radii, z and times, the time quoted at the barrel's inner radius along the line
/// from the target centre. The azimuth is the E-weighted mean of the points outside layer 4 (of
/// all, when the cluster has no others). The position is held inside the barrel volume.
///
/// The cluster does not own its points; each is also an associated object. Adding a point
/// moves the point's azimuth by a full turn when that brings it next to the cluster's, so
/// that clusters across phi = 0 average correctly. m_phi lies in [0, 2pi).
class DBCALCluster : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DBCALCluster)

  explicit DBCALCluster(double z_target_center);
  /// A cluster of one point (not null); the point's azimuth is left as it is.
  DBCALCluster(const DBCALPoint* point, double z_target_center);

  std::vector<const DBCALPoint*> points() const { return m_points; }
  int nCells() const { return static_cast<int>(m_points.size()); }
  float E() const { return m_E; }
  float t() const { return m_t; }
  float sigT() const { return m_sig_t; }
  float rho() const { return m_rho; }
  float sigRho() const { return m_sig_rho; }
  float theta() const { return m_theta; }
  float sigTheta() const { return m_sig_theta; }
  float phi() const { return m_phi; }
  float sigPhi() const { return m_sig_phi; }
  /// Errors of the centroid's radius and z (cm) and their covariance (cm^2): the radius from how
  /// the energy shares among the layers, z from the ends' time differences as well.
  float sigR() const { return m_sig_r; }
  float sigZ() const { return m_sig_z; }
  float covRZ() const { return m_cov_rz; }
  /// The share of those (cm^2) that leaves the centroid's time alone: the ends' place along the
  /// module, which their time differences give and their mean time does not, and the depth of a
  /// cluster whose energy lies in one layer. The energy's sharing among the cells moves the
  /// centroid's place and time together, along the path that made them.
  float placeVarR() const { return m_place_var_r; }
  float placeVarZ() const { return m_place_var_z; }
  float placeCovRZ() const { return m_place_cov_rz; }
  /// The share of the time's variance (ns^2) that leaves the centroid's place alone: the ends'
  /// mean times. The rest, the energy's sharing among the cells, moves the time with the place.
  float pulseVarT() const { return m_pulse_var_t; }
  /// The cluster time carried back to the beam line: t - (R_in / sin theta) / 30.
  float t0() const;

  void addPoint(const DBCALPoint* point);
  /// Takes over the points of `other` (left unchanged), aligned with this cluster's azimuth.
  void mergeClust(const DBCALCluster& other);
  void makeFromPoints();
  void clear();

  void toStrings(Row& rows) const override;

  std::vector<const DBCALPoint*> m_points;
  float m_E = 0.0f;  ///< GeV
  float m_t = 0.0f;  ///< ns, at the inner radius
  float m_sig_t = 0.0f;
  float m_rho = 0.0f;  ///< cm from the target centre
  float m_sig_rho = 0.0f;
  float m_theta = 0.0f;
  float m_sig_theta = 0.0f;
  float m_phi = 0.0f;
  float m_sig_phi = 0.0f;
  float m_z_target_center = 0.0f;
  float m_sig_r = 0.0f;         ///< cm, of the radius rho sin(theta)
  float m_sig_z = 0.0f;         ///< cm
  float m_cov_rz = 0.0f;        ///< cm^2
  float m_place_var_r = 0.0f;   ///< cm^2
  float m_place_var_z = 0.0f;   ///< cm^2
  float m_place_cov_rz = 0.0f;  ///< cm^2
  float m_pulse_var_t = 0.0f;   ///< ns^2

 private:
  void AlignAzimuth(const DBCALPoint& point, float cluster_phi) const;
  /// Places the cluster at `point`, with its errors: a cluster without energy to weigh by.
  void StandForByPoint(const DBCALPoint& point);
  /// Moves the position into the barrel volume.
  void HoldInsideBarrel();
  /// The position, time and their errors at the centroid of the points' energy.
  void PlaceAtEnergyCentroid();
};

#endif
