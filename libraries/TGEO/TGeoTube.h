#pragma once

#include <TGeoBBox.h>

/// A cylindrical shell about z: rmin <= rho <= rmax, |z| <= dz (cm).
class TGeoTube : public TGeoBBox {
 public:
  TGeoTube(Double_t rmin, Double_t rmax, Double_t dz);
  TGeoTube(const char* name, Double_t rmin, Double_t rmax, Double_t dz);

  Bool_t Contains(const Double_t* point) const override;
  void ComputeBBox() override;

  virtual Double_t GetRmin() const { return fRmin; }
  virtual Double_t GetRmax() const { return fRmax; }
  virtual Double_t GetDz() const { return fDz; }

 protected:
  Double_t fRmin;
  Double_t fRmax;
  Double_t fDz;
};

/// A tube restricted to the azimuths phi1 to phi2 (degrees, counter-clockwise from phi1).
class TGeoTubeSeg : public TGeoTube {
 public:
  TGeoTubeSeg(Double_t rmin, Double_t rmax, Double_t dz, Double_t phi1, Double_t phi2);
  TGeoTubeSeg(const char* name, Double_t rmin, Double_t rmax, Double_t dz, Double_t phi1,
              Double_t phi2);

  Bool_t Contains(const Double_t* point) const override;
  void ComputeBBox() override;

  Double_t GetPhi1() const { return fPhi1; }
  Double_t GetPhi2() const { return fPhi2; }

 protected:
  Double_t fPhi1;
  Double_t fPhi2;
};
