#ifndef G4PARAMETERISATIONBOX_HH
#define G4PARAMETERISATIONBOX_HH

#include "G4VDivisionParameterisation.hh"

class G4Box;

/// Cells of a box: slabs along x, y or z, each a box of the slab's half-width.
class G4VParameterisationBox : public G4VDivisionParameterisation {
 public:
  G4VParameterisationBox(EAxis axis, G4int nCopies, G4double offset, G4double step,
                         G4VSolid* msolid, DivisionType divType);
  void ComputeTransformation(const G4int copyNo, G4VPhysicalVolume* physVol) const override;
  void ComputeDimensions(G4Box& box, const G4int copyNo,
                         const G4VPhysicalVolume* physVol) const override;
  G4double GetMaxParameter() const override;
};

class G4ParameterisationBoxX : public G4VParameterisationBox {
 public:
  G4ParameterisationBoxX(EAxis axis, G4int nCopies, G4double offset, G4double step,
                         G4VSolid* msolid, DivisionType divType)
      : G4VParameterisationBox(kXAxis, nCopies, offset, step, msolid, divType) {
    (void)axis;
  }
};
class G4ParameterisationBoxY : public G4VParameterisationBox {
 public:
  G4ParameterisationBoxY(EAxis axis, G4int nCopies, G4double offset, G4double step,
                         G4VSolid* msolid, DivisionType divType)
      : G4VParameterisationBox(kYAxis, nCopies, offset, step, msolid, divType) {
    (void)axis;
  }
};
class G4ParameterisationBoxZ : public G4VParameterisationBox {
 public:
  G4ParameterisationBoxZ(EAxis axis, G4int nCopies, G4double offset, G4double step,
                         G4VSolid* msolid, DivisionType divType)
      : G4VParameterisationBox(kZAxis, nCopies, offset, step, msolid, divType) {
    (void)axis;
  }
};

#endif
