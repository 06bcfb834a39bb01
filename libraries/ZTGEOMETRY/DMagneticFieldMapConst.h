// DMagneticFieldMapConst: a solenoid field of constant cylindrical components,
//   Bx = Br cos(phi),  By = Br sin(phi),  Bz  (tesla),
// phi being the point's azimuth; Bphi is kept but, as the field is read, not used. With Br = 0
// the field is uniform and its gradient zero. For Br != 0 the gradient is that of the formula,
// dBx/dx = Br sin^2/r, dBx/dy = dBy/dx = -Br sin cos/r, dBy/dy = Br cos^2/r, and zero on the axis,
// where it is undefined.
#ifndef ZTGEOMETRY_DMAGNETICFIELDMAPCONST_H
#define ZTGEOMETRY_DMAGNETICFIELDMAPCONST_H

#include <ZTGEOMETRY/DMagneticFieldMap.h>

class DMagneticFieldMapConst : public DMagneticFieldMap {
 public:
  using DMagneticField::GetField;
  DMagneticFieldMapConst(double Br, double Bphi, double Bz) : Br_(Br), Bphi_(Bphi), Bz_(Bz) {}

  void GetField(double x, double y, double z, double& Bx, double& By, double& Bz,
                int method = 0) const override;
  double GetBz(double, double, double) const override { return Bz_; }
  void GetFieldBicubic(double x, double y, double z, double& Bx, double& By,
                       double& Bz) const override {
    GetField(x, y, z, Bx, By, Bz, 0);
  }
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                           double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                           double& dBzdz) const override;

  double GetBphi() const { return Bphi_; }

 private:
  double Br_, Bphi_, Bz_;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELDMAPCONST_H
