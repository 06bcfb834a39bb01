#include <TGeoManager.h>
#include <TGeoMaterial.h>
#include <TGeoMedium.h>

#include <stdexcept>
#include <string>

TGeoMaterial::TGeoMaterial(const char* name, Double_t a, Double_t z, Double_t rho, Double_t radlen,
                           Double_t intlen)
    : TNamed(name, ""), fA(a), fZ(z), fDensity(rho), fRadLen(radlen), fIntLen(intlen) {
  if (gGeoManager) gGeoManager->Adopt(this);
}

void TGeoMaterial::SetRadLen(Double_t radlen, Double_t intlen) {
  fRadLen = radlen;
  fIntLen = intlen;
}

namespace {

/// The name of a mixture of `nel` elements; checked before the material registers itself.
const char* MixtureName(const char* name, Int_t nel) {
  if (nel < 1) {
    throw std::invalid_argument(std::string("mixture ") + name + ": " + std::to_string(nel) +
                                " elements");
  }
  return name;
}

}  // namespace

TGeoMixture::TGeoMixture(const char* name, Int_t nel, Double_t rho)
    : TGeoMaterial(MixtureName(name, nel), 0, 0, rho), fAnnounced(nel) {}

/// A = sum w_i A_i / sum w_i and Z = sum w_i Z_i / sum w_i over the elements added so far.
void TGeoMixture::AddElement(Double_t a, Double_t z, Double_t weight) {
  if (GetNelements() >= fAnnounced) {
    throw std::length_error(std::string("mixture ") + GetName() + ": more than " +
                            std::to_string(fAnnounced) + " elements");
  }
  fAmixt.push_back(a);
  fZmixt.push_back(z);
  fWmixt.push_back(weight);
  double wsum = 0;
  double asum = 0;
  double zsum = 0;
  for (Int_t i = 0; i < GetNelements(); ++i) {
    wsum += fWmixt[i];
    asum += fWmixt[i] * fAmixt[i];
    zsum += fWmixt[i] * fZmixt[i];
  }
  fA = wsum > 0 ? asum / wsum : 0;
  fZ = wsum > 0 ? zsum / wsum : 0;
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
    throw std::invalid_argument(std::string("medium ") + name + ": no material of id " +
                                std::to_string(imat));
  }
  gGeoManager->Adopt(this);
}
