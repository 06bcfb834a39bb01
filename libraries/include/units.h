// Units of the reconstruction: lengths in cm, energies in GeV, times in ns, fields in tesla.
//
// A value in other units is converted on input by multiplying with its unit, and a value is
// printed in other units by dividing by it: 3 * k_mm is 0.3 (cm), t / k_usec is t in us.
// k_to_sec converts a time in ns to seconds.
#ifndef VEXMOOR_UNITS_H
#define VEXMOOR_UNITS_H

// Length (cm = 1)
constexpr double k_cm = 1.0;
constexpr double k_mm = 0.1 * k_cm;
constexpr double k_um = 1.0e-4 * k_cm;
constexpr double k_m = 100.0 * k_cm;

// Energy (GeV = 1)
constexpr double k_GeV = 1.0;
constexpr double k_MeV = 1.0e-3 * k_GeV;
constexpr double k_keV = 1.0e-6 * k_GeV;
constexpr double k_eV = 1.0e-9 * k_GeV;

// Time (ns = 1)
constexpr double k_nsec = 1.0;
constexpr double k_psec = 1.0e-3 * k_nsec;
constexpr double k_usec = 1.0e3 * k_nsec;
constexpr double k_msec = 1.0e6 * k_nsec;
constexpr double k_sec = 1.0e9 * k_nsec;

// Magnetic field (tesla = 1)
constexpr double k_Tesla = 1.0;
constexpr double k_Gauss = 1.0e-4 * k_Tesla;

/// Speed of light in vacuum, cm/ns.
constexpr double k_c = 29.9792458 * k_cm / k_nsec;

/// Bending of a unit charge in a magnetic field: p_t (GeV/c) = k_pt_per_tesla_cm B (T) R (cm).
/// It is c / 1e11 with c in m/s: e B R c / (1e9 e) gives GeV/c for R in m, a hundredth of that
/// for R in cm.
constexpr double k_pt_per_tesla_cm = 0.00299792458;

/// A time in ns times k_to_sec is the same time in seconds.
constexpr double k_to_sec = 1.0 / k_sec;

#endif  // VEXMOOR_UNITS_H
