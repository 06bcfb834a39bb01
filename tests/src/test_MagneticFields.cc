#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "G4AffineTransform.hh"
#include "G4RotationMatrix.hh"
#include "G4SystemOfUnits.hh"
#include "QuorlMappedMagField.hh"
#include "QuorlUniformMagField.hh"
#include "SimTesting.hh"

namespace {

constexpr double kTesla = 0.001;  // the toolkit's field unit of one tesla

/// A transform whose axis transformation turns vectors by +90 degrees about z.
G4AffineTransform QuarterTurn() {
  G4RotationMatrix frame;
  frame.rotateZ(-90 * deg);  // the transform applies the inverse of its rotation
  return G4AffineTransform(frame, G4ThreeVector());
}

void ExpectVector(const G4ThreeVector& got, const G4ThreeVector& want, double tolerance,
                  const std::string& what) {
  EXPECT_NEAR(got.x(), want.x(), tolerance) << what;
  EXPECT_NEAR(got.y(), want.y(), tolerance) << what;
  EXPECT_NEAR(got.z(), want.z(), tolerance) << what;
}

TEST(QuorlUniformMagField, UnitsTransformAndZeroFlag) {
  QuorlUniformMagField field(G4ThreeVector(0, 0, 2), kTesla, G4AffineTransform());
  ExpectVector(field.GetConstantFieldValue(), G4ThreeVector(0, 0, 0.002), 1e-18, "stored");
  ExpectVector(field.GetMagField(kTesla), G4ThreeVector(0, 0, 2e-6), 1e-20, "times the unit");

  QuorlUniformMagField zero(G4ThreeVector(), kTesla, G4AffineTransform());
  EXPECT_EQ(zero.GetMagField(kTesla).z(), 1e-99 * kTesla);
  const double point[4] = {0, 0, 0, 0};
  double B[3] = {1, 1, 1};
  zero.GetFieldValue(point, B);
  EXPECT_EQ(B[2], 0.0);

  QuorlUniformMagField turned(G4ThreeVector(1, 0, 0), kTesla, QuarterTurn());
  ExpectVector(turned.GetConstantFieldValue(), G4ThreeVector(0, kTesla, 0), 1e-18, "turned");
  turned.SetMagFieldTransform(G4AffineTransform());
  ExpectVector(turned.GetConstantFieldValue(), G4ThreeVector(kTesla, 0, 0), 1e-18, "back");

  const QuorlUniformMagField copy(turned);
  ExpectVector(copy.GetConstantFieldValue(), turned.GetConstantFieldValue(), 0, "copy");
}

/// A field linear in the coordinates (cm), in the description's unit.
G4ThreeVector LinearField(double x, double y, double z) {
  return G4ThreeVector(1 + 0.5 * x - 0.25 * y, 2 - 0.1 * z, 0.3 * x + 0.2 * y + 0.1 * z);
}

/// The map of LinearField on n samples from lo to hi (cm) per axis, listed with the axis
/// order[0] slowest; `tail` follows the last number.
std::string LinearMap(int n, double lo, double hi, const int order[3], const char* tail = "\n") {
  std::ostringstream text;
  text.precision(17);
  int node[3];
  for (node[order[0]] = 0; node[order[0]] < n; ++node[order[0]]) {
    for (node[order[1]] = 0; node[order[1]] < n; ++node[order[1]]) {
      for (node[order[2]] = 0; node[order[2]] < n; ++node[order[2]]) {
        const double step = (hi - lo) / (n - 1);
        const G4ThreeVector B =
            LinearField(lo + node[0] * step, lo + node[1] * step, lo + node[2] * step);
        text << B.x() << ' ' << B.y() << '\t' << B.z() << '\n';
      }
    }
  }
  std::string map = text.str();
  map.back() = ' ';
  return map.substr(0, map.size() - 1) + tail;
}

/// A cartesian field on one grid of n samples per axis over [lo, hi] cm.
QuorlMappedMagField CartesianField(int n, double lo, double hi, const int order[3],
                                   const int sense[4] = nullptr) {
  QuorlMappedMagField field(20, kTesla, G4AffineTransform());
  const int samples[4] = {0, n, n, n};
  const int storage[4] = {0, order[0], order[1], order[2]};
  const int forward[4] = {1, 1, 1, 1};
  const double lower[4] = {0, lo, lo, lo}, upper[4] = {0, hi, hi, hi};
  field.AddCartesianGrid(samples, storage, sense != nullptr ? sense : forward, lower, upper);
  return field;
}

G4ThreeVector FieldAt(const QuorlMappedMagField& field, double x_cm, double y_cm, double z_cm) {
  const double point[3] = {x_cm * cm, y_cm * cm, z_cm * cm};
  return field.GetMagField(point, kTesla);
}

TEST(QuorlMappedMagField, LinearFieldIsReproducedInEveryStorageOrder) {
  simtest::ScratchFolder folder;
  const int orders[][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  for (const auto& order : orders) {
    QuorlMappedMagField field = CartesianField(11, 0, 10, order);
    ASSERT_EQ(field.ReadMapFile(folder.Write("map.txt", LinearMap(11, 0, 10, order)).c_str()), 1);
    const std::string what = "order " + std::to_string(order[0]) + std::to_string(order[1]);
    for (const auto& p : {G4ThreeVector(3.3, 7.1, 0.4), G4ThreeVector(0, 0, 0),
                          G4ThreeVector(9.95, 0.05, 5.5), G4ThreeVector(10, 10, 10)}) {
      ExpectVector(FieldAt(field, p.x(), p.y(), p.z()), LinearField(p.x(), p.y(), p.z()), 1e-9,
                   what);
    }
    // Just beyond a bound the one grid gives no field.
    ExpectVector(FieldAt(field, 10 + 1e-9, 5, 5), G4ThreeVector(0, 0, 1e-99), 0, what);
  }
}

TEST(QuorlMappedMagField, BoundsSensesSingleSamplesAndCylinders) {
  simtest::ScratchFolder folder;
  const int order[3] = {0, 1, 2};
  // Reversed bounds: the first sample lies at the larger coordinate.
  {
    QuorlMappedMagField field(20, kTesla, G4AffineTransform());
    const int samples[4] = {0, 11, 11, 11}, storage[4] = {0, 0, 1, 2}, sense[4] = {1, 1, 1, -1};
    const double lower[4] = {0, 10, 0, 0}, upper[4] = {0, 0, 10, 10};
    field.AddCartesianGrid(samples, storage, sense, lower, upper);
    ASSERT_EQ(field.ReadMapFile(folder.Write("map.txt", LinearMap(11, 0, 10, order)).c_str()), 1);
    // Node i along x sits at 10 - i cm but holds the map's value for x = i.
    const G4ThreeVector want = LinearField(10 - 2.5, 4, 6);
    ExpectVector(FieldAt(field, 2.5, 4, 6), G4ThreeVector(want.x(), want.y(), -want.z()), 1e-9,
                 "reversed x, z sense -1");
  }
  // A single sample along z: no gradient there.
  {
    QuorlMappedMagField field(20, kTesla, G4AffineTransform());
    const int samples[4] = {0, 2, 2, 1}, storage[4] = {0, 0, 1, 2}, sense[4] = {1, 1, 1, 1};
    const double lower[4] = {0, 0, 0, -5}, upper[4] = {0, 1, 1, 5};
    field.AddCartesianGrid(samples, storage, sense, lower, upper);
    ASSERT_EQ(field.ReadMapFile(folder.Write("flat.txt", "0 0 1\n0 0 1\n1 0 1\n1 0 1\n").c_str()),
              1);
    ExpectVector(FieldAt(field, 0.25, 0.5, 3), G4ThreeVector(0.25, 0, 1), 1e-12, "one z sample");
  }
  // Cylindrical entries hold the transverse magnitude and its azimuth.
  {
    QuorlMappedMagField field(20, kTesla, G4AffineTransform());
    const int samples[4] = {0, 1, 2, 1}, storage[4] = {0, 0, 1, 2}, sense[4] = {1, 1, 1, 1};
    const double lower[4] = {0, 0, 0, -1}, upper[4] = {0, 100, M_PI / 2, 1};
    field.AddCylindricalGrid(samples, storage, sense, lower, upper);
    ASSERT_EQ(field.ReadMapFile(folder.Write("cyl.txt", "2 0 0\n2 1.5707963267948966 0").c_str()),
              1);
    ExpectVector(FieldAt(field, 10, 0, 0), G4ThreeVector(2, 0, 1e-99), 1e-12, "node 0");
    ExpectVector(FieldAt(field, 0, 10, 0), G4ThreeVector(0, 2, 1e-99), 1e-12, "node 1");
  }
}

TEST(QuorlMappedMagField, MapFilesAreReadWholeOrRefused) {
  simtest::ScratchFolder folder;
  const int order[3] = {0, 1, 2};
  // The last triplet is kept without a line end after it.
  QuorlMappedMagField field = CartesianField(2, 0, 1, order);
  ASSERT_EQ(field.ReadMapFile(folder.Write("map.txt", LinearMap(2, 0, 1, order, "")).c_str()), 1);
  EXPECT_EQ(field.GetMapSize(), 8u);
  ExpectVector(FieldAt(field, 1, 1, 1), LinearField(1, 1, 1), 1e-12, "last node");

  QuorlMappedMagField shortMap = CartesianField(2, 0, 1, order);
  testing::internal::CaptureStderr();
  EXPECT_EQ(shortMap.ReadMapFile(folder.Write("short.txt", "1 2 3\n4 5 6\n").c_str()), 0);
  EXPECT_EQ(shortMap.ReadMapFile("/nonexistent/map.txt"), 0);
  const std::string errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("holds 2 field values, fewer than the 8 nodes"), std::string::npos);
  EXPECT_NE(errors.find("QuorlMappedMagField::ReadMapFile error - open failed on input map file "
                        "/nonexistent/map.txt"),
            std::string::npos);
  EXPECT_EQ(shortMap.GetMapSize(), 0u);
}

TEST(QuorlMappedMagField, FirstGridHoldingThePointWinsAndTransformsApply) {
  simtest::ScratchFolder folder;
  const int order[3] = {0, 1, 2};
  // A mirror grid over negative x with reversed bounds and x sense: Bx odd, By and Bz even.
  QuorlMappedMagField field = CartesianField(11, 0, 10, order);
  const int samples[4] = {0, 11, 11, 11}, storage[4] = {0, 0, 1, 2}, mirror[4] = {1, -1, 1, 1};
  const double lower[4] = {0, 0, 0, 0}, upper[4] = {0, -10, 10, 10};
  field.AddCartesianGrid(samples, storage, mirror, lower, upper);
  ASSERT_EQ(field.ReadMapFile(folder.Write("map.txt", LinearMap(11, 0, 10, order)).c_str()), 1);
  const G4ThreeVector B = LinearField(3, 2, 1);
  ExpectVector(FieldAt(field, 3, 2, 1), B, 1e-9, "first grid");
  ExpectVector(FieldAt(field, -3, 2, 1), G4ThreeVector(-B.x(), B.y(), B.z()), 1e-9, "mirror");
  // On the shared plane x = 0 both grids hold the point; the first answers.
  ExpectVector(FieldAt(field, 0, 2, 1), LinearField(0, 2, 1), 1e-9, "shared plane");

  // A frame shifted by 100 cm along x and turned by 90 degrees about z.
  QuorlMappedMagField placed(20, kTesla, G4AffineTransform());
  const int forward[4] = {1, 1, 1, 1};
  const double lo[4] = {0, 0, 0, 0}, hi[4] = {0, 10, 10, 10};
  placed.AddCartesianGrid(samples, storage, forward, lo, hi);
  ASSERT_EQ(placed.ReadMapFile(folder.Write("map2.txt", LinearMap(11, 0, 10, order)).c_str()), 1);
  G4RotationMatrix frame;
  frame.rotateZ(-90 * deg);
  placed.SetMagFieldTransform(G4AffineTransform(frame, G4ThreeVector(100 * cm, 0, 0)));
  // Local (3, 2, 1) cm lies at global (100 - 2, 3, 1) cm; the vector turns with the frame.
  const G4ThreeVector local = LinearField(3, 2, 1);
  ExpectVector(FieldAt(placed, 98, 3, 1), G4ThreeVector(-local.y(), local.x(), local.z()), 1e-9,
               "placed frame");
}

}  // namespace

#include <ZTGEOMETRY/DApplication.h>

#include "QuorlComputedMagField.hh"
#include "QuorlUserOptions.hh"

extern int run_number;

namespace {

/// The application and the cards a computed field reads its maps through.
struct ComputedFieldSetting {
  explicit ComputedFieldSetting(const std::string& cardText) {
    ::setenv("MOTA_CALIB_URL", "file://" VEXMOOR_CALIB_DIR, 1);
    run_number = 30000;
    cards.ReadControl_in(folder.Write("control.in", "RUNNO 30000\n" + cardText).c_str());
  }
  simtest::ScratchFolder folder;
  DApplication application;
  QuorlUserOptions cards;
};

TEST(QuorlComputedMagField, MapKindsFromTheCards) {
  const double origin[3] = {0, 0, 0};
  {
    ComputedFieldSetting setting("BFIELDTYPE Const\n");
    QuorlComputedMagField field(22, kTesla, G4AffineTransform());
    field.SetFunction("gufld_db(r,B)");
    EXPECT_EQ(field.GetFunction(), "gufld_db(r,B)");
    // No detector construction has set a field: the nominal 1.9 T along z.
    ExpectVector(field.GetMagField(origin, kTesla), G4ThreeVector(0, 0, 1.9), 1e-12, "Const");
    const QuorlComputedMagField copy(field);
    ExpectVector(copy.GetMagField(origin, kTesla), G4ThreeVector(0, 0, 1.9), 1e-12, "copy");
  }
  {
    ComputedFieldSetting setting("BFIELDTYPE NoField\nPSBFIELDTYPE Const\n");
    QuorlComputedMagField solenoid(22, kTesla, G4AffineTransform());
    solenoid.SetFunction("gufld_db(r,B)");
    ExpectVector(solenoid.GetMagField(origin, kTesla), G4ThreeVector(0, 0, 1e-99), 0, "NoField");
    QuorlComputedMagField magnet(18, kTesla, G4AffineTransform());
    magnet.SetFunction("gufld_ps(r,B)");
    ExpectVector(magnet.GetMagField(origin, kTesla), G4ThreeVector(0, 1.64, 1e-99), 1e-12, "PS");
    QuorlComputedMagField none(18, kTesla, G4AffineTransform());
    none.SetFunction("no_such_function");
    ExpectVector(none.GetMagField(origin, kTesla), G4ThreeVector(0, 0, 1e-99), 0, "none");
  }
}

// The region's transform turns the map's field, in the field as built, in its copies and after
// a new transform; without a turn the field is the map's as it stands.
TEST(QuorlComputedMagField, RegionTransformTurnsTheField) {
  ComputedFieldSetting setting("BFIELDTYPE Const\n");
  const double point[3] = {120, -35, 400};
  G4RotationMatrix turn;
  turn.rotateX(90 * CLHEP::deg);
  const G4ThreeVector nominal(0, 0, 1.9);
  const G4ThreeVector turned = turn.inverse() * nominal;  // a frame rotation turns back
  QuorlComputedMagField field(22, kTesla, G4AffineTransform(turn));
  field.SetFunction("gufld_db(r,B)");
  ExpectVector(field.GetMagField(point, kTesla), turned, 1e-12, "built");
  const QuorlComputedMagField copy(field);
  ExpectVector(copy.GetMagField(point, kTesla), turned, 1e-12, "copy");
  QuorlComputedMagField assigned(22, kTesla, G4AffineTransform());
  assigned = field;
  ExpectVector(assigned.GetMagField(point, kTesla), turned, 1e-12, "assigned");
  field.SetMagFieldTransform(G4AffineTransform(G4ThreeVector(5, 6, 7)));
  ExpectVector(field.GetMagField(point, kTesla), nominal, 0, "moved, not turned");
}

TEST(QuorlComputedMagField, UnknownMapKindsEndTheRunWithStatusMinusOne) {
  using testing::HasSubstr;
  EXPECT_THAT(
      [] {
        ComputedFieldSetting setting("BFIELDTYPE FineMesh\n");
        QuorlComputedMagField(22, kTesla, G4AffineTransform()).SetFunction("gufld_db(r,B)");
      },
      testing::Throws<mota::JFatalError>(testing::AllOf(
          testing::Property(&mota::JFatalError::GetExitStatus, -1),
          testing::Property(
              &mota::JFatalError::what,
              HasSubstr("unknown DMagneticFieldMap type FineMesh, cannot continue.")))));
  EXPECT_THAT(
      [] {
        ComputedFieldSetting setting("PSBFIELDTYPE NoField\n");
        QuorlComputedMagField(18, kTesla, G4AffineTransform()).SetFunction("gufld_ps(r,B)");
      },
      testing::ThrowsMessage<mota::JFatalError>(
          HasSubstr("unknown DMagneticFieldMapPS type NoField, cannot continue.")));
}

}  // namespace
