// DMaterialConstants: what one material of the compiled-in geometry contributes, per unit of
// path, to the quantities that energy loss and multiple scattering add up along a track.
//
// From A (g/mol), Z and density rho (g/cm3) of a material, or of each entry (A_i, Z_i, weight
// w_i) of a mixture:
//   rhoZ_overA       = rho sum w_i Z_i / A_i                                  (mol/cm3)
//   rhoZ_overA_logI  = rhoZ_overA sum (w_i Z_i) ln I_i / sum (w_i Z_i),  I in GeV:
//                      I = 12 Z + 7 eV below Z = 13, 9.76 Z + 58.8 Z^-0.19 eV from Z = 13
//   inverse_X0       = rho sum w_i / X0_i,  X0_i Tsai's radiation length (g/cm2)    (1/cm)
//   chi2c_factor     = 0.157 rho sum w_i Z_i (Z_i + 1) / A_i                 (Lynch and Dahl)
//   scatter_weight   = rho sum w_i Z_i (Z_i + 1) / A_i, the weight of each element in the
//                      averages of chi2a_factor = 2.007e-5 Z^(2/3) (geometric mean) and
//                      chi2a_corr = 3.34 (Z alpha)^2 (arithmetic mean);
//   scatter_log, scatter_corr are those weighted sums.
// The radiation and interaction lengths a material was given are not used: they are computed
// here for every material and mixture alike.
#ifndef ZTGEOMETRY_DMATERIALCONSTANTS_H
#define ZTGEOMETRY_DMATERIALCONSTANTS_H

#include <cmath>

class TGeoMaterial;

struct DMaterialConstants {
  double rhoZ_overA = 0;
  double rhoZ_overA_logI = 0;
  double inverse_X0 = 0;
  double chi2c_factor = 0;
  double scatter_weight = 0;
  double scatter_log = 0;
  double scatter_corr = 0;

  /// Radiation length, cm (infinite for no material).
  double RadLen() const { return 1 / inverse_X0; }
  /// ln of the mean excitation energy, GeV.
  double LnI() const { return rhoZ_overA_logI / rhoZ_overA; }
  double chi2a_factor() const {
    return scatter_weight > 0 ? std::exp(scatter_log / scatter_weight) : 0;
  }
  double chi2a_corr() const { return scatter_weight > 0 ? scatter_corr / scatter_weight : 0; }

  /// The constants of a material or mixture of the geometry.
  static DMaterialConstants Of(const TGeoMaterial& material);

  /// Tsai's radiation length of an element, g/cm2.
  static double RadiationLength(double Z, double A);
  /// ln of the mean excitation energy of an element, I in GeV.
  static double LogMeanExcitation(double Z);
};

#endif  // ZTGEOMETRY_DMATERIALCONSTANTS_H
