// DMagneticField: what every field map answers, at a point of the hall frame.
//
// Positions in cm, fields in tesla, gradients in tesla/cm. Every operation is const and
// read-only, so one map serves every thread at once; none reports a failure (a point outside
// a map has zero field). `method` of the component form is accepted for every value: the maps
// interpolate linearly within a cell, and `GetFieldBicubic` is the smoother cubic
// interpolation. The gradient is the exact derivative of the interpolant that `GetField`
// evaluates, so it agrees with finite differences of `GetField` inside a cell.
#ifndef ZTGEOMETRY_DMAGNETICFIELD_H
#define ZTGEOMETRY_DMAGNETICFIELD_H

#include <DVector3.h>

class DMagneticField {
 public:
  virtual ~DMagneticField() = default;

  virtual void GetField(const DVector3& pos, DVector3& B) const {
    double Bx, By, Bz;
    GetField(pos.X(), pos.Y(), pos.Z(), Bx, By, Bz, 0);
    B.SetXYZ(Bx, By, Bz);
  }
  virtual void GetField(double x, double y, double z, double& Bx, double& By, double& Bz,
                        int method = 0) const = 0;
  virtual void GetFieldGradient(double x, double y, double z, double& dBxdx, double& dBxdy,
                                double& dBxdz, double& dBydx, double& dBydy, double& dBydz,
                                double& dBzdx, double& dBzdy, double& dBzdz) const {
    double Bx, By, Bz;
    GetFieldAndGradient(x, y, z, Bx, By, Bz, dBxdx, dBxdy, dBxdz, dBydx, dBydy, dBydz, dBzdx, dBzdy,
                        dBzdz);
  }
  virtual void GetFieldBicubic(double x, double y, double z, double& Bx, double& By,
                               double& Bz) const = 0;
  virtual void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                                   double& dBxdx, double& dBxdy, double& dBxdz, double& dBydx,
                                   double& dBydy, double& dBydz, double& dBzdx, double& dBzdy,
                                   double& dBzdz) const = 0;
};

#endif  // ZTGEOMETRY_DMAGNETICFIELD_H
