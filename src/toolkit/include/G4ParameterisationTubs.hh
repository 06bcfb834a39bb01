#ifndef G4PARAMETERISATIONTUBS_HH
#define G4PARAMETERISATIONTUBS_HH

#include "G4VDivisionParameterisation.hh"

class G4Tubs;
class G4Cons;

/// Cells of a tube or cone segment along rho (nested shells), phi (wedges,
/// copy n the copy-0 wedge turned by n widths about z) or z (slices).
class G4VParameterisationTubs : public G4VDivisionParameterisation {
 public:
  G4VParameterisationTubs(EAxis axis, G4int nCopies, G4double offset, G4double step,
                          G4VSolid* msolid, DivisionType divType);
  void ComputeTransformation(const G4int copyNo, G4VPhysicalVolume* physVol) const override;
  void ComputeDimensions(G4Tubs& tubs, const G4int copyNo,
                         const G4VPhysicalVolume* physVol) const override;
  void ComputeDimensions(G4Cons& cons, const G4int copyNo,
                         const G4VPhysicalVolume* physVol) const override;
  G4double GetMaxParameter() const override;

 private:
  G4double MotherDimension() const;
};

class G4ParameterisationTubsRho : public G4VParameterisationTubs {
 public:
  G4ParameterisationTubsRho(EAxis, G4int nCopies, G4double offset, G4double step,
                            G4VSolid* motherSolid, DivisionType divType)
      : G4VParameterisationTubs(kRho, nCopies, offset, step, motherSolid, divType) {}
};
class G4ParameterisationTubsPhi : public G4VParameterisationTubs {
 public:
  G4ParameterisationTubsPhi(EAxis, G4int nCopies, G4double offset, G4double step,
                            G4VSolid* motherSolid, DivisionType divType)
      : G4VParameterisationTubs(kPhi, nCopies, offset, step, motherSolid, divType) {}
};
class G4ParameterisationTubsZ : public G4VParameterisationTubs {
 public:
  G4ParameterisationTubsZ(EAxis, G4int nCopies, G4double offset, G4double step,
                          G4VSolid* motherSolid, DivisionType divType)
      : G4VParameterisationTubs(kZAxis, nCopies, offset, step, motherSolid, divType) {}
};
using G4ParameterisationConsRho = G4ParameterisationTubsRho;
using G4ParameterisationConsPhi = G4ParameterisationTubsPhi;
using G4ParameterisationConsZ = G4ParameterisationTubsZ;

#endif
