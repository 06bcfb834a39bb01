// DGeometry on the shipped description and on small descriptions written for a test; expected
// values are the description's own numbers, or closed forms of its placements.
#include "ServicesTestKit.h"

#include <ZTGEOMETRY/DGeometry.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>

namespace {

using services_test::TempDir;

constexpr double kDegree = M_PI / 180.0;

class DetectorGeometryTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    jgeom_ = new mota::JGeometryXML(services_test::DetectorURL(), 1);
    calib_ = services_test::DefaultCalibration().release();
    geom_ = new DGeometry(jgeom_, calib_, 1);
  }
  static void TearDownTestSuite() {
    delete geom_;
    delete calib_;
    delete jgeom_;
  }
  static mota::JGeometryXML* jgeom_;
  static mota::JCalibration* calib_;
  static DGeometry* geom_;
};
mota::JGeometryXML* DetectorGeometryTest::jgeom_ = nullptr;
mota::JCalibration* DetectorGeometryTest::calib_ = nullptr;
DGeometry* DetectorGeometryTest::geom_ = nullptr;

TEST_F(DetectorGeometryTest, TargetCentreAndLength) {
  double z = 0;
  EXPECT_TRUE(geom_->GetTargetZ(z));
  EXPECT_NEAR(z, 63.816, 1e-9);
  double length = 0;
  EXPECT_TRUE(geom_->GetTargetLength(length));
  EXPECT_NEAR(length, 2 * 14.9873, 1e-9);
}

// The barrel's azimuthal offset is read through the entity of its file.
TEST_F(DetectorGeometryTest, BarrelPhiShiftFromItsSection) {
  double phi0 = -1;
  EXPECT_TRUE(geom_->GetBCALPhiShift(phi0));
  EXPECT_EQ(phi0, 0.0);
}

struct DeleteWires {
  std::vector<std::vector<DCDCWire*>>& rings;
  ~DeleteWires() {
    for (auto& ring : rings) {
      for (auto* wire : ring)
        delete wire;
    }
  }
};

TEST_F(DetectorGeometryTest, CentralChamberStrawsFromTheDescription) {
  std::vector<std::vector<DCDCWire*>> rings;
  DeleteWires cleanup{rings};
  ASSERT_TRUE(geom_->GetCDCWires(rings));
  ASSERT_EQ(rings.size(), 28u);
  size_t straws = 0;
  for (size_t r = 0; r < rings.size(); ++r) {
    straws += rings[r].size();
    const bool stereo_ring = (r + 1 >= 5 && r + 1 <= 12) || (r + 1 >= 17 && r + 1 <= 24);
    for (size_t s = 0; s < rings[r].size(); ++s) {
      const DCDCWire* wire = rings[r][s];
      EXPECT_EQ(wire->ring, static_cast<int>(r + 1));
      EXPECT_EQ(wire->straw, static_cast<int>(s + 1));
      EXPECT_EQ(wire->stereo != 0.0f, stereo_ring) << "ring " << r + 1;
      EXPECT_NEAR(wire->udir.Mag(), 1.0, 1e-12);
      EXPECT_NEAR(wire->sdir.Cross(wire->tdir).Dot(wire->udir), 1.0, 1e-12);
      // The wire spans the 150 cm of gas between the end plates, centred at z 92.56.
      EXPECT_NEAR(wire->origin.Z(), 92.56, 1e-9);
      EXPECT_NEAR(wire->L * wire->udir.Z(), 150.0, 1e-9);
      if (s > 0) {
        // Straw numbers rise with azimuth, one pitch 2 pi / N apart.
        const double step = std::remainder(wire->phi - rings[r][s - 1]->phi, 2 * M_PI);
        EXPECT_NEAR(step, 2 * M_PI / rings[r].size(), 1e-6);
      }
    }
  }
  EXPECT_EQ(straws, 3522u);

  const DCDCWire* first = rings[0][0];
  EXPECT_NEAR(first->origin.X(), 10.7218, 1e-9);
  EXPECT_NEAR(first->origin.Y(), 0.0, 1e-9);
  EXPECT_NEAR(first->udir.Z(), 1.0, 1e-12);

  // Ring 5: turned by 6 degrees about x and then to its azimuth; at 50 cm from the middle along
  // z the wire stands r' = sqrt(R^2 + (50 tan 6)^2) from the axis (the hyperboloid of a tilted
  // straw), and its azimuth falls toward +z (stereo -6 degrees).
  const DCDCWire* stereo = rings[4][0];
  EXPECT_NEAR(stereo->stereo, -6 * kDegree, 1e-6);
  const double R = 16.932;
  EXPECT_NEAR(stereo->origin.Perp(), R, 1e-9);
  for (double dz : {-50.0, 50.0}) {
    const DVector3 point = stereo->origin + (dz / stereo->udir.Z()) * stereo->udir;
    EXPECT_NEAR(point.Perp(), std::hypot(R, dz * std::tan(6 * kDegree)), 1e-9);
    const double turn = std::remainder(point.Phi() - stereo->origin.Phi(), 2 * M_PI);
    EXPECT_EQ(turn<0, dz> 0);
  }
}

TEST_F(DetectorGeometryTest, EndPlateCalorimeterAndTimeOfFlightPositions) {
  double z, dz, rmin, rmax;
  ASSERT_TRUE(geom_->GetCDCEndplate(z, dz, rmin, rmax));
  EXPECT_NEAR(z, 92.56 + 75.3, 1e-9);
  EXPECT_NEAR(dz, 0.6, 1e-12);
  EXPECT_NEAR(rmin, 8.75, 1e-12);
  EXPECT_NEAR(rmax, 59.741, 1e-12);
  double z_fcal = 0;
  EXPECT_TRUE(geom_->GetFCALZ(z_fcal));
  // The blocks' box of 45 cm is placed by its centre at 647.906 cm.
  EXPECT_NEAR(z_fcal, 647.906 - 22.5, 1e-9);
  std::vector<double> z_tof;
  ASSERT_TRUE(geom_->GetTOFZ(z_tof));
  ASSERT_EQ(z_tof.size(), 2u);
  EXPECT_NEAR(z_tof[0], 608.853 + 1.29, 1e-9);
  EXPECT_NEAR(z_tof[1], 608.853 - 1.29, 1e-9);
}

TEST_F(DetectorGeometryTest, StartCounterPaddlePlanes) {
  std::vector<std::vector<DVector3>> points, normals;
  ASSERT_TRUE(geom_->GetStartCounterGeom(points, normals));
  ASSERT_EQ(points.size(), 30u);
  ASSERT_EQ(normals.size(), 30u);
  for (size_t sector = 0; sector < 30; ++sector) {
    ASSERT_EQ(points[sector].size(), 13u);
    ASSERT_EQ(normals[sector].size(), 13u);
    for (size_t k = 0; k + 1 < 13; ++k) {
      EXPECT_NEAR(normals[sector][k].Mag(), 1.0, 1e-12);
      // Each face segment is perpendicular to its normal.
      EXPECT_NEAR((points[sector][k + 1] - points[sector][k]).Unit().Dot(normals[sector][k]), 0.0,
                  1e-9);
    }
    // Straight section at the paddle's inner radius, 39.465 long, from z 37.551.
    EXPECT_NEAR(points[sector][0].Z(), 37.551, 0.03);  // the counter is tilted slightly
    EXPECT_NEAR(points[sector][1].Z() - points[sector][0].Z(), 39.465, 0.01);
    EXPECT_NEAR(points[sector][0].Perp(), 7.74926, 0.15);
    EXPECT_NEAR(normals[sector][0].Z(), 0.0, 0.01);
    // The nose closes toward the beam: its normal points forward and out.
    EXPECT_GT(normals[sector][11].Z(), 0.2);
  }
  // Sector 1 is paddle 1 at azimuth 6 degrees, the counter turned by -11.25 and its axis at
  // (0.0534197, 0.114784).
  const DVector3 axis(0.0534197, 0.114784, 0.0);
  const DVector3 first = points[0][0] - axis;
  const DVector3 second = points[1][0] - axis;
  EXPECT_NEAR(first.Phi() / kDegree, 6 - 11.25, 0.01);
  EXPECT_NEAR(std::remainder(second.Phi() - first.Phi(), 2 * M_PI) / kDegree, 12, 0.01);
}

TEST(BarrelCalorimeterGeometry, PhiShiftIsThePhi0OfTheOneModuleDivision) {
  TempDir dir;
  const std::string one = dir.Write(
      "one.xml",
      "<NERIS><BarrelEMcal_s><section><composition><mposPhi volume='M' ncopy='48' Phi0='3.75'/>"
      "</composition></section></BarrelEMcal_s></NERIS>");
  const std::string two =
      dir.Write("two.xml",
                "<NERIS><BarrelEMcal_s><section><composition><mposPhi Phi0='1'/><mposPhi Phi0='2'/>"
                "</composition></section></BarrelEMcal_s></NERIS>");
  mota::JGeometryXML with_one("xmlfile://" + one, 1), with_two("xmlfile://" + two, 1);
  double phi0 = 7;
  EXPECT_TRUE(
      DGeometry(&with_one, static_cast<mota::JCalibration*>(nullptr), 1).GetBCALPhiShift(phi0));
  EXPECT_EQ(phi0, 3.75);
  EXPECT_FALSE(
      DGeometry(&with_two, static_cast<mota::JCalibration*>(nullptr), 1).GetBCALPhiShift(phi0));
  EXPECT_EQ(phi0, 0.0);
}

TEST(GeometryFallbacks, MissingPlacementsGiveTheDocumentedDefaults) {
  TempDir dir;
  const std::string main = dir.Write(
      "main.xml", "<NERIS><composition name='everything'/><composition name='Detector'/></NERIS>");
  mota::JGeometryXML jgeom("xmlfile://" + main, 1);
  const DGeometry geom(&jgeom, static_cast<mota::JCalibration*>(nullptr), 1);
  double z = 0;
  EXPECT_FALSE(geom.GetTargetZ(z));
  EXPECT_EQ(z, 65.0);
  double length = 5;
  EXPECT_FALSE(geom.GetTargetLength(length));
  EXPECT_EQ(length, 0.0);
  double z_fcal = 5;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(geom.GetFCALZ(z_fcal));
  EXPECT_NE(
      ::testing::internal::GetCapturedStderr().find("Unable to retrieve ForwardEMcal position."),
      std::string::npos);
  EXPECT_EQ(z_fcal, 0.0);
  std::vector<double> z_wires;
  EXPECT_FALSE(geom.GetFDCZ(z_wires));
  std::vector<std::vector<DFDCWire*>> layers;
  EXPECT_FALSE(geom.GetFDCWires(layers));
  EXPECT_TRUE(layers.empty());
  std::vector<std::vector<DCDCWire*>> rings;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(geom.GetCDCWires(rings));
  ::testing::internal::GetCapturedStderr();
}

TEST(GeometryFallbacks, ARepeatedRingNumberIsRefused) {
  std::ostringstream xml;
  xml << "<NERIS><composition name='everything'><posXYZ volume='centralDC'/></composition>"
      << "<tubs name='CDPU' Rio_Z='8 60 1'/><tubs name='CDPD' Rio_Z='8 60 1'/>"
      << "<composition name='centralDC'><posXYZ volume='CDPU' X_Y_Z='0 0 -75.5'/>"
      << "<posXYZ volume='CDPD' X_Y_Z='0 0 75.5'/>";
  for (int ring = 1; ring <= 28; ++ring) {
    xml << "<mposPhi volume='STRM' ncopy='4' R_Z='" << 10 + ring << " 0'><ring value='"
        << (ring == 28 ? 27 : ring) << "'/></mposPhi>";
  }
  xml << "</composition></NERIS>";
  TempDir dir;
  mota::JGeometryXML jgeom("xmlfile://" + dir.Write("main.xml", xml.str()), 1);
  const DGeometry geom(&jgeom, static_cast<mota::JCalibration*>(nullptr), 1);
  std::vector<std::vector<DCDCWire*>> rings;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(geom.GetCDCWires(rings));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("repeated ring number"),
            std::string::npos);
  EXPECT_TRUE(rings.empty());
}

/// A forward chamber as the description states it: FDC in LASS at z 270.4, package p at its z,
/// the six chambers of a package turned by 180 - 60 (k - 1) degrees, 2.1254 apart.
std::string ForwardChamberDescription() {
  std::ostringstream xml;
  xml << "<NERIS><composition name='everything'><posXYZ volume='Solenoid'/></composition>"
      << "<composition name='Solenoid' envelope='LASS'>"
      << "<posXYZ volume='ForwardDC' X_Y_Z='0 0 270.4'/></composition>"
      << "<composition name='ForwardDC' envelope='FDC'>";
  const double package_z[4] = {-87.6486, -29.2162, 29.2162, 67.6486};
  for (int p = 1; p <= 4; ++p) {
    xml << "<posXYZ volume='forwardDC_package_" << p << "' X_Y_Z='0 0 " << package_z[p - 1]
        << "'/>";
  }
  xml << "</composition>";
  for (int p = 1; p <= 4; ++p) {
    xml << "<composition name='forwardDC_package_" << p << "' envelope='FDP" << p << "'>"
        << "<posXYZ volume='forwardDC_gas_" << p << "'/></composition>"
        << "<composition name='forwardDC_gas_" << p << "' envelope='FDM" << p << "'>";
    for (int k = 1; k <= 6; ++k) {
      xml << "<posXYZ volume='forwardDC_chamber_" << p << "' X_Y_Z='0 0 "
          << -5.3135 + 2.1254 * (k - 1) << "' rot='0 0 " << 180 - 60 * (k - 1) << "'/>";
    }
    xml << "</composition><composition name='forwardDC_chamber_" << p << "' envelope='FDC" << p
        << "'/>";
  }
  xml << "</NERIS>";
  return xml.str();
}

TEST(ForwardChamberGeometry, WirePlanesWiresAndCathodesFromThePlacements) {
  TempDir dir;
  mota::JGeometryXML jgeom("xmlfile://" + dir.Write("main.xml", ForwardChamberDescription()), 1);
  std::ostringstream alignment;
  alignment << "%columns layer dU dPhi dZ\n";
  for (int layer = 1; layer <= 24; ++layer) {
    alignment << layer << (layer == 3 ? " 0.1 0.002 -0.05\n" : " 0 0 0\n");
  }
  dir.Write("calib/FDC/wire_alignment", alignment.str());
  mota::JCalibrationFile calib("file://" + (dir.path() / "calib").string(), 1);
  const DGeometry geom(&jgeom, &calib, 1);

  std::vector<double> z_wires, stereo;
  ASSERT_TRUE(geom.GetFDCZ(z_wires));
  ASSERT_TRUE(geom.GetFDCStereo(stereo));
  ASSERT_EQ(z_wires.size(), 24u);
  const double first_plane[4] = {177.4379, 235.8703, 294.3027, 332.7351};
  for (int layer = 0; layer < 24; ++layer) {
    EXPECT_NEAR(z_wires[layer], first_plane[layer / 6] + 2.1254 * (layer % 6), 1e-9);
    EXPECT_NEAR(std::remainder(stereo[layer] - (180 - 60 * (layer % 6)) * kDegree, 2 * M_PI), 0,
                1e-12);
  }

  std::vector<std::vector<DFDCWire*>> layers;
  ::testing::internal::CaptureStderr();  // no cathode alignment table here
  ASSERT_TRUE(geom.GetFDCWires(layers));
  ASSERT_EQ(layers.size(), 24u);
  for (const auto& layer : layers) {
    ASSERT_EQ(layer.size(), 96u);
    for (const auto* wire : layer) {
      const double u = wire->wire - 48.5;
      EXPECT_NEAR(wire->L, 2 * std::sqrt(48.5 * 48.5 - u * u), 1e-9);
      EXPECT_NEAR(wire->origin.Dot(wire->udir), 0.0, 1e-9);  // the centre is the chord's middle
      EXPECT_NEAR(std::hypot(wire->origin.X(), wire->origin.Y()), std::fabs(u), 1e-9);
    }
  }
  const DFDCWire* aligned = layers[2][10];
  EXPECT_EQ(aligned->layer, 3);
  EXPECT_EQ(aligned->wire, 11);
  EXPECT_NEAR(aligned->u, 11 - 48.5 + 0.1, 1e-5);
  EXPECT_NEAR(aligned->angle, -60 * kDegree + 0.002, 1e-6);
  EXPECT_NEAR(aligned->origin.Z(), 177.4379 + 2 * 2.1254 - 0.05, 1e-9);
  EXPECT_NEAR(aligned->udir.X(), std::sin(aligned->angle), 1e-6);

  std::vector<std::vector<DFDCCathode*>> planes;
  ASSERT_TRUE(geom.GetFDCCathodes(planes));
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("Error loading FDC/cathode_alignment"),
            std::string::npos);
  ASSERT_EQ(planes.size(), 48u);
  for (size_t p = 0; p < planes.size(); ++p) {
    ASSERT_EQ(planes[p].size(), 192u);
    EXPECT_EQ(planes[p][0]->layer, static_cast<int>(p + 1));
    EXPECT_NEAR(planes[p][0]->angle, p % 2 ? 1.8325926535897932 : 1.309, 1e-6);
    EXPECT_NEAR(planes[p][191]->u, 191 * 0.5007 - 47.81685, 1e-5);
    EXPECT_NEAR(planes[p][0]->origin.Z(), z_wires[p / 2] + (p % 2 ? 0.5 : -0.5), 1e-9);
    // The strip crosses its layer's wires at the strip angle, whatever the layer's stereo angle
    // (less the turn of the aligned wires of layer 3).
    const DVector3& wire_direction = layers[p / 2][0]->udir;
    EXPECT_NEAR(std::acos(planes[p][0]->udir.Dot(wire_direction)),
                planes[p][0]->angle - (p / 2 == 2 ? 0.002 : 0.0), 1e-6);
  }
  for (auto& layer : layers) {
    for (auto* wire : layer)
      delete wire;
  }
  for (auto& plane : planes) {
    for (auto* strip : plane)
      delete strip;
  }
}

}  // namespace
