// Coherent and incoherent rates, the coherent edge and the polarisation.

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <cobrems/CobremsGenerator.h>

#include "CobremsTestSupport.h"

namespace {

using cobrems_test::MakeCalculator;

/// Photon energy, GeV, at which the coherent rate falls off its primary edge: bisection of
/// [lo, hi] (fractions of E0) on the rate against the geometric mean of its end values.
double CoherentEdgeGeV(CobremsGenerator& g, double lo, double hi) {
  const double threshold = std::sqrt(g.Rate_dNcdx(lo) * g.Rate_dNcdx(hi));
  while (hi - lo > 1e-7) {
    const double mid = 0.5 * (lo + hi);
    (g.Rate_dNcdx(mid) > threshold ? lo : hi) = mid;
  }
  return 0.5 * (lo + hi) * g.getBeamEnergy();
}

TEST(CobremsRates, PrimaryEdgeLiesAtTheRequestedEnergy) {
  struct Case {
    double E0, Epeak;
  };
  for (const Case c : {Case{12, 9}, Case{12, 3}, Case{6, 2.5}}) {
    SCOPED_TRACE(c.Epeak);
    CobremsGenerator g = MakeCalculator(c.E0, c.Epeak);
    const double x = c.Epeak / c.E0;
    const double edge = CoherentEdgeGeV(g, 0.97 * x, 1.03 * x);
    EXPECT_NEAR(edge, c.Epeak, 0.005);
    // The rate falls by orders of magnitude across the edge.
    EXPECT_GT(g.Rate_dNcdx(x - 1e-3), 100 * g.Rate_dNcdx(x + 1e-3));
  }
  // Re-orienting for another edge moves it.
  CobremsGenerator g = MakeCalculator(12, 9);
  g.setCoherentEdge(8);
  EXPECT_NEAR(CoherentEdgeGeV(g, 0.97 * 8 / 12, 1.03 * 8 / 12), 8.0, 0.005);
}

TEST(CobremsRates, CoherentTablesFollowTheReturnedSum) {
  CobremsGenerator g = MakeCalculator(12, 9);
  for (double x : {0.1, 0.5, 0.749}) {
    SCOPED_TRACE(x);
    const double sum = g.Rate_dNcdxdp(x, 0.3);
    ASSERT_FALSE(g.fQ2weight.empty());
    ASSERT_EQ(g.fQ2weight.size(), g.fQ2theta2.size());
    for (std::size_t i = 1; i < g.fQ2weight.size(); ++i) {
      EXPECT_LE(g.fQ2weight[i - 1], g.fQ2weight[i]);
    }
    for (double theta2 : g.fQ2theta2)
      EXPECT_GE(theta2, -1e-9);
    EXPECT_EQ(g.fQ2weight.back(), sum);
  }
  // Just below the primary edge its reflection emits almost along the axis.
  g.Rate_dNcdxdp(0.749, 0.3);
  double smallest = 1e300;
  for (double theta2 : g.fQ2theta2)
    smallest = std::min(smallest, theta2);
  EXPECT_LT(smallest, 0.01);
  // Above every reflection's edge nothing contributes.
  EXPECT_EQ(g.Rate_dNcdxdp(0.9995, 0.3), 0);
  EXPECT_TRUE(g.fQ2weight.empty());
  EXPECT_TRUE(g.fQ2theta2.empty());
}

// The rate is linear in cos^2 phi: its average over phi is the rate at cos^2 = 1/2, and the
// reflections evaluated once give every azimuth exactly.
TEST(CobremsRates, AzimuthalAverageAndReusedReflections) {
  CobremsGenerator g = MakeCalculator(12, 9);
  g.setPolarizedFlag(true);
  for (double x : {0.2, 0.6}) {
    constexpr int kSteps = 16;
    double average = 0;
    for (int i = 0; i < kSteps; ++i)
      average += g.Rate_dNcdxdp(x, 2 * M_PI * (i + 0.5) / kSteps);
    average /= kSteps;
    EXPECT_NEAR(g.Rate_dNcdx(x), 2 * M_PI * average, 1e-9 * g.Rate_dNcdx(x));

    const CobremsGenerator::reflection_terms_t terms = g.ReflectionTerms(x);
    ASSERT_FALSE(terms.terms.empty());
    for (double phi : {0.0, 0.4, 1.57, 2.9}) {
      // Each reflection's angular factor is the sum of its two polarisation components.
      const double cos2 = std::pow(std::cos(phi), 2);
      for (const auto& term : terms.terms) {
        const double both = g.Rate_para(x, term.theta2, phi) + g.Rate_ortho(x, term.theta2, phi);
        EXPECT_NEAR(terms.unpolarised - term.tilt * cos2, both / std::pow(1 + term.theta2, 2),
                    1e-12);
      }
      const double direct = g.Rate_dNcdxdp(x, phi);
      const std::vector<double> weights = g.fQ2weight;
      const std::vector<double> angles = g.fQ2theta2;
      EXPECT_EQ(g.Rate_dNcdxdp(terms, phi), direct);
      EXPECT_EQ(g.fQ2weight, weights);
      EXPECT_EQ(g.fQ2theta2, angles);
    }
  }
}

// Without collimation, the incoherent rate has the x dependence of bremsstrahlung in complete
// screening, (4/3 (1 - x) + x^2 + (1 - x)/(9 ln(183 Z^-1/3))) / x (Tsai), and lies below the
// amorphous yield t/X0 times that shape, since the crystal's coherent part is taken out of it.
TEST(CobremsRates, IncoherentRateHasTheCompleteScreeningShape) {
  CobremsGenerator g = MakeCalculator(12, 9);
  g.setCollimatedFlag(false);
  const double L = std::log(183 * std::pow(6.0, -1.0 / 3));
  const double t_over_X0 = g.getTargetThickness() / g.getTargetCrystalRadiationLength();
  auto amorphous = [&](double x) {
    return t_over_X0 * (4.0 / 3 * (1 - x) + x * x + (1 - x) / (9 * L)) / x;
  };
  const double reference = g.Rate_dNidx(0.05) / amorphous(0.05);
  EXPECT_GT(reference, 0.7);
  EXPECT_LT(reference, 0.95);
  for (double x : {0.1, 0.3, 0.5, 0.7, 0.9}) {
    SCOPED_TRACE(x);
    EXPECT_NEAR(g.Rate_dNidx(x) / amorphous(x), reference, 0.01 * reference);
    // The closed form over all angles agrees within the two approximations' difference.
    EXPECT_NEAR(g.Rate_dNBidx(x) / g.Rate_dNidx(x), 1, 0.1);
  }
}

// Sum rule: averaged over photon energies the coherent and incoherent parts of a crystal together
// give the amorphous yield (complete screening, t/X0 (4/3 (1-x) + x^2 + (1-x)/(9 L))/x), up to
// the reflections outside the lattice sum's index box; checked with the crystal as oriented for
// the edge and turned well away from any plane.
TEST(CobremsRates, CoherentAndIncoherentTogetherGiveTheAmorphousYield) {
  CobremsGenerator g = MakeCalculator(12, 9);
  g.setCollimatedFlag(false);
  const double L = std::log(183 * std::pow(6.0, -1.0 / 3));
  const double t_over_X0 = g.getTargetThickness() / g.getTargetCrystalRadiationLength();
  for (bool turned : {false, true}) {
    SCOPED_TRACE(turned);
    if (turned) g.RotateTarget(0.09, -0.3, 0.06);
    double crystal = 0;
    double amorphous = 0;
    constexpr int kSteps = 300;
    for (int i = 0; i < kSteps; ++i) {
      const double x = 0.05 + (i + 0.5) * 0.9 / kSteps;
      // Energy-weighted (x dN/dx), so that every part of the spectrum counts alike.
      crystal += x * (g.Rate_dNcdx(x) + g.Rate_dNidx(x));
      amorphous += t_over_X0 * (4.0 / 3 * (1 - x) + x * x + (1 - x) / (9 * L));
    }
    EXPECT_NEAR(crystal / amorphous, 1, 0.15);
  }
}

// Near the end point the screened expression turns negative; a yield never does.
TEST(CobremsRates, IncoherentRateIsNeverNegativeAtTheEndPoint) {
  CobremsGenerator g = MakeCalculator(12, 9);
  for (bool collimated : {false, true}) {
    g.setCollimatedFlag(collimated);
    for (double x : {1 - 1e-4, 1 - 1e-5, 1 - 1e-7, 1.0}) {
      SCOPED_TRACE(x);
      EXPECT_GE(g.Rate_dNidxdt2(x, 0), 0);
      EXPECT_GE(g.Rate_dNidx(x), 0);
      EXPECT_GE(g.Rate_dNtdx(x), 0);
    }
    EXPECT_EQ(g.Rate_dNidxdt2(1, 0), 0);
    EXPECT_EQ(g.Rate_dNidx(1.0001), 0);
  }
  // Away from the end point the rate is untouched and positive.
  EXPECT_GT(g.Rate_dNidxdt2(0.999, 0), 0);
}

TEST(CobremsRates, CollimatorGivenForOneCall) {
  CobremsGenerator g = MakeCalculator(12, 9);
  const double x = 0.5;
  const double me_over_E0 = 0.00051099891 / 12;
  struct Case {
    double distance, diameter;            // arguments
    double used_distance, used_diameter;  // collimator in effect
  };
  const Case cases[] = {
      {0, 0, 76, 0.0034},
      {0, -1, 76, 2 * 76 * me_over_E0},
      {50, -0.5, 50, 50 * me_over_E0},
      {100, 0.005, 100, 0.005},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.diameter);
    const double total = g.Rate_dNtdx(x, c.distance, c.diameter);
    const double coherent = g.Rate_dNcdx(x, c.distance, c.diameter);
    EXPECT_EQ(g.getCollimatorDistance(), 76);
    EXPECT_EQ(g.getCollimatorDiameter(), 0.0034);
    CobremsGenerator set = g;
    set.setCollimatorDistance(c.used_distance);
    set.setCollimatorDiameter(c.used_diameter);
    EXPECT_NEAR(total, set.Rate_dNtdx(x), 1e-12 * total);
    EXPECT_NEAR(coherent, set.Rate_dNcdx(x), 1e-12 * coherent);
  }
  EXPECT_NEAR(g.Rate_dNtdk(6.0), g.Rate_dNtdx(0.5) / 12, 1e-15);
}

TEST(CobremsRates, PolarisationAndEnhancement) {
  CobremsGenerator g = MakeCalculator(12, 9);
  EXPECT_EQ(g.Polarization(1, 0.7), 0);
  for (double x : {0.2, 0.5, 0.75}) {
    // Along the axis: P = 2 (1 - x) / (1 + (1 - x)^2).
    EXPECT_NEAR(g.Polarization(x, 0), 2 * (1 - x) / (1 + (1 - x) * (1 - x)), 1e-14);
    EXPECT_LT(g.Polarization(x, 1), g.Polarization(x, 0));
  }
  // Enhancement: coherent over incoherent plus one, large below the edge, about 1 above it.
  EXPECT_GT(g.CoherentEnhancement(0.74), 5);
  EXPECT_NEAR(g.CoherentEnhancement(0.9996), 1, 1e-12);
  g.setCollimatedFlag(false);
  EXPECT_TRUE(std::isfinite(g.CoherentEnhancement(1.0)));
}

}  // namespace
