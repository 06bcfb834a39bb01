#pragma once

#include <TGeoTube.h>

/// An elliptical cylinder about z: (x/a)^2 + (y/b)^2 <= 1, |z| <= dz (cm).
class TGeoEltu : public TGeoTube {
 public:
  TGeoEltu(Double_t a, Double_t b, Double_t dz);
  TGeoEltu(const char* name, Double_t a, Double_t b, Double_t dz);

  Bool_t Contains(const Double_t* point) const override;
  void ComputeBBox() override;

  virtual Double_t GetA() const { return fRmin; }
  virtual Double_t GetB() const { return fRmax; }
};
