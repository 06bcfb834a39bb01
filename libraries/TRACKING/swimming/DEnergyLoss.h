// Mean energy loss of a charged particle in matter: the Sternheimer density effect and the
// Bethe-Bloch rate that the swimmers, the fitters and particle identification share.
//
// Materials are given as the tracking material maps give them: rhoZ_overA = density x Z/A
// (g/cm^3), KrhoZ_overA = 0.1535e-3 x rhoZ_overA (GeV/cm), LnI = ln(I / GeV) with I the mean
// excitation energy.
#ifndef TRACKING_SWIMMING_DENERGYLOSS_H
#define TRACKING_SWIMMING_DENERGYLOSS_H

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

/// Sternheimer's density-effect correction delta at betagamma. With X = log10(betagamma) and
///   Cbar = 2 (LnI - ln(hbar omega_p)) + 1,   hbar omega_p = 2.8816e-8 sqrt(rhoZ_overA) GeV
/// (the plasma energy),
///   delta = 0                                              X < x0
///         = 4.606 X - Cbar + (Cbar - 4.606 x0) ((x1 - X)/(x1 - x0))^3    x0 <= X < x1
///         = 4.606 X - Cbar                                 X >= x1
/// with x0, x1 from Cbar: solids and liquids (rhoZ_overA > 0.01) below 100 eV have x1 = 2 and
/// x0 = max(0.2 at Cbar <= 3.681, 0.326 Cbar - 1.0), from 100 eV x1 = 3 and x0 = 0.2 up to
/// Cbar 5.215, else 0.326 Cbar - 1.5; gases take the table of Cbar below. Cbar, x0 and x1
/// depend on the material alone.
struct SternheimerParameters {
  double Cbar = 0.0, x0 = 0.2, x1 = 2.0;
  /// A betagamma below which X < x0 beyond any rounding of log10, so that delta is 0 without
  /// taking the logarithm: 10^x0 lowered by a relative 1e-9, far beyond the rounding of pow and
  /// log10, where x0 is a constant of the table; 0 (none) where x0 follows from Cbar.
  double bg_below_x0 = 0.0;
};

/// The shortcut threshold of an x0 from its 10^x0.
constexpr double SternheimerBelowX0(double ten_to_x0) {
  return ten_to_x0 * (1.0 - 1e-9);
}

inline SternheimerParameters SternheimerParametersOf(double rhoZ_overA, double LnI) {
  constexpr double kLn100eV = -16.11809565095832;           // ln(1e-7 GeV)
  constexpr double kPlasmaEnergy2 = 2.8816e-8 * 2.8816e-8;  // GeV^2 per rhoZ_overA
  constexpr double kSolidX0 = 0.2;
  constexpr double kBelowSolidX0 = SternheimerBelowX0(1.5848931924611136);  // 10^0.2
  SternheimerParameters m;
  m.Cbar = 2.0 * LnI - std::log(kPlasmaEnergy2 * rhoZ_overA) + 1.0;
  if (rhoZ_overA > 0.01) {
    const bool low_I = LnI < kLn100eV;
    m.x1 = low_I ? 2.0 : 3.0;
    if (m.Cbar <= (low_I ? 3.681 : 5.215)) {
      m.x0 = kSolidX0;
      m.bg_below_x0 = kBelowSolidX0;
    } else {
      m.x0 = 0.326 * m.Cbar - (low_I ? 1.0 : 1.5);
    }
  } else {
    struct GasRow {
      double cbar_max, x0, x1, bg_below_x0;
    };
    static constexpr GasRow kGases[] = {{9.5, 1.6, 4.0, SternheimerBelowX0(39.810717055349734)},
                                        {10.0, 1.7, 4.0, SternheimerBelowX0(50.11872336272722)},
                                        {10.5, 1.8, 4.0, SternheimerBelowX0(63.09573444801933)},
                                        {11.0, 1.9, 4.0, SternheimerBelowX0(79.43282347242814)},
                                        {12.25, 2.0, 4.0, SternheimerBelowX0(100.0)},
                                        {13.804, 2.0, 5.0, SternheimerBelowX0(100.0)}};
    m.x0 = 0.326 * m.Cbar - 2.5;
    m.x1 = 5.0;
    for (const GasRow& row : kGases) {
      if (m.Cbar <= row.cbar_max) {
        m.x0 = row.x0;
        m.x1 = row.x1;
        m.bg_below_x0 = row.bg_below_x0;
        break;
      }
    }
  }
  return m;
}

inline double SternheimerDensityEffect(double betagamma, const SternheimerParameters& m) {
  if (betagamma < m.bg_below_x0) return 0.0;
  const double X = std::log10(betagamma);
  if (X < m.x0) return 0.0;
  if (X < m.x1) {
    const double r = (m.x1 - X) / (m.x1 - m.x0);
    return 4.606 * X - m.Cbar + (m.Cbar - 4.606 * m.x0) * r * r * r;
  }
  return 4.606 * X - m.Cbar;
}

inline double SternheimerDensityEffect(double betagamma, double rhoZ_overA, double LnI) {
  return SternheimerDensityEffect(betagamma, SternheimerParametersOf(rhoZ_overA, LnI));
}

/// The density-effect constants of the materials last asked for, in kSlots slots chosen by the
/// material's bits; where x0 follows from Cbar, the threshold below it is worked out too, once
/// for as long as the material keeps its slot. One slot serves consecutive steps in one
/// material; more serve a fit whose passes cross the same cells of a map, each of another
/// material, again and again. A value of one owner (a swim, a fitter), never shared between
/// threads.
template <std::size_t kSlots>
class SternheimerParametersSlots {
 public:
  const SternheimerParameters& Of(double rhoZ_overA, double LnI) {
    Slot& slot = slots_[SlotOf(rhoZ_overA, LnI)];
    if (!(rhoZ_overA == slot.rhoZ_overA && LnI == slot.LnI)) {
      slot.parameters = SternheimerParametersOf(rhoZ_overA, LnI);
      if (slot.parameters.bg_below_x0 == 0.0) {
        slot.parameters.bg_below_x0 = SternheimerBelowX0(std::pow(10.0, slot.parameters.x0));
      }
      slot.rhoZ_overA = rhoZ_overA;
      slot.LnI = LnI;
    }
    return slot.parameters;
  }

 private:
  static_assert(kSlots > 0 && (kSlots & (kSlots - 1)) == 0, "a power of two");
  struct Slot {
    double rhoZ_overA = NAN, LnI = NAN;
    SternheimerParameters parameters;
  };
  static std::size_t SlotOf(double rhoZ_overA, double LnI) {
    if constexpr (kSlots == 1) {
      return 0;
    } else {
      std::uint64_t a, b;
      std::memcpy(&a, &rhoZ_overA, sizeof a);
      std::memcpy(&b, &LnI, sizeof b);
      const std::uint64_t mixed = (a ^ (b * 0x9e3779b97f4a7c15ULL)) * 0xbf58476d1ce4e5b9ULL;
      return static_cast<std::size_t>(mixed >> 40) & (kSlots - 1);
    }
  }
  std::array<Slot, kSlots> slots_;
};

/// The constants of the material of the last steps.
using SternheimerParametersMemo = SternheimerParametersSlots<1>;

/// Momentum loss rate dp/dx (GeV/c per cm, positive) of a particle of momentum ptot and mass
/// (GeV) from the Bethe-Bloch formula with the density effect,
///   dE/dx = KrhoZ_overA / beta^2 (ln(2 me c^2 bg^2 Tmax) - 2 LnI - 2 beta^2 - delta),
///   Tmax  = 2 me bg^2 / (1 + 2 gamma me/M + (me/M)^2),   dp/dx = (dE/dx) / beta,
/// with me = 0.000511 GeV. Zero for a massless particle.
inline double BetheBlochDPdx(double ptot, double mass, double KrhoZ_overA, double LnI,
                             const SternheimerParameters& density) {
  if (mass == 0.0) return 0.0;
  const double bg = ptot / mass;
  const double bg2 = bg * bg;
  const double gamma = std::sqrt(1.0 + bg2);
  const double beta = bg / gamma;
  const double beta2 = beta * beta;
  const double me_over_M = 0.000511 / mass;
  const double two_me_bg2 = 0.001022 * bg2;
  const double Tmax = two_me_bg2 / (1.0 + 2.0 * gamma * me_over_M + me_over_M * me_over_M);
  const double delta = SternheimerDensityEffect(bg, density);
  const double dEdx =
      KrhoZ_overA / beta2 * (std::log(two_me_bg2 * Tmax) - 2.0 * LnI - 2.0 * beta2 - delta);
  return dEdx / beta;
}

inline double BetheBlochDPdx(double ptot, double mass, double KrhoZ_overA, double rhoZ_overA,
                             double LnI) {
  if (mass == 0.0) return 0.0;
  return BetheBlochDPdx(ptot, mass, KrhoZ_overA, LnI, SternheimerParametersOf(rhoZ_overA, LnI));
}

#endif  // TRACKING_SWIMMING_DENERGYLOSS_H
