// DMagneticFieldMapNoField: the field map of field-off running, zero everywhere. Candidate
// finders recognise it by its type.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAPNOFIELD_H
#define ZTGEOMETRY_DMAGNETICFIELDMAPNOFIELD_H

#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <string>

namespace mota {
class JApplication;
}

class DMagneticFieldMapNoField : public DMagneticFieldMap {
 public:
  using DMagneticField::GetField;
  /// Both arguments are ignored.
  explicit DMagneticFieldMapNoField(mota::JApplication* = nullptr, std::string = "") {}

  void GetField(double, double, double, double& Bx, double& By, double& Bz,
                int = 0) const override {
    Bx = By = Bz = 0.0;
  }
  double GetBz(double, double, double) const override { return 0.0; }
  void GetFieldGradient(double, double, double, double& dBxdx, double& dBxdy, double& dBxdz,
                        double& dBydx, double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                        double& dBzdz) const override {
    dBxdx = dBxdy = dBxdz = dBydx = dBydy = dBydz = dBzdx = dBzdy = dBzdz = 0.0;
  }
  void GetFieldBicubic(double, double, double, double& Bx, double& By, double& Bz) const override {
    Bx = By = Bz = 0.0;
  }
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                           double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                           double& dBzdz) const override {
    Bx = By = Bz = 0.0;
    GetFieldGradient(x, y, z, dBxdx, dBxdy, dBxdz, dBydx, dBydy, dBydz, dBzdx, dBzdy, dBzdz);
  }
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAPNOFIELD_H
