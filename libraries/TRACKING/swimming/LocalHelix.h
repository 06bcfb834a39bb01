// LocalHelix: the track near one swim step, to second order in its turning angle, as the
// reference trajectory's queries use it. Plain numbers; built on the stack per query.
//
//   helix:     x(phi) = o + sense (Ro phi^2 / 2) s + Ro phi t + dz_dphi phi u,
//              dz_dphi = Ro (u . p) / (t . p),  sense = sign of the charge
//   straight:  x(l) = o + l p/|p|   (no field at the step, a neutral track, or one along the
//              field)
// phi (or l) > 0 lies forward along the track.
#ifndef TRACKING_SWIMMING_LOCALHELIX_H
#define TRACKING_SWIMMING_LOCALHELIX_H

#include <TRACKING/swimming/DReferenceTrajectory.h>

#include <cmath>
#include <iostream>

namespace tracking_detail {

inline double Dot3(const double* a, const double* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

/// The line of a query asked of a trajectory that has not been swum, with its source location.
inline void ReportNoSwimSteps(const char* file, int line, const char* text) {
  std::cerr << file << ":" << line << " " << text << std::endl;
}

/// The real root of y^3 + 3 p y + 2 q = 0 (Cardano) of least dist2(y - shift) - shift: the one
/// root when D3 = p^3 + q^2 is positive (or zero, with `one_root_at_zero`), else the one of the
/// three whose dist2 is strictly below both others, the third when none is.
template <class Dist2>
double CubicMinimum(double p, double q, double shift, bool one_root_at_zero, Dist2 dist2) {
  const double D3 = p * p * p + q * q;
  if (D3 > 0.0 || (one_root_at_zero && D3 == 0.0)) {
    const double root = std::sqrt(D3);
    return std::cbrt(root - q) - std::cbrt(root + q) - shift;
  }
  const double r = std::sqrt(std::cbrt(q * q - D3));  // sqrt(-p)
  const double theta = std::atan2(std::sqrt(-D3), -q);
  const double c = r * std::cos(theta / 3.0);
  const double sn = std::sqrt(3.0) * r * std::sin(theta / 3.0);
  const double phi0 = 2.0 * c - shift, phi1 = -c - sn - shift, phi2 = -c + sn - shift;
  const double d0 = dist2(phi0), d1 = dist2(phi1), d2 = dist2(phi2);
  if (d0 < d1 && d0 < d2) return phi0;
  if (d1 < d0 && d1 < d2) return phi1;
  return phi2;
}

struct LocalHelix {
  /// Beyond this radius (cm) a step is a straight line: the field-free steps carry 1e20.
  static constexpr double kStraightRo = 1e10;

  LocalHelix(const DReferenceTrajectory::swim_step_t& step, double charge) {
    Load(step.origin, o);
    Load(step.sdir, s);
    Load(step.tdir, t);
    Load(step.udir, u);
    Load(step.mom, p);
    Ro = step.Ro;
    sense = charge < 0.0 ? -1.0 : 1.0;
    straight = !(Ro < kStraightRo) || charge == 0.0;
    const double pmag = std::sqrt(Dot3(p, p));
    for (int i = 0; i < 3; i++)
      dir[i] = pmag > 0.0 ? p[i] / pmag : 0.0;
    dz_dphi = straight ? 0.0 : Ro * Dot3(u, p) / Dot3(t, p);
    // A track along the field does not turn: it is a line.
    if (!std::isfinite(dz_dphi)) {
      straight = true;
      dz_dphi = 0.0;
    }
  }

  /// Coefficients of x(phi) = o + c1 phi + c2 phi^2 along an axis a (a unit vector).
  double Linear(const double* a) const {
    return straight ? Dot3(dir, a) : Ro * Dot3(t, a) + dz_dphi * Dot3(u, a);
  }
  double Quadratic(const double* a) const { return straight ? 0.0 : sense * 0.5 * Ro * Dot3(s, a); }

  void Point(double phi, double* x) const { Point(phi, dz_dphi, x); }
  /// The point with a given pitch (the last answer's) for the motion along the field.
  void Point(double phi, double pitch, double* x) const {
    if (straight) {
      for (int i = 0; i < 3; i++)
        x[i] = o[i] + phi * dir[i];
      return;
    }
    const double bend = sense * 0.5 * Ro * phi * phi;
    for (int i = 0; i < 3; i++)
      x[i] = o[i] + bend * s[i] + Ro * phi * t[i] + pitch * phi * u[i];
  }
  /// The exact helix at phi.
  void ExactPoint(double phi, double* x) const {
    if (straight) {
      Point(phi, x);
      return;
    }
    const double bend = sense * Ro * (1.0 - std::cos(phi));
    const double ahead = Ro * std::sin(phi);
    for (int i = 0; i < 3; i++)
      x[i] = o[i] + bend * s[i] + ahead * t[i] + dz_dphi * phi * u[i];
  }
  /// Signed path length from the step to phi.
  double PathLength(double phi) const {
    if (straight) return phi;
    const double ds = std::sqrt(Ro * phi * Ro * phi + dz_dphi * phi * dz_dphi * phi);
    return phi > 0.0 ? ds : -ds;
  }
  /// The momentum at phi: turned about the field towards sense x s.
  void Momentum(double phi, double* out) const {
    if (straight) {
      for (int i = 0; i < 3; i++)
        out[i] = p[i];
      return;
    }
    const double angle = -sense * phi;
    const double c = std::cos(angle), sn = std::sin(angle);
    const double cross[3] = {u[1] * p[2] - u[2] * p[1], u[2] * p[0] - u[0] * p[2],
                             u[0] * p[1] - u[1] * p[0]};
    const double par = Dot3(u, p);
    for (int i = 0; i < 3; i++)
      out[i] = p[i] * c + cross[i] * sn + u[i] * par * (1.0 - c);
  }

  static void Load(const DVector3& v, double* to) {
    to[0] = v.X();
    to[1] = v.Y();
    to[2] = v.Z();
  }

  double o[3], s[3], t[3], u[3], p[3], dir[3];
  double Ro, dz_dphi, sense;
  bool straight;
};

}  // namespace tracking_detail

#endif  // TRACKING_SWIMMING_LOCALHELIX_H
