// Collimator acceptance, multiple scattering and the beam-crystal convolution, against
// independent Monte Carlo models and published formulas.

#include <cmath>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include <cobrems/CobremsGenerator.h>
#include <cobrems/CobremsMath.h>

#include "CobremsTestSupport.h"

namespace {

using cobrems_test::MakeCalculator;

constexpr double kMe = 0.00051099891;

/// Monte Carlo of the collimator: the photon leaves at angle theta (units of me/E0) from an origin
/// offset drawn from a two-dimensional Gaussian whose variance per axis is spread evenly from
/// vspot to vspot + varMS; it passes when its direction plus the offset lies within thetaC.
double SampledAcceptance(double theta2, double thetaC, double vspot, double varMS, int n,
                         std::mt19937_64& rng) {
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> normal(0, 1);
  const double theta = std::sqrt(theta2);
  int passed = 0;
  for (int i = 0; i < n; ++i) {
    const double sigma = std::sqrt(vspot + varMS * uniform(rng));
    const double ux = sigma * normal(rng);
    const double uy = sigma * normal(rng);
    if (std::hypot(theta + ux, uy) < thetaC) ++passed;
  }
  return double(passed) / n;
}

TEST(CobremsAcceptance, AcceptanceMatchesACollimatorMonteCarlo) {
  std::mt19937_64 rng(20261228);
  CobremsGenerator g = MakeCalculator(12, 9);
  struct Setup {
    double thickness_m;  // thin: scattering negligible next to the spot; thick: it dominates
    double spot_m;
  };
  for (const Setup setup : {Setup{1e-9, 0.0005}, Setup{2e-5, 0.0005}, Setup{2e-4, 0.001}}) {
    g.setTargetThickness(setup.thickness_m);
    g.setCollimatorSpotrms(setup.spot_m);
    const double E0_over_me = 12 / kMe;
    const double L = g.getCollimatorDistance();
    const double thetaC = g.getCollimatorDiameter() / (2 * L) * E0_over_me;
    const double vspot = std::pow(setup.spot_m / L * E0_over_me, 2);
    const double varMS = E0_over_me * E0_over_me * g.Sigma2MS(setup.thickness_m);
    for (double theta2 : {0.0, 0.05, 0.2, 0.5, 1.0, 2.0}) {
      SCOPED_TRACE(testing::Message() << "t=" << setup.thickness_m << " theta2=" << theta2);
      constexpr int kPhotons = 200000;
      const double sampled = SampledAcceptance(theta2, thetaC, vspot, varMS, kPhotons, rng);
      const double sigma = std::sqrt(std::max(sampled * (1 - sampled), 1e-4) / kPhotons);
      EXPECT_NEAR(g.Acceptance(theta2), sampled, 4 * sigma + 1e-3);
      // A centred collimator seen through the displaced form.
      EXPECT_NEAR(g.Acceptance(theta2, 0.7, 0, 0), g.Acceptance(theta2), 1e-9);
    }
  }
}

TEST(CobremsAcceptance, AcceptanceLimits) {
  CobremsGenerator g = MakeCalculator(12, 9);
  // Far outside the aperture nothing passes.
  EXPECT_LT(g.Acceptance(100), 1e-30);
  EXPECT_EQ(g.Acceptance(1e6), 0);
  // A collimator moved onto the photon's path accepts it as an axial photon; moved the other
  // way, it sees the photon at twice its angle.
  const double L = g.getCollimatorDistance();
  const double theta2 = 0.3;
  const double theta = std::sqrt(theta2) * kMe / 12;
  for (double phi : {0.0, 1.0, 4.0}) {
    const double dx = L * std::tan(theta) * std::cos(phi);
    const double dy = L * std::tan(theta) * std::sin(phi);
    EXPECT_NEAR(g.Acceptance(theta2, phi, -dx, -dy), g.Acceptance(0), 1e-9);
    EXPECT_NEAR(g.Acceptance(theta2, phi, dx, dy), g.Acceptance(4 * theta2), 1e-9);
  }
  // With a wide collimator the axis lies more than 20 variances inside: exactly 1.
  g.setCollimatorDiameter(0.034);
  EXPECT_EQ(g.Acceptance(0), 1);
}

// The coherent rate skips the acceptance integral of reflections whose bound puts them below the
// rounding of the sum, so the bound must hold everywhere.
TEST(CobremsAcceptance, UpperBoundHolds) {
  CobremsGenerator g = MakeCalculator(12, 9);
  for (double thickness : {1e-9, 2e-5, 1e-3}) {
    g.setTargetThickness(thickness);
    const cobrems::CollimatorAcceptance acceptance(g);
    for (double theta2 = 0; theta2 < 2000; theta2 = 1.05 * theta2 + 1e-3) {
      EXPECT_LE(acceptance(theta2), acceptance.UpperBound(theta2)) << theta2;
      EXPECT_EQ(acceptance(theta2), g.Acceptance(theta2));
    }
  }
}

// Lynch and Dahl's fit agrees with Highland's formula within its stated 11 % for
// 1e-3 < t/X0 < 0.1; Hanson's 1/e width gives the same scattering within 25 %. A fixed atomic
// weight of 12 would put silicon's Lynch-Dahl estimate at twice Highland's.
TEST(CobremsAcceptance, MultipleScatteringEstimatesAgree) {
  CobremsGenerator g = MakeCalculator(12, 9);
  for (const char* crystal : {"diamond", "silicon"}) {
    g.setTargetCrystal(crystal);
    for (double t_over_X0 : {2e-3, 1e-2, 0.1}) {
      SCOPED_TRACE(testing::Message() << crystal << " t/X0=" << t_over_X0);
      const double t = t_over_X0 * g.getTargetCrystalRadiationLength();
      const double highland = g.Sigma2MS_PDG(t);
      EXPECT_NEAR(g.Sigma2MS_Geant(t) / highland, 1, 0.11);
      EXPECT_NEAR(g.Sigma2MS_Hanson(t) / highland, 1, 0.25);
      EXPECT_EQ(g.Sigma2MS(t), std::abs(g.Sigma2MS_Geant(t)));
    }
  }
  // Highland: theta0 = 13.6 MeV / E0 sqrt(t/X0) (1 + 0.038 ln(t/X0)).
  g.setTargetCrystal("diamond");
  const double X0 = g.getTargetCrystalRadiationLength();
  const double theta0 = 0.0136 / 12 * std::sqrt(0.01) * (1 + 0.038 * std::log(0.01));
  EXPECT_NEAR(g.Sigma2MS_PDG(0.01 * X0), theta0 * theta0, 1e-12 * theta0 * theta0);
  // Rossi-Greisen scaling of Kaune's estimate: linear in thickness, 1/E0^2.
  EXPECT_NEAR(g.Sigma2MS_Kaune(2e-4), 10 * g.Sigma2MS_Kaune(2e-5), 1e-20);
  // So thin that Moliere's B would fall below 1.2: the width is taken at B = 1.21.
  const double t = 1e-7;
  const double theta2max = 0.157 * 6 * 7 / 12.01 * (100 * t * 3.534) / (12000.0 * 12000.0);
  EXPECT_NEAR(g.Sigma2MS_Hanson(t), 0.01 * theta2max / 2, 1e-9 * theta2max);
  EXPECT_GE(g.Sigma2MS(1e-15), 0);
}

/// Monte Carlo of the convolution: photons drawn from the tabulated spectrum, each with an
/// angular deviation from a Gaussian whose variance is spread evenly from vbeam to
/// vbeam + varMS, which moves its energy fraction by dx = x (1 - x) dalpha / alpha. The targets
/// are the 2n+1 bins i = -n ... n (a deviation beyond them is drawn again); a target below the
/// first bin is folded back onto bin |i|, and one at |i| = n is lost past the last bin.
std::vector<double> SampledConvolution(const std::vector<double>& y, double x0, double x1,
                                       double alph, double vbeam, double varMS, int photons,
                                       std::mt19937_64& rng) {
  const int n = int(y.size());
  const double width = (x1 - x0) / n;
  std::discrete_distribution<int> source(y.begin(), y.end());
  std::uniform_real_distribution<double> uniform(0, 1);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> counts(n, 0.0);
  for (int p = 0; p < photons; ++p) {
    const int j = source(rng);
    const double xj = (j + 0.5) * width + x0;
    long target;
    do {
      const double dalpha = std::sqrt(vbeam + varMS * uniform(rng)) * normal(rng);
      target = j - std::lround(dalpha * xj * (1 - xj) / (alph * width));
    } while (std::labs(target) > n);
    if (std::labs(target) < n) counts[std::labs(target)] += 1;
  }
  return counts;
}

TEST(CobremsAcceptance, ConvolutionMatchesAnEdgeSmearingMonteCarlo) {
  std::mt19937_64 rng(7);
  CobremsGenerator g = MakeCalculator(12, 9);
  g.setTargetThetax(2e-4);                 // alph = min(|thetax|, |thetay|)
  g.setBeamEmittance(5e-8);                // divergence 1e-4 rad
  for (double thickness : {1e-9, 1e-3}) {  // scattering negligible, then comparable
    SCOPED_TRACE(thickness);
    g.setTargetThickness(thickness);
    const int n = 100;
    const double x0 = 0.05, x1 = 0.95;
    std::vector<double> x(n), y(n);
    for (int j = 0; j < n; ++j) {
      x[j] = x0 + (x1 - x0) * j / (n - 1);
      y[j] = (x[j] < 0.75) ? 1 + 3 * x[j] : 0.5;  // a coherent-like peak with an edge
    }
    std::vector<double> smeared = y;
    g.applyBeamCrystalConvolution(n, x.data(), smeared.data());

    const double vbeam = std::pow(2e-5, 2) + std::pow(5e-8 / 5e-4, 2);
    constexpr int kPhotons = 400000;
    const std::vector<double> counts =
        SampledConvolution(y, x0, x1, 2e-4, vbeam, g.Sigma2MS(thickness), kPhotons, rng);
    double total = 0;
    for (double v : y)
      total += v;
    double chi2 = 0;
    int dof = 0;
    for (int i = 0; i < n; ++i) {
      const double expected = smeared[i] / total * kPhotons;
      if (expected < 20) continue;
      chi2 += std::pow(counts[i] - expected, 2) / expected;
      ++dof;
    }
    ASSERT_GT(dof, 80);
    EXPECT_LT(chi2, dof + 5 * std::sqrt(2.0 * dof)) << "dof " << dof;
  }
}

TEST(CobremsAcceptance, ConvolutionBookkeeping) {
  CobremsGenerator g = MakeCalculator(12, 9);
  // One bin: the three targets -1, 0, 1 weigh the same and two of them fall past the end.
  double x1[] = {0.5};
  double y1[] = {3.0};
  g.applyBeamCrystalConvolution(1, x1, y1);
  EXPECT_DOUBLE_EQ(y1[0], 1.0);
  EXPECT_EQ(x1[0], 0.5);
  // No bins: nothing changes.
  g.applyBeamCrystalConvolution(0, x1, y1);
  EXPECT_DOUBLE_EQ(y1[0], 1.0);

  // A narrow kernel keeps the sum of a spectrum away from the ends, folds what falls below the
  // first bin back, and gives tiny results as exactly 0.
  const int n = 200;
  std::vector<double> x(n), y(n, 0.0);
  for (int j = 0; j < n; ++j)
    x[j] = 0.01 + 0.99 * j / (n - 1);
  y[0] = 1;
  y[100] = 2;
  y[150] = 1e-40;
  const std::vector<double> xcopy = x;
  g.applyBeamCrystalConvolution(n, x.data(), y.data());
  EXPECT_EQ(x, xcopy);
  double sum = 0;
  for (double v : y)
    sum += v;
  EXPECT_NEAR(sum, 3, 1e-9);
  EXPECT_EQ(y[150], 0);

  // Both crystal angles 0: every weight is 0 and so is every bin.
  g.setTargetThetax(0);
  g.setTargetThetay(0);
  std::vector<double> flat(n, 1.0);
  g.applyBeamCrystalConvolution(n, x.data(), flat.data());
  for (double v : flat)
    EXPECT_EQ(v, 0);
}

}  // namespace
