#pragma once

#include <vector>

#include <TGeoBBox.h>

/// A polycone: azimuths phi to phi + dphi (degrees), nz sections (z, rmin, rmax) in cm with z
/// not decreasing; between two sections rmin and rmax vary linearly with z. At a z shared by
/// two sections (a step) the point is inside when either neighbouring segment holds it.
/// The shape is complete once all nz sections are defined; sections given in decreasing z are
/// then put in increasing order.
class TGeoPcon : public TGeoBBox {
 public:
  TGeoPcon(Double_t phi, Double_t dphi, Int_t nz);
  TGeoPcon(const char* name, Double_t phi, Double_t dphi, Int_t nz);

  /// Sets section `snum` (0 to nz-1); another number is logged as an error and ignored.
  virtual void DefineSection(Int_t snum, Double_t z, Double_t rmin, Double_t rmax);

  Bool_t Contains(const Double_t* point) const override;
  void ComputeBBox() override;

  Double_t GetPhi1() const { return fPhi1; }
  Double_t GetDphi() const { return fDphi; }
  Int_t GetNz() const { return static_cast<Int_t>(fZ.size()); }
  Double_t GetZ(Int_t i) const { return fZ.at(i); }
  Double_t GetRmin(Int_t i) const { return fRmin.at(i); }
  Double_t GetRmax(Int_t i) const { return fRmax.at(i); }

 protected:
  /// Radius measure of the point that the sections bound: rho for a cone.
  virtual Double_t RadialMeasure(const Double_t* point) const;
  Bool_t ContainsRadially(Double_t z, Double_t radius) const;

  Double_t fPhi1;
  Double_t fDphi;
  std::vector<Double_t> fZ;
  std::vector<Double_t> fRmin;
  std::vector<Double_t> fRmax;
  std::vector<bool> fDefined;
};
