// The analytic helix of a charged particle in a uniform field along z: the truth the swimming
// tests compare with, computed without any of the code under test.
//
// With kappa = k q Bz / p (k in GeV/c per tesla per cm), the transverse momentum turns by
// -kappa per cm of path:
//   px(s) = pt cos(phi0 - kappa s),  py(s) = pt sin(phi0 - kappa s),  pz constant,
//   x(s)  = x0 + (pt / p) (sin(phi0) - sin(phi0 - kappa s)) / kappa,
//   y(s)  = y0 + (pt / p) (cos(phi0 - kappa s) - cos(phi0)) / kappa,   z(s) = z0 + (pz / p) s.
#ifndef TESTS_TRACKING_HELIXTRUTH_H
#define TESTS_TRACKING_HELIXTRUTH_H

#include <DVector3.h>
#include <ZTGEOMETRY/DMagneticFieldMap.h>

#include <cmath>
#include <functional>

namespace swim_test {

/// Curvature constant c / 1e11 (c in m/s): GeV/c per tesla per cm.
constexpr double kPtPerTeslaCm = 0.00299792458;

class HelixTruth {
 public:
  HelixTruth(const DVector3& x0, const DVector3& p0, double q, double Bz, double k = kPtPerTeslaCm)
      : x0_(x0),
        p_(p0.Mag()),
        pt_(p0.Perp()),
        pz_(p0.Z()),
        phi0_(p0.Phi()),
        kappa_(k * q * Bz / p0.Mag()) {}

  DVector3 Position(double s) const {
    if (kappa_ == 0.0) return x0_ + s * Direction(0.0);
    const double phi = phi0_ - kappa_ * s;
    return x0_ + DVector3((pt_ / p_) * (std::sin(phi0_) - std::sin(phi)) / kappa_,
                          (pt_ / p_) * (std::cos(phi) - std::cos(phi0_)) / kappa_, (pz_ / p_) * s);
  }
  DVector3 Momentum(double s) const {
    const double phi = phi0_ - kappa_ * s;
    return DVector3(pt_ * std::cos(phi), pt_ * std::sin(phi), pz_);
  }
  DVector3 Direction(double s) const { return Momentum(s).Unit(); }
  /// Transverse radius of the circle, cm.
  double Radius() const { return pt_ / (p_ * std::fabs(kappa_)); }

  /// The path length in [s1, s2] where f changes sign (bisection; f(s1) f(s2) < 0).
  static double Root(const std::function<double(double)>& f, double s1, double s2) {
    double f1 = f(s1);
    for (int i = 0; i < 200; i++) {
      const double mid = 0.5 * (s1 + s2);
      const double fm = f(mid);
      if ((fm < 0) == (f1 < 0)) {
        s1 = mid;
        f1 = fm;
      } else {
        s2 = mid;
      }
    }
    return 0.5 * (s1 + s2);
  }
  /// The path length of the minimum of f in [s1, s2] (golden section; f unimodal there).
  static double Minimum(const std::function<double(double)>& f, double s1, double s2) {
    const double g = 0.5 * (std::sqrt(5.0) - 1.0);
    double a = s2 - g * (s2 - s1), b = s1 + g * (s2 - s1);
    for (int i = 0; i < 200; i++) {
      if (f(a) < f(b)) {
        s2 = b;
      } else {
        s1 = a;
      }
      a = s2 - g * (s2 - s1);
      b = s1 + g * (s2 - s1);
    }
    return 0.5 * (s1 + s2);
  }
  /// Path length of the closest approach to the line through `origin` along `dir` (unit),
  /// searched in [s1, s2] from a scan at 1 mm.
  double ClosestToLine(const DVector3& origin, const DVector3& dir, double s1, double s2) const {
    const auto dist2 = [&](double s) {
      const DVector3 d = Position(s) - origin;
      return d.Mag2() - std::pow(d.Dot(dir), 2);
    };
    double best = s1;
    for (double s = s1; s <= s2; s += 0.1) {
      if (dist2(s) < dist2(best)) best = s;
    }
    return Minimum(dist2, best - 0.1, best + 0.1);
  }

 private:
  DVector3 x0_;
  double p_, pt_, pz_, phi0_, kappa_;
};

/// A uniform field of any direction, tesla.
class UniformField : public DMagneticFieldMap {
 public:
  using DMagneticField::GetField;
  UniformField(double Bx, double By, double Bz) : B_{Bx, By, Bz} {}
  void GetField(double, double, double, double& Bx, double& By, double& Bz, int) const override {
    Bx = B_[0], By = B_[1], Bz = B_[2];
  }
  double GetBz(double, double, double) const override { return B_[2]; }
  void GetFieldBicubic(double x, double y, double z, double& Bx, double& By,
                       double& Bz) const override {
    GetField(x, y, z, Bx, By, Bz, 0);
  }
  void GetFieldAndGradient(double x, double y, double z, double& Bx, double& By, double& Bz,
                           double& a, double& b, double& c, double& d, double& e, double& f,
                           double& g, double& h, double& i) const override {
    GetField(x, y, z, Bx, By, Bz, 0);
    a = b = c = d = e = f = g = h = i = 0.0;
  }

 private:
  double B_[3];
};

/// The sign cases every swimming test covers: charge and field, both ways.
struct SignCase {
  double q;
  double Bz;
};
inline constexpr SignCase kSignCases[] = {{+1, +2.0}, {-1, +2.0}, {+1, -2.0}, {-1, -2.0}};

}  // namespace swim_test

#endif  // TESTS_TRACKING_HELIXTRUTH_H
