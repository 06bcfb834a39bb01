// Material look-ups: the order in which the maps answer, the distance to their boundaries, and
// the default maps against the materials' known constants (PDG radiation lengths; Lynch and
// Dahl's scattering factors) and against the compiled-in geometry they were averaged from.
#include "ServicesTestKit.h"

#include <MOTA/JException.h>
#include <ZTGEOMETRY/DGeometry.h>
#include <ZTGEOMETRY/DRootGeom.h>

#include <gtest/gtest.h>

#include <ZTGEOMETRY/DMaterialMap.h>

#include <cmath>
#include <random>
#include <sstream>
#include <utility>

namespace {

using services_test::TempDir;

/// A map table of 1 x 1 cm cells over r in [r0, r1], z in [z0, z1] whose rho_Z_over_A tells the
/// map (`id`) and, with `cells_apart`, the cell apart: id + 0.01 i + 0.0001 j.
std::string MapTable(double id, int nr, int nz, double z0, bool cells_apart) {
  std::ostringstream table;
  table << "%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor "
           "chi2a_corr\n";
  for (int i = 0; i < nr; ++i) {
    for (int j = 0; j < nz; ++j) {
      const double value = id + (cells_apart ? 0.01 * i + 0.0001 * j : 0.0);
      table << i + 0.5 << " " << z0 + j + 0.5 << " " << 0.1535e-3 * value << " " << value << " -18 "
            << 100 + id << " " << 2 * id << " " << 3 * id << " " << 4 * id << "\n";
    }
  }
  return table.str();
}

/// A random line: a point at an azimuth, radius and z drawn in that order (cm), and a direction
/// drawn evenly over the sphere.
std::pair<DVector3, DVector3> RandomLine(std::mt19937_64& rng,
                                         std::uniform_real_distribution<double>& radius,
                                         std::uniform_real_distribution<double>& z) {
  std::uniform_real_distribution<double> angle(-M_PI, M_PI), cos_theta(-1, 1);
  const double phi = angle(rng), r = radius(rng);
  const DVector3 pos(r * std::cos(phi), r * std::sin(phi), z(rng));
  DVector3 dir;
  dir.SetMagThetaPhi(1.0, std::acos(cos_theta(rng)), angle(rng));
  return {pos, dir};
}

class MaterialOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("Material/material_maps", "%columns namepath\nMaterial/a\nMaterial/c\nMaterial/b\n");
    dir_.Write("Material/a", MapTable(1, 10, 10, 0, cells_apart_));  // r 0-10, z 0-10
    dir_.Write("Material/c", MapTable(2, 20, 20, 0, cells_apart_));  // r 0-20, z 0-20
    dir_.Write("Material/b", MapTable(3, 2, 2, -1, cells_apart_));   // the last: everywhere
    dir_.Write("main.xml", "<NERIS><composition name='everything'/></NERIS>");
    calib_ = std::make_unique<mota::JCalibrationFile>("file://" + dir_.path().string(), 1);
    jgeom_ =
        std::make_unique<mota::JGeometryXML>("xmlfile://" + (dir_.path() / "main.xml").string(), 1);
    geom_ = std::make_unique<DGeometry>(jgeom_.get(), calib_.get(), 1);
  }

  struct Material {
    double K = -1, rhoZA = -1, LnI = -1, c = -1, a = -1, corr = -1;
  };
  jerror_t Kalman(const DVector3& pos, unsigned& index, Material& m) {
    return geom_->FindMatKalman(pos, m.K, m.rhoZA, m.LnI, m.c, m.a, m.corr, index);
  }

  /// The distance a Kalman look-up from hint 0 gives, from the maps' own distances: the
  /// answering map's boundary, every map's when the hint falls back to 0 (the first or the last
  /// map answers), lowered to the first change of material within 2 cm in the answering map.
  double StepLimit(const DVector3& pos, const DVector3& dir) {
    const auto& maps = geom_->GetMaterialMapVector();
    size_t k = 0;
    while (!maps[k]->FindNode(pos.Perp(), pos.Z()))
      ++k;
    const double edge = maps[k]->EstimatedDistanceToBoundary(pos, dir);
    double s = std::min(1e6, edge);
    const bool all = k == 0 || k + 1 == maps.size();
    for (size_t other = 0; all && other < maps.size(); ++other) {
      s = std::min(s, maps[other]->EstimatedDistanceToBoundary(pos, dir));
    }
    const double limit = std::min(s, 2.0);
    const double change = maps[k]->DistanceToMaterialChange(pos, dir, limit, edge);
    return change < limit ? change : s;
  }
  /// Look-ups along random lines through the maps and around their boundaries give StepLimit,
  /// to the bit; those of a step that goes no further than a look-ahead give it when it lies
  /// nearer, and at least the look-ahead otherwise.
  void ExpectStepLimitsAlongRandomLines() {
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> radius(0.0, 23.0), z(-3.0, 23.0);
    for (int n = 0; n < 2000; ++n) {
      const auto [pos, dir] = RandomLine(rng, radius, z);
      Material m;
      unsigned index = 0;
      double s = -1;
      ASSERT_EQ(geom_->FindMatKalman(pos, dir, m.K, m.rhoZA, m.LnI, m.c, m.a, m.corr, index, &s),
                NOERROR);
      const double limit = StepLimit(pos, dir);
      EXPECT_EQ(s, limit) << "line " << n << " from " << pos.X() << " " << pos.Y() << " " << pos.Z()
                          << " along " << dir.X() << " " << dir.Y() << " " << dir.Z();
      for (double look_ahead : {0.3, 0.75, 2.0}) {
        index = 0;
        double s_near = -1;
        ASSERT_EQ(geom_->FindMatKalman(pos, dir, look_ahead, m.K, m.rhoZA, m.LnI, m.c, m.a, m.corr,
                                       index, s_near),
                  NOERROR);
        if (limit < look_ahead) {
          EXPECT_EQ(s_near, limit) << "line " << n << ", look-ahead " << look_ahead;
        } else {
          EXPECT_GE(s_near, look_ahead) << "line " << n << ", look-ahead " << look_ahead;
        }
      }
    }
  }

  bool cells_apart_ = true;
  TempDir dir_;
  std::unique_ptr<mota::JCalibrationFile> calib_;
  std::unique_ptr<mota::JGeometryXML> jgeom_;
  std::unique_ptr<DGeometry> geom_;
};

/// The same maps, each of one material throughout: the distance to a change is the distance to
/// a map's boundary.
class MapBoundaryTest : public MaterialOrderTest {
 protected:
  MapBoundaryTest() { cells_apart_ = false; }
};

TEST_F(MaterialOrderTest, FirstMapHoldingThePointAnswersFromTheHint) {
  ASSERT_EQ(geom_->GetMaterialMapVector().size(), 3u);
  struct Case {
    DVector3 pos;
    unsigned start;
    double rhoZA;
    unsigned index;
  } cases[] = {
      {{2.5, 0, 3.5}, 0, 1 + 0.02 + 0.0003, 0},   // map a, cell (2, 3)
      {{0, 12.2, 3.5}, 0, 2 + 0.12 + 0.0003, 1},  // outside a, in c
      {{2.5, 0, 3.5}, 1, 2 + 0.02 + 0.0003, 1},   // the hint skips a
      {{2.5, 0, 3.5}, 2, 3.0101, 0},              // the last map: the hint goes back to 0
      {{300, 0, -800}, 0, 3 + 0.01, 0},           // far outside: the last map's nearest cell
  };
  for (const auto& c : cases) {
    unsigned index = c.start;
    Material m;
    ASSERT_EQ(Kalman(c.pos, index, m), NOERROR);
    EXPECT_NEAR(m.rhoZA, c.rhoZA, 1e-12) << c.pos.X() << " " << c.pos.Y() << " " << c.pos.Z();
    EXPECT_NEAR(m.K, 0.1535e-3 * m.rhoZA, 1e-9);
    EXPECT_EQ(index, c.index);
  }
  unsigned index = 0;  // a position that is not a number is in no map
  Material m;
  EXPECT_EQ(Kalman({NAN, 0, 1}, index, m), RESOURCE_UNAVAILABLE);
  EXPECT_EQ(index, 0u);
  index = 7;  // beyond the maps: nothing answers, nothing changes
  EXPECT_EQ(Kalman({1, 1, 1}, index, m), RESOURCE_UNAVAILABLE);
  EXPECT_EQ(index, 7u);
  EXPECT_EQ(m.rhoZA, -1);
}

TEST_F(MaterialOrderTest, StepLimitsAreTheNearestChangeOrBoundary) {
  ExpectStepLimitsAlongRandomLines();
}

TEST_F(MapBoundaryTest, StepLimitsAreTheNearestBoundaryInUniformMaps) {
  ExpectStepLimitsAlongRandomLines();
}

TEST_F(MapBoundaryTest, DistanceToTheMapBoundaries) {
  double K, rhoZA, LnI, X0, s = 0;
  // In a (r < 10, z < 10), going along +z: a ends at z 10; c, consulted after a, is not.
  ASSERT_EQ(geom_->FindMatALT1({2.5, 0, 3.5}, {0, 0, 2}, K, rhoZA, LnI, X0, &s), NOERROR);
  EXPECT_NEAR(s, 6.5, 1e-12);
  EXPECT_NEAR(X0, 101, 1e-12);
  // Along +x from r 2.5: the cylinder r = 10 at 7.5.
  ASSERT_EQ(geom_->FindMatALT1({2.5, 0, 3.5}, {1, 0, 0}, K, rhoZA, LnI, X0, &s), NOERROR);
  EXPECT_NEAR(s, 7.5, 1e-12);
  // Outside a, heading into it: a is consulted first, and the track enters it at r 10.
  ASSERT_EQ(geom_->FindMatALT1({0, 12.2, 3.5}, {0, -1, 0}, K, rhoZA, LnI, X0, &s), NOERROR);
  EXPECT_NEAR(s, 2.2, 1e-12);
  EXPECT_NEAR(rhoZA, 2, 1e-12);

  Material m;
  unsigned index = 0;
  // Answered by c (index 1): c's own boundary, z 20.
  ASSERT_EQ(geom_->FindMatKalman({0, 12.2, 3.5}, {0, 0, 1}, m.K, m.rhoZA, m.LnI, m.c, m.a, m.corr,
                                 index, &s),
            NOERROR);
  EXPECT_EQ(index, 1u);
  EXPECT_NEAR(s, 16.5, 1e-12);
  // Answered with the hint 0 afterwards: the smallest over every map (a's z 10).
  index = 0;
  ASSERT_EQ(geom_->FindMatKalman({2.5, 0, 3.5}, {0, 0, 1}, m.K, m.rhoZA, m.LnI, m.c, m.a, m.corr,
                                 index, &s),
            NOERROR);
  EXPECT_NEAR(s, 6.5, 1e-12);
  EXPECT_NEAR(m.c, 2, 1e-12);
  EXPECT_NEAR(m.a, 3, 1e-12);
  EXPECT_NEAR(m.corr, 4, 1e-12);
}

/// One map of 1 x 1 cm cells over r 0-20, z 0-20: gas, with walls of another material in the
/// cells of r 5-6 (all z) and of z 12-13 (r above 8), and a slab of a third beyond r 15 that a
/// cell of half its density leads into.
class MaterialChangeTest : public ::testing::Test {
 protected:
  static int MaterialOf(int i, int j) {
    if (i == 5) return 1;
    if (j == 12 && i >= 8) return 1;
    if (i >= 15) return 2;
    if (i == 14) return 3;
    return 0;
  }
  void SetUp() override {
    std::ostringstream table;
    table << "%columns r z K_rho_Z_over_A rho_Z_over_A LnI X0 chi2c_factor chi2a_factor "
             "chi2a_corr\n";
    const double rho[] = {1e-3, 1.0, 10.0, 5.0};
    for (int i = 0; i < 20; ++i) {
      for (int j = 0; j < 20; ++j) {
        const double r = rho[MaterialOf(i, j)];
        table << i + 0.5 << " " << j + 0.5 << " " << 0.1535e-3 * r << " " << r << " -18 " << 40 / r
              << " " << r << " 1e-5 1e-4\n";
      }
    }
    dir_.Write("Material/walls", table.str());
    calib_ = std::make_unique<mota::JCalibrationFile>("file://" + dir_.path().string(), 1);
    map_ = std::make_unique<DMaterialMap>("Material/walls", *calib_);
    ASSERT_TRUE(map_->IsValid()) << map_->GetError();
  }
  /// The material of the cell at `p`, -1 outside the cells.
  int CellMaterial(const DVector3& p) const {
    const int i = static_cast<int>(std::floor(p.Perp())), j = static_cast<int>(std::floor(p.Z()));
    return i >= 0 && j >= 0 && i < 20 && j < 20 ? MaterialOf(i, j) : -1;
  }
  /// The distance to a change found by walking the line in steps of 1 um.
  double Walked(const DVector3& pos, const DVector3& dir, double limit) const {
    const DVector3 u = dir.Unit();
    const int start = CellMaterial(pos);
    for (double s = 0; s < limit; s += 1e-4) {
      const int here = CellMaterial(pos + s * u);
      if (here != start) return s;
    }
    return limit;
  }

  TempDir dir_;
  std::unique_ptr<mota::JCalibrationFile> calib_;
  std::unique_ptr<DMaterialMap> map_;
};

TEST_F(MaterialChangeTest, TheLineIsFollowedToTheFirstCellOfOtherMaterial) {
  struct Case {
    DVector3 pos, dir;
    double limit, expected;
  } cases[] = {
      {{2.5, 0, 3.5}, {1, 0, 0}, 5, 2.5},                 // into the wall at r 5
      {{2.5, 0, 3.5}, {1, 0, 1}, 5, 2.5 * std::sqrt(2)},  // at an angle
      {{0, 4, 3.5}, {1, 0, 0}, 5, 3.0},                   // a chord: r reaches 5 at s 3
      {{5.5, 0, 3.5}, {1, 0, 0}, 5, 0.5},                 // out of the wall
      {{5.5, 0, 3.5}, {-1, 0, 0}, 5, 0.5},                // out through its inner face
      {{2.5, 0, 3.5}, {0, 0, 1}, 5, 5},                   // along the wall: no change
      {{2.5, 0, 3.5}, {1, 0, 0}, 2, 2},                   // beyond the limit
      {{10.5, 0, 0.5}, {0, 0, 1}, 20, 11.5},              // along z into the wall at z 12
      {{13.5, 0, 3.5}, {1, 0, 0}, 5, 0.5},                // into the slab's lighter edge
      {{14.25, 0, 3.5}, {1, 0, 0}, 5, 0.75},              // from there into the slab itself
      {{10.5, 0, 0.5}, {0, 0, -1}, 20, 0.5},              // out of the cells
      {{30, 0, 5}, {-1, 0, 0}, 20, 20},                   // outside the cells: nothing known
      {{2.5, 0, 3.5}, {0, 0, 0}, 5, 5},                   // no direction
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(map_->DistanceToMaterialChange(c.pos, c.dir, c.limit), c.expected, 1e-9)
        << c.pos.X() << " " << c.pos.Y() << " " << c.pos.Z() << " along " << c.dir.X() << " "
        << c.dir.Y() << " " << c.dir.Z();
  }
}

TEST_F(MaterialChangeTest, AgreesWithAWalkAlongRandomLines) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> coordinate(0.2, 13.8);
  for (int n = 0; n < 400; ++n) {
    const auto [pos, dir] = RandomLine(rng, coordinate, coordinate);
    const double limit = 6.0;
    EXPECT_NEAR(map_->DistanceToMaterialChange(pos, dir, limit), Walked(pos, dir, limit), 2e-4)
        << "line " << n << " from " << pos.X() << " " << pos.Y() << " " << pos.Z() << " along "
        << dir.X() << " " << dir.Y() << " " << dir.Z();
  }
}

TEST(MaterialMaps, WithoutMapsTheTableIsNamedAndNothingAnswers) {
  TempDir dir;
  dir.Write("main.xml", "<NERIS><composition name='everything'/></NERIS>");
  mota::JCalibrationFile calib("file://" + dir.path().string(), 1);
  mota::JGeometryXML jgeom("xmlfile://" + (dir.path() / "main.xml").string(), 1);
  const DGeometry geom(&jgeom, &calib, 1);
  double K = 7, rhoZA = 7, LnI = 7, X0 = 7;
  try {
    geom.FindMatALT1({0, 0, 0}, {0, 0, 1}, K, rhoZA, LnI, X0);
    ADD_FAILURE() << "tracks would be fitted without their material";
  } catch (const mota::JException& e) {
    EXPECT_NE(std::string(e.what()).find("Calibration table Material/material_maps"),
              std::string::npos)
        << e.what();
  }
  EXPECT_EQ(X0, 7);
}

class DefaultMaterialTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    calib_ = services_test::DefaultCalibration().release();
    jgeom_ = new mota::JGeometryXML(services_test::DetectorURL(), 1);
    geom_ = new DGeometry(jgeom_, calib_, 1);
  }
  static void TearDownTestSuite() {
    delete geom_;
    delete jgeom_;
    delete calib_;
  }
  static mota::JCalibration* calib_;
  static mota::JGeometryXML* jgeom_;
  static DGeometry* geom_;
};
mota::JCalibration* DefaultMaterialTest::calib_ = nullptr;
mota::JGeometryXML* DefaultMaterialTest::jgeom_ = nullptr;
DGeometry* DefaultMaterialTest::geom_ = nullptr;

TEST_F(DefaultMaterialTest, PureMaterialsHaveTheirKnownConstants) {
  const double alpha = 1 / 137.035999;
  struct Case {
    const char* what;
    DVector3 pos;
    double X0_pdg;  // cm
    double rho, Z, A;
  } cases[] = {
      {"liquid hydrogen", {0, 0, 63.816}, 890.4, 0.0708, 1, 1.00797},
      {"yoke iron", {140, 0, 190}, 1.757, 7.87, 26, 55.847},
  };
  for (const auto& c : cases) {
    double K, rhoZA, LnI, chi2c, chi2a, corr, X0;
    unsigned index = 0;
    ASSERT_EQ(geom_->FindMatKalman(c.pos, K, rhoZA, LnI, chi2c, chi2a, corr, index), NOERROR);
    ASSERT_EQ(geom_->FindMatALT1(c.pos, {0, 0, 1}, K, rhoZA, LnI, X0), NOERROR);
    EXPECT_NEAR(X0 / c.X0_pdg, 1.0, 0.01) << c.what;
    EXPECT_NEAR(rhoZA, c.rho * c.Z / c.A, 1e-4 * rhoZA) << c.what;
    EXPECT_NEAR(chi2c, 0.157 * c.rho * c.Z * (c.Z + 1) / c.A, 1e-4 * chi2c) << c.what;
    EXPECT_NEAR(chi2a, 2.007e-5 * std::pow(c.Z, 2.0 / 3.0), 1e-4 * chi2a) << c.what;
    EXPECT_NEAR(corr, 3.34 * std::pow(c.Z * alpha, 2), 1e-4 * corr + 1e-12) << c.what;
    const double I_eV = c.Z < 13 ? 12 * c.Z + 7 : 9.76 * c.Z + 58.8 * std::pow(c.Z, -0.19);
    EXPECT_NEAR(LnI, std::log(I_eV * 1e-9), 1e-5) << c.what;
  }
}

TEST_F(DefaultMaterialTest, EveryPointOfTheHallAndBeyondIsAnswered) {
  for (double r : {0.0, 5.0, 30.0, 80.0, 150.0, 390.0, 2000.0}) {
    for (double z : {-3000.0, -900.0, 0.0, 65.0, 250.0, 650.0, 1099.0, 5000.0}) {
      double K, rhoZA, LnI, X0, s;
      EXPECT_EQ(geom_->FindMatALT1({r, 0, z}, {0.1, 0, 1}, K, rhoZA, LnI, X0, &s), NOERROR)
          << r << " " << z;
      EXPECT_GT(X0, 0);
      EXPECT_GE(s, 0);
    }
  }
}

// The default maps are the compiled-in geometry averaged over azimuth: across the
// central chamber, where the straw walls are sparse, the electron density integrated along a
// radius agrees with the geometry's own averaged over many azimuths, and in the target the
// radiation length is the liquid's.
TEST(GeometryMaterialMaps, AgreeWithTheGeometryTheyWereAveragedFrom) {
  mota::JCalibrationFile calib(services_test::DefaultCalibURL(), 1);
  mota::JGeometryXML jgeom(services_test::DetectorURL(), 1);
  const DGeometry geom(&jgeom, &calib, 1);
  DRootGeom root;
  ::testing::internal::CaptureStdout();
  root.GetGeometry();
  ::testing::internal::GetCapturedStdout();
  // in the chamber, and upstream of it through its cables and end plate
  for (double z : {80.3, 10.3}) {
    constexpr double kStep = 0.01;  // cm
    constexpr int kAzimuths = 72;
    double from_geometry = 0, from_maps = 0;
    for (int k = 0; k < kAzimuths; ++k) {
      const double phi = 2 * M_PI * (k + 0.5) / kAzimuths;
      for (double r = 10 + kStep / 2; r < 55; r += kStep) {
        double rhoZA, rhoZA_logI, X0;
        root.FindMatLL({r * std::cos(phi), r * std::sin(phi), z}, rhoZA, rhoZA_logI, X0);
        from_geometry += rhoZA * kStep / kAzimuths;
      }
    }
    for (double r = 10 + kStep / 2; r < 55; r += kStep) {
      double K, rhoZA, LnI, X0;
      ASSERT_EQ(geom.FindMatALT1({r, 0, z}, {1, 0, 0}, K, rhoZA, LnI, X0), NOERROR);
      from_maps += rhoZA * kStep;
    }
    EXPECT_NEAR(from_maps, from_geometry, 0.1 * from_geometry) << "z " << z;
    EXPECT_GT(from_geometry, 45 * 0.0009) << "z " << z;  // more than the gas alone
  }

  double rhoZA, rhoZA_logI, X0_geometry, K, LnI, X0_map;
  root.FindMatLL({0, 0, 63.816}, rhoZA, rhoZA_logI, X0_geometry);
  ASSERT_EQ(geom.FindMatALT1({0, 0, 63.816}, {0, 0, 1}, K, rhoZA, LnI, X0_map), NOERROR);
  EXPECT_NEAR(X0_map, X0_geometry, 1e-6 * X0_geometry);
}

TEST(EmptyMaterial, TheTagEmptyGivesNoMaterial) {
  mota::JCalibrationFile calib(services_test::DefaultCalibURL(), 1, "variation=empty");
  mota::JGeometryXML jgeom(services_test::DetectorURL(), 1);
  const DGeometry geom(&jgeom, &calib, 1);
  double K = 1, rhoZA = 1, LnI, X0;
  ASSERT_EQ(geom.FindMatALT1({0, 0, 63.816}, {0, 0, 1}, K, rhoZA, LnI, X0), NOERROR);
  EXPECT_EQ(rhoZA, 0.0);
  EXPECT_EQ(K, 0.0);
  EXPECT_GT(X0, 1e29);
}

}  // namespace
