#ifndef FCAL_DFCALRESOLUTION_H
#define FCAL_DFCALRESOLUTION_H

namespace fcal {

/// What the forward calorimeter measures of a photon shower of energy E (GeV), as errors of one
/// standard deviation. The lead-glass blocks see the Cherenkov light of the shower with
///   sigma_E / E = a / sqrt(E) (+) b,   a = 0.062 sqrt(GeV) from the photoelectron statistics,
///                                      b = 0.047 from the blocks' response and leakage
/// (DCalorimeterResolution). A shower's time is that of its most energetic block, whose
/// phototube resolves 0.3 ns.
double EnergyError(double E);
double TimeError(double E);

/// Error of a shower centroid, cm, in a coordinate along which its blocks spread by `rms` (cm).
/// The centroid weighs the blocks by their energies, each known to sigma_i^2 = a^2 E_i, so
///   sigma_x^2 = sum (x_i - x_c)^2 sigma_i^2 / E^2 = a^2 rms^2 / E.
/// A shower whose blocks all lie in one column (rms 0) is placed within that column only, to
/// block size / sqrt(12).
double CentroidError(double rms, double E);

}  // namespace fcal

#endif
