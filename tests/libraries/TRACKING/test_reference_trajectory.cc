// The reference trajectory against the analytic helix in a uniform field and the straight line
// without field: swims, wire and point distances, crossings, the covariance step, and the
// bookkeeping of the swim, and the release of pooled trajectories' steps.
#include "HelixTruth.h"

#include <DCoordinateSystem.h>
#include <DKinematicData.h>
#include <MOTA/JApplication.h>
#include <TRACKING/fitting/TrajectoryPool.h>
#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/DReferenceTrajectory.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>

#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

using namespace swim_test;

namespace {

constexpr double kMicron = 1e-4;  // cm
constexpr double kC = 29.9792;    // cm/ns

DVector3 Along(double p, double theta, double phi) {
  DVector3 v;
  v.SetMagThetaPhi(p, theta, phi);
  return v;
}

/// A wire through `centre` along `dir`, of length L, with a right-handed frame.
DCoordinateSystem Wire(const DVector3& centre, const DVector3& dir, double L = 150.0) {
  DCoordinateSystem w;
  w.origin = centre;
  w.udir = dir.Unit();
  w.sdir = w.udir.Orthogonal().Unit();
  w.tdir = w.udir.Cross(w.sdir);
  w.L = L;
  return w;
}

struct Track {
  DVector3 x0, p0;
};

/// Slow forward tracks that curl through several turns in the uniform field of each sign case
/// before a plane at z = kCurlerPlaneZ (cm), with the errors of their start state (GeV/c, cm);
/// f(field, sign case, track, state (px, py, pz, x, y, z)) judges each.
constexpr double kCurlerPlaneZ = 400.0;
const double kCurlerSigma[7] = {2e-3, 3e-3, 4e-3, 0.1, 0.2, 0.3, 0.0};
template <class F>
void ForEachCurler(const F& f) {
  const DVector3 x0(0.3, -0.2, 65.0);
  const Track tracks[] = {{x0, Along(0.3, 0.1, 0.4)}, {x0, Along(0.5, 0.35, -2.0)}};
  for (const SignCase& c : kSignCases) {
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    for (const Track& track : tracks) {
      SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz << " p=" << track.p0.Mag());
      const double state[6] = {track.p0.X(), track.p0.Y(), track.p0.Z(),
                               track.x0.X(), track.x0.Y(), track.x0.Z()};
      f(field, c, track, state);
    }
  }
}

/// The derivative of f by component j of the state (px, py, pz, x, y, z), GeV/c and cm, from
/// central differences of 1e-5 GeV/c and 1e-3 cm.
template <class F>
auto CentralDifference(const double* state, int j, const F& f) {
  double up[6], down[6];
  std::copy(state, state + 6, up);
  std::copy(state, state + 6, down);
  const double h = j < 3 ? 1e-5 : 1e-3;
  up[j] += h;
  down[j] -= h;
  return (f(up) - f(down)) * (1.0 / (2 * h));
}

/// A track swum in the uniform field of a sign case, with its helix.
struct SwumHelix {
  SwumHelix(const Track& track, const SignCase& c)
      : field(0.0, 0.0, c.Bz), truth(track.x0, track.p0, c.q, c.Bz), rt(&field) {
    rt.Swim(track.x0, track.p0, c.q);
  }
  DMagneticFieldMapConst field;
  HelixTruth truth;
  DReferenceTrajectory rt;
};

}  // namespace

// Swim over a metre, through a track's whole swim: every step on the helix within 10 um, the
// time from the speed of the trajectory's mass.
TEST(ReferenceTrajectory, SwimStaysOnTheHelix) {
  const Track tracks[] = {{DVector3(0.1, -0.2, 65), Along(0.3, 1.4, 0.5)},
                          {DVector3(0, 0, 65), Along(1.0, 0.3, -2.0)},
                          {DVector3(0, 0, 60), Along(2.0, 1.0, 3.0)}};
  for (const SignCase& c : kSignCases) {
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    for (const Track& track : tracks) {
      SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz << " p=" << track.p0.Mag());
      DReferenceTrajectory rt(&field);
      rt.Swim(track.x0, track.p0, c.q, nullptr, 100.0);
      ASSERT_GT(rt.Nswim_steps, 30);
      EXPECT_EQ(rt.q, static_cast<float>(c.q));
      const HelixTruth truth(track.x0, track.p0, c.q, c.Bz);
      const double one_over_beta = std::sqrt(1.0 + rt.GetMass() * rt.GetMass() / track.p0.Mag2());
      double worst = 0;
      for (int i = 0; i < rt.Nswim_steps; i++) {
        const auto& step = rt.swim_steps[i];
        worst = std::max(worst, (step.origin - truth.Position(step.s)).Mag());
        EXPECT_LT((step.mom - truth.Momentum(step.s)).Mag(), 1e-6 * track.p0.Mag());
        EXPECT_NEAR(step.t, step.s * one_over_beta / kC, 1e-9);
        EXPECT_NEAR(step.tdir.Dot(step.mom), step.mom.Perp(), 1e-9) << "tdir along pt";
      }
      EXPECT_LT(worst, 10 * kMicron);
      EXPECT_GE(rt.swim_steps[rt.Nswim_steps - 1].s + 3.0, 100.0);
    }
  }
}

// The light swim records the frame of each step's own position and momentum.
TEST(ReferenceTrajectory, FastSwimRecordsEachStepsFrame) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    DReferenceTrajectory rt(&field);
    const DVector3 x0(0, 0, 65), p0 = Along(0.5, 1.0, 0.2);
    rt.FastSwim(x0, p0, c.q, 100.0, 0.0, 370.0);
    ASSERT_GT(rt.Nswim_steps, 10);
    const HelixTruth truth(x0, p0, c.q, c.Bz, kPtPerTeslaCm);
    for (int i = 0; i < rt.Nswim_steps; i++) {
      const auto& step = rt.swim_steps[i];
      EXPECT_NEAR(step.tdir.Dot(step.mom.Unit()), step.mom.Unit().Perp(), 1e-12) << "step " << i;
      EXPECT_NEAR(step.sdir.Dot(step.mom), 0.0, 1e-12) << "step " << i;
      EXPECT_NEAR(step.B.Z(), c.Bz, 1e-12);
      // The chord of each rotation step is shorter than its arc by ds theta^2 / 8.
      EXPECT_LT((step.origin - truth.Position(step.s)).Mag(), 0.05) << "step " << i;
    }
  }
}

// Wires of every orientation a chamber has, at several distances from the track, on either
// side: the distance and the path length against the helix's closest approach.
TEST(ReferenceTrajectory, WireDistancesAgreeWithTheHelix) {
  const Track track{DVector3(0.2, 0.1, 65), Along(0.3, 1.3, 0.8)};
  for (const SignCase& c : kSignCases) {
    SwumHelix swum(track, c);
    const HelixTruth& truth = swum.truth;
    DReferenceTrajectory& rt = swum.rt;
    ASSERT_GT(rt.Nswim_steps, 10);
    for (double s_wire : {12.3, 25.0, 41.7}) {
      const DVector3 at = truth.Position(s_wire);
      const DVector3 out = DVector3(at.X(), at.Y(), 0).Unit();
      for (double offset : {-0.7, -0.2, 0.05, 0.4}) {
        for (double stereo : {0.0, 0.1, -0.1}) {
          SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz << " s=" << s_wire
                                          << " offset=" << offset << " stereo=" << stereo);
          const DVector3 centre = at + offset * out;
          const DVector3 dir = DVector3(0, 0, 1) + stereo * DVector3(0, 0, 1).Cross(out);
          const DCoordinateSystem wire = Wire(centre, dir);
          const double s_true = truth.ClosestToLine(wire.origin, wire.udir, s_wire - 5, s_wire + 5);
          const DVector3 d = truth.Position(s_true) - wire.origin;
          const double doca_true = std::sqrt(d.Mag2() - std::pow(d.Dot(wire.udir), 2));
          double s = 0;
          const double doca = rt.DistToRT(&wire, &s);
          EXPECT_NEAR(doca, doca_true, 20 * kMicron);
          EXPECT_NEAR(s, s_true, 100 * kMicron);
          // The remembered point is the helix point there, moving with the helix.
          DVector3 pos, mom;
          rt.GetLastDOCAPoint(pos, mom);
          EXPECT_LT((pos - truth.Position(s)).Mag(), 20 * kMicron);
          EXPECT_LT((mom - truth.Momentum(s)).Mag(), 1e-5);
          EXPECT_LT((rt.GetLastDOCAPoint() - pos).Mag(), 1e-9);
          EXPECT_NEAR(rt.GetLastDistAlongWire(), (pos - wire.origin).Dot(wire.udir), 20 * kMicron);
        }
      }
    }
  }
}

// Without field the track is a straight line whatever its direction.
TEST(ReferenceTrajectory, WithoutFieldDistancesAreThoseOfTheLine) {
  const DMagneticFieldMapNoField field;
  const DVector3 x0(1.0, -2.0, 50.0), p0(0.6, 0.3, 0.9);
  DReferenceTrajectory rt(&field);
  rt.Swim(x0, p0, 1.0);
  ASSERT_GT(rt.Nswim_steps, 10);
  const DVector3 n = p0.Unit();
  const DCoordinateSystem wire = Wire(DVector3(20.0, 5.0, 60.0), DVector3(0.1, 0, 1));
  const HelixTruth line(x0, p0, 0.0, 0.0);
  const double s_true = line.ClosestToLine(wire.origin, wire.udir, 0.0, 80.0);
  const DVector3 d = line.Position(s_true) - wire.origin;
  double s = 0;
  EXPECT_NEAR(rt.DistToRT(&wire, &s), std::sqrt(d.Mag2() - std::pow(d.Dot(wire.udir), 2)), 1e-6);
  EXPECT_NEAR(s, s_true, 1e-5);
  DVector3 pos, mom;
  rt.GetLastDOCAPoint(pos, mom);
  EXPECT_LT((pos - line.Position(s_true)).Mag(), 1e-5);
  EXPECT_LT((mom - p0).Mag(), 1e-12);

  const DVector3 hit = x0 + 30.0 * n + DVector3(0.3, -0.6, 0.0).Cross(n);
  double t = 0;
  EXPECT_NEAR(rt.DistToRTwithTime(hit, &s, &t), DVector3(0.3, -0.6, 0.0).Cross(n).Mag(), 1e-9);
  EXPECT_NEAR(s, 30.0, 1e-9);
  EXPECT_NEAR(t, 30.0 * std::sqrt(1 + rt.GetMass() * rt.GetMass() / p0.Mag2()) / kC, 1e-9);

  // A tilted plane is crossed where the line meets it, not at its origin's z.
  const DVector3 origin(40.0, 0.0, 80.0), norm(1.0, 0.0, 0.3);
  DVector3 crossing, p_at;
  ASSERT_EQ(rt.GetIntersectionWithPlane(origin, norm, crossing, p_at, &s, nullptr), NOERROR);
  const double h = (origin - x0).Dot(norm) / n.Dot(norm);
  EXPECT_LT((crossing - (x0 + h * n)).Mag(), 1e-9);
  EXPECT_NEAR(s, h, 1e-9);
}

TEST(ReferenceTrajectory, PointDistancesAgreeWithTheHelix) {
  const Track track{DVector3(0, 0, 65), Along(0.8, 0.6, 2.2)};
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    SwumHelix swum(track, c);
    const HelixTruth& truth = swum.truth;
    DReferenceTrajectory& rt = swum.rt;
    for (double s_hit : {20.0, 77.7, 150.2}) {
      const DVector3 at = truth.Position(s_hit);
      const DVector3 side = truth.Direction(s_hit).Orthogonal().Unit();
      const DVector3 hit = at + 1.5 * side;
      double s = 0, t = 0;
      EXPECT_NEAR(rt.DistToRTwithTime(hit, &s, &t), 1.5, 20 * kMicron);
      EXPECT_NEAR(s, s_hit, 100 * kMicron);
      EXPECT_LT((rt.GetLastDOCAPoint() - at).Mag(), 20 * kMicron);
    }
    // Far beyond the trajectory, and for a detector the swim never reached.
    double s = 0;
    EXPECT_EQ(rt.DistToRT(DVector3(0, 0, -5000), &s), 1e6);
    EXPECT_EQ(s, 1e6);
    if (rt.index_at_bcal < 0) {
      EXPECT_TRUE(std::isnan(rt.DistToRT(truth.Position(20), &s, SYS_BCAL)));
    }
  }
}

// Planes and cylinders: the crossing of the helix, for both charges and fields.
TEST(ReferenceTrajectory, CrossingsAgreeWithTheHelix) {
  const Track track{DVector3(0.3, 0, 65), Along(0.4, 0.5, 1.0)};
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    SwumHelix swum(track, c);
    const HelixTruth& truth = swum.truth;
    DReferenceTrajectory& rt = swum.rt;
    const DVector3 origin(0, 0, 150), norm(0.2, -0.1, 1.0);
    const double s_true = HelixTruth::Root(
        [&](double s) { return norm.Dot(truth.Position(s) - origin); }, 1.0, 200.0);
    DVector3 pos, mom;
    double s = 0, t = 0;
    ASSERT_EQ(rt.GetIntersectionWithPlane(origin, norm, pos, mom, &s, &t), NOERROR);
    EXPECT_LT((pos - truth.Position(s_true)).Mag(), 20 * kMicron);
    EXPECT_NEAR(s, s_true, 100 * kMicron);

    const double s_r = HelixTruth::Root([&](double s) { return truth.Position(s).Perp() - 12.0; },
                                        0.0, truth.Radius() * 1.5);
    ASSERT_EQ(rt.GetIntersectionWithRadius(12.0, pos, &s, &t, &mom), NOERROR);
    EXPECT_NEAR(pos.Perp(), 12.0, 1e-9);
    // Interpolated on the chord of the neighbouring steps.
    EXPECT_LT((pos - truth.Position(s_r)).Mag(), 0.02);
    EXPECT_NEAR(s, s_r, 0.02);

    EXPECT_EQ(rt.GetIntersectionWithPlane(DVector3(0, 0, 5000), norm, pos, &s), VALUE_OUT_OF_RANGE);
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(rt.GetIntersectionWithRadius(1e4, pos, &s, &t), VALUE_OUT_OF_RANGE);
  }
}

// A slow forward track curls about the beam: it crosses a plane along the beam (a start-counter
// paddle's) and, within a turn, comes back to the side it started on. Its crossing is the first
// one; a plane on the far side, beyond the circle, is never reached.
TEST(ReferenceTrajectory, ACurlingTrackMeetsAPlaneItCrossesAndLeaves) {
  constexpr double kPi = 3.14159265358979323846;
  const Track track{DVector3(0, 0, 65), Along(0.5, 0.1, 0.0)};
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const HelixTruth truth(track.x0, track.p0, c.q, c.Bz);
    DReferenceTrajectory rt(&field);
    const double turn = 2.0 * kPi * truth.Radius() * track.p0.Mag() / track.p0.Perp();
    rt.Swim(track.x0, track.p0, c.q, nullptr, 0.9 * turn);
    const double side = truth.Position(0.5 * turn).Y() > 0.0 ? 1.0 : -1.0;
    const DVector3 origin(0, 5.0 * side, 65), norm(0, side, 0);
    const double s_true = HelixTruth::Root(
        [&](double s) { return norm.Dot(truth.Position(s) - origin); }, 0.0, 0.5 * turn);
    DVector3 pos, mom;
    double s = 0, t = 0;
    ASSERT_EQ(rt.GetIntersectionWithPlane(origin, norm, pos, mom, &s, &t), NOERROR);
    EXPECT_LT((pos - truth.Position(s_true)).Mag(), 20 * kMicron);
    EXPECT_NEAR(s, s_true, 100 * kMicron);
    EXPECT_EQ(rt.GetIntersectionWithPlane(-origin + DVector3(0, 0, 130), -norm, pos, mom, &s, &t),
              VALUE_OUT_OF_RANGE);
  }
}

// A swim that goes on past a turn meets a plane along the beam (a start-counter paddle's) again
// on its next turn, and ends just beyond it, nearer to it than its start. The start counter's
// lookups (SYS_START) take the track's first crossing all the same: the point, path and flight
// time of the helix there, and the covariance and flight-time variances of a swim that ends
// within the first turn and so crosses the plane once.
TEST(ReferenceTrajectory, TheStartCountersLookupsTakeTheFirstCrossingOfALongSwim) {
  constexpr double kPi = 3.14159265358979323846;
  constexpr double kBeyondLastCrossing = 1.0;  // cm of path
  const Track track{DVector3(0.3, -0.2, 65), Along(0.3, 0.35, 0.4)};
  const DVector3 light_path(0.0, 0.0, 0.06);  // ns/cm
  DMatrixDSym cov(7);
  for (int i = 0; i < 7; i++)
    cov(i, i) = kCurlerSigma[i] * kCurlerSigma[i];
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const HelixTruth truth(track.x0, track.p0, c.q, c.Bz);
    const double turn = 2.0 * kPi * truth.Radius() * track.p0.Mag() / track.p0.Perp();
    // The plane across the circle's diameter from the start, half-way along it.
    DVector3 across = truth.Position(0.5 * turn) - track.x0;
    across.SetZ(0.0);
    const DVector3 origin = track.x0 + 0.5 * across, norm = across.Unit();
    const auto side = [&](double s) { return norm.Dot(truth.Position(s) - origin); };
    const double s_first = HelixTruth::Root(side, 0.0, 0.5 * turn);
    const double s_back = HelixTruth::Root(side, 0.5 * turn, turn);
    const double s_again = HelixTruth::Root(side, turn, 1.5 * turn);

    DReferenceTrajectory long_swim(&field), first_turn(&field);
    long_swim.Swim(track.x0, track.p0, c.q, &cov, s_again + kBeyondLastCrossing);
    first_turn.Swim(track.x0, track.p0, c.q, &cov, 0.5 * (s_first + s_back));
    ASSERT_TRUE(long_swim.SwumWithCovariance());

    DVector3 pos, mom;
    double s = 0, t = 0;
    ASSERT_EQ(long_swim.GetIntersectionWithPlane(origin, norm, pos, mom, &s, &t, SYS_START),
              NOERROR);
    const double mass_sq = long_swim.GetMass() * long_swim.GetMass();
    const double v = kC * track.p0.Mag() / std::sqrt(track.p0.Mag2() + mass_sq);
    EXPECT_LT((pos - truth.Position(s_first)).Mag(), 20 * kMicron);
    EXPECT_NEAR(s, s_first, 100 * kMicron);
    EXPECT_NEAR(t, s_first / v, 100 * kMicron / v);

    DMatrixRC<3, 3> carried, once;
    ASSERT_TRUE(long_swim.GetPlaneCrossingCovariance(origin, norm, carried, SYS_START));
    ASSERT_TRUE(first_turn.GetPlaneCrossingCovariance(origin, norm, once));
    for (int a = 0; a < 3; a++) {
      for (int b = 0; b < 3; b++)
        EXPECT_NEAR(carried(a, b), once(a, b), 1e-9 + 1e-6 * std::fabs(once(a, b)));
    }
    for (const DVector3& weight : {DVector3(0, 0, 0), light_path}) {
      double carried_time = 0, once_time = 0;
      ASSERT_TRUE(
          long_swim.GetPlaneCrossingTimeVariance(origin, norm, weight, carried_time, SYS_START));
      ASSERT_TRUE(first_turn.GetPlaneCrossingTimeVariance(origin, norm, weight, once_time));
      EXPECT_NEAR(carried_time, once_time, 1e-6 * once_time) << weight.Z();
    }
  }
}

// A slow track from the beam line curls back inside a cylinder it crossed on its way out, as a
// chamber track of small transverse momentum does: the swim ends inside the cylinder, yet the
// crossing is the outward one, with the momentum there. A cylinder beyond the circle's
// diameter is never reached.
TEST(ReferenceTrajectory, ACurlingTrackMeetsACylinderItCrossesAndLeaves) {
  constexpr double kPi = 3.14159265358979323846;
  const Track track{DVector3(0, 0, 65), Along(0.5, 0.1, 0.0)};
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    SwumHelix swum(track, c);
    const HelixTruth& truth = swum.truth;
    DReferenceTrajectory& rt = swum.rt;
    const double turn = 2.0 * kPi * truth.Radius() * track.p0.Mag() / track.p0.Perp();
    rt.Swim(track.x0, track.p0, c.q, nullptr, 0.9 * turn);
    const double radius = truth.Radius();
    ASSERT_LT(rt.swim_steps[rt.Nswim_steps - 1].origin.Perp(), radius);
    const double s_true = HelixTruth::Root(
        [&](double s) { return truth.Position(s).Perp() - radius; }, 0.0, 0.5 * turn);
    DVector3 pos, mom;
    double s = 0, t = 0;
    ASSERT_EQ(rt.GetIntersectionWithRadius(radius, pos, &s, &t, &mom), NOERROR);
    EXPECT_NEAR(pos.Perp(), radius, 1e-9);
    EXPECT_LT((pos - truth.Position(s_true)).Mag(), 0.02);
    EXPECT_NEAR(s, s_true, 0.02);
    EXPECT_LT((mom - truth.Momentum(s_true)).Mag(), 0.02 * track.p0.Mag());
    EXPECT_EQ(rt.GetIntersectionWithRadius(2.5 * radius, pos, &s, &t), VALUE_OUT_OF_RANGE);
    EXPECT_EQ(s, 0.0);
  }
}

// One covariance step is the linear map of a short step of the swim: the Jacobian it applies
// agrees with central differences of the stepper's transport, to the first order in the turning
// angle (0.006 rad) that a straight step keeps.
TEST(ReferenceTrajectory, CovarianceStepAgreesWithFiniteDifferences) {
  const double mass = 0.13957;
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const UniformField field(0.4 * c.Bz, -0.3 * c.Bz, c.Bz);  // along no axis
    const double ds = 0.5;
    const DVector3 x0(20.0, 10.0, 80.0), p0 = Along(0.5, 1.0, 0.7);
    // State (px, py, pz, x, y, z, t) after a step of ds along the swim.
    const auto transport = [&](const double* in, double* out) {
      DMagneticFieldStepper stepper(&field, c.q, DVector3(in[3], in[4], in[5]),
                                    DVector3(in[0], in[1], in[2]));
      DVector3 pos, mom;
      stepper.Step(&pos, nullptr, ds);
      stepper.GetMomentum(mom);
      const double p2 = in[0] * in[0] + in[1] * in[1] + in[2] * in[2];
      const double vals[7] = {mom.X(),
                              mom.Y(),
                              mom.Z(),
                              pos.X(),
                              pos.Y(),
                              pos.Z(),
                              in[6] + ds * std::sqrt(1 + mass * mass / p2) / kC};
      for (int i = 0; i < 7; i++)
        out[i] = vals[i];
    };
    const double state[7] = {p0.X(), p0.Y(), p0.Z(), x0.X(), x0.Y(), x0.Z(), 0.0};
    const double kTurn = kPtPerTeslaCm * std::sqrt(1.25) * 2.0 * ds / p0.Mag();  // rad
    const double mom[3] = {p0.X(), p0.Y(), p0.Z()};
    const double B[3] = {0.4 * c.Bz, -0.3 * c.Bz, c.Bz};
    for (int j = 0; j < 7; j++) {
      const double h = j < 3 ? 1e-6 : 1e-4;
      double up[7], down[7], out_up[7], out_down[7];
      for (int k = 0; k < 7; k++)
        up[k] = down[k] = state[k];
      up[j] += h;
      down[j] -= h;
      transport(up, out_up);
      transport(down, out_down);
      // Column j of J from J E_jj J^T: J(i, j) = C(i, j) / sqrt(C(j, j)).
      DMatrixRC<7, 7> cov;
      cov(j, j) = 1.0;
      DReferenceTrajectory::PropagateCovariance(ds, c.q, mass * mass, mom, B, cov);
      for (int i = 0; i < 7; i++) {
        const double fd = (out_up[i] - out_down[i]) / (2 * h);
        const double jac = cov(i, j) / std::sqrt(cov(j, j));
        // Neglected: theta^2 in the momentum rows, (ds/p) theta in the position rows.
        const double second_order =
            (i >= 3 && i <= 5 && j < 3) ? ds / p0.Mag() * kTurn : kTurn * kTurn;
        EXPECT_NEAR(jac, fd, 0.01 * std::fabs(fd - (i == j ? 1.0 : 0.0)) + second_order)
            << "J(" << i << "," << j << ")";
      }
    }
  }
  // The matrix form applies the same step.
  const UniformField field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  DMatrixDSym cov(7);
  for (int i = 0; i < 7; i++)
    cov(i, i) = 1.0;
  rt.PropagateCovariance(0.0, 1.0, 0.02, DVector3(0.1, 0.2, 0.3), DVector3(), DVector3(0, 0, 2),
                         cov);
  for (int i = 0; i < 7; i++) {
    for (int j = 0; j < 7; j++)
      EXPECT_DOUBLE_EQ(cov(i, j), i == j ? 1.0 : 0.0);
  }
}

// The covariance a swim carries is the linear map of the whole swim: a slow forward track that
// curls through several turns (the rotation a straight-step Jacobian would inflate at every step)
// crosses a plane downstream with the covariance that central differences of whole swims give,
// within 5%: the covariance is that of the swim step nearest the plane, up to 1.5 cm before it.
TEST(ReferenceTrajectory, CarriedCovarianceFollowsACurlingTrack) {
  const double* sigma = kCurlerSigma;
  ForEachCurler([&](const DMagneticFieldMapConst& field, const SignCase& c, const Track& track,
                    const double* state) {
    const DVector3 origin(0, 0, kCurlerPlaneZ), norm(0, 0, 1);
    // Where a swim from the state crosses the plane.
    const auto crossing = [&](const double* in) {
      DReferenceTrajectory rt(&field);
      rt.Swim(DVector3(in[3], in[4], in[5]), DVector3(in[0], in[1], in[2]), c.q);
      DVector3 pos;
      EXPECT_EQ(rt.GetIntersectionWithPlane(origin, norm, pos), NOERROR);
      return pos;
    };
    double expected[2][2] = {};
    for (int j = 0; j < 6; j++) {
      const DVector3 d = CentralDifference(state, j, crossing);
      const double column[2] = {d.X(), d.Y()};
      for (int a = 0; a < 2; a++) {
        for (int b = 0; b < 2; b++)
          expected[a][b] += column[a] * column[b] * sigma[j] * sigma[j];
      }
    }
    DMatrixDSym cov(7);
    for (int i = 0; i < 7; i++)
      cov(i, i) = sigma[i] * sigma[i];
    DReferenceTrajectory rt(&field);
    rt.Swim(track.x0, track.p0, c.q, &cov);
    ASSERT_TRUE(rt.SwumWithCovariance());
    DMatrixRC<3, 3> carried;
    ASSERT_TRUE(rt.GetPlaneCrossingCovariance(origin, norm, carried));
    for (int a = 0; a < 2; a++) {
      for (int b = 0; b < 2; b++) {
        const double scale = std::sqrt(expected[a][a] * expected[b][b]);
        EXPECT_NEAR(carried(a, b), expected[a][b], 0.05 * scale) << "(" << a << "," << b << ")";
      }
    }
    // Across the plane the crossing does not move.
    EXPECT_NEAR(carried(2, 2), 0.0, 1e-9 * expected[0][0]);
  });
}

// The flight time to a plane, quoted at the start, from the same carried covariance: the time a
// curling track takes to a plane downstream moves with its momentum and dip, by what central
// differences of whole swims give within 5%. A start moved along the track's direction is passed
// that much later and flies that much less: the time quoted there does not move. The same holds
// for the time plus w . X at the crossing X (a counter's light path to its readout, 0.06 ns/cm
// across the plane), whose errors are correlated with the flight time's.
TEST(ReferenceTrajectory, CarriedCovarianceGivesTheFlightTimeToAPlane) {
  constexpr double kPionMassSq = 0.0194797849;
  const double* sigma = kCurlerSigma;
  const DVector3 origin(0, 0, kCurlerPlaneZ), norm(0, 0, 1);
  for (const DVector3& weight : {DVector3(0, 0, 0), DVector3(0.06, -0.04, 0)}) {
    SCOPED_TRACE(weight.X());
    ForEachCurler([&](const DMagneticFieldMapConst& field, const SignCase& c, const Track& track,
                      const double* state) {
      const DVector3 u = track.p0.Unit();
      const double v = kC * track.p0.Mag() / std::sqrt(track.p0.Mag2() + kPionMassSq);
      // The time at the crossing less the time the particle took to the start's place.
      const auto quoted_time = [&](const double* in) {
        DReferenceTrajectory rt(&field);
        rt.Swim(DVector3(in[3], in[4], in[5]), DVector3(in[0], in[1], in[2]), c.q);
        DVector3 pos;
        double s = 0, t = 0;
        EXPECT_EQ(rt.GetIntersectionWithPlane(origin, norm, pos, &s, &t), NOERROR);
        return t + (DVector3(in[3], in[4], in[5]) - track.x0).Dot(u) / v + weight.Dot(pos);
      };
      double expected = 0;
      for (int j = 0; j < 6; j++) {
        const double derivative = CentralDifference(state, j, quoted_time);
        expected += derivative * derivative * sigma[j] * sigma[j];
      }
      DMatrixDSym cov(7);
      for (int i = 0; i < 7; i++)
        cov(i, i) = sigma[i] * sigma[i];
      DReferenceTrajectory rt(&field);
      rt.Swim(track.x0, track.p0, c.q, &cov);
      double carried = 0;
      ASSERT_TRUE(rt.GetPlaneCrossingTimeVariance(origin, norm, weight, carried));
      EXPECT_NEAR(carried, expected, 0.05 * expected);
      if (weight.Mag2() == 0) {
        double unweighted = 0;
        ASSERT_TRUE(rt.GetPlaneCrossingTimeVariance(origin, norm, unweighted));
        EXPECT_DOUBLE_EQ(unweighted, carried);
      }
    });
  }
}

// Beyond the measured end a swim goes on with the momentum and the error the fit smoothed there.
// In a field along z and without matter a track keeps |p| and its dip theta, and its flight over
// dz is t = dz E / (p c cos(theta)), of slope dt/dp = -dz m^2 / (c cos(theta) p^2 E): the flight
// to the wall is that of the swum momentum up to the end and of the measured one beyond, and its
// error that of the measured momentum alone, through the slopes of both shares of the flight.
TEST(ReferenceTrajectory, BeyondItsMeasuredEndASwimFliesOnWithTheMeasuredMomentum) {
  constexpr double kPionMassSq = 0.0194797849;
  constexpr double kMeasuredZ = 250.0, kWallZ = 600.0;     // cm
  constexpr double kSigmaStart = 0.02, kSigmaEnd = 0.008;  // GeV/c
  constexpr double kTheta = 0.2, kStart = 0.4, kMeasured = 0.42;
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  const DVector3 momentum = Along(kStart, kTheta, 0.3);
  const DVector3 u = momentum.Unit();
  DMatrixDSym cov(7);
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++)
      cov(i, j) = kSigmaStart * kSigmaStart * u[i] * u[j];
  }
  const auto flight = [&](double dz, double p) {
    return dz * std::sqrt(p * p + kPionMassSq) / (kC * p * std::cos(kTheta));
  };
  const auto slope = [&](double dz, double p) {
    return -dz * kPionMassSq / (kC * std::cos(kTheta) * p * p * std::sqrt(p * p + kPionMassSq));
  };
  const DVector3 wall(0, 0, kWallZ), norm(0, 0, 1);
  const struct {
    const char* name;
    double p, variance;
  } cases[] = {{"measured", kMeasured, kSigmaEnd * kSigmaEnd}, {"unmeasured", NAN, NAN}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DReferenceTrajectory rt(&field);
    rt.SetMeasuredUpTo(0.0, kMeasuredZ, c.p, c.variance);
    rt.Swim(DVector3(0, 0, 0), momentum, 1.0, &cov);
    int end = 0;
    while (end < rt.Nswim_steps && rt.swim_steps[end].origin.Z() < kMeasuredZ)
      ++end;
    ASSERT_LT(end, rt.Nswim_steps);
    const double z_end = rt.swim_steps[end].origin.Z();
    const double p_beyond = std::isfinite(c.p) ? c.p : kStart;
    EXPECT_NEAR(rt.swim_steps[rt.Nswim_steps - 1].mom.Mag(), p_beyond, 1e-9);
    DVector3 pos;
    double s = 0, t = 0;
    ASSERT_EQ(rt.GetIntersectionWithPlane(wall, norm, pos, &s, &t), NOERROR);
    EXPECT_NEAR(t, flight(z_end, kStart) + flight(kWallZ - z_end, p_beyond), 1e-4 * t);
    const double sigma_p = std::isfinite(c.p) ? kSigmaEnd : kSigmaStart;
    const double t_slope = slope(z_end, kStart) + slope(kWallZ - z_end, p_beyond);
    double variance = 0;
    ASSERT_TRUE(rt.GetPlaneCrossingTimeVariance(wall, norm, variance));
    EXPECT_NEAR(variance, t_slope * t_slope * sigma_p * sigma_p, 0.01 * variance);
  }
}

// A fit's smoothed state on its last forward plane, off the swim from the start by 2 mm and
// 10 mrad and faster: the steps before the plane stay on the helix from the start, every step
// from the plane on lies on the helix from the measured state, the crossing of the plane carries
// the measured position's covariance, and the flight time to the wall is the one flown to the
// plane with the start's momentum plus the flight beyond with the measured one. Its variance
// keeps that of the flight to the plane, (dt/dp sigma_start)^2, and adds the measured momentum's
// share beyond, correlated with it through the regression of the time on the momentum.
TEST(ReferenceTrajectory, BeyondItsMeasuredStateASwimGoesOnFromIt) {
  constexpr double kPionMassSq = 0.0194797849;
  constexpr double kMeasuredZ = 250.0, kWallZ = 600.0;     // cm
  constexpr double kSigmaStart = 0.02, kSigmaEnd = 0.008;  // GeV/c
  constexpr double kSigmaX = 0.01, kSigmaY = 0.02;         // cm
  constexpr double kTheta = 0.2, kStart = 0.4, kMeasured = 0.42;
  constexpr double q = 1.0, Bz = 2.0;
  const DMagneticFieldMapConst field(0.0, 0.0, Bz);
  const DVector3 x0(0, 0, 0), p0 = Along(kStart, kTheta, 0.3);
  const HelixTruth from_start(x0, p0, q, Bz);
  const double s_plane = (kMeasuredZ - x0.Z()) * kStart / p0.Z();
  const DVector3 x_m = from_start.Position(s_plane) + DVector3(0.2, -0.1, 0.0);
  const DVector3 p_m = Along(kMeasured, kTheta + 0.01, from_start.Momentum(s_plane).Phi());
  const DVector3 u0 = p0.Unit(), u_m = p_m.Unit();
  // The start's direction is known to 1e-4 GeV/c across the momentum: its flight to the plane
  // turns on |p| alone, and the time regresses on the momentum along the track there.
  constexpr double kSigmaAcross = 1e-4;  // GeV/c
  DMatrixDSym cov(7);
  DMeasuredState measured;
  measured.state = {p_m.X(), p_m.Y(), p_m.Z(), x_m.X(), x_m.Y(), x_m.Z()};
  for (int i = 0; i < 3; i++) {
    for (int j = 0; j < 3; j++) {
      cov(i, j) = (kSigmaStart * kSigmaStart - kSigmaAcross * kSigmaAcross) * u0[i] * u0[j] +
                  (i == j ? kSigmaAcross * kSigmaAcross : 0.0);
      measured.Covariance(i, j) = kSigmaEnd * kSigmaEnd * u_m[i] * u_m[j];
    }
  }
  measured.Covariance(3, 3) = kSigmaX * kSigmaX;
  measured.Covariance(4, 4) = kSigmaY * kSigmaY;

  // An error dz of the start's z shifts the whole track along z. The time quoted at the start is
  // that of the particle's point nearest it, cos(theta) dz along the track, and the path to any
  // plane changes by dz / cos(theta): the flight from the start changes by
  //   dt = dz (1/cos(theta) - cos(theta)) / v = dz sin^2(theta) / (cos(theta) v),
  // not by the dz cos(theta) / v that the start's time takes.
  for (const double sigma_z : {0.0, 2.0}) {
    SCOPED_TRACE(testing::Message() << "start z error " << sigma_z << " cm");
    cov(5, 5) = sigma_z * sigma_z;
    DReferenceTrajectory rt(&field);
    rt.SetMeasuredUpTo(0.0, kMeasuredZ);
    rt.SetMeasuredState(measured);
    rt.Swim(x0, p0, q, &cov);
    int restart = 0;
    while (restart < rt.Nswim_steps && rt.swim_steps[restart].origin.Z() < x_m.Z())
      ++restart;
    ASSERT_LT(restart, rt.Nswim_steps);
    ASSERT_GT(rt.swim_steps[rt.Nswim_steps - 1].origin.Z(), kWallZ);
    const HelixTruth from_plane(x_m, p_m, q, Bz);
    const double s_m = rt.swim_steps[restart].s;
    EXPECT_NEAR(s_m, s_plane, 1e-6);
    double worst_before = 0, worst_after = 0;
    for (int i = 0; i < rt.Nswim_steps; i++) {
      const auto& step = rt.swim_steps[i];
      if (i < restart) {
        worst_before = std::max(worst_before, (step.origin - from_start.Position(step.s)).Mag());
      } else {
        worst_after =
            std::max(worst_after, (step.origin - from_plane.Position(step.s - s_m)).Mag());
        EXPECT_LT((step.mom - from_plane.Momentum(step.s - s_m)).Mag(), 1e-6 * kMeasured);
      }
    }
    EXPECT_LT(worst_before, 10 * kMicron);
    EXPECT_LT(worst_after, 10 * kMicron);

    const DVector3 plane(0, 0, kMeasuredZ), wall(0, 0, kWallZ), norm(0, 0, 1);
    DMatrixRC<3, 3> at_plane;
    ASSERT_TRUE(rt.GetPlaneCrossingCovariance(plane, norm, at_plane));
    EXPECT_NEAR(at_plane(0, 0), kSigmaX * kSigmaX, 1e-3 * kSigmaX * kSigmaX);
    EXPECT_NEAR(at_plane(1, 1), kSigmaY * kSigmaY, 1e-3 * kSigmaY * kSigmaY);
    EXPECT_NEAR(at_plane(0, 1), 0.0, 1e-9);

    const double cos_m = p_m.Z() / kMeasured;
    const auto flight = [&](double dz, double p, double cos_theta) {
      return dz * std::sqrt(p * p + kPionMassSq) / (kC * p * cos_theta);
    };
    const auto slope = [&](double dz, double p, double cos_theta) {
      return -dz * kPionMassSq / (kC * cos_theta * p * p * std::sqrt(p * p + kPionMassSq));
    };
    DVector3 pos;
    double s = 0, t = 0;
    ASSERT_EQ(rt.GetIntersectionWithPlane(wall, norm, pos, &s, &t), NOERROR);
    const double dz_beyond = kWallZ - x_m.Z();
    EXPECT_NEAR(t,
                flight(kMeasuredZ, kStart, std::cos(kTheta)) + flight(dz_beyond, kMeasured, cos_m),
                1e-4 * t);
    const double to_plane = slope(kMeasuredZ, kStart, std::cos(kTheta));
    const double beyond = slope(dz_beyond, kMeasured, cos_m);
    const double regression = to_plane * from_start.Direction(s_plane).Dot(u_m);
    const double v_start = kC * kStart / std::sqrt(kStart * kStart + kPionMassSq);
    const double sin_theta = std::sin(kTheta);
    const double shift = sigma_z * sin_theta * sin_theta / (std::cos(kTheta) * v_start);
    const double expected = to_plane * to_plane * kSigmaStart * kSigmaStart + shift * shift +
                            (2.0 * regression * beyond + beyond * beyond) * kSigmaEnd * kSigmaEnd;
    double variance = 0;
    ASSERT_TRUE(rt.GetPlaneCrossingTimeVariance(wall, norm, variance));
    EXPECT_NEAR(variance, expected, 0.005 * expected);
  }
}

// Where a swim ends, and what it records about itself.
TEST(ReferenceTrajectory, SwimBookkeeping) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field, -1.0);
  rt.Swim(DVector3(0, 0, 65), DVector3(0.2, 0, 0.5), 1.0, nullptr, 0.0);
  EXPECT_EQ(rt.Nswim_steps, 0);
  EXPECT_EQ(rt.index_at_bcal, -1);
  EXPECT_EQ(rt.index_at_tof, -1);

  // A charge beyond 10 selects the stored one and leaves it.
  rt.Swim(DVector3(0, 0, 65), DVector3(0.2, 0, 0.5), 1.0);
  rt.Swim(DVector3(0, 0, 65), DVector3(0.2, 0, 0.5), -1000.0, nullptr, 50.0);
  EXPECT_EQ(rt.q, 1.0f);

  // Outside the z boundaries from the start: exactly one step.
  rt.Swim(DVector3(0, 0, -150), DVector3(0.2, 0, 0.5), 1.0);
  EXPECT_EQ(rt.Nswim_steps, 1);

  // A stiff forward track reaches the time-of-flight wall and the calorimeter.
  rt.Swim(DVector3(0, 0, 65), Along(4.0, 0.05, 1.0), 1.0);
  ASSERT_GT(rt.index_at_tof, 0);
  EXPECT_LE(rt.swim_steps[rt.index_at_tof].origin.Z(), 618.0);
  EXPECT_GT(rt.swim_steps[rt.index_at_tof + 1].origin.Z(), 618.0);
  EXPECT_GT(rt.index_at_fcal, rt.index_at_tof);
  EXPECT_EQ(rt.index_at_bcal, -1);

  // A central track into the barrel ends with the first step outside 88 cm.
  rt.Swim(DVector3(0, 0, 65), Along(1.5, 1.4, 0.0), 1.0);
  ASSERT_GE(rt.index_at_bcal, 0);
  EXPECT_GT(rt.swim_steps[rt.index_at_bcal + 1].origin.Perp(), 65.0);
  EXPECT_LE(rt.swim_steps[rt.index_at_bcal].origin.Perp(), 65.0);
  EXPECT_GT(rt.swim_steps[rt.Nswim_steps - 1].origin.Perp(), 88.0);
  EXPECT_LE(rt.swim_steps[rt.Nswim_steps - 2].origin.Perp(), 88.0);

  // An external buffer bounds the swim.
  std::vector<DReferenceTrajectory::swim_step_t> buffer(7);
  DReferenceTrajectory small(&field, 1.0, buffer.data(), 7);
  small.Swim(DVector3(0, 0, 65), DVector3(0.2, 0, 0.5), 1.0);
  EXPECT_EQ(small.Nswim_steps, 7);

  // Towards a wire, the swim ends at the slot after the first recorded step that is farther
  // from the wire than the one before it.
  const DCoordinateSystem wire = Wire(DVector3(10, 3, 65), DVector3(0, 0, 1));
  rt.Swim(DVector3(0, 0, 65), DVector3(0.5, 0, 0.1), 1.0, nullptr, 100.0, &wire);
  int closest = -1;
  rt.FindClosestSwimStep(&wire, &closest);
  EXPECT_GT(closest, 0);
  EXPECT_EQ(closest, rt.Nswim_steps - 3);
}

// The step closest to a wire is the first local minimum of the distance to the finite wire, as
// a long-double scan of the distance to the segment finds it: for wires across and along the
// track, short wires whose ends matter, odd and even step counts and answers, a first step
// beyond 1e3 cm (no answer) and a wire nearest the first step.
TEST(ReferenceTrajectory, ClosestStepToAWireIsTheFirstLocalMinimum) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  auto first_local_minimum = [&rt](const DCoordinateSystem& w) {
    long double old = 1e6L;
    int index = -1;
    for (int i = 0; i < rt.Nswim_steps; i++) {
      const DVector3& at = rt.swim_steps[i].origin;
      const long double d[3] = {(long double)at.X() - w.origin.X(),
                                (long double)at.Y() - w.origin.Y(),
                                (long double)at.Z() - w.origin.Z()};
      const long double u = d[0] * w.udir.X() + d[1] * w.udir.Y() + d[2] * w.udir.Z();
      const long double along = std::clamp(u, -0.5L * w.L, 0.5L * w.L);
      long double dist2 = 0;
      for (int k = 0; k < 3; k++) {
        const long double e = d[k] - along * (k == 0   ? w.udir.X()
                                              : k == 1 ? w.udir.Y()
                                                       : w.udir.Z());
        dist2 += e * e;
      }
      if (dist2 > old) break;
      index = i;
      old = dist2;
    }
    return index;
  };
  int odd = 0, even = 0;
  for (double smax : {80.0, 80.5, 81.0, 81.5}) {
    rt.Swim(DVector3(0, 0, 65), Along(0.6, 1.2, 0.3), 1.0, nullptr, smax);
    std::vector<DCoordinateSystem> wires;
    for (int k = 0; k < 60; k++) {
      const double phi = 0.1 * k;
      const DVector3 centre(30.0 * std::cos(phi), 30.0 * std::sin(phi), 65.0 + 0.7 * k);
      wires.push_back(Wire(centre, DVector3(0.05 * (k % 5 - 2), 0, 1), k % 3 ? 150.0 : 2.0));
    }
    wires.push_back(Wire(DVector3(2000, 0, 65), DVector3(0, 0, 1)));
    wires.push_back(Wire(DVector3(0, 1, 65), DVector3(1, 0, 0)));
    for (const DCoordinateSystem& w : wires) {
      int index = -2;
      const auto* step = rt.FindClosestSwimStep(&w, &index);
      EXPECT_EQ(index, first_local_minimum(w))
          << "wire at " << w.origin.X() << " " << w.origin.Y() << " " << w.origin.Z();
      EXPECT_EQ(step, index < 0 ? nullptr : &rt.swim_steps[index]);
      if (index > 0) (index % 2 ? odd : even)++;
    }
  }
  EXPECT_GT(odd, 20);
  EXPECT_GT(even, 20);
}

// A copy owns its steps and its remembered answer; a shifted copy moves positions only.
TEST(ReferenceTrajectory, CopiesKeepTheirOwnSteps) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  rt.Swim(DVector3(0, 0, 65), Along(0.5, 1.0, 0.3), 1.0);
  const DCoordinateSystem wire = Wire(DVector3(15, 5, 80), DVector3(0, 0, 1));
  rt.DistToRT(&wire);
  DReferenceTrajectory copy(rt);
  ASSERT_EQ(copy.Nswim_steps, rt.Nswim_steps);
  EXPECT_NE(copy.swim_steps, rt.swim_steps);
  EXPECT_EQ(copy.GetLastSwimStep() - copy.swim_steps, rt.GetLastSwimStep() - rt.swim_steps);
  EXPECT_LT((copy.GetLastDOCAPoint() - rt.GetLastDOCAPoint()).Mag(), 1e-12);

  DReferenceTrajectory shifted(&field);
  shifted.CopyWithShift(&rt, DVector3(0, 0, 1));
  for (int i = 0; i < rt.Nswim_steps; i++) {
    EXPECT_DOUBLE_EQ(shifted.swim_steps[i].origin.Z(), rt.swim_steps[i].origin.Z() + 1.0);
    EXPECT_DOUBLE_EQ(shifted.swim_steps[i].origin.X(), rt.swim_steps[i].origin.X());
    EXPECT_EQ(shifted.swim_steps[i].mom, rt.swim_steps[i].mom);
  }
}

// Finer steps inserted forward and backward lie on the helix, keep the order of path length
// and time, and point along the track.
TEST(ReferenceTrajectory, InsertedStepsContinueTheTrack) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const DVector3 x0(0, 0, 65), p0 = Along(0.4, 1.2, 0.5);
    const HelixTruth truth(x0, p0, c.q, c.Bz);
    DReferenceTrajectory rt(&field);
    rt.Swim(x0, p0, c.q, nullptr, 60.0);
    const int before = rt.Nswim_steps;
    for (double delta_s : {4.0, -4.0}) {
      ASSERT_EQ(rt.InsertSteps(&rt.swim_steps[10], delta_s, 0.25), 0);
    }
    EXPECT_GT(rt.Nswim_steps, before + 20);
    for (int i = 0; i < rt.Nswim_steps; i++) {
      const auto& step = rt.swim_steps[i];
      EXPECT_LT((step.origin - truth.Position(step.s)).Mag(), 10 * kMicron) << "step " << i;
      EXPECT_LT((step.mom - truth.Momentum(step.s)).Mag(), 1e-6) << "step " << i;
      EXPECT_GT(step.sdir.Dot(step.mom.Cross(DVector3(0, 0, c.Bz))), 0.0) << "step " << i;
      if (i > 0) {
        EXPECT_GT(step.s, rt.swim_steps[i - 1].s) << "step " << i;
        EXPECT_GT(step.t, rt.swim_steps[i - 1].t) << "step " << i;
      }
    }
  }
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  EXPECT_EQ(rt.InsertSteps(nullptr, 1.0), -1);
}

// Two tracks from one vertex meet there again.
TEST(ReferenceTrajectory, IntersectingTracksMeetAtTheirVertex) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  const DVector3 vertex(1.0, -0.5, 70.0);
  DReferenceTrajectory rt1(&field), rt2(&field);
  rt1.Swim(vertex, Along(0.6, 1.0, 0.3), 1.0);
  rt2.Swim(vertex, Along(0.9, 0.7, 2.5), -1.0);
  DVector3 pos;
  double doca = 0, var_doca = 0;
  ASSERT_EQ(rt1.IntersectTracks(&rt2, nullptr, nullptr, pos, doca, var_doca), NOERROR);
  EXPECT_LT(doca, 0.01);
  EXPECT_LT((pos - vertex).Mag(), 0.01);
}

// The closest approach to a point is the nearest swim step; a kinematic object given with it
// is carried there, with the time of flight and the covariance of the path.
TEST(ReferenceTrajectory, ClosestApproachToAPointCarriesTheTrack) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  rt.Swim(DVector3(0, 0, 65), Along(0.7, 1.1, 0.4), 1.0);
  ASSERT_GT(rt.Nswim_steps, 30);
  const auto& near = rt.swim_steps[20];
  const DVector3 offset = 0.1 * near.mom.Orthogonal().Unit();
  DKinematicData kd;
  DMatrixDSym cov(7);
  for (int i = 0; i < 7; i++)
    cov(i, i) = 0.01;
  kd.setErrorMatrix(cov);
  kd.setTime(5.0);
  double doca = 0, var_doca = 0;
  EXPECT_EQ(rt.FindPOCAtoPoint(near.origin + offset, nullptr, nullptr, doca, var_doca),
            RESOURCE_UNAVAILABLE);
  ASSERT_EQ(rt.FindPOCAtoPoint(near.origin + offset, nullptr, &kd, doca, var_doca), NOERROR);
  EXPECT_NEAR(doca, 0.1, 1e-9);
  EXPECT_LT((kd.position() - near.origin).Mag(), 1e-12);
  EXPECT_LT((kd.momentum() - near.mom).Mag(), 1e-12);
  EXPECT_NEAR(kd.time(), 5.0 + near.t, 1e-12);
  // The position variance grows along the path from the momentum's.
  EXPECT_GT(kd.errorMatrix()(3, 3), 0.01);
  EXPECT_GT(var_doca, 0.0);
}

// A track along the field does not turn: its distances are those of its line.
TEST(ReferenceTrajectory, TrackAlongTheFieldIsALine) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  rt.Swim(DVector3(1.0, 0.0, 65.0), DVector3(0.0, 0.0, 0.8), 1.0);
  ASSERT_GT(rt.Nswim_steps, 20);
  double s = 0;
  EXPECT_NEAR(rt.DistToRT(DVector3(1.5, 0.0, 80.0), &s), 0.5, 1e-9);
  EXPECT_NEAR(s, 15.0, 1e-9);
}

// A hit at a swim step's own position lies at distance 0 and path length s of that step, with
// or without field.
TEST(ReferenceTrajectory, HitOnAStepIsAtDistanceZero) {
  const DMagneticFieldMapConst solenoid(0.0, 0.0, 2.0);
  const DMagneticFieldMapNoField none;
  for (const DMagneticFieldMap* field : {static_cast<const DMagneticFieldMap*>(&solenoid),
                                         static_cast<const DMagneticFieldMap*>(&none)}) {
    DReferenceTrajectory rt(field);
    rt.Swim(DVector3(0.3, 0.1, 65), DVector3(0.37, 0.21, 0.5), -1.0);
    ASSERT_GT(rt.Nswim_steps, 20);
    for (int i : {5, 12, 19}) {
      double s = -1;
      const double d = rt.DistToRT(rt.swim_steps[i].origin, &s);
      EXPECT_LT(d, 1e-6);
      EXPECT_NEAR(s, rt.swim_steps[i].s, 1e-6);
    }
  }
}

// The step parameters are the process's: a value given by the user sizes the buffer and bounds
// the adaptive steps of every trajectory made afterwards.
TEST(ReferenceTrajectory, StepParametersComeFromTheUser) {
  const char* args[] = {"swim", "-PTRK:MAX_SWIM_STEPS=12", "-PTRK:MAX_STEP_SIZE=1.5"};
  mota::JApplication app(3, const_cast<char**>(args));
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  EXPECT_EQ(rt.GetMaxStepSize(), 1.5);
  EXPECT_EQ(rt.GetMinStepSize(), 0.1);
  rt.Swim(DVector3(0, 0, 65), Along(1.0, 1.0, 0.0), 1.0);
  EXPECT_EQ(rt.Nswim_steps, 12);
  EXPECT_NEAR(rt.swim_steps[11].s, 11 * 1.5, 1e-9);
}

// Slow forward pions curl along the field on their way to the time-of-flight wall, whose planes
// stand upstream of the step that marks the wall: the crossing of each plane, and the path and
// time to it, are those of the helix, not of an extrapolation from the end of the swim; a point
// of the helix on a plane lies on the trajectory, with the helix's path and time to it, not
// beyond the reach of the marker's own helix.
TEST(ReferenceTrajectory, SlowForwardPionsReachTheWallOnTheHelix) {
  constexpr double kPionMass = 0.13957;  // GeV/c^2
  constexpr double kDegree = M_PI / 180.0;
  const Track tracks[] = {{DVector3(0, 0, 65), Along(0.486, 7.6 * kDegree, 0.3)},
                          {DVector3(0, 0, 65), Along(0.324, 8.6 * kDegree, -1.2)},
                          {DVector3(0, 0, 65), Along(0.25, 20.0 * kDegree, 2.0)}};
  const double wall_z[] = {605.0, 612.0, 620.0};  // cm
  for (const SignCase& c : kSignCases) {
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    for (const Track& track : tracks) {
      DReferenceTrajectory rt(&field);
      rt.SetMass(kPionMass);
      rt.Swim(track.x0, track.p0, c.q);
      const HelixTruth truth(track.x0, track.p0, c.q, c.Bz);
      const double one_over_beta = std::sqrt(1.0 + kPionMass * kPionMass / track.p0.Mag2());
      for (double z : wall_z) {
        SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz << " p=" << track.p0.Mag()
                                        << " wall z=" << z);
        const double s_true = (z - track.x0.Z()) * track.p0.Mag() / track.p0.Z();
        DVector3 pos, mom;
        double s = 0, t = 0;
        ASSERT_EQ(rt.GetIntersectionWithPlane(DVector3(0, 0, z), DVector3(0, 0, 1), pos, mom, &s,
                                              &t, SYS_TOF),
                  NOERROR);
        EXPECT_LT((pos - truth.Position(s_true)).Mag(), 0.05);
        EXPECT_NEAR(s, s_true, 0.01);
        EXPECT_NEAR(t, s_true * one_over_beta / kC, 1e-3);
        EXPECT_LT(rt.DistToRTwithTime(truth.Position(s_true), &s, &t, SYS_TOF), 20 * kMicron);
        EXPECT_NEAR(s, s_true, 0.01);
        EXPECT_NEAR(t, s_true * one_over_beta / kC, 1e-3);
      }
    }
  }
}

namespace {

/// Resident pages of the whole pages inside [begin, end).
int ResidentPages(const void* begin, const void* end) {
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) / page * page;
  const std::uintptr_t last = reinterpret_cast<std::uintptr_t>(end) / page * page;
  if (last <= first) return 0;
  std::vector<unsigned char> resident((last - first) / page);
  if (mincore(reinterpret_cast<void*>(first), last - first, resident.data()) != 0) return -1;
  int count = 0;
  for (unsigned char flags : resident)
    count += flags & 1;
  return count;
}

/// A pion curling in the barrel, swum to its full path: a few hundred steps.
void SwimCurler(DReferenceTrajectory& rt) {
  rt.Swim(DVector3(0, 0, 65), DVector3(0.1, 0, 0.01), 1.0);
}

}  // namespace

// Released steps give their pages back and are made again by the next swim, which is the same
// as the first; the steps of the last swim are never released.
TEST(ReferenceTrajectory, ReleasedStepsAreMadeAgain) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DReferenceTrajectory rt(&field);
  SwimCurler(rt);
  const int steps = rt.Nswim_steps;
  ASSERT_GT(steps, 300);
  EXPECT_EQ(rt.GetReachedSwimSteps(), steps);
  const std::vector<DReferenceTrajectory::swim_step_t> first(rt.swim_steps, rt.swim_steps + steps);

  rt.ReleaseSteps(0);  // the steps of the swim stay
  ASSERT_EQ(rt.Nswim_steps, steps);
  for (int i = 0; i < steps; i++)
    ASSERT_EQ(rt.swim_steps[i].origin, first[i].origin) << "step " << i;

  constexpr int kKept = 10;
  rt.Reset();
  rt.ReleaseSteps(kKept);
  EXPECT_EQ(rt.GetReachedSwimSteps(), 0);
  EXPECT_EQ(ResidentPages(rt.swim_steps + kKept, rt.swim_steps + steps), 0);

  SwimCurler(rt);
  ASSERT_EQ(rt.Nswim_steps, steps);
  for (int i = 0; i < steps; i++) {
    SCOPED_TRACE(testing::Message() << "step " << i);
    ASSERT_EQ(rt.swim_steps[i].origin, first[i].origin);
    ASSERT_EQ(rt.swim_steps[i].mom, first[i].mom);
    ASSERT_EQ(rt.swim_steps[i].sdir, first[i].sdir);
    ASSERT_EQ(rt.swim_steps[i].s, first[i].s);
    ASSERT_EQ(rt.swim_steps[i].t, first[i].t);
  }
  EXPECT_GT(ResidentPages(rt.swim_steps + kKept, rt.swim_steps + steps), 0);
}

// A pooled trajectory keeps the steps its swims reached until a release window passes without
// a swim reaching them.
TEST(TrajectoryPool, EntriesGiveBackStepsNoRecentSwimReached) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  TrajectoryPool pool;
  pool.Fill(2, &field);
  DReferenceTrajectory* rt = pool.At(0, &field);
  SwimCurler(*rt);
  const int steps = rt->Nswim_steps;
  const auto held = [&] { return ResidentPages(rt->swim_steps + 1, rt->swim_steps + steps); };
  const int pages = held();
  ASSERT_GT(pages, 0);

  for (int event = 0; event < TrajectoryPool::kReleaseEvents; event++)
    pool.Trim(2);
  EXPECT_EQ(held(), pages);  // reached within the window
  for (int event = 0; event < TrajectoryPool::kReleaseEvents; event++)
    pool.Trim(2);
  EXPECT_EQ(held(), 0);
  EXPECT_EQ(pool.At(0, &field), rt);
}
