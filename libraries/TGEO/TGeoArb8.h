#pragma once

#include <TGeoBBox.h>

/// A general trapezoid of the GEANT3 kind: two trapezoidal faces at z = -dz and z = +dz (cm).
/// Face 1 (at -dz) has half-height h1 in y, half-widths bl1 at y = -h1 and tl1 at y = +h1 in x,
/// and its x shifts by y tan(alpha1); face 2 likewise with h2, bl2, tl2, alpha2. The face
/// centres lie on the line through the origin at polar angle theta and azimuth phi (degrees).
/// Each vertex moves linearly from face 1 to face 2, so a cross-section at z is the
/// trapezoid of interpolated vertices.
class TGeoTrap : public TGeoBBox {
 public:
  TGeoTrap(Double_t dz, Double_t theta, Double_t phi, Double_t h1, Double_t bl1, Double_t tl1,
           Double_t alpha1, Double_t h2, Double_t bl2, Double_t tl2, Double_t alpha2);
  TGeoTrap(const char* name, Double_t dz, Double_t theta, Double_t phi, Double_t h1, Double_t bl1,
           Double_t tl1, Double_t alpha1, Double_t h2, Double_t bl2, Double_t tl2, Double_t alpha2);

  Bool_t Contains(const Double_t* point) const override;
  void ComputeBBox() override;

  Double_t GetDz() const { return fDz; }
  Double_t GetTheta() const { return fTheta; }
  Double_t GetPhi() const { return fPhi; }
  Double_t GetH1() const { return fH1; }
  Double_t GetBl1() const { return fBl1; }
  Double_t GetTl1() const { return fTl1; }
  Double_t GetAlpha1() const { return fAlpha1; }
  Double_t GetH2() const { return fH2; }
  Double_t GetBl2() const { return fBl2; }
  Double_t GetTl2() const { return fTl2; }
  Double_t GetAlpha2() const { return fAlpha2; }

 private:
  Double_t fDz, fTheta, fPhi;
  Double_t fH1, fBl1, fTl1, fAlpha1;
  Double_t fH2, fBl2, fTl2, fAlpha2;
  /// Vertices (x, y) of each face, in the order (-h,-bl), (-h,+bl), (+h,+tl), (+h,-tl).
  Double_t fXY[2][4][2];
};
