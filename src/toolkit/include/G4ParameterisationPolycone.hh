#ifndef G4PARAMETERISATIONPOLYCONE_HH
#define G4PARAMETERISATIONPOLYCONE_HH

#include <vector>

#include "G4VDivisionParameterisation.hh"

class G4Polycone;
class G4Polyhedra;

/// Cells of a polycone or polyhedra: along rho, each z plane's radial range
/// is split in the proportions of the first plane's; along phi, copy n is the
/// copy-0 wedge turned by n widths (a polyhedra's sides shared out evenly);
/// along z, slices between the cut planes, centred on their z, with the radii
/// of the mother at the cuts.
class G4VParameterisationPolycone : public G4VDivisionParameterisation {
 public:
  G4VParameterisationPolycone(EAxis axis, G4int nCopies, G4double offset, G4double step,
                              G4VSolid* msolid, DivisionType divType);
  void ComputeTransformation(const G4int copyNo, G4VPhysicalVolume* physVol) const override;
  void ComputeDimensions(G4Polycone& pcone, const G4int copyNo,
                         const G4VPhysicalVolume* physVol) const override;
  void ComputeDimensions(G4Polyhedra& phedra, const G4int copyNo,
                         const G4VPhysicalVolume* physVol) const override;
  G4double GetMaxParameter() const override;

 private:
  /// The mother's planes: z, inner and outer radius; start and opening angle.
  struct Planes {
    std::vector<G4double> z, rmin, rmax;
    G4double start, opening;
    G4int sides;
  };
  Planes MotherPlanes() const;
  Planes CellPlanes(G4int copyNo) const;
};

class G4ParameterisationPolyconeRho : public G4VParameterisationPolycone {
 public:
  G4ParameterisationPolyconeRho(EAxis, G4int nCopies, G4double offset, G4double step,
                                G4VSolid* motherSolid, DivisionType divType)
      : G4VParameterisationPolycone(kRho, nCopies, offset, step, motherSolid, divType) {}
};
class G4ParameterisationPolyconePhi : public G4VParameterisationPolycone {
 public:
  G4ParameterisationPolyconePhi(EAxis, G4int nCopies, G4double offset, G4double step,
                                G4VSolid* motherSolid, DivisionType divType)
      : G4VParameterisationPolycone(kPhi, nCopies, offset, step, motherSolid, divType) {}
};
class G4ParameterisationPolyconeZ : public G4VParameterisationPolycone {
 public:
  G4ParameterisationPolyconeZ(EAxis, G4int nCopies, G4double offset, G4double step,
                              G4VSolid* motherSolid, DivisionType divType)
      : G4VParameterisationPolycone(kZAxis, nCopies, offset, step, motherSolid, divType) {}
};
using G4ParameterisationPolyhedraRho = G4ParameterisationPolyconeRho;
using G4ParameterisationPolyhedraPhi = G4ParameterisationPolyconePhi;
using G4ParameterisationPolyhedraZ = G4ParameterisationPolyconeZ;

#endif
