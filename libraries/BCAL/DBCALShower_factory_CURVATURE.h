#ifndef BCAL_DBCALSHOWER_FACTORY_CURVATURE_H
#define BCAL_DBCALSHOWER_FACTORY_CURVATURE_H

#include <BCAL/DBCALShower.h>
#include <MOTA/JFactory.h>

#include <vector>

class DBCALPoint;

/// Barrel showers from a second pass over the points, seeded by the "RQ" showers. Seeds close
/// in azimuth, z and time merge into one direction (azimuth, polar angle, E-weighted mean
/// energy, time). For each direction the curvature tables give, per layer, the z band where the
/// shower's points should lie for its polar angle and energy (interpolated between the table's
/// bins, linearly beyond them); the points inside the z, azimuth and time windows form the
/// shower, each point at most once. Position and time are E^2-weighted means; layer-4 points
/// count in the energy only, unless all points are in layer 4.
class DBCALShower_factory_CURVATURE : public mota::JFactory<DBCALShower> {
 public:
  DBCALShower_factory_CURVATURE() = default;
  const char* Tag() override { return "CURVATURE"; }

  static constexpr int kSides = 2;
  static constexpr int kLayers = 4;
  static constexpr int kAngleBins = 12;
  static constexpr int kEnergyBins = 32;

  double m_zTarget = 0.0;
  /// Expected point z (cm from the target centre) and band width, [side][layer - 1][angle][energy].
  double position[kSides][kLayers][kAngleBins][kEnergyBins] = {};
  double sigma[kSides][kLayers][kAngleBins][kEnergyBins] = {};
  double PHITHRESHOLD = 0.26179168;  ///< rad
  double ZTHRESHOLD = 35.0;          ///< cm
  double TTHRESHOLD = 8.0;           ///< ns
  double ETHRESHOLD = 1e-6;          ///< GeV
  double zbinposition[kSides][kLayers] = {};
  double zbinwidth[kSides][kLayers] = {};
  std::vector<double> recon_showers_phi;
  std::vector<double> recon_showers_theta;  ///< degrees
  std::vector<double> recon_showers_E;
  std::vector<double> recon_showers_t;

 protected:
  jerror_t init() override;
  jerror_t brun(mota::JEventLoop* loop, int32_t runnumber) override;
  jerror_t evnt(mota::JEventLoop* loop, int eventnumber) override;
  jerror_t erun() override { return NOERROR; }
  jerror_t fini() override { return NOERROR; }

 private:
  void LoadCurvature(mota::JEventLoop* loop, const char* namepath, int side);
  void MergeSeeds(std::vector<const DBCALShower*> seeds);
  /// The expected z band of every side and layer for one direction.
  void ExpectedBands(double theta_degrees, double energy);
  bool InZWindow(const DBCALPoint& point, double theta_degrees, int side) const;
};

#endif
