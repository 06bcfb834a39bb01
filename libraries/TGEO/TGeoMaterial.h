#pragma once

#include <vector>

#include <TNamed.h>

/// A material: A (g/mole), Z, density (g/cm3), and its radiation and interaction lengths (cm).
/// A material made while a geometry manager is current belongs to that manager, which finds it
/// by name and by unique id.
class TGeoMaterial : public TNamed {
 public:
  /// The lengths are set as SetRadLen sets them: computed unless given negative.
  TGeoMaterial(const char* name, Double_t a, Double_t z, Double_t rho, Double_t radlen = 0,
               Double_t intlen = 0);
  ~TGeoMaterial() override = default;

  /// A length given negative is taken as its magnitude; one given zero or positive is computed
  /// from A, Z and the density, the value given being ignored. Below A = 0.9 or Z = 0.9 (a
  /// vacuum) a computed length is 1e30 cm.
  virtual void SetRadLen(Double_t radlen, Double_t intlen = 0.);

  virtual Bool_t IsMixture() const { return kFALSE; }
  virtual Double_t GetA() const { return fA; }
  virtual Double_t GetZ() const { return fZ; }
  virtual Double_t GetDensity() const { return fDensity; }
  virtual Double_t GetRadLen() const { return fRadLen; }
  virtual Double_t GetIntLen() const { return fIntLen; }

 protected:
  Double_t fA;
  Double_t fZ;
  Double_t fDensity;
  Double_t fRadLen;
  Double_t fIntLen;
};

/// A mixture of elements given by weight fraction. Its own A and Z are the weight-fraction
/// averages of its elements, and its lengths those of its elements combined by weight, brought
/// up to date by each AddElement.
class TGeoMixture : public TGeoMaterial {
 public:
  /// `nel`, the number of elements to come, is a hint only: any number may be added.
  TGeoMixture(const char* name, Int_t nel, Double_t rho = -1);

  /// Adds an element of atomic mass `a` (g/mole) and charge `z` at weight fraction `weight`;
  /// an element of the same A and Z as one added before adds its weight to that entry.
  virtual void AddElement(Double_t a, Double_t z, Double_t weight);

  Bool_t IsMixture() const override { return kTRUE; }
  Int_t GetNelements() const { return static_cast<Int_t>(fAmixt.size()); }
  Double_t* GetAmixt() const { return const_cast<Double_t*>(fAmixt.data()); }
  Double_t* GetZmixt() const { return const_cast<Double_t*>(fZmixt.data()); }
  Double_t* GetWmixt() const { return const_cast<Double_t*>(fWmixt.data()); }

 private:
  std::vector<Double_t> fAmixt;
  std::vector<Double_t> fZmixt;
  std::vector<Double_t> fWmixt;
};
