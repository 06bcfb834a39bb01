#pragma once

#include <vector>

#include <TNamed.h>

/// A material: A (g/mole), Z, density (g/cm3) and the radiation and interaction lengths it was
/// given (0 when none was given; no length is computed here). A material made while a geometry
/// manager is current belongs to that manager, which finds it by name and by unique id.
class TGeoMaterial : public TNamed {
 public:
  TGeoMaterial(const char* name, Double_t a, Double_t z, Double_t rho, Double_t radlen = 0,
               Double_t intlen = 0);
  ~TGeoMaterial() override = default;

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
/// averages of its elements, brought up to date by each AddElement.
class TGeoMixture : public TGeoMaterial {
 public:
  TGeoMixture(const char* name, Int_t nel, Double_t rho = -1);

  /// Adds an element of atomic mass `a` (g/mole) and charge `z` at weight fraction `weight`.
  /// Throws std::length_error beyond the number of elements announced to the constructor.
  virtual void AddElement(Double_t a, Double_t z, Double_t weight);

  Bool_t IsMixture() const override { return kTRUE; }
  Int_t GetNelements() const { return static_cast<Int_t>(fAmixt.size()); }
  Double_t* GetAmixt() const { return const_cast<Double_t*>(fAmixt.data()); }
  Double_t* GetZmixt() const { return const_cast<Double_t*>(fZmixt.data()); }
  Double_t* GetWmixt() const { return const_cast<Double_t*>(fWmixt.data()); }

 private:
  Int_t fAnnounced;
  std::vector<Double_t> fAmixt;
  std::vector<Double_t> fZmixt;
  std::vector<Double_t> fWmixt;
};
