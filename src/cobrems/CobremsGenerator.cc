// Crystal, beam and orientation of the coherent-bremsstrahlung calculator.

#include <cobrems/CobremsGenerator.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <stdexcept>

#include <cobrems/CobremsMath.h>

using namespace cobrems;

namespace {

/// One entry of the crystal table. Every crystal has the diamond structure: 8 sites, primary
/// reflection (2,2,0) and a mosaic spread of 20 urad.
struct CrystalEntry {
  const char* name;
  double Z;
  double A;                   // amu
  double density;             // g/cm^3
  double lattice_constant;    // m
  double Debye_Waller_const;  // GeV^-2
};

constexpr CrystalEntry kCrystals[] = {
    {"diamond", 6, 12.01, 3.534, 3.56e-10, 4e8},
    {"silicon", 14, 28.09, 2.32, 5.431e-10, 1.5e9},
};

/// Fractional coordinates of the occupied sites of the diamond-structure unit cell.
constexpr double kDiamondSites[8][3] = {
    {0, 0, 0},          {0, 0.5, 0.5},      {0.5, 0, 0.5},      {0.5, 0.5, 0},
    {0.25, 0.25, 0.25}, {0.25, 0.75, 0.75}, {0.75, 0.25, 0.75}, {0.75, 0.75, 0.25},
};

constexpr double kMosaicSpread = 2e-5;  // rad

/// Thomas-Fermi screening radius of the form factor, GeV^-1: b = 111 Z^(-1/3) / me.
double ScreeningRadius(double Z) {
  return 111 * std::pow(Z, -kThird) / 0.00051099891;
}

/// Miller-index box of the coherent lattice sum.
constexpr int kHmax = 4;
constexpr int kKmax = 10;
constexpr int kLmax = 10;
/// Reflections whose squared structure factor is below this are forbidden.
constexpr double kMinS2 = 1e-4;

/// The diamond lattice reflects only when h, k, l are all odd, or all even with h+k+l
/// divisible by 4.
bool AllowedByParity(int h, int k, int l) {
  const bool all_odd = (h & 1) && (k & 1) && (l & 1);
  const bool all_even = !(h & 1) && !(k & 1) && !(l & 1);
  return all_odd || (all_even && (h + k + l) % 4 == 0);
}

}  // namespace

CobremsGenerator::CobremsGenerator(double Emax_GeV, double Epeak_GeV, bool announce)
    : fBeamEnergy(Emax_GeV) {
  setTargetCrystal("diamond");
  setCoherentEdge(Epeak_GeV);
  if (announce) printInitialization();
}

void CobremsGenerator::printInitialization() const {
  std::cout << std::endl << "Initialization for coherent bremsstrahlung calculation" << std::endl;
  printBeamlineInfo();
}

void CobremsGenerator::setTargetCrystal(std::string crystal) {
  const CrystalEntry* entry = nullptr;
  for (const auto& candidate : kCrystals) {
    if (crystal == candidate.name) entry = &candidate;
  }
  if (entry == nullptr) {
    throw std::invalid_argument("Error in CobremsGenerator::setTargetCrystal - unknown crystal " +
                                crystal + " requested, cannot continue.");
  }
  fTargetCrystal.name = entry->name;
  fTargetCrystal.Z = entry->Z;
  fTargetCrystal.A = entry->A;
  fTargetCrystal.density = entry->density;
  fTargetCrystal.lattice_constant = entry->lattice_constant;
  fTargetCrystal.Debye_Waller_const = entry->Debye_Waller_const;
  fTargetCrystal.nsites = 8;
  fTargetCrystal.ucell_site.clear();
  for (const auto& site : kDiamondSites) {
    fTargetCrystal.ucell_site.emplace_back(site[0], site[1], site[2]);
  }
  fTargetCrystal.primaryHKL = lattice_vector(2, 2, 0);
  fTargetCrystal.betaFF = ScreeningRadius(fTargetCrystal.Z);
  fTargetCrystal.mosaic_spread = kMosaicSpread;
  fTargetCrystal.radiation_length = getTargetRadiationLength_Schiff();
  FindReflections();
}

/// Squared structure factor of reflection (h,k,l):
///   |S|^2 = (sum_s cos 2 pi (h,k,l).r_s)^2 + (sum_s sin 2 pi (h,k,l).r_s)^2,
/// r_s the fractional site coordinates; 32 for all-odd and 64 for allowed all-even indices.
void CobremsGenerator::FindReflections() {
  fReflections.clear();
  for (int h = -kHmax; h <= kHmax; ++h) {
    for (int k = -kKmax; k <= kKmax; ++k) {
      for (int l = -kLmax; l <= kLmax; ++l) {
        if (!AllowedByParity(h, k, l)) continue;
        double ReS = 0;
        double ImS = 0;
        for (const auto& site : fTargetCrystal.ucell_site) {
          const double phase = kTwoPi * (h * site.x + k * site.y + l * site.z);
          ReS += std::cos(phase);
          ImS += std::sin(phase);
        }
        const double S2 = ReS * ReS + ImS * ImS;
        if (S2 < kMinS2) continue;
        fReflections.push_back({double(h), double(k), double(l), S2});
      }
    }
  }
}

void CobremsGenerator::resetTargetOrientation() {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      fTargetRmatrix[i][j] = (i == j) ? 1 : 0;
  }
}

/// R <- Rz(thetaz) R, then Ry(thetay) R, then Rx(thetax) R, each only for a non-zero angle.
/// R maps crystal coordinates to lab coordinates; the rotations act on its rows.
void CobremsGenerator::RotateTarget(double thetax, double thetay, double thetaz) {
  auto rotate_rows = [this](int a, int b, double c, double s) {
    // row a <- c row a + s row b;  row b <- c row b - s row a
    for (int j = 0; j < 3; ++j) {
      const double ra = fTargetRmatrix[a][j];
      const double rb = fTargetRmatrix[b][j];
      fTargetRmatrix[a][j] = c * ra + s * rb;
      fTargetRmatrix[b][j] = c * rb - s * ra;
    }
  };
  if (thetaz != 0.0) rotate_rows(0, 1, std::cos(thetaz), std::sin(thetaz));
  if (thetay != 0.0) rotate_rows(2, 0, std::cos(thetay), std::sin(thetay));
  if (thetax != 0.0) rotate_rows(1, 2, std::cos(thetax), std::sin(thetax));
}

/// The primary reflection (h,k,l) carries momentum q = (2 pi / a) hbar c |(h,k,l)| (GeV). A photon
/// of energy Epeak needs the longitudinal transfer qlong = me^2 Epeak / (2 E0 (E0 - Epeak)), so
/// the crystal is tilted by thetax = -qlong/q about x after its (1,0,0) axis has been brought
/// onto the beam and the (0,2,2) reflection onto lab y.
void CobremsGenerator::setCoherentEdge(double Epeak_GeV) {
  const double E0 = fBeamEnergy;
  const lattice_vector& hkl = fTargetCrystal.primaryHKL;
  const double qtotal = (kTwoPi / fTargetCrystal.lattice_constant) * hbarc *
                        std::sqrt(hkl.x * hkl.x + hkl.y * hkl.y + hkl.z * hkl.z);
  const double qlong = me * Epeak_GeV * me / ((E0 - Epeak_GeV) * 2 * E0);
  fTargetThetax = -qlong / qtotal;
  resetTargetOrientation();
  RotateTarget(0, kHalfPi, 0);
  RotateTarget(0, 0, kQuarterPi);
  RotateTarget(-fTargetThetax, 0, 0);
  RotateTarget(0, -fTargetThetay, 0);
  RotateTarget(0, 0, -fTargetThetaz);
}

/// 4 alpha r_e^2 n, m^-1, with n = N/a^3 the number of atoms per cubic metre and
/// r_e = alpha hbar c / me: K = 4 N alpha^3 (hbar c / (me a))^2 / a.
static double BremsstrahlungFactor(double nsites, double a) {
  return 4 * nsites * kAlpha3 * sq(CobremsGenerator::hbarc / (CobremsGenerator::me * a)) / a;
}

/// Schiff:  1/X0 = K Z (Z + zeta) ln(183 Z^(-1/3)),
///          zeta = ln(1440 Z^(-2/3)) / ln(183 Z^(-1/3))  (the atomic electrons' share).
double CobremsGenerator::getTargetRadiationLength_Schiff() const {
  const double Z = fTargetCrystal.Z;
  const double K = BremsstrahlungFactor(fTargetCrystal.nsites, fTargetCrystal.lattice_constant);
  const double log183 = std::log(183 * std::pow(Z, -kThird));
  const double zeta = std::log(1440 * std::pow(Z, -kTwoThirds)) / log183;
  return 1 / (K * Z * (Z + zeta) * log183);
}

/// Tsai:  1/X0 = K (Z^2 (ln(184.15 Z^(-1/3)) - f) + Z ln(1194 Z^(-2/3))),
///        f = s^2 (1/(1+s^2) + 0.20206 - 0.0369 s^2 + 0.0083 s^4 - 0.002 s^6), s = alpha Z
///        (the Coulomb correction).
double CobremsGenerator::getTargetRadiationLength_PDG() const {
  const double Z = fTargetCrystal.Z;
  const double K = BremsstrahlungFactor(fTargetCrystal.nsites, fTargetCrystal.lattice_constant);
  const double s = alpha * Z;
  const double s2 = s * s;
  const double f =
      s2 * (1 / (1 + s2) + 0.20206 - 0.0369 * s2 + 0.0083 * s2 * s2 - 0.002 * s2 * s2 * s2);
  return 1 / (K * (Z * Z * (std::log(184.15 * std::pow(Z, -kThird)) - f) +
                   Z * std::log(1194 * std::pow(Z, -kTwoThirds))));
}

/// Debye model of the mean squared thermal displacement along one axis, GeV^-2:
///   B = 3 / (2 M k Theta) * integral_0^1 (2/(exp(x/tau) - 1) + 1) x dx,
/// M = 0.932 A GeV, Theta the Debye temperature, tau = (T + 0.1 K)/Theta (the 0.1 K keeps T = 0
/// finite); the integral by the midpoint rule with 50 points.
double CobremsGenerator::getTargetDebyeWallerConstant(double DebyeT_K, double T_K) const {
  const double amassGeV = 0.932 * fTargetCrystal.A;
  const double A0 = 3 / (2 * amassGeV * kBoltzmann * DebyeT_K);
  const double Tnormal = (T_K + 0.1) / DebyeT_K;
  constexpr int kPoints = 50;
  double f = 0;
  for (int iter = 0; iter < kPoints; ++iter) {
    const double x = (iter + 0.5) / kPoints;
    f += (2 / (std::exp(x / Tnormal) - 1) + 1) * x / kPoints;
  }
  return A0 * f;
}

void CobremsGenerator::printBeamlineInfo() const {
  const double E0 = fBeamEnergy;
  std::cout << " electron beam energy: " << E0 << " GeV" << std::endl
            << " electron beam emittance: " << fBeamEmittance * 1e9 << " mm.urad" << std::endl
            << " radiator crystal: " << fTargetCrystal.name << ", thickness "
            << fTargetThickness * 1e6 << " um" << std::endl
            << " radiation length: " << fTargetCrystal.radiation_length * 100 << " cm,"
            << " mosaic spread: " << fTargetCrystal.mosaic_spread * 1e6 << " urad" << std::endl
            << " photon beam collimator half-angle: "
            << fCollimatorDiameter / (2 * fCollimatorDistance) * E0 / 0.00051099891 << " (m/E)"
            << std::endl
            << " collimator diameter: " << fCollimatorDiameter * 100 << " cm" << std::endl
            << " crystal orientation: theta_x " << fTargetThetax * 1000 << " mrad" << std::endl
            << "                      theta_y " << fTargetThetay * 1000 << " mrad" << std::endl
            << std::endl;
}

/// The Debye temperature that the stored Debye-Waller constant corresponds to at 300 K, from
/// the low-temperature expansion B = 3/(4 M k Theta) (1 + (2 pi k T)^2 / (6 (k Theta)^2)),
/// solved for k Theta by five fixed-point steps (GeV). The form-factor cutoff momentum is
/// 1/betaFF (GeV), printed in keV.
void CobremsGenerator::printTargetCrystalInfo() const {
  const crystal_parameters_t& c = fTargetCrystal;
  const double amass = 0.932 * c.A;
  const double DebyeTheta0 = 3 / (4 * amass * c.Debye_Waller_const);
  double DebyeTheta300 = DebyeTheta0;
  for (int step = 0; step < 5; ++step) {
    DebyeTheta300 = DebyeTheta0 * (1 + sq(kTwoPiTimes300 * kBoltzmann / DebyeTheta300) / 6);
  }
  std::cout << "CobremsGenerator crystal type is " << c.name << std::endl
            << "  atomic number Z=" << c.Z << ", atomic weight A=" << c.A << " amu" << std::endl
            << "  mass density: " << c.density << " g/cm^3" << std::endl
            << "  radiation length: " << c.radiation_length * 100 << " cm" << std::endl
            << "  Debye-Waller constant: " << c.Debye_Waller_const << " /GeV^2 ("
            << DebyeTheta300 / kBoltzmann << " K)" << std::endl
            << "  mosaic spread: " << c.mosaic_spread * 1e6 << " urad" << std::endl
            << "  atomic form-factor cutoff momentum: " << 1e6 / c.betaFF << " keV" << std::endl
            << "  primary lattice reflection h,k,l=" << c.primaryHKL.x << "," << c.primaryHKL.y
            << "," << c.primaryHKL.z << std::endl
            << "  lattice constant: " << c.lattice_constant * 1e9 << " nm" << std::endl
            << "  occupied sites of the crystal lattice unit cell are:" << std::endl;
  char line[80];
  for (std::size_t i = 0; i < c.ucell_site.size(); ++i) {
    const lattice_vector& site = c.ucell_site[i];
    std::snprintf(line, sizeof line, "%4.2f %4.2f %4.2f", site.x, site.y, site.z);
    std::cout << "    " << i + 1 << ":  " << line << std::endl;
  }
  std::cout << "  Crystal orientation matrix is:" << std::endl;
  for (const auto& row : fTargetRmatrix) {
    std::snprintf(line, sizeof line, "%15.12f %15.12f %15.12f", row[0], row[1], row[2]);
    std::cout << "    " << line << std::endl;
  }
}
