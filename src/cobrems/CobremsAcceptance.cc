// Collimator acceptance, multiple scattering in the radiator and the beam-crystal convolution.

#include <algorithm>
#include <cmath>
#include <vector>

#include <boost/math/policies/policy.hpp>
#include <boost/math/special_functions/erf.hpp>
#include <boost/math/special_functions/expint.hpp>

#include <cobrems/CobremsGenerator.h>
#include <cobrems/CobremsMath.h>

namespace cobrems {

namespace {
// Out-of-range arguments give inf or NaN, which the callers document, instead of exceptions;
// double precision throughout (no promotion to long double, which costs a factor of several).
using QuietPolicy = boost::math::policies::policy<
    boost::math::policies::promote_double<false>,
    boost::math::policies::domain_error<boost::math::policies::ignore_error>,
    boost::math::policies::pole_error<boost::math::policies::ignore_error>,
    boost::math::policies::overflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::underflow_error<boost::math::policies::ignore_error>,
    boost::math::policies::evaluation_error<boost::math::policies::ignore_error>>;
}  // namespace

double E1(double z) {
  if (std::isnan(z) || z < 0) return std::nan("");
  if (z == 0) return HUGE_VAL;
  return boost::math::expint(1, z, QuietPolicy());
}

double Erf(double z) {
  if (std::isnan(z)) return z;
  return boost::math::erf(z, QuietPolicy());
}

}  // namespace cobrems

using namespace cobrems;

namespace {

/// Midpoint points of each radial integral of the acceptance.
constexpr int kOffsetPoints = 50;
/// Beyond this many variances of the origin offset a photon inside the aperture always passes.
constexpr double kAlwaysPassVariances = 20;
/// Multiple scattering below this fraction of the beam's own variance is neglected.
constexpr double kNegligibleScattering = 1e-4;
/// exp(-40) = 4e-18: a term this much smaller than another, below half of its ulp (2^-54 = 6e-17).
constexpr double kNarrowNegligible = 40;

/// Density per unit u^2 of the offset u of a photon's origin seen from the collimator, in units of
/// me/E0: a two-dimensional Gaussian of variance vspot per axis,
///   p(u) = exp(-u^2/(2 vspot)) / (2 vspot),
/// averaged over variances spread evenly from vspot to vspot + varMS by multiple scattering:
///   p(u) = (E1(u^2/(2 (vspot + varMS))) - E1(u^2/(2 vspot))) / (2 varMS).
class OffsetDensity {
 public:
  OffsetDensity(double vspot, double varMS)
      : fVspot(vspot), fVarMS(varMS), fGaussian(varMS / vspot <= kNegligibleScattering) {}
  double operator()(double u) const {
    const double u2 = u * u;
    if (fGaussian) return std::exp(-u2 / (2 * fVspot)) / (2 * fVspot);
    const double wide = u2 / (2 * (fVspot + fVarMS));
    const double narrow = u2 / (2 * fVspot);
    // E1(narrow) < E1(wide) exp(-(narrow - wide)): beyond a difference of 40 it is below half an
    // ulp of E1(wide), and the difference of the two is E1(wide) itself.
    const double E1_narrow = (narrow - wide > kNarrowNegligible) ? 0 : E1(narrow);
    return (E1(wide) - E1_narrow) / (2 * fVarMS);
  }
  /// True when the density's widest term has underflowed to 0 at u, and so at every larger u.
  bool Underflowed(double u) const {
    const double u2 = u * u;
    if (fGaussian) return std::exp(-u2 / (2 * fVspot)) == 0;
    return E1(u2 / (2 * (fVspot + fVarMS))) == 0;
  }

 private:
  double fVspot;
  double fVarMS;
  bool fGaussian;
};

}  // namespace

/// The collimator half-angle thetaC = D/(2L) E0/me, the beam spot seen from the collimator,
/// vspot = ((spot rms / L) E0/me)^2, and the multiple scattering in the radiator,
/// varMS = (E0/me)^2 Sigma2MS(t), all in units of me/E0.
cobrems::CollimatorAcceptance::CollimatorAcceptance(const CobremsGenerator& generator) {
  const double E0_over_me = generator.getBeamEnergy() / CobremsGenerator::me;
  const double L = generator.getCollimatorDistance();
  fThetaC = generator.getCollimatorDiameter() / (2 * L) * E0_over_me;
  fVspot = sq((generator.getCollimatorSpotrms() / L) * E0_over_me);
  fVarMS = sq(E0_over_me) * generator.Sigma2MS(generator.getTargetThickness());
}

/// A photon emitted at angle theta (units of me/E0) from an origin offset u (seen from the
/// collimator, same units) passes when |theta + u| < thetaC. Offsets with u < thetaC - theta
/// always pass; for |theta - thetaC| < u < theta + thetaC the share
///   (1/pi) arccos((theta^2 + u^2 - thetaC^2) / (2 theta u))
/// of the azimuths of u passes, written with atan2 so that it holds at the ends. Both radial
/// integrals over u^2 by the midpoint rule with 50 points.
double cobrems::CollimatorAcceptance::operator()(double theta2) const {
  const double theta = std::sqrt(theta2);
  const double thetaC = fThetaC;
  const double vspot = fVspot;
  const double varMS = fVarMS;
  const OffsetDensity pu(vspot, varMS);

  double acceptance = 0;
  if (theta < thetaC) {
    const double u1 = thetaC - theta;
    if (u1 * u1 / (vspot + varMS) > kAlwaysPassVariances) return 1;
    for (int iter = 0; iter < kOffsetPoints; ++iter) {
      const double u = (iter + 0.5) * u1 / kOffsetPoints;
      const double du2 = 2 * u * u1 / kOffsetPoints;
      acceptance += pu(u) * du2;
    }
  }
  const double u0 = std::abs(theta - thetaC);
  const double u1 = std::abs(theta + thetaC);
  const double thetaC2 = thetaC * thetaC;
  const double du2_max = 2 * u1 * (u1 - u0) / kOffsetPoints;
  for (int iter = 0; iter < kOffsetPoints; ++iter) {
    const double u = u0 + (iter + 0.5) * (u1 - u0) / kOffsetPoints;
    const double du2 = 2 * u * (u1 - u0) / kOffsetPoints;
    const double density = pu(u);
    // The density falls with u and the azimuthal share is at most 1, so no later term exceeds
    // density * du2_max: once that is below a quarter of half an ulp of the sum, the remaining
    // additions cannot change the sum, and once the density has underflowed they are all 0.
    if (density * du2_max < acceptance * kSumUnchanged) break;
    if (density == 0 && pu.Underflowed(u)) break;
    acceptance += density * du2 / CobremsGenerator::dpi *
                  std::atan2(std::sqrt((sq(thetaC + u) - theta2) * (theta2 - sq(thetaC - u))),
                             theta2 - thetaC2 + u * u);
  }
  return acceptance;
}

/// For theta > thetaC every term of the partial-circle integral is at most p(u_first) du2_max,
/// and p(u) <= exp(-u^2/(2 (vspot + varMS))) / (2 vspot) in both forms of the density.
double cobrems::CollimatorAcceptance::UpperBound(double theta2) const {
  const double theta = std::sqrt(theta2);
  if (!(theta > fThetaC)) return 1;
  const double u0 = theta - fThetaC;
  const double u1 = theta + fThetaC;
  const double u_first = u0 + 0.5 * (u1 - u0) / kOffsetPoints;
  const double du2_max = 2 * u1 * (u1 - u0) / kOffsetPoints;
  const double largest_density =
      std::exp(-u_first * u_first / (2 * (fVspot + fVarMS))) / (2 * fVspot);
  return std::min(1.0, 2 * kOffsetPoints * du2_max * largest_density);
}

double CobremsGenerator::Acceptance(double theta2) const {
  return CollimatorAcceptance(*this)(theta2);
}

/// The photon crosses the collimator plane at (L tan(theta) cos(phi) + xshift,
/// L tan(theta) sin(phi) + yshift), which the centred collimator sees at the angle
/// theta' = atan2(sqrt(xc^2 + yc^2), L).
double CobremsGenerator::Acceptance(double theta2, double phi, double xshift_m,
                                    double yshift_m) const {
  const double E0 = fBeamEnergy;
  const double L = fCollimatorDistance;
  const double theta = std::sqrt(theta2) * me / E0;
  const double xc = L * std::tan(theta) * std::cos(phi) + xshift_m;
  const double yc = L * std::tan(theta) * std::sin(phi) + yshift_m;
  const double thetaprime = std::atan2(std::sqrt(xc * xc + yc * yc), L);
  return Acceptance(sq(E0 * thetaprime / me));
}

/// Highland:  theta0^2 = (0.0136 GeV / E0)^2 (t/X0) (1 + 0.038 ln(t/X0))^2.
double CobremsGenerator::Sigma2MS_PDG(double thickness_m) const {
  const double t_over_X0 = thickness_m / fTargetCrystal.radiation_length;
  return sq(0.0136 / fBeamEnergy) * t_over_X0 * sq(1 + 0.038 * std::log(t_over_X0));
}

/// Rossi-Greisen form on the lattice's atom density N/a^3, with the correction 21/23 for carbon:
///   theta0^2 = 8 pi N (alpha Z)^2 t (hbar c/(E0 a))^2 / a ln(183 Z^(-1/3)) 21/23.
double CobremsGenerator::Sigma2MS_Kaune(double thickness_m) const {
  const crystal_parameters_t& c = fTargetCrystal;
  constexpr double carboncor = 0.9130434782608696;
  const double a = c.lattice_constant;
  return kEightPi * c.nsites * sq(alpha * c.Z) * thickness_m * sq(hbarc / (fBeamEnergy * a)) / a *
         std::log(183 * std::pow(c.Z, -kThird)) * carboncor;
}

/// Lynch and Dahl, with the fraction F = 0.98 of the Moliere distribution:
///   chi_c^2 = 0.157 MeV^2 cm^2/g Z(Z+1)/A rho t / E0^2  (written for t in m and E0 in GeV),
///   chi_a^2 = 1.13 (hbar c/(E0 0.885 a0))^2 Z^(2/3) (1 + 3.34 (alpha Z)^2)   (screening angle),
///   Omega = chi_c^2 / (1.167 chi_a^2),  nu = Omega / (2 (1 - F)),
///   theta0^2 = chi_c^2 / (1 + F^2) ((1 + nu)/nu ln(1 + nu) - 1).
/// chi_c^2 scales with the crystal's own atomic weight A: a fixed 12 (carbon) would overstate
/// the scattering in silicon by its ratio of atomic weights, 2.3.
double CobremsGenerator::Sigma2MS_Geant(double thickness_m) const {
  const crystal_parameters_t& c = fTargetCrystal;
  const double E0 = fBeamEnergy;
  const double Z = c.Z;
  constexpr double rBohr = 5.2917721e-11;  // m
  constexpr double F = 0.98;
  const double chi2cc = 1.569110544e-05 * Z * (Z + 1) * c.density / c.A;
  const double chi2c = chi2cc * thickness_m / (E0 * E0);
  const double chi2alpha = 1.13 * sq(hbarc / (E0 * rBohr * 0.885)) * std::pow(Z, kTwoThirds) *
                           (1 + 3.34 * sq(alpha * Z));
  const double omega0 = chi2c / (1.167 * chi2alpha);
  const double gnu = omega0 / (2 * (1 - F));
  return chi2c / (1 + F * F) * ((1 + gnu) / gnu * std::log(1 + gnu) - 1);
}

/// Hanson: the 1/e width of Moliere's distribution is theta_1/e^2 = chi_c^2 (B - 1.2), with B the
/// root of B - ln B = ln(chi_c^2/chi_a^2) - 0.154; the projected variance is half of it. Here
/// chi_c^2 = 0.157 Z(Z+1)/A rho t / E^2 (t in cm, E in MeV) and
/// chi_a^2 = A chi_c^2 (1 + 3.35 (alpha Z)^2) / (7800 (1+Z) Z^(1/3) rho t).
double CobremsGenerator::Sigma2MS_Hanson(double thickness_m) const {
  const crystal_parameters_t& c = fTargetCrystal;
  const double Z = c.Z;
  const double A = c.A;
  const double ttingcm2 = 100 * thickness_m * c.density;  // g/cm^2
  const double EinMeV = 1000 * fBeamEnergy;
  const double theta2max = 0.157 * Z * (Z + 1) / A * ttingcm2 / (EinMeV * EinMeV);
  const double theta2screen = A * theta2max * (1 + 3.35 * sq(alpha * Z)) /
                              (7800 * (1 + Z) * std::pow(Z, kThird) * ttingcm2);
  const double BminuslogB = std::log(theta2max / theta2screen) - 0.154;
  // B - ln B = BminuslogB by fixed-point steps B = BminuslogB + ln B; below B = 1.2 there is no
  // root on the large branch and the width is taken at B = 1.21.
  constexpr int kMaxSteps = 999;
  double B = 0;
  double Blast = 1;
  for (int step = 0; step < kMaxSteps; ++step) {
    B = BminuslogB + std::log(Blast);
    if (B < 1.2) {
      B = 1.21;
      break;
    }
    if (std::abs(B - Blast) <= 1e-6) break;
    Blast = B;
  }
  return (B - 1.2) * theta2max / 2;
}

double CobremsGenerator::Sigma2MS(double thickness_m) const {
  return std::abs(Sigma2MS_Geant(thickness_m));
}

/// The edge of a reflection at x moves with the angle alph between the electron and the crystal
/// plane as dx = x (1-x) dalph / alph. A spectrum tabulated in n bins is therefore spread over
/// neighbouring bins by the distribution of dalph = dx alph / (x (1-x)): a Gaussian of variance
///   vbeam = mosaic^2 + (emittance/spot rms)^2   (rad^2),
/// averaged over variances spread evenly from vbeam to vbeam + varMS by multiple scattering:
///   g(d) = (d/varMS) (erf(d/sqrt(2 (vbeam+varMS))) - erf(d/sqrt(2 vbeam)))
///          + sqrt(2/pi)/varMS (exp(-d^2/(2 (vbeam+varMS))) sqrt(vbeam+varMS)
///                              - exp(-d^2/(2 vbeam)) sqrt(vbeam)).
/// Each source bin's weights are normalised over 2n+1 targets; targets below the first bin are
/// folded back onto bin |i|, those at index n are lost past the last bin.
void CobremsGenerator::applyBeamCrystalConvolution(int nbins, double* xvalues,
                                                   double* yvalues) const {
  if (nbins < 1) return;
  const int n = nbins;
  const double x0 = xvalues[0];
  const double x1 = xvalues[n - 1];
  const double bin_width = (x1 - x0) / n;
  const double mosaic = fTargetCrystal.mosaic_spread;
  const double vbeam = sq(mosaic) + sq(fBeamEmittance / fCollimatorSpotrms);
  const double varMS = Sigma2MS(fTargetThickness);
  const bool gaussian = varMS / vbeam <= kNegligibleScattering;

  double alph = std::min(std::abs(fTargetThetax), std::abs(fTargetThetay));
  if (alph != 0) {
    alph = std::max(alph, mosaic);
  } else {
    alph = std::max(std::abs(fTargetThetax), std::abs(fTargetThetay));
  }

  auto angular_density = [&](double dalph) {
    if (gaussian) return std::exp(-dalph * dalph / (2 * vbeam)) / std::sqrt(kTwoPi * vbeam);
    const double vmax = vbeam + varMS;
    return (dalph / varMS) *
               (Erf(dalph / std::sqrt(2 * vmax)) - Erf(dalph / std::sqrt(2 * vbeam))) +
           (kSqrtTwoOverPi / varMS) * (std::exp(-dalph * dalph / (2 * vmax)) * std::sqrt(vmax) -
                                       std::exp(-dalph * dalph / (2 * vbeam)) * std::sqrt(vbeam));
  };

  std::vector<double> result(n, 0.0);
  std::vector<double> weight(2 * n + 1);  // weight[i + n] for target i = -n ... n
  for (int j = 0; j < n; ++j) {
    const double xj = (j + 0.5) * bin_width + x0;
    double norm = 0;
    for (int i = -n; i <= n; ++i) {
      const double dx = (j - i) * bin_width;
      const double dalph = dx * alph / ((1 - xj) * xj + kTiny);
      const double w = (alph / xj) * angular_density(dalph);
      weight[i + n] = w;
      norm += w;
    }
    for (int i = -n; i <= n; ++i) {
      const int target = std::abs(i);
      if (target < n) result[target] += yvalues[j] * weight[i + n] / norm;
    }
  }
  for (int j = 0; j < n; ++j)
    yvalues[j] = (std::abs(result[j]) > 1e-35) ? result[j] : 0;
}
