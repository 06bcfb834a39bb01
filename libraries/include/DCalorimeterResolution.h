#ifndef DCALORIMETERRESOLUTION_H
#define DCALORIMETERRESOLUTION_H

#include <cmath>

/// The energy resolution of a calorimeter, sigma_E / E = a / sqrt(E) (+) b, the terms in
/// quadrature: a (sqrt(GeV)) from the statistics of the shower's sampling or its photoelectrons,
/// b from the response of the cells and the leakage.
struct DCalorimeterResolution {
  double stochastic;  ///< a, sqrt(GeV)
  double constant;    ///< b

  /// The least energy whose error is given; below it, that of this energy.
  static constexpr double kLeastEnergy = 0.001;  ///< GeV

  /// sigma_E, GeV, of a shower of E GeV.
  double EnergyError(double E) const {
    const double energy = E > kLeastEnergy ? E : kLeastEnergy;
    return std::hypot(stochastic * std::sqrt(energy), constant * energy);
  }
};

#endif
