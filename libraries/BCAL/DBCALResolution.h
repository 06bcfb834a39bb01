#ifndef BCAL_DBCALRESOLUTION_H
#define BCAL_DBCALRESOLUTION_H

namespace bcal {

/// The energy error of a barrel photon shower of energy E (GeV), one standard deviation. The
/// lead and scintillating-fibre modules sample the shower with
///   sigma_E / E = a / sqrt(E) (+) b,   a = 0.054 sqrt(GeV) from the sampling fluctuations,
///                                      b = 0.023 from the cells' response and leakage
/// (DCalorimeterResolution).
double EnergyError(double E);

/// The error of one cell's energy E (GeV): its own share of the sampling fluctuations,
/// sigma = a sqrt(E). The constant term moves all the cells of a shower together, so that it
/// leaves how the shower's energy shares among its cells unchanged.
double CellEnergyError(double E);

}  // namespace bcal

#endif
