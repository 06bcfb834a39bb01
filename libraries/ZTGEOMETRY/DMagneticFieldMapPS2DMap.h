// DMagneticFieldMapPS2DMap: the pair-spectrometer magnet's field of a run, tabulated on the
// magnet's mid plane.
//
// The calibration table `namepath` holds the columns x, z, Bx, By, Bz (cm in the magnet's frame,
// tesla) on a regular grid. The map is placed at the magnet's centre in the hall frame, the
// origin of the magnet box `MAG3` carried up its chain of placements in the detector
// description, and is the same at
// every height y within the gap: B(x, y, z) = table(x - x0, z - z0), dB/dy = 0. A point outside
// the grid has zero field. A table that cannot be read ends the process with status -1 after
// a message naming the table. Without the magnet in the description the map is centred at
// kNominalCentre, with a message that says so.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAPPS2DMAP_H
#define ZTGEOMETRY_DMAGNETICFIELDMAPPS2DMAP_H

#include <ZTGEOMETRY/DFieldGrid2D.h>
#include <ZTGEOMETRY/DMagneticFieldMapPS.h>

#include <string>

namespace mota {
class JApplication;
class JCalibration;
class JGeometry;
}  // namespace mota

class DMagneticFieldMapPS2DMap : public DMagneticFieldMapPS {
 public:
  using DMagneticField::GetField;
  /// Where the map is centred (cm, hall frame) when the description does not place the magnet:
  /// the nominal position of `MAG3`.
  static constexpr double kNominalCentre[3] = {0.0, 0.0, -1137.58};
  /// The magnet box of the description whose origin is the map's centre.
  static constexpr const char* kMagnetVolume = "MAG3";

  DMagneticFieldMapPS2DMap(mota::JApplication* app, unsigned run, std::string namepath);
  /// The map `namepath` of `calib`, placed as `geometry` (may be null) says.
  DMagneticFieldMapPS2DMap(mota::JCalibration& calib, mota::JGeometry* geometry,
                           std::string namepath);

  void GetField(double x, double y, double z, double& Bx, double& By, double& Bz,
                int method = 0) const override;
  void GetFieldBicubic(double x, double y, double z, double& Bx, double& By,
                       double& Bz) const override;
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                           double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                           double& dBzdz) const override;

  /// The magnet's centre in the hall frame, cm.
  const double* GetCentre() const { return centre_; }

 private:
  using Grid = DFieldGrid2D<3>;  // values Bx, By, Bz
  void Read(mota::JCalibration& calib, mota::JGeometry* geometry);
  template <bool kBicubic>
  void Interpolate(double x, double z, double& Bx, double& By, double& Bz) const;

  std::string namepath_;
  double centre_[3] = {0, 0, 0};
  Grid grid_;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAPPS2DMAP_H
