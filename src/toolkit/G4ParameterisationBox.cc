#include "G4ParameterisationBox.hh"

#include "G4Box.hh"
#include "G4VPhysicalVolume.hh"

namespace {
G4double HalfLength(const G4Box* box, EAxis axis) {
  return axis == kXAxis   ? box->GetXHalfLength()
         : axis == kYAxis ? box->GetYHalfLength()
                          : box->GetZHalfLength();
}
}  // namespace

G4VParameterisationBox::G4VParameterisationBox(EAxis axis, G4int nCopies, G4double offset,
                                               G4double step, G4VSolid* msolid,
                                               DivisionType divType)
    : G4VDivisionParameterisation(axis, nCopies, step, offset, divType, msolid) {
  SetType(axis == kXAxis ? "DivisionBoxX" : axis == kYAxis ? "DivisionBoxY" : "DivisionBoxZ");
  const G4double motherDim = 2 * HalfLength(static_cast<const G4Box*>(msolid), axis);
  if (divType == DivWIDTH) {
    fnDiv = CalculateNDiv(motherDim, step, offset);
  } else if (divType == DivNDIV) {
    fwidth = CalculateWidth(motherDim, nCopies, offset);
  }
}

G4double G4VParameterisationBox::GetMaxParameter() const {
  return 2 * HalfLength(static_cast<const G4Box*>(fmotherSolid), faxis);
}

// Centre of cell n: -d + offset + (n + 1/2) width along the axis.
void G4VParameterisationBox::ComputeTransformation(const G4int copyNo,
                                                   G4VPhysicalVolume* physVol) const {
  const G4double d = HalfLength(static_cast<const G4Box*>(fmotherSolid), faxis);
  const G4double position = -d + OffsetZ() + (copyNo + 0.5) * fwidth;
  G4ThreeVector origin(0, 0, 0);
  if (faxis == kXAxis) origin.setX(position);
  if (faxis == kYAxis) origin.setY(position);
  if (faxis == kZAxis) origin.setZ(position);
  physVol->SetTranslation(origin);
  ChangeRotMatrix(physVol);
}

void G4VParameterisationBox::ComputeDimensions(G4Box& box, const G4int,
                                               const G4VPhysicalVolume*) const {
  const auto* mother = static_cast<const G4Box*>(fmotherSolid);
  const G4double half = 0.5 * fwidth - fhgap;
  box.SetXHalfLength(faxis == kXAxis ? half : mother->GetXHalfLength());
  box.SetYHalfLength(faxis == kYAxis ? half : mother->GetYHalfLength());
  box.SetZHalfLength(faxis == kZAxis ? half : mother->GetZHalfLength());
}
