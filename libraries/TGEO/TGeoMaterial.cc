#include <TError.h>
#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMedium.h>

#include <cmath>

namespace {

constexpr Double_t kVacuumLength = 1e30;  // cm
constexpr Double_t kVacuumBelow = 0.9;    // A and Z below which a material is a vacuum

/// Radiation length of an element, g/cm2 (Tsai, as the Particle Data Group gives it):
///   1/X0 = (1 / 716.408 g cm^-2) (1/A) {Z^2 [L_rad - f(Z)] + Z L'_rad},
/// f(Z) = a^2 [1/(1 + a^2) + 0.20206 - 0.0369 a^2 + 0.0083 a^4 - 0.002 a^6] with a = alpha Z,
/// L_rad = ln(184.15 Z^-1/3) and L'_rad = ln(1194 Z^-2/3), tabulated for Z up to 4.
Double_t RadiationLengthArea(Double_t a, Double_t z) {
  constexpr Double_t kLight[4][2] = {{5.31, 6.144}, {4.79, 5.621}, {4.74, 5.805}, {4.71, 5.924}};
  const Double_t alphaZ = z / 137.035999;
  const Double_t a2 = alphaZ * alphaZ;
  const Double_t coulomb =
      a2 * (1 / (1 + a2) + 0.20206 - 0.0369 * a2 + 0.0083 * a2 * a2 - 0.002 * a2 * a2 * a2);
  const int light = static_cast<int>(std::lround(z));
  const bool tabulated = light >= 1 && light <= 4 && std::fabs(z - light) < 1e-9;
  const Double_t lrad = tabulated ? kLight[light - 1][0] : std::log(184.15 * std::cbrt(1 / z));
  const Double_t lradPrime =
      tabulated ? kLight[light - 1][1] : std::log(1194 * std::pow(z, -2.0 / 3));
  return 716.408 * a / (z * z * (lrad - coulomb) + z * lradPrime);
}

/// Nuclear interaction length of an element, g/cm2: 35 g cm^-2 A^1/3.
Double_t InteractionLengthArea(Double_t a) {
  return 35 * std::cbrt(a);
}

/// A length given negative is kept as its magnitude, else the computed one is taken.
Double_t GivenOrComputed(Double_t given, Double_t computed) {
  return given < 0 ? -given : computed;
}

}  // namespace

TGeoMaterial::TGeoMaterial(const char* name, Double_t a, Double_t z, Double_t rho, Double_t radlen,
                           Double_t intlen)
    : TNamed(name, ""), fA(a), fZ(z), fDensity(rho), fRadLen(0), fIntLen(0) {
  SetRadLen(radlen, intlen);
  if (gGeoManager) gGeoManager->Adopt(this);
}

void TGeoMaterial::SetRadLen(Double_t radlen, Double_t intlen) {
  const bool vacuum = fA < kVacuumBelow || fZ < kVacuumBelow || !(fDensity > 0);
  fRadLen =
      GivenOrComputed(radlen, vacuum ? kVacuumLength : RadiationLengthArea(fA, fZ) / fDensity);
  fIntLen = GivenOrComputed(intlen, vacuum ? kVacuumLength : InteractionLengthArea(fA) / fDensity);
}

TGeoMixture::TGeoMixture(const char* name, Int_t, Double_t rho) : TGeoMaterial(name, 0, 0, rho) {}

/// A = sum w_i A_i / sum w_i and Z = sum w_i Z_i / sum w_i over the elements added so far; the
/// lengths add by weight, 1/(rho X) = sum w_i / X_i with each X_i in g/cm2.
void TGeoMixture::AddElement(Double_t a, Double_t z, Double_t weight) {
  Int_t entry = 0;
  while (entry < GetNelements() && !(fAmixt[entry] == a && fZmixt[entry] == z))
    ++entry;
  if (entry < GetNelements()) {
    fWmixt[entry] += weight;
  } else {
    fAmixt.push_back(a);
    fZmixt.push_back(z);
    fWmixt.push_back(weight);
  }
  double wsum = 0, asum = 0, zsum = 0, radinv = 0, intinv = 0;
  for (Int_t i = 0; i < GetNelements(); ++i) {
    wsum += fWmixt[i];
    asum += fWmixt[i] * fAmixt[i];
    zsum += fWmixt[i] * fZmixt[i];
    if (fAmixt[i] >= kVacuumBelow && fZmixt[i] >= kVacuumBelow) {
      radinv += fWmixt[i] / RadiationLengthArea(fAmixt[i], fZmixt[i]);
      intinv += fWmixt[i] / InteractionLengthArea(fAmixt[i]);
    }
  }
  fA = wsum > 0 ? asum / wsum : 0;
  fZ = wsum > 0 ? zsum / wsum : 0;
  const bool solid = fDensity > 0 && radinv > 0;
  fRadLen = solid ? 1 / (fDensity * radinv) : kVacuumLength;
  fIntLen = solid ? 1 / (fDensity * intinv) : kVacuumLength;
}

TGeoMedium::TGeoMedium(const char* name, Int_t numed, Int_t imat, Int_t isvol, Int_t ifield,
                       Double_t fieldm, Double_t tmaxfd, Double_t stemax, Double_t deemax,
                       Double_t epsil, Double_t stmin)
    : TNamed(name, ""),
      fId(numed),
      fMaterial(gGeoManager ? gGeoManager->MaterialWithUniqueId(imat) : nullptr),
      fParams{static_cast<Double_t>(isvol),
              static_cast<Double_t>(ifield),
              fieldm,
              tmaxfd,
              stemax,
              deemax,
              epsil,
              stmin} {
  if (!fMaterial) {
    ::Error("TGeoMedium::TGeoMedium", "%s: material number %d does not exist", name, imat);
  }
  if (gGeoManager) gGeoManager->Adopt(this);
}
