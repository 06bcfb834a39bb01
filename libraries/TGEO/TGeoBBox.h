#pragma once

#include <TGeoShape.h>

/// A box of half-lengths dx, dy, dz (cm) about `origin`; every shape carries its bounding box
/// in this form, so that a mother can index its daughters by their boxes.
class TGeoBBox : public TGeoShape {
 public:
  TGeoBBox(Double_t dx, Double_t dy, Double_t dz, Double_t* origin = nullptr);
  TGeoBBox(const char* name, Double_t dx, Double_t dy, Double_t dz, Double_t* origin = nullptr);

  Bool_t Contains(const Double_t* point) const override;
  void ComputeBBox() override {}

  virtual Double_t GetDX() const { return fDX; }
  virtual Double_t GetDY() const { return fDY; }
  virtual Double_t GetDZ() const { return fDZ; }
  virtual const Double_t* GetOrigin() const { return fOrigin; }

 protected:
  void SetBoxDimensions(Double_t dx, Double_t dy, Double_t dz, Double_t* origin = nullptr);

  Double_t fDX = 0;
  Double_t fDY = 0;
  Double_t fDZ = 0;
  Double_t fOrigin[3] = {0, 0, 0};
};
