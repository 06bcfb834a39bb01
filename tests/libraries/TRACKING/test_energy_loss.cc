// The mean energy loss against published minimum-ionisation values (Particle Data Group tables
// of atomic and nuclear properties of materials), and the density effect's shape.
#include <TRACKING/swimming/DEnergyLoss.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct Material {
  const char* name;
  double density;  // g/cm^3
  double Z_over_A;
  double I_eV;      // mean excitation energy
  double min_dEdx;  // published minimum, MeV cm^2 / g
};

// Plastic scintillator (polyvinyltoluene), argon gas, iron: a solid below and above 100 eV and a
// gas.
constexpr Material kMaterials[] = {{"scintillator", 1.032, 0.54141, 64.7, 1.956},
                                   {"argon gas", 1.662e-3, 0.45059, 188.0, 1.519},
                                   {"iron", 7.874, 0.46557, 286.0, 1.451}};

constexpr double kMuonMass = 0.1056583745;  // GeV

}  // namespace

// A minimum-ionising muon: the smallest dE/dx = beta dp/dx over the momenta near the minimum.
TEST(EnergyLoss, MinimumIonisationMatchesPublishedValues) {
  for (const Material& m : kMaterials) {
    SCOPED_TRACE(m.name);
    const double rhoZ_overA = m.density * m.Z_over_A;
    const double KrhoZ_overA = 0.1535e-3 * rhoZ_overA;
    const double LnI = std::log(m.I_eV * 1e-9);
    double min_dEdx = 1e9;
    for (double bg = 1.0; bg < 20.0; bg *= 1.01) {
      const double p = bg * kMuonMass;
      const double beta = bg / std::sqrt(1.0 + bg * bg);
      min_dEdx =
          std::min(min_dEdx, beta * BetheBlochDPdx(p, kMuonMass, KrhoZ_overA, rhoZ_overA, LnI));
    }
    const double expected = m.min_dEdx * m.density * 1e-3;  // GeV/cm
    EXPECT_NEAR(min_dEdx / expected, 1.0, 0.02) << min_dEdx * 1e3 << " MeV/cm";
  }
  // The figure a tracker quotes: about 2.0 MeV/cm in scintillator.
  const double rhoZ_overA = 1.032 * 0.54141;
  const double p = 3.5 * kMuonMass;
  const double dEdx =
      (3.5 / std::sqrt(1 + 3.5 * 3.5)) *
      BetheBlochDPdx(p, kMuonMass, 0.1535e-3 * rhoZ_overA, rhoZ_overA, std::log(64.7e-9));
  EXPECT_NEAR(dEdx * 1e3, 2.0, 0.05);
  EXPECT_EQ(BetheBlochDPdx(1.0, 0.0, 1e-4, 1.0, -17.0), 0.0);
}

// delta is 0 below x0, continuous through x0 and x1, and 4.606 X - Cbar from x1 on: probed
// just inside and outside each edge for every branch of the parameter table.
TEST(EnergyLoss, DensityEffectIsContinuousAcrossItsBranches) {
  for (const Material& m : kMaterials) {
    SCOPED_TRACE(m.name);
    const double rhoZ_overA = m.density * m.Z_over_A;
    const double LnI = std::log(m.I_eV * 1e-9);
    const double Cbar = 2.0 * (LnI - std::log(2.8816e-8 * std::sqrt(rhoZ_overA))) + 1.0;
    double previous = 0.0;
    bool rising = false;
    for (double X = -1.0; X < 6.0; X += 1e-4) {
      const double delta = SternheimerDensityEffect(std::pow(10.0, X), rhoZ_overA, LnI);
      EXPECT_GE(delta, 0.0);
      EXPECT_LT(std::fabs(delta - previous), 2e-3) << "jump at X=" << X;
      if (delta > 0.0) rising = true;
      previous = delta;
    }
    EXPECT_TRUE(rising);
    EXPECT_NEAR(previous, 4.606 * 6.0 - Cbar, 2e-3);
  }
}

// The shortcut below x0 answers exactly as the logarithm does, on the ulps around 10^x0 and over
// the whole range, for gases and solids through every row and branch of the parameter table,
// with the table's thresholds and with those the memo works out where x0 follows from Cbar.
TEST(EnergyLoss, DensityEffectShortcutIsThatOfTheLogarithm) {
  SternheimerParametersMemo memo;
  int table_shortcuts = 0, memo_shortcuts = 0;
  for (double rhoZ_overA : {1e-3, 0.5, 4.0}) {
    for (double I_eV = 10.0; I_eV < 1000.0; I_eV *= 1.08) {
      const double LnI = std::log(I_eV * 1e-9);
      const SternheimerParameters table = SternheimerParametersOf(rhoZ_overA, LnI);
      const SternheimerParameters& remembered = memo.Of(rhoZ_overA, LnI);
      if (table.bg_below_x0 > 0.0) table_shortcuts++;
      if (remembered.bg_below_x0 > 0.0) memo_shortcuts++;
      for (const SternheimerParameters& m : {table, remembered}) {
        SternheimerParameters logarithm = m;
        logarithm.bg_below_x0 = 0.0;
        auto expect_same = [&](double bg) {
          EXPECT_EQ(SternheimerDensityEffect(bg, m), SternheimerDensityEffect(bg, logarithm))
              << "rhoZ/A " << rhoZ_overA << ", I " << I_eV << " eV, betagamma " << bg;
        };
        double bg = std::pow(10.0, m.x0);
        for (int ulp = 0; ulp < 64; ulp++)
          bg = std::nextafter(bg, 0.0);
        for (int ulp = 0; ulp < 128; ulp++, bg = std::nextafter(bg, HUGE_VAL))
          expect_same(bg);
        for (double X = -2.0; X < 6.0; X += 1e-2)
          expect_same(std::pow(10.0, X));
        expect_same(0.0);
      }
    }
  }
  EXPECT_GT(table_shortcuts, 10);
  EXPECT_GT(memo_shortcuts, table_shortcuts);
}

// Materials asked for again and again, more than there are slots, some of one density and
// others of one excitation energy: each is answered with its own constants.
TEST(EnergyLoss, DensityEffectSlotsAnswerEachMaterialWithItsOwnConstants) {
  SternheimerParametersSlots<8> slots;
  for (int pass = 0; pass < 3; pass++) {
    for (int k = 0; k < 40; k++) {
      // Five densities of a gas and of a solid, each with several excitation energies.
      const double rhoZ_overA = (k % 2 ? 1e-3 : 0.8) * (1.0 + 0.01 * (k % 5));
      const double LnI = std::log((20.0 + 7.0 * (k * 13 % 40)) * 1e-9);
      SternheimerParametersMemo alone;
      const SternheimerParameters& expected = alone.Of(rhoZ_overA, LnI);
      const SternheimerParameters& got = slots.Of(rhoZ_overA, LnI);
      EXPECT_EQ(got.Cbar, expected.Cbar) << "material " << k << ", pass " << pass;
      EXPECT_EQ(got.x0, expected.x0) << "material " << k << ", pass " << pass;
      EXPECT_EQ(got.x1, expected.x1) << "material " << k << ", pass " << pass;
      EXPECT_EQ(got.bg_below_x0, expected.bg_below_x0) << "material " << k << ", pass " << pass;
    }
  }
}
