// Charged tracks in a uniform field: the radius of the circle and the
// crossing of a boundary on the curve; the Runge-Kutta step's error estimate.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "G4Box.hh"
#include "G4ChordFinder.hh"
#include "G4ClassicalRK4.hh"
#include "G4ExactHelixStepper.hh"
#include "G4FieldManager.hh"
#include "G4FieldTrack.hh"
#include "G4HelixMixedStepper.hh"
#include "G4LogicalVolume.hh"
#include "G4MagInt_Driver.hh"
#include "G4Mag_UsualEqRhs.hh"
#include "G4Material.hh"
#include "G4Navigator.hh"
#include "G4PVPlacement.hh"
#include "G4PhysicalConstants.hh"
#include "G4PropagatorInField.hh"
#include "G4SystemOfUnits.hh"
#include "G4UniformMagField.hh"

namespace {

enum class Stepper { kClassicalRK4, kExactHelix, kHelixMixed };

G4MagIntegratorStepper* MakeStepper(Stepper which, G4Mag_UsualEqRhs* equation) {
  switch (which) {
    case Stepper::kClassicalRK4:
      return new G4ClassicalRK4(equation, 6);
    case Stepper::kExactHelix:
      return new G4ExactHelixStepper(equation);
    case Stepper::kHelixMixed:
      break;
  }
  return new G4HelixMixedStepper(equation, -1, -1.0);
}

struct FieldSetup {
  explicit FieldSetup(Stepper which) {
    field = std::make_unique<G4UniformMagField>(G4ThreeVector(0, 0, 2 * tesla));
    equation = std::make_unique<G4Mag_UsualEqRhs>(field.get());
    stepper.reset(MakeStepper(which, equation.get()));
    chordFinder = std::make_unique<G4ChordFinder>(field.get(), 0.01 * mm, stepper.get());
    manager = std::make_unique<G4FieldManager>(field.get(), chordFinder.get(), true);
  }
  std::unique_ptr<G4UniformMagField> field;
  std::unique_ptr<G4Mag_UsualEqRhs> equation;
  std::unique_ptr<G4MagIntegratorStepper> stepper;
  std::unique_ptr<G4ChordFinder> chordFinder;
  std::unique_ptr<G4FieldManager> manager;
};

G4VPhysicalVolume* World(double half) {
  static G4Material* vacuum = new G4Material("vacuum", 1, 1.008 * g / mole, 1e-25 * g / cm3);
  auto* lv = new G4LogicalVolume(new G4Box("fieldWorld", half, half, half), vacuum, "fieldWorld");
  return new G4PVPlacement(nullptr, G4ThreeVector(), lv, "fieldWorld", nullptr, false, 0);
}

class FieldRadius : public ::testing::TestWithParam<Stepper> {};

// r = p / (c B) = 1000 MeV / (299.792458 mm/ns x 0.002) = 1667.8 mm
TEST_P(FieldRadius, OneGeVInTwoTeslaCurlsOnAnExactCircle) {
  FieldSetup setup(GetParam());
  G4VPhysicalVolume* world = World(10 * m);
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  G4PropagatorInField propagator(&navigator, setup.manager.get());
  const double expected = 1000 * MeV / (c_light * 2 * tesla);
  ASSERT_NEAR(expected, 1667.8, 0.05);

  const G4ThreeVector start(0, 0, 0), direction(1, 0, 0);
  // a charged geantino: charge +1, massless, 1 GeV/c
  G4FieldTrack track(start, direction, 0.0, 1000 * MeV, 0.0, c_light);
  track.SetChargeAndMoments(+1);
  navigator.LocateGlobalPointAndSetup(start, &direction, false, false);
  double travelled = 0;
  for (int step = 0; step < 40; ++step) {
    double safety;
    travelled += propagator.ComputeStep(track, 250 * mm, safety, world);
    // a positive charge turns clockwise seen from +z for B along +z: centre at (0, -r)
    const double r = (track.GetPosition() - G4ThreeVector(0, -expected, 0)).mag();
    ASSERT_NEAR(r, expected, 1e-3 * expected) << "after " << travelled << " mm";
  }
  EXPECT_NEAR(travelled, 40 * 250, 1e-6);
  EXPECT_NEAR(track.GetMomentum().mag(), 1000 * MeV, 1e-3);
}

TEST_P(FieldRadius, TheCurveStopsOnTheBoundaryItCrosses) {
  FieldSetup setup(GetParam());
  G4VPhysicalVolume* world = World(1000 * mm);  // the circle of 1667.8 mm leaves it
  G4Navigator navigator;
  navigator.SetWorldVolume(world);
  G4PropagatorInField propagator(&navigator, setup.manager.get());
  const double r = 1000 * MeV / (c_light * 2 * tesla);
  const G4ThreeVector start(0, 0, 0), direction(1, 0, 0);
  G4FieldTrack track(start, direction, 0.0, 1000 * MeV, 0.0, c_light);
  track.SetChargeAndMoments(+1);
  navigator.LocateGlobalPointAndSetup(start, &direction, false, false);
  double safety;
  const double length = propagator.ComputeStep(track, 5000 * mm, safety, world);
  EXPECT_TRUE(propagator.IsLastStepGeometryLimited());
  // it leaves through x = 1000 at the arc angle asin(1000 / r)
  EXPECT_NEAR(track.GetPosition().x(), 1000, 2e-3);
  EXPECT_NEAR(length, r * std::asin(1000 / r), 0.01);
}

// An arc of length h on a circle of radius r strays r (1 - cos(h / 2r)) from its chord.
TEST_P(FieldRadius, AChordLimitedArcStaysWithinTheDeltaChord) {
  FieldSetup setup(GetParam());
  const double r = 1000 * MeV / (c_light * 2 * tesla);
  for (const double deltaChord : {0.25 * mm, 0.01 * mm, 2 * mm}) {
    setup.chordFinder->SetDeltaChord(deltaChord);
    const G4ThreeVector start(0, 0, 0), direction(1, 0, 0);
    G4FieldTrack track(start, direction, 0.0, 1000 * MeV, 0.0, c_light);
    track.SetChargeAndMoments(+1);
    setup.equation->SetChargeMomentumMass(*track.GetChargeState(), 1000 * MeV, 0.0);
    const double h = setup.chordFinder->AdvanceChordLimited(track, 1 * km, 1e-5, start, 0.0);
    ASSERT_GT(h, 0);
    EXPECT_LE(r * (1 - std::cos(h / (2 * r))), deltaChord * (1 + 1e-6)) << "arc " << h;
    EXPECT_NEAR(track.GetCurveLength(), h, 1e-9);
    EXPECT_NEAR((track.GetPosition() - G4ThreeVector(0, -r, 0)).mag(), r, 1e-3);
  }
}

INSTANTIATE_TEST_SUITE_P(Steppers, FieldRadius,
                         ::testing::Values(Stepper::kClassicalRK4, Stepper::kExactHelix,
                                           Stepper::kHelixMixed),
                         [](const ::testing::TestParamInfo<Stepper>& info) {
                           switch (info.param) {
                             case Stepper::kClassicalRK4:
                               return std::string("ClassicalRK4");
                             case Stepper::kExactHelix:
                               return std::string("ExactHelix");
                             case Stepper::kHelixMixed:
                               break;
                           }
                           return std::string("HelixMixed");
                         });

}  // namespace

namespace {

/// A solenoid-like field that varies along the path, B = B0 (-x z / L^2, -y z / L^2, 1 + z / L),
/// so that every stage of a Runge-Kutta step sees a field of its own.
class GradientField : public G4MagneticField {
 public:
  void GetFieldValue(const G4double point[4], G4double* B) const override {
    const double b0 = 2 * tesla, length = 500 * mm;
    B[0] = -b0 * point[0] * point[2] / (length * length);
    B[1] = -b0 * point[1] * point[2] / (length * length);
    B[2] = b0 * (1 + point[2] / length);
  }
};

}  // namespace

// The error estimate is Richardson's: two half steps, the second from the field at the middle,
// against one whole step, each a plain step of the method; the result is the two halves
// improved by (halves - whole) / 15, to the last bit.
TEST(ClassicalRK4, TheErrorEstimateIsTwoPlainHalfStepsAgainstOneWholeStep) {
  GradientField field;
  G4Mag_UsualEqRhs equation(&field);
  G4ClassicalRK4 stepper(&equation, 6);
  struct Case {
    double charge, momentum, h;
  };
  for (const Case c : {Case{+1, 1000 * MeV, 40 * mm}, Case{-1, 150 * MeV, 300 * mm},
                       Case{+1, 300 * MeV, 0.02 * mm}}) {
    equation.SetChargeMomentumMass(G4ChargeState(c.charge), c.momentum, 139.57 * MeV);
    const G4ThreeVector p = c.momentum * G4ThreeVector(0.6, -0.2, 0.5).unit();
    const double y[6] = {35 * mm, -12 * mm, 80 * mm, p.x(), p.y(), p.z()};
    double dydx[6], yOut[6], yErr[6];
    stepper.RightHandSide(y, dydx);
    stepper.Stepper(y, dydx, c.h, yOut, yErr);

    double yMid[6], dydxMid[6], yHalves[6], yWhole[6];
    stepper.DumbStepper(y, dydx, 0.5 * c.h, yMid);
    stepper.RightHandSide(yMid, dydxMid);
    stepper.DumbStepper(yMid, dydxMid, 0.5 * c.h, yHalves);
    stepper.DumbStepper(y, dydx, c.h, yWhole);
    for (int i = 0; i < 6; ++i) {
      const double error = (yHalves[i] - yWhole[i]) / 15.0;
      EXPECT_EQ(yErr[i], error) << "component " << i << ", h " << c.h;
      EXPECT_EQ(yOut[i], yHalves[i] + error) << "component " << i << ", h " << c.h;
    }
  }
}

// The driver computes the derivatives at a chord's start once in a step's propagation: an
// advance from that start is, to the last bit, a fresh driver's, and after the next step has
// set the equation for another charge, from the same start, a fresh driver's for that charge.
TEST(MagIntDriver, AnAdvanceFromAChordsStartIsAFreshDriversForTheStepsCharge) {
  GradientField field;
  struct Driver {
    explicit Driver(G4MagneticField* f) : equation(f), stepper(&equation, 6) {}
    G4Mag_UsualEqRhs equation;
    G4ClassicalRK4 stepper;
    G4MagInt_Driver driver{0.01 * mm, &stepper, 6};
  };
  const G4ThreeVector start(35 * mm, -12 * mm, 80 * mm), direction(0.6, -0.2, 0.5);
  const double kinetic = 300 * MeV, mass = 139.57 * MeV, eps = 1e-5;
  auto track = [&](double charge) {
    G4FieldTrack t(start, direction, 0.0, kinetic, mass, c_light);
    t.SetChargeAndMoments(charge);
    return t;
  };
  auto setCharge = [&](Driver& d, double charge) {
    const G4FieldTrack t = track(charge);
    d.equation.SetChargeMomentumMass(*t.GetChargeState(), t.GetMomentum().mag(), mass);
    d.driver.OnComputeStep(&t);
  };
  Driver kept(&field);
  setCharge(kept, +1);
  G4FieldTrack chord = track(+1);
  kept.driver.AdvanceChordLimited(chord, 400 * mm, eps, 0.25 * mm);
  for (const double charge : {+1.0, -1.0}) {
    setCharge(kept, charge);
    for (const double length : {3 * mm, 37 * mm}) {
      Driver fresh(&field);
      setCharge(fresh, charge);
      G4FieldTrack again = track(charge), expected = track(charge);
      kept.driver.AccurateAdvance(again, length, eps);
      fresh.driver.AccurateAdvance(expected, length, eps);
      EXPECT_EQ(again.GetPosition(), expected.GetPosition()) << charge << ", " << length;
      EXPECT_EQ(again.GetMomentum(), expected.GetMomentum()) << charge << ", " << length;
    }
  }
}
