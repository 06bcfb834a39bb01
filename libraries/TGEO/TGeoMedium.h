#pragma once

#include <TNamed.h>

class TGeoMaterial;

/// A tracking medium: a numbered material with the GEANT3 tracking parameters. The material is
/// the one of the current manager whose unique id is `imat`.
class TGeoMedium : public TNamed {
 public:
  /// Where no manager is current or it holds no material of id `imat`, the error is logged and
  /// the medium has no material: its maker checks GetMaterial().
  TGeoMedium(const char* name, Int_t numed, Int_t imat, Int_t isvol, Int_t ifield, Double_t fieldm,
             Double_t tmaxfd, Double_t stemax, Double_t deemax, Double_t epsil, Double_t stmin);
  ~TGeoMedium() override = default;

  Int_t GetId() const { return fId; }
  TGeoMaterial* GetMaterial() const { return fMaterial; }
  /// Parameter i of 20: 0 isvol, 1 ifield, 2 fieldm, 3 tmaxfd, 4 stemax, 5 deemax, 6 epsil,
  /// 7 stmin, the others 0; 0 for an index outside them.
  Double_t GetParam(Int_t i) const { return i >= 0 && i < kParams ? fParams[i] : 0; }

 private:
  static constexpr Int_t kParams = 20;
  Int_t fId;
  TGeoMaterial* fMaterial;
  Double_t fParams[kParams];
};
