// Crossings of planes and cylinders, closest approach to a line, a point or a second track, and
// the covariance carried there.
#include <DKinematicData.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <TRACKING/swimming/LocalHelix.h>

#include <cmath>
#include <iostream>
#include <limits>

using tracking_detail::Dot3;
using tracking_detail::LocalHelix;
using tracking_detail::ReportNoSwimSteps;

namespace {

constexpr double kSpeedOfLight = 29.9792;  // cm/ns
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kHelixMaxRo = 1000.0;  // cm: stiffer steps cross planes on a straight line
constexpr double kBcalZmax = 407.0;     // cm
constexpr double kBackStep = -0.5;      // cm: the walk back from the first step
constexpr double kStartDoca = 1000.0;   // cm

inline double OneOverBeta(double mass_sq, const DVector3& mom) {
  return std::sqrt(1.0 + mass_sq / mom.Mag2());
}

/// var(doca) = D^T (C1 + C2) D / doca^2 over the position blocks of two covariances.
double DocaVariance(const DVector3& D, const DMatrixDSym& c1, const DMatrixDSym* c2, double doca) {
  const double d[3] = {D.X(), D.Y(), D.Z()};
  double sum = 0.0;
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      const double c = c1(3 + i, 3 + j) + (c2 ? (*c2)(3 + i, 3 + j) : 0.0);
      sum += d[i] * d[j] * c;
    }
  }
  return sum / (doca * doca);
}

/// A step's distance from a plane along its normal n (of any length), (x_i - origin) . n: the
/// same sums as TVector3's, in plain doubles, as a walk over a swim's steps asks it of most.
class PlaneSide {
 public:
  PlaneSide(const DReferenceTrajectory& rt, const DVector3& origin, const DVector3& norm)
      : steps_(rt.swim_steps),
        o_{origin.X(), origin.Y(), origin.Z()},
        n_{norm.X(), norm.Y(), norm.Z()} {}
  double operator()(int i) const {
    const DVector3& x = steps_[i].origin;
    return (x.X() - o_[0]) * n_[0] + (x.Y() - o_[1]) * n_[1] + (x.Z() - o_[2]) * n_[2];
  }

 private:
  const DReferenceTrajectory::swim_step_t* steps_;
  double o_[3], n_[3];
};

}  // namespace

DReferenceTrajectory::swim_step_t* DReferenceTrajectory::FindPlaneCrossing(const DVector3& origin,
                                                                           DVector3 norm,
                                                                           int first_i,
                                                                           int* istep_ptr) const {
  if (istep_ptr) *istep_ptr = -1;
  if (Nswim_steps < 1) {
    ReportNoSwimSteps(
        __FILE__, __LINE__,
        "No swim steps! You must \"Swim\" the track before calling FindPlaneCrossing(...)");
    return nullptr;
  }
  norm.SetMag(1.0);
  // A step on the plane itself (a swim that restarts from a measured state there) is a change
  // of side.
  const PlaneSide dist(*this, origin, norm);
  const int last = Nswim_steps - 1;
  int answer = -1;
  if (first_i < 0 || first_i > last) return nullptr;
  if (first_i > 0 && dist(first_i) * dist(0) < 0.0) {
    // The step that marks a detector already lies beyond the plane (the wall's planes stand
    // upstream of the marker's z): the crossing is the last one before that step, where a walk
    // onward would find none and end at the last step, far from the plane.
    for (int i = first_i; i > 0; i--) {
      const double d_before = dist(i - 1), d_after = dist(i);
      if (d_before * d_after <= 0.0) {
        answer = std::fabs(d_before) < std::fabs(d_after) ? i - 1 : i;
        break;
      }
    }
  } else if (std::fabs(dist(last)) > std::fabs(dist(first_i))) {
    double prev = 1e6;
    for (int i = first_i; i <= last; i++) {
      const double d = dist(i);
      if (prev * d <= 0.0 && i > 0) {
        answer = std::fabs(prev) > std::fabs(d) ? i : i - 1;
        break;
      }
      if (i == last) {
        answer = i;
        break;
      }
      prev = d;
    }
  } else {
    double prev = 1e6;
    for (int i = last; i >= 0; i--) {
      const double d = dist(i);
      if (prev * d <= 0.0 && i < last) {
        answer = std::fabs(d) < std::fabs(prev) ? i : i + 1;
        break;
      }
      if (i == 0) {
        answer = 0;
        break;
      }
      prev = d;
    }
  }
  if (istep_ptr) *istep_ptr = answer;
  return answer >= 0 ? &swim_steps[answer] : nullptr;
}

DReferenceTrajectory::swim_step_t* DReferenceTrajectory::FindFirstPlaneCrossing(
    const DVector3& origin, const DVector3& norm, int first_i) const {
  if (first_i < 0 || first_i >= Nswim_steps) return nullptr;
  const PlaneSide side(*this, origin, norm);
  double before = side(first_i);
  for (int i = first_i + 1; i < Nswim_steps; ++i) {
    const double after = side(i);
    if (before * after <= 0.0) return &swim_steps[std::fabs(before) < std::fabs(after) ? i - 1 : i];
    before = after;
  }
  return nullptr;
}

jerror_t DReferenceTrajectory::GetIntersectionWithPlane(const DVector3& origin,
                                                        const DVector3& norm, DVector3& pos,
                                                        double* s, double* t,
                                                        DetectorSystem_t detector) const {
  DVector3 p_at_intersection;
  return GetIntersectionWithPlane(origin, norm, pos, p_at_intersection, s, t, detector);
}

jerror_t DReferenceTrajectory::GetIntersectionWithPlane(const DVector3& origin,
                                                        const DVector3& norm, DVector3& pos,
                                                        DVector3& p_at_intersection, double* s,
                                                        double* t,
                                                        DetectorSystem_t detector) const {
  pos.SetXYZ(0, 0, 0);
  p_at_intersection.SetXYZ(0, 0, 0);
  if (s) *s = 0.0;
  if (t) *t = 0.0;
  if (Nswim_steps < 1) return VALUE_OUT_OF_RANGE;
  int first_i = 0;
  if (detector == SYS_TOF) first_i = index_at_tof;
  if (detector == SYS_FCAL) first_i = index_at_fcal;
  if (first_i < 0 || first_i >= Nswim_steps) return VALUE_OUT_OF_RANGE;
  // A plane the swim does not reach has every step strictly on one side. (A test of z alone
  // would refuse the paddle planes of the start counter, anchored downstream of the target, to
  // every track that swims upstream.) A curling track can cross a plane and come back to the side
  // it started on: its crossing is the first change of side.
  const PlaneSide side(*this, origin, norm);
  const double first_side = side(0);
  const double last_side = side(Nswim_steps - 1);
  const swim_step_t* step = nullptr;
  if (detector == SYS_START || (first_side > 0 && last_side > 0) ||
      (first_side < 0 && last_side < 0)) {
    step = FindFirstPlaneCrossing(origin, norm, first_i);
    if (!step) return VALUE_OUT_OF_RANGE;
  } else {
    step = FindPlaneCrossing(origin, norm, first_i);
  }
  if (!step) {
    std::cerr << __FILE__ << ":" << __LINE__ << " "
              << "Could not find closest swim step!" << std::endl;
    return RESOURCE_UNAVAILABLE;
  }

  const LocalHelix helix(*step, q);
  double n[3], po[3];
  LocalHelix::Load(norm, n);
  LocalHelix::Load(origin, po);
  const double to_plane[3] = {helix.o[0] - po[0], helix.o[1] - po[1], helix.o[2] - po[2]};
  double phi = kNaN;
  if (!helix.straight && step->Ro < kHelixMaxRo) {
    // a phi^2 + b phi + c = 0 along the local helix.
    const double a = helix.Quadratic(n);
    const double b = helix.Linear(n);
    const double c = Dot3(to_plane, n);
    const double root = std::sqrt(b * b - 4.0 * a * c);
    const double phi_1 = (root - b) / (2.0 * a);
    const double phi_2 = (-b - root) / (2.0 * a);
    const bool ok1 = std::isfinite(phi_1), ok2 = std::isfinite(phi_2);
    if (ok1 && ok2) {
      phi = std::fabs(phi_1) < std::fabs(phi_2) ? phi_1 : phi_2;
    } else if (ok1) {
      phi = phi_1;
    } else if (ok2) {
      phi = phi_2;
    }
  }
  double ds;
  if (std::isfinite(phi)) {
    double x[3];
    helix.Point(phi, x);
    pos.SetXYZ(x[0], x[1], x[2]);
    ds = helix.PathLength(phi);
  } else {
    // The straight line along the step's momentum to the plane itself.
    const double along = Dot3(helix.dir, n);
    const double h = -Dot3(to_plane, n) / along;
    if (!std::isfinite(h)) return VALUE_OUT_OF_RANGE;  // parallel to the plane
    pos.SetXYZ(helix.o[0] + h * helix.dir[0], helix.o[1] + h * helix.dir[1],
               helix.o[2] + h * helix.dir[2]);
    ds = h;
  }
  p_at_intersection = step->mom;
  if (s) *s = step->s + ds;
  if (t) *t = step->t + ds * OneOverBeta(mass_sq, step->mom) / kSpeedOfLight;
  return NOERROR;
}

jerror_t DReferenceTrajectory::GetIntersectionWithRadius(double R, DVector3& mypos, double* s,
                                                         double* t,
                                                         DVector3* p_at_intersection) const {
  mypos.SetXYZ(kNaN, kNaN, kNaN);
  if (p_at_intersection) p_at_intersection->SetXYZ(kNaN, kNaN, kNaN);
  const auto zero_times = [&] {
    if (s) *s = 0.0;
    if (t) *t = 0.0;
  };
  if (Nswim_steps < 1) {
    ReportNoSwimSteps(
        __FILE__, __LINE__,
        "No swim steps! You must \"Swim\" the track before calling GetIntersectionWithRadius(...)");
    zero_times();
    return VALUE_OUT_OF_RANGE;
  }
  // The first crossing outwards: a track that curls back inside R, as a slow one of small
  // transverse momentum does within the chambers, still crossed it on its way out.
  if (swim_steps[0].origin.Perp() > R) {
    zero_times();
    return VALUE_OUT_OF_RANGE;
  }
  int found = -1;
  for (int i = 0; i < Nswim_steps; i++) {
    if (swim_steps[i].origin.Perp() > R) {
      found = i;
      break;
    }
    if (swim_steps[i].origin.Z() > kBcalZmax) break;
  }
  if (found < 1) {
    zero_times();
    return VALUE_OUT_OF_RANGE;
  }
  const swim_step_t& before = swim_steps[found - 1];
  const swim_step_t& after = swim_steps[found];
  if (p_at_intersection) *p_at_intersection = before.mom;
  const double x1[2] = {before.origin.X(), before.origin.Y()};
  const double dx[2] = {after.origin.X() - x1[0], after.origin.Y() - x1[1]};
  const double a = dx[0] * dx[0] + dx[1] * dx[1];
  const double b = 2.0 * (x1[0] * dx[0] + x1[1] * dx[1]);
  const double c = x1[0] * x1[0] + x1[1] * x1[1] - R * R;
  const double root = std::sqrt(b * b - 4.0 * a * c);
  double alpha = (-b + root) / (2.0 * a);
  if (alpha < 0.0 || alpha > 1.0) alpha = (-b - root) / (2.0 * a);
  if (!std::isfinite(alpha)) return VALUE_OUT_OF_RANGE;
  const DVector3 chord = after.origin - before.origin;
  mypos = before.origin + alpha * chord;
  const double L = chord.Mag();
  if (s) *s = after.s - L * (1.0 - alpha);
  if (t) *t = after.t - L * (1.0 - alpha) * OneOverBeta(mass_sq, after.mom) / kSpeedOfLight;
  return NOERROR;
}

jerror_t DReferenceTrajectory::FindPOCAtoLine(const DVector3& origin, const DVector3& dir,
                                              const DMatrixDSym* covline, DKinematicData* track_kd,
                                              DVector3& commonpos, double& doca,
                                              double& var_doca) const {
  DMatrixDSym cov(7);
  if (track_kd) cov = track_kd->errorMatrix();
  doca = kStartDoca;
  const double charge = q;
  DVector3 oldpos, oldmom;
  DVector3 point = origin;
  const double pscale = dir.Mag();
  const bool move_along_line = pscale > 0.0;
  double s = -1.0;
  double tflight = 0.0;
  if (Nswim_steps >= 2) {
    int i = 0;
    bool left = false;
    for (; i < Nswim_steps - 1; i++) {
      const swim_step_t& step = swim_steps[i];
      const double new_doca = (step.origin - point).Mag();
      if (new_doca > doca) {
        left = true;
        break;
      }
      if (move_along_line) {
        point += dir * (1.0 / pscale);
        s += 1.0;
      }
      PropagateCovariance(swim_steps[i + 1].s - step.s, charge, mass_sq, step.mom, step.origin,
                          step.B, cov);
      oldpos = step.origin;
      oldmom = step.mom;
      tflight = step.t;
      doca = new_doca;
    }
    if (left) {
      if (i == 1) {
        // The first step was the closest: walk back from it.
        if (track_kd) cov = track_kd->errorMatrix();
        DMagneticFieldStepper stepper(bfield, charge, swim_steps[0].origin, swim_steps[0].mom);
        tflight = 0.0;
        DVector3 mom = swim_steps[0].mom;
        for (int k = 0; k < 100; k++) {
          DVector3 stepped, B;
          const double ds = stepper.Step(&stepped, &B, kBackStep);
          const double new_doca = (stepped - point).Mag();
          if (new_doca > doca) break;
          if (track_kd) PropagateCovariance(ds, charge, mass_sq, mom, oldpos, B, cov);
          oldpos = stepped;
          doca = new_doca;
          tflight += ds * OneOverBeta(mass_sq, mom) / kSpeedOfLight;
          stepper.GetMomentum(mom);
          oldmom = mom;
          if (move_along_line) {
            point -= dir * (1.0 / pscale);
            s -= 1.0;
          }
        }
      }
      if (track_kd) {
        track_kd->setErrorMatrix(cov);
        track_kd->setMomentum(oldmom);
        track_kd->setPosition(oldpos);
        track_kd->setTime(track_kd->time() + tflight);
      }
      const DVector3 D = oldpos - point;
      if (covline) {
        DMatrixDSym cov2(*covline);
        if (move_along_line) {
          for (int k = 0; k < 3; k++) {
            cov2(3 + k, 3 + k) = s * s * cov2(k, k) + 2.0 * s * cov2(k, 3 + k) + cov2(3 + k, 3 + k);
          }
        }
        var_doca = DocaVariance(D, cov, &cov2, doca);
      } else {
        var_doca = DocaVariance(D, cov, nullptr, doca);
      }
    }
  }
  commonpos = 0.5 * (oldpos + point);
  return NOERROR;
}

jerror_t DReferenceTrajectory::FindPOCAtoPoint(const DVector3& point, const DMatrixDSym* covpoint,
                                               DKinematicData* track_kd, double& doca,
                                               double& var_doca) const {
  if (!track_kd) return RESOURCE_UNAVAILABLE;
  DVector3 commonpos;
  return FindPOCAtoLine(point, DVector3(0, 0, 0), covpoint, track_kd, commonpos, doca, var_doca);
}

jerror_t DReferenceTrajectory::IntersectTracks(const DReferenceTrajectory* rt2,
                                               DKinematicData* track1_kd, DKinematicData* track2_kd,
                                               DVector3& pos, double& doca,
                                               double& var_doca) const {
  const bool with_kd = track1_kd && track2_kd;
  DMatrixDSym cov1(7), cov2(7);
  if (with_kd) {
    cov1 = track1_kd->errorMatrix();
    cov2 = track2_kd->errorMatrix();
  }
  const double q1 = q, q2 = rt2->q;
  const double mass_sq1 = mass_sq, mass_sq2 = rt2->mass_sq;
  doca = kStartDoca;
  if (Nswim_steps < 2 || rt2->Nswim_steps < 2) return NOERROR;

  double tflight1 = 0.0, tflight2 = 0.0;
  int i = 0;
  for (;; i++) {
    const swim_step_t& a = swim_steps[i];
    const swim_step_t& b = rt2->swim_steps[i];
    const double new_doca = (a.origin - b.origin).Mag();
    if (new_doca > doca) break;
    if (with_kd) {
      PropagateCovariance(swim_steps[i + 1].s - a.s, q1, mass_sq1, a.mom, a.origin, a.B, cov1);
      PropagateCovariance(rt2->swim_steps[i + 1].s - b.s, q2, mass_sq2, b.mom, b.origin, b.B, cov2);
    }
    tflight1 = a.t;
    tflight2 = b.t;
    doca = new_doca;
    if (i + 1 >= Nswim_steps - 1 || i + 1 >= rt2->Nswim_steps - 1) return NOERROR;
  }
  if (i == 0) return NOERROR;  // even the first pair lies more than 1000 cm apart

  DVector3 pos1 = swim_steps[i - 1].origin, mom1 = swim_steps[i - 1].mom;
  DVector3 pos2 = rt2->swim_steps[i - 1].origin, mom2 = rt2->swim_steps[i - 1].mom;
  if (i == 1) {
    // The first pair was the closest: walk both back inside the tracking volume.
    if (with_kd) {
      cov1 = track1_kd->errorMatrix();
      cov2 = track2_kd->errorMatrix();
    }
    DMagneticFieldStepper stepper1(bfield, q1, pos1, mom1);
    DMagneticFieldStepper stepper2(rt2->bfield, q2, pos2, mom2);
    tflight1 = tflight2 = 0.0;
    const auto inside = [](const DVector3& x) {
      return x.Z() >= 0.0 && x.Z() <= 400.0 && x.Perp() <= 65.0;
    };
    constexpr int kMaxBackSteps = 2000;  // 10 m of path: a track at rest does not move
    for (int k = 0; k < kMaxBackSteps && inside(pos1) && inside(pos2); k++) {
      const DVector3 old1 = pos1, old2 = pos2;
      DVector3 B1, B2;
      const double ds1 = stepper1.Step(&pos1, &B1, kBackStep);
      const double ds2 = stepper2.Step(&pos2, &B2, kBackStep);
      const double new_doca = (pos1 - pos2).Mag();
      if (new_doca > doca) {
        pos1 = old1;
        pos2 = old2;
        break;
      }
      if (with_kd) {
        PropagateCovariance(ds1, q1, mass_sq1, mom1, old1, B1, cov1);
        PropagateCovariance(ds2, q2, mass_sq2, mom2, old2, B2, cov2);
      }
      doca = new_doca;
      tflight1 += ds1 * OneOverBeta(mass_sq1, mom1) / kSpeedOfLight;
      tflight2 += ds2 * OneOverBeta(mass_sq2, mom2) / kSpeedOfLight;
      stepper1.GetMomentum(mom1);
      stepper2.GetMomentum(mom2);
    }
  }
  BrentsAlgorithm(pos1, mom1, pos2, mom2, 0.5, q2, doca);
  pos = 0.5 * (pos1 + pos2);
  if (with_kd) {
    track1_kd->setErrorMatrix(cov1);
    track1_kd->setMomentum(mom1);
    track1_kd->setPosition(pos1);
    track1_kd->setTime(track1_kd->time() + tflight1 +
                       0.5 * OneOverBeta(mass_sq1, mom1) / kSpeedOfLight);
    track2_kd->setErrorMatrix(cov2);
    track2_kd->setMomentum(mom2);
    track2_kd->setPosition(pos2);
    track2_kd->setTime(track2_kd->time() + tflight2 +
                       0.5 * OneOverBeta(mass_sq2, mom2) / kSpeedOfLight);
    var_doca = DocaVariance(pos1 - pos2, cov1, &cov2, doca);
  }
  return NOERROR;
}
