#pragma once

#include <TGeoPcon.h>

/// A polygon: a polycone whose cross-section is a regular polygon of `nedges` flat sides over
/// phi to phi + dphi. Its rmin and rmax are the distances from the axis to the flat sides, so a
/// point is measured by its projection on the normal of the side of its own sector.
class TGeoPgon : public TGeoPcon {
 public:
  TGeoPgon(Double_t phi, Double_t dphi, Int_t nedges, Int_t nz);
  TGeoPgon(const char* name, Double_t phi, Double_t dphi, Int_t nedges, Int_t nz);

  void ComputeBBox() override;
  Int_t GetNedges() const { return fNedges; }

 protected:
  Double_t RadialMeasure(const Double_t* point) const override;

  Int_t fNedges;
};
