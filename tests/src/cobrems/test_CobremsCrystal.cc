// Crystal table, radiation lengths, Debye-Waller constant, orientation and printouts.

#include <cmath>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cobrems/CobremsGenerator.h>

#include "CobremsTestSupport.h"

namespace {

using cobrems_test::MakeCalculator;
using cobrems_test::Printed;

constexpr double kAvogadro = 6.02214076e23;  // 1/mol
constexpr double kBoltzmannGeV = 8.617e-14;  // GeV/K

TEST(CobremsCrystal, ConstructionLoadsDiamondAndPrintsTheBeamLine) {
  testing::internal::CaptureStdout();
  CobremsGenerator g(12, 9);
  const std::string out = testing::internal::GetCapturedStdout();

  EXPECT_EQ(g.getTargetCrystal(), "diamond");
  EXPECT_EQ(g.getTargetCrystalNsites(), 8);
  EXPECT_DOUBLE_EQ(g.getTargetCrystalBetaFF(), 111 * std::pow(6.0, -1.0 / 3) / 0.00051099891);
  EXPECT_EQ(g.getTargetCrystalRadiationLength(), g.getTargetRadiationLength_Schiff());
  EXPECT_EQ(g.getTargetCrystalMosaicSpread(), 2e-5);
  EXPECT_EQ(g.getTargetThetay(), 0.05);
  EXPECT_EQ(g.getTargetThetaz(), 0);
  EXPECT_TRUE(g.getCollimatedFlag());
  EXPECT_FALSE(g.getPolarizedFlag());
  EXPECT_EQ(g.getPhotonEnergyMin(), 0.12);
  EXPECT_EQ(g.getTargetThickness(), 2e-5);
  EXPECT_EQ(g.getCollimatorDistance(), 76);

  // Tilt for the edge at 9 of 12 GeV: qlong = me^2 k / (2 E0 (E0 - k)) against the (2,2,0)
  // momentum (2 pi / a) hbar c sqrt(8).
  const double me = 0.00051099891;
  const double qlong = me * me * 9 / (2 * 12 * 3);
  const double q220 = 2 * M_PI / 3.56e-10 * 1.973269718e-16 * std::sqrt(8.0);
  EXPECT_NEAR(g.getTargetThetax(), -qlong / q220, 1e-12);

  const std::string expected =
      "\n"
      "Initialization for coherent bremsstrahlung calculation\n"
      " electron beam energy: 12 GeV\n"
      " electron beam emittance: 2.5 mm.urad\n"
      " radiator crystal: diamond, thickness 20 um\n"
      " radiation length: 12.0152 cm, mosaic spread: 20 urad\n"
      " photon beam collimator half-angle: 0.525287 (m/E)\n"
      " collimator diameter: 0.34 cm\n"
      " crystal orientation: theta_x -3.31351 mrad\n"
      "                      theta_y 50 mrad\n"
      "\n";
  EXPECT_EQ(out, expected);
}

// Published radiation lengths: carbon 42.70 g/cm^2, silicon 21.82 g/cm^2, divided by the density
// of the calculator's lattice (8 atoms in a cube of edge a). Diamond: 12.1 cm.
TEST(CobremsCrystal, RadiationLengthsMatchPublishedValues) {
  struct Case {
    const char* crystal;
    double X0_g_cm2;
    double A;
    double a_cm;
    double rounded_cm;
  };
  const Case cases[] = {{"diamond", 42.70, 12.011, 3.56e-8, 12.1},
                        {"silicon", 21.82, 28.0855, 5.431e-8, 9.37}};
  CobremsGenerator g = MakeCalculator(12, 9);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.crystal);
    g.setTargetCrystal(c.crystal);
    const double density = 8 * c.A / (kAvogadro * std::pow(c.a_cm, 3));
    const double published_cm = c.X0_g_cm2 / density;
    const double pdg_cm = g.getTargetRadiationLength_PDG() * 100;
    const double schiff_cm = g.getTargetRadiationLength_Schiff() * 100;
    EXPECT_NEAR(pdg_cm, published_cm, 0.003 * published_cm);
    EXPECT_NEAR(pdg_cm, c.rounded_cm, 0.005 * c.rounded_cm);
    EXPECT_NEAR(schiff_cm, published_cm, 0.01 * published_cm);
    EXPECT_EQ(g.getTargetCrystalRadiationLength(), g.getTargetRadiationLength_Schiff());
  }
}

TEST(CobremsCrystal, UnknownCrystalIsRefused) {
  CobremsGenerator g = MakeCalculator(12, 9);
  EXPECT_THAT([&g] { g.setTargetCrystal("Diamond"); },
              testing::ThrowsMessage<std::invalid_argument>(testing::HasSubstr(
                  "Error in CobremsGenerator::setTargetCrystal - unknown crystal Diamond "
                  "requested, cannot continue.")));
}

TEST(CobremsCrystal, SiliconKeepsTheOrientationAndSetsItsOwnTable) {
  CobremsGenerator g = MakeCalculator(12, 9);
  const double thetax = g.getTargetThetax();
  const std::string before = Printed([&] { g.printTargetCrystalInfo(); });
  g.setTargetCrystal("silicon");
  const std::string after = Printed([&] { g.printTargetCrystalInfo(); });
  EXPECT_EQ(g.getTargetThetax(), thetax);
  EXPECT_EQ(g.getTargetCrystalAtomicNumber(), 14);
  EXPECT_EQ(g.getTargetCrystalLatticeConstant(), 5.431e-10);
  EXPECT_EQ(g.getTargetCrystalDebyeWallerConst(), 1.5e9);
  const auto matrix = [](const std::string& text) {
    return text.substr(text.find("  Crystal orientation matrix is:"));
  };
  EXPECT_EQ(matrix(after), matrix(before));
}

// Debye model limits: B(T=0) = 3/(4 M k Theta) (zero-point motion); for T >> Theta,
// B = 3 T / (M k Theta^2) (1 + Theta^2 / (36 T^2)), with M = 0.932 A GeV and T including the
// 0.1 K offset.
TEST(CobremsCrystal, DebyeWallerConstantFollowsTheDebyeModelLimits) {
  CobremsGenerator g = MakeCalculator(12, 9);
  const double M = 0.932 * 12.01;
  const double theta = 2230;
  const double zero_point = 3 / (4 * M * kBoltzmannGeV * theta);
  EXPECT_NEAR(g.getTargetDebyeWallerConstant(theta, 0), zero_point, 1e-9 * zero_point);
  const double T = 100 * theta + 0.1;
  const double hot = 3 * T / (M * kBoltzmannGeV * theta * theta) * (1 + 1 / (36 * 100.0 * 100.0));
  EXPECT_NEAR(g.getTargetDebyeWallerConstant(theta, 100 * theta), hot, 1e-4 * hot);
  // Diamond's stored constant is that of its Debye temperature (about 2230 K) at room
  // temperature.
  EXPECT_NEAR(g.getTargetDebyeWallerConstant(theta, 300), 4e8, 0.05 * 4e8);
}

TEST(CobremsCrystal, CrystalPrintoutListsSitesMatrixAndDebyeTemperature) {
  CobremsGenerator g = MakeCalculator(12, 9);
  g.resetTargetOrientation();
  g.RotateTarget(0, 1.57079632679485, 0);
  const std::string out = Printed([&] { g.printTargetCrystalInfo(); });
  using testing::HasSubstr;
  EXPECT_THAT(out, HasSubstr("CobremsGenerator crystal type is diamond\n"
                             "  atomic number Z=6, atomic weight A=12.01 amu\n"
                             "  mass density: 3.534 g/cm^3\n"
                             "  radiation length: 12.0152 cm\n"
                             "  Debye-Waller constant: 4e+08 /GeV^2 ("));
  EXPECT_THAT(out, HasSubstr("  mosaic spread: 20 urad\n"
                             "  atomic form-factor cutoff momentum: 8.36529 keV\n"
                             "  primary lattice reflection h,k,l=2,2,0\n"
                             "  lattice constant: 0.356 nm\n"
                             "  occupied sites of the crystal lattice unit cell are:\n"
                             "    1:  0.00 0.00 0.00\n"
                             "    2:  0.00 0.50 0.50\n"));
  EXPECT_THAT(out, HasSubstr("    8:  0.75 0.75 0.25\n"
                             "  Crystal orientation matrix is:\n"
                             "     0.000000000000  0.000000000000 -1.000000000000\n"
                             "     0.000000000000  1.000000000000  0.000000000000\n"
                             "     1.000000000000  0.000000000000  0.000000000000\n"));
  // The Debye temperature that the printout derives from B: diamond's is about 2230 K.
  const std::size_t open = out.find(" /GeV^2 (");
  const double debye_K = std::stod(out.substr(open + 9));
  EXPECT_NEAR(debye_K, 2230, 0.05 * 2230);
}

TEST(CobremsCrystal, RotationsComposeInTheOrderZYX) {
  const double a = 0.3, b = -0.7, c = 1.1;
  CobremsGenerator once = MakeCalculator(12, 9);
  CobremsGenerator steps = once;
  once.RotateTarget(a, b, c);
  steps.RotateTarget(0, 0, c);
  steps.RotateTarget(0, b, 0);
  steps.RotateTarget(a, 0, 0);
  EXPECT_EQ(Printed([&] { once.printTargetCrystalInfo(); }),
            Printed([&] { steps.printTargetCrystalInfo(); }));
  CobremsGenerator unchanged = MakeCalculator(12, 9);
  const std::string before = Printed([&] { unchanged.printTargetCrystalInfo(); });
  unchanged.RotateTarget(0, 0, 0);
  EXPECT_EQ(Printed([&] { unchanged.printTargetCrystalInfo(); }), before);
}

TEST(CobremsCrystal, CopyKeepsSettingsAndResults) {
  CobremsGenerator g = MakeCalculator(12, 9);
  g.setPolarizedFlag(true);
  g.setPhotonEnergyMin(0.5);
  const CobremsGenerator copy(g);
  CobremsGenerator assigned = MakeCalculator(6, 2);
  assigned = g;
  for (CobremsGenerator other : {copy, assigned}) {
    EXPECT_TRUE(other.getPolarizedFlag());
    EXPECT_EQ(other.getPhotonEnergyMin(), 0.5);
    EXPECT_EQ(other.getBeamEnergy(), 12);
    EXPECT_EQ(other.Rate_dNcdx(0.5), g.Rate_dNcdx(0.5));
  }
}

}  // namespace
