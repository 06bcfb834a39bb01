#include <ZTGEOMETRY/DMagneticFieldMapConst.h>

#include <cmath>

void DMagneticFieldMapConst::GetField(double x, double y, double, double& Bx, double& By,
                                      double& Bz, int) const {
  // A uniform field has no azimuth to evaluate.
  if (Br_ == 0.0) {
    Bx = By = 0.0;
    Bz = Bz_;
    return;
  }
  const double phi = std::atan2(y, x);
  Bx = Br_ * std::cos(phi);
  By = Br_ * std::sin(phi);
  Bz = Bz_;
}

void DMagneticFieldMapConst::GetFieldAndGradient(double x, double y, double z, double& Bx,
                                                 double& By, double& Bz, double& dBxdx,
                                                 double& dBxdy, double& dBxdz, double& dBydx,
                                                 double& dBydy, double& dBydz, double& dBzdx,
                                                 double& dBzdy, double& dBzdz) const {
  GetField(x, y, z, Bx, By, Bz, 0);
  dBxdz = dBydz = dBzdx = dBzdy = dBzdz = 0.0;
  const double r = std::sqrt(x * x + y * y);
  if (Br_ == 0.0 || r == 0.0) {
    dBxdx = dBxdy = dBydx = dBydy = 0.0;
    return;
  }
  const double c = x / r;
  const double s = y / r;
  dBxdx = Br_ * s * s / r;
  dBxdy = -Br_ * s * c / r;
  dBydx = dBxdy;
  dBydy = Br_ * c * c / r;
}
