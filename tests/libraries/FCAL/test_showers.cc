// Showers from clusters: the non-linear energy correction, the depth of the shower maximum and
// the time at the back of the blocks; and the two photons of a neutral pion.
#include "FCALTestKit.h"

#include <FCAL/DFCALCluster.h>
#include <FCAL/DFCALShower.h>
#include <FCAL/DFCALShower_factory.h>
#include <ZTGEOMETRY/DGeometry.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

namespace {

DFCALCluster ClusterAt(double E, double x, double y) {
  DFCALCluster cluster;
  cluster.fEnergy = E;
  cluster.fCentroid.SetXYZ(x, y, 560);
  return cluster;
}

struct Corrected {
  double E = -1, errZ = 99;
  DVector3 position;
};

Corrected Correct(const DFCALShower_factory& factory, const DFCALCluster& cluster,
                  double vertex_z = 65) {
  Corrected result;
  const DVector3 vertex(0, 0, vertex_z);
  factory.GetCorrectedEnergyAndPosition(&cluster, result.E, result.position, result.errZ, &vertex);
  return result;
}

TEST(FCALShowers, EnergyIsTheFixedPointOfTheResponse) {
  DFCALShower_factory factory;
  factory.m_FCALfront = 625;
  factory.NON_LIN_COEF_A = 1;
  factory.NON_LIN_COEF_B = 10;
  // E = 1 - E / 10 converges in four steps: 0.9, 0.91, 0.909, 0.9091.
  EXPECT_NEAR(Correct(factory, ClusterAt(1.0, 0, 0)).E, 0.9091, 1e-12);

  // With b = 1 the steps alternate between 0 and the cluster energy.
  factory.NON_LIN_COEF_B = 1;
  ::testing::internal::CaptureStdout();
  const Corrected failed = Correct(factory, ClusterAt(1.0, 3, 4));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), " Iteration failed for cluster energy 1\n");
  EXPECT_EQ(failed.E, 0);
  EXPECT_EQ(failed.position.X(), 3);
  EXPECT_EQ(failed.errZ, 99);  // not written

  factory.NON_LIN_COEF_A = 0;
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(Correct(factory, ClusterAt(1.0, 3, 4)).E, 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Warning: DFCALShower : parameter A=0 is not valid!\n");
}

TEST(FCALShowers, DepthOfTheShowerMaximumAlongTheLineFromTheVertex) {
  DFCALShower_factory factory;
  factory.m_FCALfront = 625;
  factory.NON_LIN_COEF_A = 1;
  factory.NON_LIN_COEF_B = 10;
  const double zMax = 3.1 * (std::log(0.9091 / 0.0155) + 0.5);
  EXPECT_NEAR(zMax, 14.172, 1e-3);

  // On the beam line the maximum lies zMax behind the face, reached at once.
  const Corrected on_axis = Correct(factory, ClusterAt(1.0, 0, 0));
  EXPECT_NEAR(on_axis.position.Z(), 625 + zMax, 1e-4);
  EXPECT_EQ(on_axis.errZ, 0);

  // 100 cm from the beam line: z0 + zMax cos(theta) with tan(theta) = 100 / (z - 65).
  const Corrected off_axis = Correct(factory, ClusterAt(1.0, 60, 80));
  EXPECT_NEAR(off_axis.position.Z(), 638.9617, 1e-3);
  const double zed = off_axis.position.Z() - 65;
  EXPECT_NEAR(zed, 560 + zMax / std::sqrt(1 + std::pow(100 / zed, 2)), 1e-3);
  EXPECT_NEAR(off_axis.errZ, -0.00015, 5e-5);
  EXPECT_EQ(off_axis.position.X(), 60);
  EXPECT_EQ(off_axis.position.Y(), 80);
}

// Tables written for the test: a = 1, b = 10, c = alfa = 0 and 15 cm/ns in the blocks.
TEST(FCALShowers, ShowerTimeIsTakenAtTheBackOfTheBlocks) {
  fcal_test::Calibration calib;
  calib.Write("FCAL/fcal_parms", "%keyvalue\nFCAL_C_EFFECTIVE 15\n");
  calib.Write("FCAL/shower_calib",
              "%keyvalue\nFCAL_SHOWER_CALIB_A 1\nFCAL_SHOWER_CALIB_B 10\nFCAL_SHOWER_CALIB_C 0\n"
              "FCAL_SHOWER_CALIB_D 0\n");
  fcal_test::Loop fcal({FCAL_init});
  fcal_test::AddHit(fcal.source, 40, 40, 0.8f, 20.0f);
  fcal_test::AddHit(fcal.source, 40, 41, 0.2f, 21.0f);
  fcal.Event();
  const auto showers = fcal.Get<DFCALShower>();
  ASSERT_EQ(showers.size(), 1u);
  double face = 0;
  fcal.app->GetDGeometry(1)->GetFCALZ(face);
  const DFCALShower& shower = *showers[0];
  EXPECT_NEAR(shower.getEnergy(), 0.9091, 1e-4);
  EXPECT_NEAR(shower.getTime(), 20.0 - (45 + face - shower.getPosition().Z()) / 15, 1e-9);
  // The description places the 45 cm box of blocks by its centre, at 647.906 cm: the maximum
  // lies zMax cos(theta) behind the box's upstream face, seen from the target centre at 65 cm.
  const DVector3 at = shower.getPosition();
  const double cos_theta = (at.Z() - 65) / std::hypot(at.Perp(), at.Z() - 65);
  EXPECT_NEAR(at.Z() - (647.906 - 22.5), 3.1 * (std::log(0.9091 / 0.0155) + 0.5) * cos_theta, 1e-3);
  const DFCALCluster* cluster = nullptr;
  shower.GetSingle(cluster);
  ASSERT_NE(cluster, nullptr);
  // Both blocks lie in row 40: y is known to the row's width / sqrt(12), x by the blocks'
  // photoelectrons to 0.062 RMS_x / sqrt(E); z by the energy's 0.078 relative error through the
  // depth, 3.1 cm cos(theta) sigma_E / E.
  const DVector3 error = shower.getPositionError();
  EXPECT_NEAR(error.X(), 0.062 * 1.6 / 1.0, 1e-3);
  EXPECT_NEAR(error.Y(), 4 / std::sqrt(12.0), 1e-9);
  EXPECT_NEAR(error.Z(), 3.1 * cos_theta * std::hypot(0.062 / std::sqrt(0.9091), 0.047), 1e-3);
}

TEST(FCALShowers, WithoutLoadingTheTableTheParametersGiveTheResponse) {
  fcal_test::Calibration calib;
  calib.Write("FCAL/fcal_parms", "%keyvalue\nFCAL_C_EFFECTIVE 15\n");
  calib.Write("FCAL/shower_calib", "%keyvalue\nFCAL_SHOWER_CALIB_A 2\nFCAL_SHOWER_CALIB_B 10\n");
  fcal_test::Loop fcal({FCAL_init}, {"-PFCAL:LOAD_NONLIN_KESTO=0", "-PFCAL:NON_LIN_COEF_A=1",
                                     "-PFCAL:NON_LIN_COEF_B=10"});
  fcal_test::AddHit(fcal.source, 40, 40, 0.8f);
  fcal_test::AddHit(fcal.source, 40, 41, 0.2f);
  fcal.Event();
  const auto showers = fcal.Get<DFCALShower>();
  ASSERT_EQ(showers.size(), 1u);
  EXPECT_NEAR(showers[0]->getEnergy(), 0.9091, 1e-4);
}

TEST(FCALShowers, WithoutTheResponseCoefficientsNoShowerIsMade) {
  fcal_test::Calibration calib;
  calib.Write("FCAL/fcal_parms", "%keyvalue\nFCAL_C_EFFECTIVE 15\n");
  fcal_test::Loop fcal({FCAL_init});
  fcal_test::AddHit(fcal.source, 40, 40, 0.8f);
  fcal_test::AddHit(fcal.source, 40, 41, 0.2f);
  fcal.Event();
  ::testing::internal::CaptureStdout();
  EXPECT_TRUE(fcal.Get<DFCALShower>().empty());
  EXPECT_THAT(::testing::internal::GetCapturedStdout(),
              ::testing::HasSubstr("Warning: DFCALShower : parameter A=0 is not valid!"));
}

// A neutral pion of 4 GeV from the target centre decays into two photons, which shower in the
// calorimeter with the shipped calibration; their showers give back the pion's mass.
TEST(FCALShowers, TwoPhotonsOfANeutralPionGiveItsMass) {
  setenv("MOTA_CALIB_URL", services_test::DefaultCalibURL().c_str(), 1);
  fcal_test::Loop fcal({FCAL_init});
  double target = 0, face = 0;
  fcal.app->GetDGeometry(1)->GetTargetZ(target);
  fcal.app->GetDGeometry(1)->GetFCALZ(face);

  // Decay at rest with cos(theta*) = 0.4 along x', boosted along a pion direction of 4 degrees.
  const double mass = 0.1349768, E = 4.0;
  const double gamma = E / mass, beta = std::sqrt(1 - 1 / (gamma * gamma));
  const double cos_star = 0.4, sin_star = std::sqrt(1 - cos_star * cos_star);
  const double half = mass / 2;
  const double pion_theta = 4.0 * M_PI / 180, pion_phi = 0.7;
  struct Photon {
    double E, direction[3];
  } photons[2];
  for (int sign : {1, -1}) {
    // In the pion frame: (E*, p*) with p* along (sin, 0, cos) times sign; boost along z'.
    const double pz = gamma * (sign * half * cos_star + beta * half);
    const double px = sign * half * sin_star;
    const double energy = gamma * (half + beta * sign * half * cos_star);
    // Rotate z' onto the pion direction.
    const double ct = std::cos(pion_theta), st = std::sin(pion_theta);
    const double cp = std::cos(pion_phi), sp = std::sin(pion_phi);
    const double dx = px * ct * cp + pz * st * cp;
    const double dy = px * ct * sp + pz * st * sp;
    const double dz = -px * st + pz * ct;
    const double norm = std::sqrt(dx * dx + dy * dy + dz * dz);
    photons[sign > 0 ? 0 : 1] = {energy, {dx / norm, dy / norm, dz / norm}};
  }
  // The showers' centres where the photons reach 13 cm into the blocks.
  fcal_test::Deposits deposits;
  for (const Photon& photon : photons) {
    const double path = (face + 13 - target) / photon.direction[2];
    deposits.Shower(photon.E, path * photon.direction[0], path * photon.direction[1]);
  }
  deposits.Supply(fcal.source);
  fcal.Event();
  const auto showers = fcal.Get<DFCALShower>();
  ASSERT_EQ(showers.size(), 2u);

  DVector3 direction[2];
  for (int i = 0; i < 2; ++i) {
    direction[i] = showers[i]->getPosition() - DVector3(0, 0, target);
    direction[i] = direction[i].Unit();
  }
  const double e1 = showers[0]->getEnergy(), e2 = showers[1]->getEnergy();
  const double m = std::sqrt(2 * e1 * e2 * (1 - direction[0].Dot(direction[1])));
  EXPECT_NEAR(m, mass, 0.05 * mass) << e1 << " " << e2;
  EXPECT_NEAR(e1 + e2, E, 0.03 * E);  // less the far tail that no cluster claims
}

}  // namespace
