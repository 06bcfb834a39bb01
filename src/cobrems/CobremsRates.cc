// Coherent and incoherent photon rates and the linear polarisation of coherent photons.

#include <cmath>

#include <cobrems/CobremsGenerator.h>
#include <cobrems/CobremsMath.h>

using namespace cobrems;

namespace {

/// Midpoint points of the integral of the incoherent rate over theta2.
constexpr int kTheta2Points = 50;

/// The Schiff-screening atomic-electron term:  zeta = ln(1440 Z^(-2/3)) / ln(183 Z^(-1/3)).
double AtomicElectronShare(double Z) {
  return std::log(1440 * std::pow(Z, -kTwoThirds)) / std::log(183 * std::pow(Z, -kThird));
}

/// Restores the collimator of a calculator when a one-call collimator goes out of scope.
class CollimatorRestorer {
 public:
  explicit CollimatorRestorer(CobremsGenerator& generator)
      : fGenerator(generator),
        fDistance(generator.getCollimatorDistance()),
        fDiameter(generator.getCollimatorDiameter()) {}
  ~CollimatorRestorer() {
    fGenerator.setCollimatorDistance(fDistance);
    fGenerator.setCollimatorDiameter(fDiameter);
  }
  CollimatorRestorer(const CollimatorRestorer&) = delete;
  CollimatorRestorer& operator=(const CollimatorRestorer&) = delete;

 private:
  CobremsGenerator& fGenerator;
  double fDistance;
  double fDiameter;
};

/// A positive distance_m replaces the distance L; a positive diameter_m replaces the diameter; a
/// negative one is the half-angle in units of me/E0, so that D = -2 L diameter_m me / E0 with L
/// the distance now in effect; zero keeps either.
void SetCollimatorForOneCall(CobremsGenerator& generator, double distance_m, double diameter_m) {
  if (distance_m > 0) generator.setCollimatorDistance(distance_m);
  if (diameter_m > 0) {
    generator.setCollimatorDiameter(diameter_m);
  } else if (diameter_m < 0) {
    const double L = generator.getCollimatorDistance();
    generator.setCollimatorDiameter(-2 * L * diameter_m * CobremsGenerator::me /
                                    generator.getBeamEnergy());
  }
}

}  // namespace

/// The coherent rate per unit x and per radian of azimuth is a sum over reflections q of the
/// lattice (Z, a = lattice constant, B = Debye-Waller constant, b = betaFF, t = thickness):
///   sigma0 = (hbar c/(me a))^4 16 pi t Z^2 alpha^3 E0 hbar c / a^2            (GeV^2)
///   q = (2 pi hbar c / a) R (h,k,l),  qT^2 = qx^2 + qy^2                      (GeV)
///   xmax = 2 E0 qz / (me^2 + 2 E0 qz)          (edge; the reflection emits for x <= xmax < 1)
///   theta2 = (1-x) xmax / ((1-xmax) x) - 1     (emission angle at x, (me/E0)^2)
///   FF = 1 / (1 + q^2 b^2)                     (atomic form factor)
///   rate = sigma0 qT^2 |S|^2 (FF b^2)^2 exp(-q^2 B) (1-x) / ((1+theta2) x)^2
///          * (1 + (1-x)^2 - 8 theta2/(1+theta2)^2 (1-x) cos^2 phi)
/// times the collimator acceptance at theta2 and the polarisation when those flags are set.
CobremsGenerator::reflection_terms_t CobremsGenerator::ReflectionTerms(double x) const {
  const crystal_parameters_t& crystal = fTargetCrystal;
  const double a = crystal.lattice_constant;
  const double Z = crystal.Z;
  const double B = crystal.Debye_Waller_const;
  const double b2 = crystal.betaFF * crystal.betaFF;
  const double E0 = fBeamEnergy;
  const double sigma0 = std::pow(hbarc / (me * a), 4) * kSixteenPi * fTargetThickness * Z * Z *
                        kAlpha3 * E0 * hbarc / (a * a);
  const double qnorm = kTwoPiHbarc / a;
  const double(&R)[3][3] = fTargetRmatrix;

  const CollimatorAcceptance acceptance(*this);

  reflection_terms_t result;
  result.x = x;
  result.unpolarised = 1 + sq(1 - x);
  // The running sum at its smallest over phi (cos^2 phi = 1, where the angular factor is
  // unpolarised - tilt >= x^2). A reflection whose largest possible rate, with acceptance at
  // most its bound and polarisation at most 1, stays below the rounding of this sum cannot change
  // the sum or the tables at any phi: its acceptance integral is not evaluated.
  double least_sum = 0;
  for (const reflection_t& hkl : fReflections) {
    double q[3];
    for (int i = 0; i < 3; ++i)
      q[i] = qnorm * (R[i][0] * hkl.h + R[i][1] * hkl.k + R[i][2] * hkl.l);
    const double q2 = q[0] * q[0] + q[1] * q[1] + q[2] * q[2];
    const double qT2 = q[0] * q[0] + q[1] * q[1];
    const double qz = q[2];
    const double xmax = 2 * E0 * qz / (kMe2 + 2 * E0 * qz);
    if (x > xmax || xmax > 1) continue;
    reflection_term_t term;
    term.theta2 = (1 - x) * xmax / ((1 - xmax) * x + kTiny) - 1;
    const double FF = 1 / (1 + q2 * b2);
    term.scale = sigma0 * qT2 * hkl.S2 * sq(FF * b2) * std::exp(-q2 * B) * (1 - x) /
                 sq((1 + term.theta2) * x + kTiny);
    term.tilt = 8 * term.theta2 / sq(1 + term.theta2) * (1 - x);
    term.polarisation = fPolarizedFlag ? Polarization(x, term.theta2) : 1;
    term.acceptance = 1;
    if (fCollimatedFlag) {
      const double largest = term.scale * result.unpolarised * acceptance.UpperBound(term.theta2);
      term.acceptance = (largest < least_sum * kSumUnchanged) ? 0 : acceptance(term.theta2);
    }
    least_sum +=
        term.scale * (result.unpolarised - term.tilt) * term.acceptance * term.polarisation;
    result.terms.push_back(term);
  }
  return result;
}

double CobremsGenerator::Rate_dNcdxdp(const reflection_terms_t& terms, double phi) {
  const double cos2phi = sq(std::cos(phi));
  fQ2theta2.clear();
  fQ2weight.clear();
  double sum = 0;
  for (const reflection_term_t& term : terms.terms) {
    double rate = term.scale * (terms.unpolarised - term.tilt * cos2phi);
    rate *= term.acceptance;
    rate *= term.polarisation;
    sum += rate;
    fQ2theta2.push_back(term.theta2);
    fQ2weight.push_back(sum);
  }
  return sum;
}

double CobremsGenerator::Rate_dNcdxdp(double x, double phi) {
  return Rate_dNcdxdp(ReflectionTerms(x), phi);
}

/// Averaged over phi, cos^2 phi -> 1/2:  dN/dx = 2 pi dN/dx dphi (x, pi/4).
double CobremsGenerator::Rate_dNcdx(double x) {
  return kTwoPi * Rate_dNcdxdp(x, kQuarterPi);
}

double CobremsGenerator::Rate_dNcdx(double x, double distance_m, double diameter_m) {
  CollimatorRestorer restore(*this);
  SetCollimatorForOneCall(*this, distance_m, diameter_m);
  return Rate_dNcdx(x);
}

/// Bremsstrahlung on single atoms with Schiff's screening, per unit x and theta2 (the angle in
/// units of me/E0), b = betaFF, t = thickness, N sites per cell of edge a:
///   M = 1 / (1/((1+theta2) b me)^2 + (x me / (2 E0 (1-x)))^2)
///   pre = 2 N t Z (Z + zeta) alpha^3 (hbar c/(me a))^2 / (a x)
///   F1 = (1 + (1-x)^2 - 4 theta2 (1-x)/(1+theta2)^2) / (1+theta2)^2
///   dN/dx dtheta2 = pre (F1 (ln M - 2 delta Z/(Z+zeta)) + 16 theta2 (1-x)/(1+theta2)^4
///                        - (2-x)^2/(1+theta2)^2),   delta = 1.02,
/// before the collimator. Within about 1e-4 of the end point x = 1 the minimum momentum
/// transfer exceeds the screening momentum, ln M falls below the constant terms and the
/// expression turns negative; a photon yield is never negative, so it is 0 there.
static double UncollimatedIncoherentRate(const CobremsGenerator& generator, double x,
                                         double theta2) {
  constexpr double me = CobremsGenerator::me;
  constexpr double hbarc = CobremsGenerator::hbarc;
  const double Z = generator.getTargetCrystalAtomicNumber();
  const double a = generator.getTargetCrystalLatticeConstant();
  const double b = generator.getTargetCrystalBetaFF();
  const double E0 = generator.getBeamEnergy();
  const double zeta = AtomicElectronShare(Z);
  constexpr double delta = 1.02;
  const double MSchiff =
      1 / (1 / sq((1 + theta2) * b * me) + sq(x * me / (2 * E0 * (1 - x) + kTiny)));
  const double pre = 2 * generator.getTargetCrystalNsites() * generator.getTargetThickness() * Z *
                     (Z + zeta) * kAlpha3 * sq(hbarc / (me * a)) / (a * x);
  const double F1 = (1 + sq(1 - x) - 4 * theta2 * (1 - x) / sq(1 + theta2)) / sq(1 + theta2);
  const double result =
      pre * (F1 * (std::log(MSchiff) - 2 * delta * Z / (Z + zeta)) +
             16 * theta2 * (1 - x) / std::pow(1 + theta2, 4) - sq(2 - x) / sq(1 + theta2));
  return result < 0 ? 0 : result;
}

double CobremsGenerator::Rate_dNidxdt2(double x, double theta2) const {
  const double rate = UncollimatedIncoherentRate(*this, x, theta2);
  return fCollimatedFlag ? rate * Acceptance(theta2) : rate;
}

/// dN/dx = integral_0^inf dN/dx dtheta2 dtheta2, with theta2 = (1-u)/u, dtheta2 = du/u^2, by the
/// midpoint rule with 50 points on 0 < u < 1.
double CobremsGenerator::Rate_dNidx(double x) const {
  if (x > 1) return 0;
  const CollimatorAcceptance acceptance(*this);
  double sum = 0;
  for (int iter = 0; iter < kTheta2Points; ++iter) {
    const double u = (iter + 0.5) / kTheta2Points;
    const double theta2 = (1 - u) / u;
    double rate = UncollimatedIncoherentRate(*this, x, theta2);
    if (fCollimatedFlag) rate *= acceptance(theta2);
    sum += rate * (1.0 / kTheta2Points) / (u * u);
  }
  return sum;
}

/// Incoherent (thermal-diffuse) part over all angles, closed form (B = Debye-Waller constant):
///   T = -(1 + B/b^2) exp(B/b^2) E1(B/b^2)
///   psi1 = 2 (2 ln(me b) + T + 2),  psi2 = psi1 - 2/3
///   dN/dx = N t Z (Z + zeta) alpha^3 (hbar c/(me a))^2 / (a x)
///           ((1 + (1-x)^2) psi1 - 2/3 (1-x) psi2).
double CobremsGenerator::Rate_dNBidx(double x) const {
  const crystal_parameters_t& crystal = fTargetCrystal;
  const double Z = crystal.Z;
  const double a = crystal.lattice_constant;
  const double b = crystal.betaFF;
  const double AoverB2 = crystal.Debye_Waller_const / (b * b);
  const double Tfact = -(1 + AoverB2) * std::exp(AoverB2) * E1(AoverB2);
  const double psiC1 = 2 * (2 * std::log(me * b) + Tfact + 2);
  const double psiC2 = psiC1 - kTwoThirds;
  const double zeta = AtomicElectronShare(Z);
  return crystal.nsites * fTargetThickness * Z * (Z + zeta) * kAlpha3 * sq(hbarc / (me * a)) /
         (a * x) * ((1 + sq(1 - x)) * psiC1 - (2.0 / 3) * (1 - x) * psiC2);
}

double CobremsGenerator::Rate_dNtdx(double x) {
  return Rate_dNcdx(x) + Rate_dNidx(x);
}

double CobremsGenerator::Rate_dNtdx(double x, double distance_m, double diameter_m) {
  CollimatorRestorer restore(*this);
  SetCollimatorForOneCall(*this, distance_m, diameter_m);
  return Rate_dNtdx(x);
}

/// dN/dk = dN/dx / E0, GeV^-1.
double CobremsGenerator::Rate_dNtdk(double k_GeV) {
  return Rate_dNtdx(k_GeV / fBeamEnergy) / fBeamEnergy;
}

double CobremsGenerator::CoherentEnhancement(double x) {
  const double yc = Rate_dNcdx(x);
  const double yi = Rate_dNidx(x);
  return (yc + yi) / (yi + kTiny);
}

/// P = 2 (1-x) / ((1+theta2)^2 ((1-x)^2 + 1) - 4 theta2 (1-x)).
double CobremsGenerator::Polarization(double x, double theta2) const {
  return 2 * (1 - x) / (sq(1 + theta2) * (sq(1 - x + kTiny) + 1) - 4 * theta2 * (1 - x));
}

/// para = ((1+theta2)(2-x))^2 / 2 - 8 theta2 (1-x) cos^2 phi - 8 theta2^2 (1-x) cos^2 sin^2 phi.
double CobremsGenerator::Rate_para(double x, double theta2, double phi) const {
  const double cos2 = sq(std::cos(phi));
  const double sin2 = sq(std::sin(phi));
  return 0.5 * sq((1 + theta2) * (2 - x)) - 8 * theta2 * (1 - x) * cos2 -
         8 * theta2 * theta2 * (1 - x) * cos2 * sin2;
}

/// ortho = ((1+theta2) x)^2 / 2 + 8 theta2^2 (1-x) cos^2 phi sin^2 phi.
double CobremsGenerator::Rate_ortho(double x, double theta2, double phi) const {
  const double cos2 = sq(std::cos(phi));
  const double sin2 = sq(std::sin(phi));
  return 0.5 * sq((1 + theta2) * x) + 8 * theta2 * theta2 * (1 - x) * cos2 * sin2;
}
