// The field maps against closed forms: the generated solenoid map against the field of the
// finite current sheet it describes (on the axis in closed form, off the axis as a sum of
// current loops), gradients against finite differences and Maxwell's equations.
#include <MOTA/JFatalError.h>
#include <gmock/gmock.h>
#include "ServicesTestKit.h"

#include <ZTGEOMETRY/DCalibrationGrid.h>
#include <ZTGEOMETRY/DMagneticFieldMapConst.h>
#include <ZTGEOMETRY/DMagneticFieldMapFineMesh.h>
#include <ZTGEOMETRY/DMagneticFieldMapNoField.h>
#include <ZTGEOMETRY/DMagneticFieldMapPS2DMap.h>
#include <ZTGEOMETRY/DMagneticFieldMapPSConst.h>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using services_test::DefaultCalibration;

constexpr const char* kSolenoidMap = "Magnets/Solenoid/solenoid_2T";
constexpr const char* kPSMap = "Magnets/PairSpectrometer/ps_1.64T";

struct Coil {
  double radius, z_begin, z_end, mu0_n_I;
};

Coil ReadCoil(mota::JCalibration& calib) {
  std::map<std::string, double> values;
  EXPECT_FALSE(calib.Get(std::string(kSolenoidMap) + "_coil", values));
  return {values["radius"], values["z_begin"], values["z_end"], values["mu0_n_I"]};
}

/// Bz on the axis of a current sheet: mu0 n I / 2 [cos of the angles to its two ends].
double OnAxisBz(const Coil& coil, double z) {
  const double a = coil.radius;
  const double to_begin = z - coil.z_begin;
  const double to_end = z - coil.z_end;
  return 0.5 * coil.mu0_n_I * (to_begin / std::hypot(to_begin, a) - to_end / std::hypot(to_end, a));
}

/// (Br, Bz) of the sheet as the Simpson sum of current loops of radius a along z; each loop
/// (current dI, mu0 dI = mu0 n I dz) gives with k^2 = 4 a r / ((a + r)^2 + zeta^2)
///   Bz = mu0 dI / (2 pi) [K + (a^2 - r^2 - zeta^2) / ((a - r)^2 + zeta^2) E] / sqrt((a + r)^2 +
///   zeta^2) Br = mu0 dI / (2 pi r) zeta [-K + (a^2 + r^2 + zeta^2) / ((a - r)^2 + zeta^2) E] /
///   sqrt(...)
std::array<double, 2> LoopSumField(const Coil& coil, double r, double z) {
  const int intervals = 4000;
  const double h = (coil.z_end - coil.z_begin) / intervals;
  const double a = coil.radius;
  double Br = 0, Bz = 0;
  for (int i = 0; i <= intervals; ++i) {
    const double weight = (i == 0 || i == intervals) ? 1 : (i % 2 ? 4 : 2);
    const double zeta = z - (coil.z_begin + i * h);
    const double sum2 = (a + r) * (a + r) + zeta * zeta;
    const double diff2 = (a - r) * (a - r) + zeta * zeta;
    const double k = std::sqrt(4 * a * r / sum2);
    const double K = std::comp_ellint_1(k);
    const double E = std::comp_ellint_2(k);
    const double scale = weight * h / 3 * coil.mu0_n_I / (2 * M_PI) / std::sqrt(sum2);
    Bz += scale * (K + (a * a - r * r - zeta * zeta) / diff2 * E);
    Br += scale * zeta / r * (-K + (a * a + r * r + zeta * zeta) / diff2 * E);
  }
  return {Br, Bz};
}

class SolenoidMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    calib_ = DefaultCalibration().release();
    map_ = new DMagneticFieldMapFineMesh(*calib_, kSolenoidMap);
  }
  static void TearDownTestSuite() {
    delete map_;
    delete calib_;
  }
  static mota::JCalibration* calib_;
  static DMagneticFieldMapFineMesh* map_;
};
mota::JCalibration* SolenoidMapTest::calib_ = nullptr;
DMagneticFieldMapFineMesh* SolenoidMapTest::map_ = nullptr;

TEST_F(SolenoidMapTest, OnAxisFieldIsThatOfTheFiniteSolenoid) {
  const Coil coil = ReadCoil(*calib_);
  ASSERT_GT(coil.mu0_n_I, 0);
  // Fine mesh (to z 450) and coarse grid beyond it; the coarse grid interpolates 5 cm cells.
  for (double z = -300; z <= 750; z += 7.3) {
    const bool fine = z >= -50 && z <= 450;
    EXPECT_NEAR(map_->GetBz(0, 0, z), OnAxisBz(coil, z), fine ? 2e-5 : 2e-3) << "z = " << z;
  }
  EXPECT_NEAR(map_->GetBz(0, 0, 65), 1.81, 0.01);  // about 2 T in the chambers
}

TEST_F(SolenoidMapTest, OffAxisFieldMatchesASumOfCurrentLoops) {
  const Coil coil = ReadCoil(*calib_);
  for (double r : {5.3, 22.1, 47.9, 71.2}) {
    for (double z : {-40.7, 17.2, 65.0, 190.3, 380.6, 441.1}) {
      const std::array<double, 2> expected = LoopSumField(coil, r, z);
      double Bx, By, Bz;
      // At azimuth 30 degrees: Bx = Br cos, By = Br sin.
      const double x = r * std::cos(M_PI / 6), y = r * std::sin(M_PI / 6);
      map_->GetField(x, y, z, Bx, By, Bz, 0);
      EXPECT_NEAR(Bz, expected[1], 2e-4) << "r = " << r << ", z = " << z;
      EXPECT_NEAR(std::hypot(Bx, By) * (Bx * x + By * y >= 0 ? 1 : -1), expected[0], 2e-4)
          << "r = " << r << ", z = " << z;
      EXPECT_NEAR(By * x - Bx * y, 0.0, 1e-12);  // no azimuthal component
    }
  }
}

using FieldFunction = std::function<void(double, double, double, double&, double&, double&)>;
using GradientFunction = std::function<void(double, double, double, double*, double*)>;

/// Central differences of `field` against `gradient` (field in B[3], derivatives dB[3][3] as
/// dBx/dx, dBx/dy, ... row by row) at points drawn from the box.
void ExpectGradientMatchesDifferences(const FieldFunction& field, const GradientFunction& gradient,
                                      const std::array<double, 6>& box, int points) {
  std::mt19937 random(20261228);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const double h = 1e-4;
  for (int n = 0; n < points; ++n) {
    const double p[3] = {box[0] + unit(random) * (box[1] - box[0]),
                         box[2] + unit(random) * (box[3] - box[2]),
                         box[4] + unit(random) * (box[5] - box[4])};
    double B[3], dB[9];
    gradient(p[0], p[1], p[2], B, dB);
    double B0[3];
    field(p[0], p[1], p[2], B0[0], B0[1], B0[2]);
    for (int i = 0; i < 3; ++i)
      EXPECT_DOUBLE_EQ(B[i], B0[i]);
    for (int j = 0; j < 3; ++j) {
      double up[3] = {p[0], p[1], p[2]}, down[3] = {p[0], p[1], p[2]};
      up[j] += h;
      down[j] -= h;
      double Bu[3], Bd[3];
      field(up[0], up[1], up[2], Bu[0], Bu[1], Bu[2]);
      field(down[0], down[1], down[2], Bd[0], Bd[1], Bd[2]);
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(dB[3 * i + j], (Bu[i] - Bd[i]) / (2 * h), 1e-6)
            << "dB"
            << "xyz"[i] << "/d"
            << "xyz"[j] << " at (" << p[0] << ", " << p[1] << ", " << p[2] << ")";
      }
    }
  }
}

template <class Map>
GradientFunction GradientOf(const Map& map) {
  return [&map](double x, double y, double z, double* B, double* d) {
    map.GetFieldAndGradient(x, y, z, B[0], B[1], B[2], d[0], d[1], d[2], d[3], d[4], d[5], d[6],
                            d[7], d[8]);
  };
}

template <class Map>
FieldFunction FieldOf(const Map& map) {
  return [&map](double x, double y, double z, double& Bx, double& By, double& Bz) {
    map.GetField(x, y, z, Bx, By, Bz, 0);
  };
}

TEST_F(SolenoidMapTest, GradientIsTheDerivativeOfTheField) {
  // Tracking volume (fine mesh), the coarse grid beyond it, and the axis region.
  ExpectGradientMatchesDifferences(FieldOf(*map_), GradientOf(*map_), {-60, 60, -60, 60, 0, 440},
                                   200);
  ExpectGradientMatchesDifferences(FieldOf(*map_), GradientOf(*map_),
                                   {-150, 150, -150, 150, 460, 780}, 100);
  ExpectGradientMatchesDifferences(FieldOf(*map_), GradientOf(*map_), {-1, 1, -1, 1, 0, 400}, 50);
  double g[9], g2[9];
  map_->GetFieldGradient(12.5, -3.25, 101.7, g[0], g[1], g[2], g[3], g[4], g[5], g[6], g[7], g[8]);
  double B[3];
  map_->GetFieldAndGradient(12.5, -3.25, 101.7, B[0], B[1], B[2], g2[0], g2[1], g2[2], g2[3], g2[4],
                            g2[5], g2[6], g2[7], g2[8]);
  for (int i = 0; i < 9; ++i)
    EXPECT_EQ(g[i], g2[i]);
}

TEST_F(SolenoidMapTest, GradientObeysMaxwell) {
  // div B = 0 and curl B = 0 in the current-free bore, up to the interpolation error.
  for (double x : {-43.0, 0.3, 17.7}) {
    for (double y : {-8.1, 25.2}) {
      for (double z : {20.5, 150.5, 330.5}) {
        double B[3], d[9];
        GradientOf (*map_)(x, y, z, B, d);
        EXPECT_NEAR(d[0] + d[4] + d[8], 0.0, 2e-4);
        EXPECT_NEAR(d[5] - d[7], 0.0, 2e-4);  // dBy/dz - dBz/dy
        EXPECT_NEAR(d[6] - d[2], 0.0, 2e-4);  // dBz/dx - dBx/dz
        EXPECT_NEAR(d[1] - d[3], 0.0, 1e-12);
      }
    }
  }
}

TEST_F(SolenoidMapTest, BicubicAgreesWithTheBilinearFieldAndBothVanishOutside) {
  for (double z : {30.3, 120.7, 399.2}) {
    double B1[3], B3[3];
    map_->GetField(20.2, 10.1, z, B1[0], B1[1], B1[2], 0);
    map_->GetFieldBicubic(20.2, 10.1, z, B3[0], B3[1], B3[2]);
    for (int i = 0; i < 3; ++i)
      EXPECT_NEAR(B3[i], B1[i], 1e-4);
  }
  DVector3 B;
  map_->GetField(DVector3(NAN, 0, 100), B);
  EXPECT_EQ(B.Mag(), 0.0);
  map_->GetField(DVector3(0, 0, 2000), B);
  EXPECT_EQ(B.Mag(), 0.0);
  EXPECT_EQ(map_->GetBz(400, 0, 0), 0.0);
}

TEST(FieldMapFailures, AnUnreadableMapEndsTheRunNamingTheTable) {
  auto calib = DefaultCalibration();
  EXPECT_THAT([&calib] { DMagneticFieldMapFineMesh(*calib, "Magnets/Solenoid/no_such_map"); },
              testing::ThrowsMessage<mota::JFatalError>(
                  testing::HasSubstr("Error loading Magnets/Solenoid/no_such_map")));
  services_test::TempDir dir;
  dir.Write("Magnets/ragged", "%columns r z Br Bz\n0 0 1 1\n1 0 1 1\n0 1 1 1\n");
  mota::JCalibrationFile ragged("file://" + dir.path().string(), 1);
  EXPECT_THAT([&ragged] { DMagneticFieldMapFineMesh(ragged, "Magnets/ragged"); },
              testing::ThrowsMessage<mota::JFatalError>(testing::HasSubstr("complete grid")));
}

// Every way a number may be written reads, bit for bit, as the calibration's own reader reads it,
// and a text that is no number fails the table naming its row and column.
TEST(FieldMapFailures, MapTextsReadAsTheCalibrationReaderReadsThem) {
  const std::vector<std::string> texts = {
      "0.1",
      "-0",
      ".5",
      "-.5",
      "5.",
      "1E5",
      "+2",
      "3",
      "1e-310",
      "nan",
      "-inf",
      "2.2250738585072014e-308",
      "0.1000000000000000055511151231257827021181583404541015625",
      "123456789012345678901234567890e-20",
      "00012.5000",
      "1.7976931348623157e308"};
  std::string table = "%columns r z Br Bz\n";
  for (const std::string& text : texts)
    table += "0 0 " + text + " 1\n";
  services_test::TempDir dir;
  dir.Write("Magnets/forms", table);
  dir.Write("Magnets/word", "%columns r z Br Bz\n0 0 1 1\n1 0 1.5x 1\n");
  mota::JCalibrationFile calib("file://" + dir.path().string(), 1);
  std::vector<std::array<double, 4>> rows;
  std::string error;
  ASSERT_TRUE(ztgeometry::ReadNumericColumns<4>(calib, "Magnets/forms", {"r", "z", "Br", "Bz"},
                                                rows, error))
      << error;
  ASSERT_EQ(rows.size(), texts.size());
  for (size_t i = 0; i < texts.size(); ++i) {
    double expected = 0.0;
    ASSERT_TRUE(mota::ParseCalibrationValue(texts[i], expected)) << texts[i];
    EXPECT_EQ(std::memcmp(&rows[i][2], &expected, sizeof expected), 0)
        << "\"" << texts[i] << "\" read as " << rows[i][2] << ", the reader gives " << expected;
  }
  EXPECT_FALSE(ztgeometry::ReadNumericColumns<4>(calib, "Magnets/word", {"r", "z", "Br", "Bz"},
                                                 rows, error));
  EXPECT_NE(error.find("row 2, column \"Br\": \"1.5x\" is not a number"), std::string::npos)
      << error;
}

TEST(UniformFieldMaps, ConstantComponentsAndTheirGradient) {
  const DMagneticFieldMapConst uniform(0.0, 0.0, -2.0);
  double Bx, By, Bz;
  uniform.GetField(3, 4, 100, Bx, By, Bz, 0);
  EXPECT_EQ(Bx, 0.0);
  EXPECT_EQ(By, 0.0);
  EXPECT_EQ(Bz, -2.0);
  EXPECT_EQ(uniform.GetBz(0, 0, 65), -2.0);

  const DMagneticFieldMapConst radial(0.5, 0.0, 1.0);
  radial.GetField(3, 4, 0, Bx, By, Bz, 0);
  EXPECT_NEAR(Bx, 0.5 * 0.6, 1e-15);
  EXPECT_NEAR(By, 0.5 * 0.8, 1e-15);
  ExpectGradientMatchesDifferences(FieldOf(radial), GradientOf(radial), {-50, 50, -50, 50, 0, 1},
                                   50);

  const DMagneticFieldMapNoField none;
  none.GetField(1, 2, 3, Bx, By, Bz, 0);
  EXPECT_EQ(std::hypot(Bx, By, Bz), 0.0);

  const DMagneticFieldMapPSConst ps(0, 1.64, 0);
  ps.GetField(1, 2, -900, Bx, By, Bz, 0);
  EXPECT_EQ(By, 1.64);
}

TEST(PairSpectrometerMap, DipoleCentredOnTheMagnetWithConsistentGradient) {
  auto calib = DefaultCalibration();
  services_test::TempDir dir;
  const std::string description =
      dir.Write("main.xml",
                "<NERIS><composition name='everything'><posXYZ volume='Hall' X_Y_Z='-150 350 500'/>"
                "</composition><composition name='Hall'>"
                "<posXYZ volume='MAG3' X_Y_Z='151 -350 -1400'/></composition></NERIS>");
  mota::JGeometryXML geometry("xmlfile://" + description, 1);
  const DMagneticFieldMapPS2DMap map(*calib, &geometry, kPSMap);
  EXPECT_EQ(map.GetCentre()[2], -900.0);
  double Bx, By, Bz;
  map.GetField(1, 7, -900, Bx, By, Bz, 0);
  EXPECT_NEAR(By, 1.64, 1e-9);
  EXPECT_EQ(Bx, 0.0);
  map.GetField(1, 0, -900 + 150, Bx, By, Bz, 0);  // beyond the map
  EXPECT_EQ(By, 0.0);
  map.GetField(1, 0, -900 + 55, Bx, By, Bz, 0);  // in the fringe field
  EXPECT_GT(By, 0.1);
  EXPECT_LT(By, 1.6);
  ExpectGradientMatchesDifferences(FieldOf(map), GradientOf(map), {-90, 90, -3, 3, -990, -810},
                                   100);
}

// The shipped description places the magnet box MAG3 at global z -1137.58 (in the hall at
// z -1637.58, the hall's z + 500 being the global z).
TEST(PairSpectrometerMap, CentredOnTheShippedMagnet) {
  auto calib = DefaultCalibration();
  mota::JGeometryXML geometry(services_test::DetectorURL(), 1);
  const DMagneticFieldMapPS2DMap map(*calib, &geometry, kPSMap);
  EXPECT_NEAR(map.GetCentre()[0], 0.0, 1e-9);
  EXPECT_NEAR(map.GetCentre()[1], 0.0, 1e-9);
  EXPECT_NEAR(map.GetCentre()[2], -1137.58, 1e-9);
}

}  // namespace
