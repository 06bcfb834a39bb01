#include <ZTGEOMETRY/DMaterialConstants.h>

#include <TGeoMaterial.h>

#include <vector>

namespace {

constexpr double kAlpha = 1 / 137.035999;

struct Element {
  double A, Z, w;
};

}  // namespace

double DMaterialConstants::RadiationLength(double Z, double A) {
  // 1/X0 = 4 alpha r_e^2 N_A / A (Z^2 (L_rad - f(Z)) + Z L'_rad), with Tsai's own L_rad and
  // L'_rad for the four lightest elements; 716.408 g/cm2 = A / (4 alpha r_e^2 N_A) for A = 1.
  constexpr double kLrad[4][2] = {{5.31, 6.144}, {4.79, 5.621}, {4.74, 5.805}, {4.71, 5.924}};
  double l_rad, l_prime;
  if (Z < 4.5) {
    const int i = Z < 1.5 ? 0 : Z < 2.5 ? 1 : Z < 3.5 ? 2 : 3;
    l_rad = kLrad[i][0];
    l_prime = kLrad[i][1];
  } else {
    l_rad = std::log(184.15 * std::pow(Z, -1.0 / 3));
    l_prime = std::log(1194.0 * std::pow(Z, -2.0 / 3));
  }
  const double a2 = (kAlpha * Z) * (kAlpha * Z);
  const double f =
      a2 * (1 / (1 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
  return 716.408 * A / (Z * Z * (l_rad - f) + Z * l_prime);
}

double DMaterialConstants::LogMeanExcitation(double Z) {
  const double I_eV = Z < 13 ? 12 * Z + 7 : 9.76 * Z + 58.8 * std::pow(Z, -0.19);
  return std::log(I_eV * 1e-9);
}

DMaterialConstants DMaterialConstants::Of(const TGeoMaterial& material) {
  std::vector<Element> elements;
  if (material.IsMixture()) {
    const auto& mixture = static_cast<const TGeoMixture&>(material);
    for (int i = 0; i < mixture.GetNelements(); ++i) {
      elements.push_back({mixture.GetAmixt()[i], mixture.GetZmixt()[i], mixture.GetWmixt()[i]});
    }
  } else {
    elements.push_back({material.GetA(), material.GetZ(), 1});
  }
  const double rho = material.GetDensity();
  DMaterialConstants c;
  double z_sum = 0, z_log_sum = 0, z_over_a = 0;
  for (const Element& e : elements) {
    if (e.Z <= 0 || e.A <= 0) continue;
    z_over_a += e.w * e.Z / e.A;
    z_sum += e.w * e.Z;
    z_log_sum += e.w * e.Z * LogMeanExcitation(e.Z);
    c.inverse_X0 += rho * e.w / RadiationLength(e.Z, e.A);
    const double s = rho * e.w * e.Z * (e.Z + 1) / e.A;
    c.scatter_weight += s;
    c.scatter_log += s * std::log(2.007e-5 * std::pow(e.Z, 2.0 / 3));
    c.scatter_corr += s * 3.34 * (e.Z * kAlpha) * (e.Z * kAlpha);
  }
  c.rhoZ_overA = rho * z_over_a;
  c.rhoZ_overA_logI = z_sum > 0 ? c.rhoZ_overA * z_log_sum / z_sum : 0;
  c.chi2c_factor = 0.157 * c.scatter_weight;
  return c;
}
