// The field stepper and the Runge-Kutta step against the analytic helix in a uniform field,
// for both signs of charge and field.
#include "HelixTruth.h"

#include <TRACKING/swimming/DMagneticFieldStepper.h>
#include <TRACKING/swimming/grkuta.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace swim_test;

namespace {

constexpr double kMicron = 1e-4;  // cm

DVector3 Along(double p, double theta, double phi) {
  DVector3 v;
  v.SetMagThetaPhi(p, theta, phi);
  return v;
}

void ExpectNear(const DVector3& got, const DVector3& want, double tolerance, const char* what) {
  EXPECT_LT((got - want).Mag(), tolerance)
      << what << ": got (" << got.X() << ", " << got.Y() << ", " << got.Z() << ") want ("
      << want.X() << ", " << want.Y() << ", " << want.Z() << ")";
}

}  // namespace

TEST(RungeKuttaStep, FollowsTheHelixForwardAndBackward) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const DVector3 x0(1.0, -2.0, 60.0);
    const DVector3 p0 = Along(0.4, 1.1, 0.7);
    const HelixTruth truth(x0, p0, c.q, c.Bz);
    for (double step : {5.0, 40.0, -3.0}) {
      double vect[7] = {
          x0.X(),  x0.Y(), x0.Z(), p0.X() / p0.Mag(), p0.Y() / p0.Mag(), p0.Z() / p0.Mag(),
          p0.Mag()};
      double vout[10];
      double charge = c.q;
      grkuta_(&charge, &step, vect, vout, &field);
      ExpectNear(DVector3(vout[0], vout[1], vout[2]), truth.Position(step), kMicron, "position");
      ExpectNear(DVector3(vout[3], vout[4], vout[5]), truth.Direction(step), 1e-6, "direction");
      EXPECT_EQ(vout[6], p0.Mag());
      EXPECT_DOUBLE_EQ(vout[9], c.Bz);
    }
  }
}

TEST(RungeKuttaStep, IsAStraightLineWithoutField) {
  const DMagneticFieldMapNoField field;
  for (double step : {7.5, -7.5}) {
    double vect[7] = {0.0, 0.0, 0.0, 0.6, 0.0, 0.8, 1.0};
    double vout[10];
    double charge = 1.0;
    grkuta_(&charge, &step, vect, vout, &field);
    EXPECT_NEAR(vout[0], 0.6 * step, 1e-12);
    EXPECT_NEAR(vout[2], 0.8 * step, 1e-12);
    EXPECT_NEAR(vout[3], 0.6, 1e-12);
  }
}

// The rotation step keeps |p| (the Cayley rotation needs the factor 1/2 in A) and follows the
// helix of the stepper's own curvature constant.
TEST(FieldStepper, FastStepIsAnExactRotation) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const DVector3 x0(0.0, 0.0, 65.0);
    const DVector3 p0 = Along(0.3, M_PI / 2, 0.3);
    DMagneticFieldStepper stepper(&field, c.q, x0, p0);
    for (int i = 0; i < 120; i++)
      stepper.FastStep(0.0, 0.0, c.Bz, 0.5);
    DVector3 pos, mom;
    stepper.GetPosMom(pos, mom);
    EXPECT_NEAR(mom.Mag(), 0.3, 1e-12);
    const HelixTruth truth(x0, p0, c.q, c.Bz, kPtPerTeslaCm);
    ExpectNear(pos, truth.Position(60.0), 20 * kMicron, "position");
    // The Cayley angle 2 atan(theta/2) lags theta^3/12 per step (1e-5 rad over the swim).
    ExpectNear(mom, truth.Momentum(60.0), 1e-5, "momentum");
  }
}

TEST(FieldStepper, FastStepWithoutFieldMovesAlongTheMomentum) {
  const DMagneticFieldMapNoField field;
  DMagneticFieldStepper stepper(&field, 1.0, DVector3(1, 2, 3), DVector3(0.3, 0.4, 0.0));
  stepper.FastStep(0.0, 0.0, 0.0, 10.0);
  DVector3 pos, mom;
  stepper.GetPosMom(pos, mom);
  ExpectNear(pos, DVector3(7, 10, 3), 1e-12, "position");
  ExpectNear(mom, DVector3(0.3, 0.4, 0.0), 1e-15, "momentum");
}

// The swims take |p| from the stepper at every step: after each kind of change of the momentum it
// is that of the momentum the stepper holds, bit for bit.
TEST(FieldStepper, MomentumMagnitudeFollowsEveryChangeOfMomentum) {
  const DMagneticFieldMapConst solenoid(0.0, 0.0, 2.0);
  const DMagneticFieldMapNoField none;
  for (const DMagneticFieldMap* field : {static_cast<const DMagneticFieldMap*>(&solenoid),
                                         static_cast<const DMagneticFieldMap*>(&none)}) {
    DMagneticFieldStepper stepper(field, -1.0, DVector3(0, 0, 65), Along(0.7, 1.1, 0.4));
    int change = 0;
    const auto expect_magnitude_of_momentum = [&stepper, &change]() {
      DVector3 mom;
      stepper.GetMomentum(mom);
      const double p = std::sqrt(mom.X() * mom.X() + mom.Y() * mom.Y() + mom.Z() * mom.Z());
      EXPECT_EQ(stepper.MomentumMagnitude(), p) << "after change " << change;
      ++change;
    };
    expect_magnitude_of_momentum();
    for (int i = 0; i < 6; i++) {
      stepper.FastStep(0.0, 0.0, 2.0, 0.7);
      expect_magnitude_of_momentum();
    }
    for (int i = 0; i < 3; i++) {
      stepper.Step(nullptr, nullptr, 1.3);
      expect_magnitude_of_momentum();
    }
    stepper.RestartWithMomentumScaled(0.9);
    expect_magnitude_of_momentum();
    stepper.Step();
    expect_magnitude_of_momentum();
    stepper.SetStartingParams(1.0, DVector3(1, 2, 3), Along(0.4, 0.5, 2.0));
    expect_magnitude_of_momentum();
  }
}

TEST(FieldStepper, FrameBendsTowardsXdirForPositiveCharge) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  // Momentum along +x in +z field: p x B points along -y, where a positive track bends.
  DMagneticFieldStepper stepper(&field, 1.0, DVector3(0, 0, 0), DVector3(1.0, 0.0, 0.5));
  DVector3 xdir, ydir, zdir;
  stepper.GetDirs(xdir, ydir, zdir);
  ExpectNear(xdir, DVector3(0, -1, 0), 1e-12, "xdir");
  ExpectNear(ydir, DVector3(1, 0, 0), 1e-12, "ydir");
  EXPECT_NEAR(stepper.GetRo(), 1.0 / (2.0 * kPtPerTeslaCm), 1e-9);
  stepper.Step(nullptr, nullptr, 5.0);
  DVector3 pos;
  stepper.GetPosition(pos);
  EXPECT_LT(pos.Y(), 0.0);

  // Along the field the frame is the orthogonal vector of the momentum and sin(theta) is 0.
  DMagneticFieldStepper along(&field, 1.0, DVector3(0, 0, 0), DVector3(0.0, 0.0, 1.0));
  along.GetDirs(xdir, ydir, zdir);
  ExpectNear(xdir, DVector3(-1, 0, 0), 1e-12, "xdir along the field");
  EXPECT_EQ(along.GetRo(), 0.0);
}

// Planes of several tilts, approached from either side; the crossing, its momentum and path
// length against the helix. The projection after the last step bends with the charge.
TEST(FieldStepper, SwimToPlaneLandsOnTheHelixCrossing) {
  struct Plane {
    DVector3 origin, norm;
  };
  const Plane planes[] = {{DVector3(0, 0, 120), DVector3(0, 0, 1)},
                          {DVector3(10, 0, 100), DVector3(1, 0.2, 0.5)},
                          {DVector3(0, 25, 0), DVector3(0.1, -1, 0.05)}};
  for (const SignCase& c : kSignCases) {
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const DVector3 x0(0.5, -0.3, 65.0);
    const DVector3 p0 = Along(0.3, 0.9, c.q * c.Bz > 0 ? 2.0 : 1.2);
    const HelixTruth truth(x0, p0, c.q, c.Bz);
    for (const Plane& plane : planes) {
      SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz << " plane normal ("
                                      << plane.norm.X() << "," << plane.norm.Y() << ")");
      const DVector3 n = plane.norm.Unit();
      const auto side = [&](double s) { return n.Dot(truth.Position(s) - plane.origin); };
      double s_first = 0.5;
      while (side(s_first) * side(0) > 0 && s_first < 500)
        s_first += 0.5;
      ASSERT_LT(s_first, 500) << "the test track must cross the plane";
      const double s_true = HelixTruth::Root(side, s_first - 0.5, s_first);

      DMagneticFieldStepper stepper(&field, c.q);
      DVector3 pos = x0, mom = p0;
      double pathlen = 0;
      ASSERT_FALSE(stepper.SwimToPlane(pos, mom, plane.origin, plane.norm, &pathlen));
      ExpectNear(pos, truth.Position(s_true), kMicron, "crossing");
      EXPECT_NEAR(pathlen, s_true, kMicron);
      if (plane.norm.Perp() > 0) {
        ExpectNear(mom, truth.Momentum(s_true), 1e-5, "momentum");
      } else {
        // A plane across the field is met on the chord of the last step, with the momentum
        // of its end: within one step's turn of the crossing's.
        EXPECT_LT(mom.Angle(truth.Momentum(s_true)), 0.5 / truth.Radius());
      }
    }
  }
}

TEST(FieldStepper, SwimToPlaneWithoutFieldIsStraight) {
  const DMagneticFieldMapNoField field;
  DMagneticFieldStepper stepper(&field, 1.0);
  DVector3 pos(0, 0, 0), mom(0.3, 0.1, 1.0);
  double pathlen = 0;
  ASSERT_FALSE(stepper.SwimToPlane(pos, mom, DVector3(0, 0, 10.2), DVector3(0, 0, 1), &pathlen));
  ExpectNear(pos, DVector3(3.06, 1.02, 10.2), 1e-9, "crossing");
  EXPECT_NEAR(pathlen, 10.2 * mom.Mag(), 1e-9);
}

TEST(FieldStepper, SwimToPlaneGivesUpAfterTwentyMetres) {
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DMagneticFieldStepper stepper(&field, 1.0);
  DVector3 pos(0, 0, 0), mom(0.3, 0.0, 0.0);  // circles in z = 0, never reaching z = 50
  EXPECT_TRUE(stepper.SwimToPlane(pos, mom, DVector3(0, 0, 50), DVector3(0, 0, 1), nullptr));
}

TEST(FieldStepper, SwimToRadiusInterpolatesTheCrossing) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const DVector3 x0(0.0, 0.0, 65.0);
    const DVector3 p0 = Along(0.5, 1.2, -0.4);
    const HelixTruth truth(x0, p0, c.q, c.Bz);
    const double s_true =
        HelixTruth::Root([&](double s) { return truth.Position(s).Perp() - 30.0; }, 1.0, 40.0);
    DMagneticFieldStepper stepper(&field, c.q);
    DVector3 pos = x0, mom = p0;
    double pathlen = 0;
    ASSERT_FALSE(stepper.SwimToRadius(pos, mom, 30.0, &pathlen));
    EXPECT_NEAR(pos.Perp(), 30.0, 1e-9);
    // Interpolated along the chord of one 0.5 cm step: within its sagitta.
    ExpectNear(pos, truth.Position(s_true), 10 * kMicron, "crossing");
    EXPECT_NEAR(pathlen, s_true, 10 * kMicron);
  }
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DMagneticFieldStepper stepper(&field, 1.0);
  DVector3 pos(0, 0, 0), mom(0.1, 0.0, 0.0);  // a circle of 16.7 cm radius never gets to 50 cm
  EXPECT_TRUE(stepper.SwimToRadius(pos, mom, 50.0, nullptr));
}

// A track made at a known point near the beam line is retraced from 20 cm out with the
// opposite charge; it comes back to the helix's closest approach to the z axis.
TEST(FieldStepper, SwimToPOCAtoBeamLineRetracesTheTrack) {
  for (const SignCase& c : kSignCases) {
    SCOPED_TRACE(testing::Message() << "q=" << c.q << " Bz=" << c.Bz);
    const DMagneticFieldMapConst field(0.0, 0.0, c.Bz);
    const DVector3 x0(0.4, 0.2, 60.0);
    const DVector3 p0 = Along(0.6, 1.0, 2.5);
    const HelixTruth truth(x0, p0, c.q, c.Bz);
    const double s_poca =
        HelixTruth::Minimum([&](double s) { return truth.Position(s).Perp(); }, -5.0, 5.0);
    DVector3 pos = truth.Position(20.0), mom = truth.Momentum(20.0);
    DMagneticFieldStepper stepper(&field, c.q);
    ASSERT_FALSE(stepper.SwimToPOCAtoBeamLine(-c.q, pos, mom));
    // The last piece is the tangent from up to one step past the closest approach.
    ExpectNear(pos, truth.Position(s_poca), 100 * kMicron, "closest approach");
    EXPECT_GT(mom.Dot(p0), 0.0) << "the momentum keeps its sense";
  }
  // A neutral track is only projected along its line.
  const DMagneticFieldMapConst field(0.0, 0.0, 2.0);
  DMagneticFieldStepper stepper(&field, 0.0);
  DVector3 pos(3.0, 4.0, 100.0), mom(0.3, 0.4, 1.0);
  ASSERT_FALSE(stepper.SwimToPOCAtoBeamLine(0.0, pos, mom));
  ExpectNear(pos, DVector3(0, 0, 100.0 - 10.0), 1e-9, "neutral");
  DVector3 far_pos(0, 0, 700), far_mom(0, 0.1, 1);
  EXPECT_TRUE(stepper.SwimToPOCAtoBeamLine(1.0, far_pos, far_mom));
}
