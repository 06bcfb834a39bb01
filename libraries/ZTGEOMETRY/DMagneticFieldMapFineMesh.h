// DMagneticFieldMapFineMesh: the solenoid map of a run, tabulated in the (r, z) half plane of an
// axially symmetric field.
//
// The calibration table `namepath` (columns r, z, Br, Bz; cm and tesla) is the coarse map over
// the whole magnet; the table `namepath` + "_fine_mesh", when the calibration holds it, is a
// finer grid over the tracking volume and answers every point inside it. A point outside both
// has zero field. In Cartesian coordinates, with phi the point's azimuth,
//   Bx = Br cos(phi),  By = Br sin(phi),
//   dBx/dx = dBr/dr cos^2 + (Br/r) sin^2,  dBx/dy = dBy/dx = (dBr/dr - Br/r) sin cos,
//   dBy/dy = dBr/dr sin^2 + (Br/r) cos^2,  dB{x,y}/dz = dBr/dz {cos, sin},
//   dBz/d{x,y} = dBz/dr {cos, sin},
// where on the axis Br/r is its limit dBr/dr. A table that cannot be read ends the process
// with status -1 after a message naming the table: no track can be fitted without the field.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAPFINEMESH_H
#define ZTGEOMETRY_DMAGNETICFIELDMAPFINEMESH_H

#include <ZTGEOMETRY/DFieldGrid2D.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <string>

namespace mota {
class JApplication;
class JCalibration;
}  // namespace mota

class DMagneticFieldMapFineMesh : public DMagneticFieldMap {
 public:
  using DMagneticField::GetField;
  /// The map `namepath` of the run's calibration (`app->GetJCalibration(run)`).
  DMagneticFieldMapFineMesh(mota::JApplication* app, unsigned run, std::string namepath);
  /// The map `namepath` of a given calibration.
  DMagneticFieldMapFineMesh(mota::JCalibration& calib, std::string namepath);

  void GetField(double x, double y, double z, double& Bx, double& By, double& Bz,
                int method = 0) const override;
  double GetBz(double x, double y, double z) const override;
  void GetFieldBicubic(double x, double y, double z, double& Bx, double& By,
                       double& Bz) const override;
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                           double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                           double& dBzdz) const override;

  const std::string& GetNamepath() const { return namepath_; }

 private:
  using Grid = DFieldGrid2D<2>;  // values Br, Bz
  void Read(mota::JCalibration& calib);
  /// The field at a point by bilinear or bicubic interpolation of (Br, Bz).
  template <bool kBicubic>
  void Interpolate(double x, double y, double z, double& Bx, double& By, double& Bz) const;
  /// The grid that answers (r, z), or null outside both.
  const Grid* GridAt(double r, double z) const {
    if (fine_.Contains(r, z)) return &fine_;
    if (coarse_.Contains(r, z)) return &coarse_;
    return nullptr;
  }

  std::string namepath_;
  Grid coarse_;
  Grid fine_;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAPFINEMESH_H
