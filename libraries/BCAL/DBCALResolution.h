#ifndef BCAL_DBCALRESOLUTION_H
#define BCAL_DBCALRESOLUTION_H

namespace bcal {

/// The energy error of a barrel photon shower of energy E (GeV), one standard deviation. The
/// lead and scintillating-fibre modules sample the shower with
///   sigma_E / E = a / sqrt(E) (+) b,   a = 0.054 sqrt(GeV) from the sampling fluctuations,
///                                      b = 0.023 from the cells' response and leakage
/// (DCalorimeterResolution).
double EnergyError(double E);

}  // namespace bcal

#endif
