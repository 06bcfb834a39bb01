#ifndef VEXMOOR_COBREMS_COBREMSMATH_H
#define VEXMOOR_COBREMS_COBREMSMATH_H

// Constants and special functions shared by the calculator's sources.

#include <cobrems/CobremsGenerator.h>

namespace cobrems {

// Pi-derived constants, all formed from the calculator's own pi.
constexpr double kTwoPi = 2 * CobremsGenerator::dpi;       // 6.2831853071794
constexpr double kHalfPi = CobremsGenerator::dpi / 2;      // 1.57079632679485
constexpr double kQuarterPi = CobremsGenerator::dpi / 4;   // 0.785398163397425
constexpr double kEightPi = 8 * CobremsGenerator::dpi;     // 25.1327412287176
constexpr double kSixteenPi = 16 * CobremsGenerator::dpi;  // 50.2654824574352
constexpr double kTwoPiTimes300 = 1884.95559215382;        // 2 pi * 300 K
constexpr double kSqrtTwoOverPi = 0.7978845608028772;      // sqrt(2/pi)
constexpr double kTwoPiHbarc = 1.2398419299239638e-15;     // 2 pi hbar c, GeV m
constexpr double kAlpha3 = 3.8859390880998833e-07;         // alpha^3
constexpr double kMe2 = 2.6111988602118806e-07;            // me^2, GeV^2

// The exponents 1/3, 2/3, -1/3 and -2/3 as the calculator writes them.
constexpr double kThird = 0.3333333333333333;
constexpr double kTwoThirds = 0.6666666666666666;

/// Guard against division by zero.
constexpr double kTiny = 1e-99;

/// 2^-56: a term below this fraction of a sum leaves the sum unchanged (it is below half an ulp,
/// 2^-54 of the sum, with margin for the rounding of the bounds that decide it).
constexpr double kSumUnchanged = 1.0 / (1ull << 56);

/// Boltzmann's constant, GeV/K.
constexpr double kBoltzmann = 8.617e-14;

inline double sq(double v) {
  return v * v;
}

/// Exponential integral of order 1, E1(z) = integral from z to infinity of exp(-t)/t dt;
/// +inf at z = 0 and NaN for z < 0 or NaN, never an exception.
double E1(double z);

/// Error function; NaN for NaN, never an exception.
double Erf(double z);

/// Fraction of the photons emitted at theta2 ((me/E0)^2) that pass the collimator, for the beam,
/// collimator and radiator of a calculator when this was made.
class CollimatorAcceptance {
 public:
  explicit CollimatorAcceptance(const CobremsGenerator& generator);
  double operator()(double theta2) const;
  /// An upper bound of operator()(theta2), found without the exponential integrals: 1 inside
  /// the aperture, else twice the largest term of the partial-circle integral times its count.
  double UpperBound(double theta2) const;

 private:
  double fThetaC;  // collimator half-angle, me/E0
  double fVspot;   // beam-spot variance seen from the collimator, (me/E0)^2
  double fVarMS;   // multiple-scattering variance, (me/E0)^2
};

}  // namespace cobrems

#endif
