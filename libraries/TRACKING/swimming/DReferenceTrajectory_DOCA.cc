// Distances of closest approach of the reference trajectory to wires, points and a second
// track, from the local helix of the nearest swim step (LocalHelix.h).
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <TRACKING/swimming/LocalHelix.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

using tracking_detail::CubicMinimum;
using tracking_detail::Dot3;
using tracking_detail::LocalHelix;

namespace {

constexpr double kSpeedOfLight = 29.9792;  // cm/ns
constexpr double kMaxTurn = 0.2;           // rad: the point form trusts the helix this far
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kOutOfRange = 1e6;

inline double Sq(double x) {
  return x * x;
}

/// The stationary points of dist2 = Q phi^4 + R phi^3 + S phi^2 + T phi + U: the real root of
/// the cubic derivative of least dist2, by Cardano's formulas.
double QuarticMinimum(double Q, double R, double S, double T, double U) {
  const auto dist2 = [&](double x) { return (((Q * x + R) * x + S) * x + T) * x + U; };
  double phi = kNaN;
  if (std::fabs(Q) > 1e-6) {
    const double a2 = 3.0 * R / (4.0 * Q);
    const double a1 = 2.0 * S / (4.0 * Q);
    const double a0 = T / (4.0 * Q);
    const double p = (a1 - a2 * a2 / 3.0) / 3.0;
    const double q = (a0 - a1 * a2 / 3.0) / 2.0 + a2 * a2 * a2 / 27.0;
    phi = CubicMinimum(p, q, a2 / 3.0, false, dist2);
  }
  if (!std::isfinite(phi)) {
    // 3R phi^2 + 2S phi + T = 0: the root (-2S + sqrt(4S^2 - 12RT)) / (6R), written so that
    // it stays finite as R goes to 0 (a straight track).
    const double root = std::sqrt(4.0 * S * S - 12.0 * R * T);
    const double den = 2.0 * S + root;
    phi = den != 0.0 ? -2.0 * T / den : (-2.0 * S + root) / (6.0 * R);
  }
  return phi;
}

/// The root of c2 phi^2 + c1 phi + c0 = 0 of smaller magnitude.
double SmallerRoot(double c2, double c1, double c0) {
  if (c2 == 0.0) return -c0 / c1;
  const double root = std::sqrt(c1 * c1 - 4.0 * c2 * c0);
  const double phia = (-c1 - root) / (2.0 * c2);
  const double phib = (-c1 + root) / (2.0 * c2);
  return std::fabs(phia) > std::fabs(phib) ? phib : phia;
}

}  // namespace

double DReferenceTrajectory::DistToRT(const DCoordinateSystem* wire, double* s) const {
  const swim_step_t* step = FindClosestSwimStep(wire);
  if (!step || !(step->s > 0.0)) return kNaN;
  return DistToRT(wire, step, s);
}

double DReferenceTrajectory::DistToRT(const DCoordinateSystem* wire, const swim_step_t* step,
                                      double* s) const {
  const LocalHelix helix(*step, q);
  double D[3], sw[3], tw[3], uw[3], wo[3];
  LocalHelix::Load(wire->origin, wo);
  LocalHelix::Load(wire->sdir, sw);
  LocalHelix::Load(wire->tdir, tw);
  LocalHelix::Load(wire->udir, uw);
  for (int i = 0; i < 3; i++)
    D[i] = helix.o[i] - wo[i];

  // Across the wire: a(phi) = A0 + A1 phi + A2 phi^2 along sw, b(phi) likewise along tw.
  const double A0 = Dot3(D, sw), A1 = helix.Linear(sw), A2 = helix.Quadratic(sw);
  const double B0 = Dot3(D, tw), B1 = helix.Linear(tw), B2 = helix.Quadratic(tw);
  const double Q = A2 * A2 + B2 * B2;
  const double R = 2.0 * (A1 * A2 + B1 * B2);
  const double S = A1 * A1 + B1 * B1 + 2.0 * (A0 * A2 + B0 * B2);
  const double T = 2.0 * (A0 * A1 + B0 * B1);
  const double U = A0 * A0 + B0 * B0;
  double phi = QuarticMinimum(Q, R, S, T, U);

  // Along the wire; beyond its end the answer moves to the end plane.
  const double c2 = helix.Quadratic(uw), c1 = helix.Linear(uw);
  double u = Dot3(D, uw) + c1 * phi + c2 * phi * phi;
  const double half = 0.5 * wire->L;
  if (std::fabs(u) > half) {
    const double l = u > 0.0 ? half : -half;
    phi = SmallerRoot(c2, c1, Dot3(D, uw) - l);
    u = l;
  }
  last_dist_along_wire = u;

  // A point on the track may round to a slightly negative square.
  const double d = std::sqrt(std::max(0.0, (((Q * phi + R) * phi + S) * phi + T) * phi + U));
  const double ds = helix.PathLength(phi);
  if (s) *s = step->s + ds;
  if (debug_level > 3) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "distance to rt: ";
    if (s) std::cerr << *s;
    std::cerr << " from step at " << step->s << " with ds=" << ds << " d=" << d
              << " dz=" << helix.dz_dphi * phi << " Rodphi=" << helix.Ro * phi << std::endl;
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "phi=" << phi << " U=" << U << " u=" << u << std::endl;
  }
  last_swim_step = step;
  last_phi = phi;
  last_dz_dphi = helix.dz_dphi;
  return d;
}

double DReferenceTrajectory::DistToRTBruteForce(const DCoordinateSystem* wire, double* s) const {
  const swim_step_t* step = FindClosestSwimStep(wire);
  if (!step) return kNaN;
  return DistToRTBruteForce(wire, step, s);
}

double DReferenceTrajectory::DistToRTBruteForce(const DCoordinateSystem* wire,
                                                const swim_step_t* step, double* s) const {
  // 4000 points over +-0.01 rad of the exact helix; a straight step over +-10 cm.
  const LocalHelix helix(*step, q);
  const double increment = helix.straight ? 5e-3 : 5e-6;
  double wo[3], sw[3], tw[3];
  LocalHelix::Load(wire->origin, wo);
  LocalHelix::Load(wire->sdir, sw);
  LocalHelix::Load(wire->tdir, tw);
  double best2 = 1e6;
  double best_phi = M_PI;
  for (int i = -2000; i < 2000; i++) {
    const double phi = increment * i;
    double x[3];
    helix.ExactPoint(phi, x);
    const double d[3] = {x[0] - wo[0], x[1] - wo[1], x[2] - wo[2]};
    const double dist2 = Sq(Dot3(d, sw)) + Sq(Dot3(d, tw));
    if (dist2 < best2) {
      best2 = dist2;
      best_phi = phi;
    }
  }
  last_phi = best_phi;
  last_swim_step = step;
  last_dz_dphi = helix.dz_dphi;
  if (s) *s = step->s + helix.PathLength(best_phi);
  return best2 < 1e6 ? std::sqrt(best2) : 1000.0;
}

double DReferenceTrajectory::DistToRT(DVector3 hit, double* s, DetectorSystem_t detector) const {
  last_swim_step = nullptr;
  double min_delta2 = kOutOfRange;
  const swim_step_t* step = nullptr;
  if (Nswim_steps < 1) {
    tracking_detail::ReportNoSwimSteps(
        __FILE__, __LINE__,
        "No swim steps! You must \"Swim\" the track before calling DistToRT(...)");
  } else {
    int start = 0;
    if (detector == SYS_TOF) start = index_at_tof;
    if (detector == SYS_FCAL) start = index_at_fcal;
    if (detector == SYS_BCAL) start = index_at_bcal;
    if (start < 0) return kNaN;
    if (start < Nswim_steps) {
      const double hx = hit.X(), hy = hit.Y(), hz = hit.Z();
      const auto distance2 = [&](int i) {
        const DVector3& at = swim_steps[i].origin;
        const double dx = at.X() - hx, dy = at.Y() - hy, dz = at.Z() - hz;
        return dx * dx + dy * dy + dz * dz;
      };
      const int last = Nswim_steps - 1;
      const double first2 = distance2(start);
      const double last2 = distance2(last);
      // A point behind the step that marks its detector (the time-of-flight planes stand
      // upstream of the marker's z) is nearest to a step before it: the walk goes back from the
      // marker, where a walk onward would stop at the marker itself, too far for its helix.
      const bool behind = start > 0 && distance2(start - 1) < first2;
      const bool onward = !behind && last2 > first2;
      const int stride = onward ? 1 : -1;
      const int begin = behind || onward ? start : last;
      const int end = behind ? 0 : onward ? last : start;
      double best = 1e7;
      for (int i = begin;; i += stride) {
        const double delta2 = distance2(i);
        min_delta2 = delta2;
        if (delta2 > best) break;
        best = delta2;
        step = &swim_steps[i];
        if (i == end) break;
      }
    }
  }
  if (step) {
    last_swim_step = step;
    const LocalHelix helix(*step, q);
    const double d[3] = {hit.X() - helix.o[0], hit.Y() - helix.o[1], hit.Z() - helix.o[2]};
    double phi, dist2;
    if (helix.straight) {
      phi = Dot3(d, helix.dir);
      dist2 = Dot3(d, d) - phi * phi;
    } else {
      // In the step's frame; the bend lies along sense x sdir.
      const double x = -helix.sense * Dot3(d, helix.s);
      const double y = Dot3(d, helix.t);
      const double z = Dot3(d, helix.u);
      const double Ro = helix.Ro, dz = helix.dz_dphi;
      const double a2 = Ro * x + Ro * Ro + dz * dz;
      const auto d2 = [&](double f) {
        return 0.25 * Ro * Ro * f * f * f * f + a2 * f * f - 2.0 * (Ro * y + dz * z) * f + x * x +
               y * y + z * z;
      };
      const double p = (2.0 / 3.0) * a2 / (Ro * Ro);
      const double qq = -(Ro * y + dz * z) / (Ro * Ro);
      phi = CubicMinimum(p, qq, 0.0, true, d2);
      if (!(std::fabs(phi) < kMaxTurn)) return kNaN;
      dist2 = d2(phi);
    }
    if (s) *s = step->s + helix.PathLength(phi);
    last_phi = phi;
    last_dz_dphi = helix.dz_dphi;
    return std::sqrt(std::max(0.0, dist2));
  }
  if (s) *s = kOutOfRange;
  if (Nswim_steps > 1) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "\"hit\" passed to DistToRT(DVector3) out of range!" << std::endl;
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "hit x,y,z = " << hit.X() << ", " << hit.Y() << ", " << hit.Z()
              << "  Nswim_steps=" << Nswim_steps << "  min_delta2=" << min_delta2 << std::endl;
  }
  return kOutOfRange;
}

double DReferenceTrajectory::DistToRTwithTime(DVector3 hit, double* s, double* t,
                                              DetectorSystem_t detector) const {
  const double dist = DistToRT(hit, s, detector);
  if (s && t) {
    if (last_swim_step) {
      const double one_over_beta = std::sqrt(1.0 + mass_sq / last_swim_step->mom.Mag2());
      *t = last_swim_step->t + (*s - last_swim_step->s) * one_over_beta / kSpeedOfLight;
    } else {
      *s = *t = kOutOfRange;
    }
  }
  return dist;
}

DVector3 DReferenceTrajectory::GetLastDOCAPoint() const {
  if (!last_swim_step) {
    if (Nswim_steps < 1) return DVector3(kNaN, kNaN, kNaN);
    last_swim_step = &swim_steps[0];
    last_phi = 0.0;
  }
  const LocalHelix helix(*last_swim_step, q);
  double x[3];
  helix.Point(last_phi, x);
  return DVector3(x[0], x[1], x[2]);
}

void DReferenceTrajectory::GetLastDOCAPoint(DVector3& pos, DVector3& mom) const {
  if (!last_swim_step) {
    if (Nswim_steps < 1) {
      pos.SetXYZ(kNaN, kNaN, kNaN);
      mom.SetXYZ(kNaN, kNaN, kNaN);
      return;
    }
    last_swim_step = &swim_steps[0];
    last_phi = 0.0;
  }
  if (!std::isfinite(last_phi)) last_phi = 0.0;
  const LocalHelix helix(*last_swim_step, q);
  double x[3], p[3];
  helix.Point(last_phi, last_dz_dphi, x);
  helix.Momentum(last_phi, p);
  pos.SetXYZ(x[0], x[1], x[2]);
  mom.SetXYZ(p[0], p[1], p[2]);
}

double DReferenceTrajectory::Straw_dx(const DCoordinateSystem* wire, double radius) const {
  double s;
  const double doca = DistToRT(wire, &s);
  if (!std::isfinite(doca) || radius <= doca) return 0.0;
  DVector3 pos, mom;
  GetLastDOCAPoint(pos, mom);
  const DVector3 n = mom.Unit();
  const DVector3 A = (pos - wire->origin).Cross(wire->udir);
  const DVector3 B = n.Cross(wire->udir);
  if (B.Mag() < 1e-10) return kNaN;
  // |A + alpha B| = radius: the two crossings of the straw surface, the larger first.
  const double a = B.Mag2(), b = 2.0 * A.Dot(B), c = A.Mag2() - radius * radius;
  const double root = std::sqrt(b * b - 4.0 * a * c);
  const double alpha1 = (-b + root) / (2.0 * a);
  const double alpha2 = (-b - root) / (2.0 * a);
  DVector3 ends[2] = {pos + alpha1 * n, pos + alpha2 * n};
  const double half = 0.5 * wire->L;
  for (DVector3& end : ends) {
    const double along = (end - wire->origin).Dot(wire->udir);
    if (std::fabs(along) > half) {
      const double sign = along > 0.0 ? 1.0 : -1.0;
      end = pos + n * (((wire->origin - pos).Dot(wire->udir) + sign * half) / n.Dot(wire->udir));
    }
  }
  return (ends[0] - ends[1]).Mag();
}

jerror_t DReferenceTrajectory::BrentsAlgorithm(DVector3& pos1, DVector3& mom1, DVector3& pos2,
                                               DVector3& mom2, double ds, double q2,
                                               double& doca) const {
  constexpr double kGolden = 0.381966;
  constexpr int kMaxIterations = 20;
  DMagneticFieldStepper stepper1(bfield, q, pos1, mom1);
  DMagneticFieldStepper stepper2(bfield, q2, pos2, mom2);
  double a = std::min(0.0, -2.0 * ds);
  double b = std::max(0.0, -2.0 * ds);
  double x = -ds, w = -ds, v = -ds;
  double fx = doca, fw = doca, fv = doca;
  double e = 0.0;
  double d = 0.0;
  double u_prev = -ds;  // where both steppers stand
  for (int iter = 0; iter < kMaxIterations; iter++) {
    const double xm = 0.5 * (a + b);
    const double tol1 = 1e-4 * std::fabs(x) + 1e-10;
    const double tol2 = 2.0 * tol1;
    if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) break;
    bool golden = true;
    if (std::fabs(e) > tol1) {
      const double r = (x - w) * (fx - fv);
      double qq = (x - v) * (fx - fw);
      double pp = (x - v) * qq - (x - w) * r;
      qq = 2.0 * (qq - r);
      if (qq > 0.0) pp = -pp;
      qq = std::fabs(qq);
      const double etemp = e;
      e = d;
      if (!(std::fabs(pp) >= std::fabs(0.5 * qq * etemp) || pp <= qq * (a - x) ||
            pp >= qq * (b - x))) {
        d = pp / qq;
        const double u = x + d;
        if (u - a < tol2 || b - u < tol2) d = std::copysign(tol1, xm - x);
        golden = false;
      }
    }
    if (golden) {
      e = x >= xm ? a - x : b - x;
      d = kGolden * e;
    }
    const double u = std::fabs(d) >= tol1 ? x + d : x + std::copysign(tol1, d);
    // Both tracks advance by the same path length.
    if (u != u_prev) {  // a zero length would mean the stepper's own step
      stepper1.Step(&pos1, nullptr, u_prev - u);
      stepper2.Step(&pos2, nullptr, u_prev - u);
    }
    u_prev = u;
    const double fu = (pos1 - pos2).Mag();
    if (fu <= fx) {
      if (u >= x) {
        a = x;
      } else {
        b = x;
      }
      v = w, fv = fw;
      w = x, fw = fx;
      x = u, fx = fu;
    } else {
      if (u < x) {
        a = u;
      } else {
        b = u;
      }
      if (fu <= fw || w == x) {
        v = w, fv = fw;
        w = u, fw = fu;
      } else if (fu <= fv || v == x || v == w) {
        v = u, fv = fu;
      }
    }
  }
  stepper1.GetPosition(pos1);
  stepper2.GetPosition(pos2);
  doca = (pos1 - pos2).Mag();
  stepper1.GetMomentum(mom1);
  stepper2.GetMomentum(mom2);
  return NOERROR;
}
