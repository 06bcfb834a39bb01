// DMagneticFieldMapPSConst: a uniform pair-spectrometer field (Bx, By, Bz), tesla; zero
// gradient.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAPPSCONST_H
#define ZTGEOMETRY_DMAGNETICFIELDMAPPSCONST_H

#include <ZTGEOMETRY/DMagneticFieldMapPS.h>

class DMagneticFieldMapPSConst : public DMagneticFieldMapPS {
 public:
  using DMagneticField::GetField;
  DMagneticFieldMapPSConst(double Bx, double By, double Bz) : Bx_(Bx), By_(By), Bz_(Bz) {}

  void GetField(double, double, double, double& Bx, double& By, double& Bz,
                int = 0) const override {
    Bx = Bx_;
    By = By_;
    Bz = Bz_;
  }
  void GetFieldGradient(double, double, double, double& dBxdx, double& dBxdy, double& dBxdz,
                        double& dBydx, double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                        double& dBzdz) const override {
    dBxdx = dBxdy = dBxdz = dBydx = dBydy = dBydz = dBzdx = dBzdy = dBzdz = 0.0;
  }
  void GetFieldBicubic(double x, double y, double z, double& Bx, double& By,
                       double& Bz) const override {
    GetField(x, y, z, Bx, By, Bz, 0);
  }
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                           double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                           double& dBzdz) const override {
    GetField(x, y, z, Bx, By, Bz, 0);
    GetFieldGradient(x, y, z, dBxdx, dBxdy, dBxdz, dBydx, dBydy, dBydz, dBzdx, dBzdy, dBzdz);
  }

 private:
  double Bx_, By_, Bz_;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAPPSCONST_H
