#include "G4PVDivision.hh"

#include "G4LogicalVolume.hh"
#include "G4ParameterisationBox.hh"
#include "G4ParameterisationPolycone.hh"
#include "G4ParameterisationTubs.hh"
#include "G4VSolid.hh"

G4PVDivision::G4PVDivision(const G4String& pName, G4LogicalVolume* pLogical,
                           G4LogicalVolume* pMotherLogical, const EAxis pAxis, const G4int nDivs,
                           const G4double width, const G4double offset)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr) {
  Build(pName, pLogical, pMotherLogical, pAxis, nDivs, width, offset, DivNDIVandWIDTH);
}

G4PVDivision::G4PVDivision(const G4String& pName, G4LogicalVolume* pLogical,
                           G4LogicalVolume* pMotherLogical, const EAxis pAxis, const G4int nDivs,
                           const G4double offset)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr) {
  Build(pName, pLogical, pMotherLogical, pAxis, nDivs, 0., offset, DivNDIV);
}

G4PVDivision::G4PVDivision(const G4String& pName, G4LogicalVolume* pLogical,
                           G4LogicalVolume* pMotherLogical, const EAxis pAxis, const G4double width,
                           const G4double offset)
    : G4VPhysicalVolume(nullptr, G4ThreeVector(), pName, pLogical, nullptr) {
  Build(pName, pLogical, pMotherLogical, pAxis, 0, width, offset, DivWIDTH);
}

void G4PVDivision::Build(const G4String& pName, G4LogicalVolume* pLogical,
                         G4LogicalVolume* pMotherLogical, const EAxis pAxis, const G4int nDivs,
                         const G4double width, const G4double offset, DivisionType divType) {
  if (pMotherLogical == nullptr) {
    std::ostringstream message;
    message << "Invalid setup." << G4endl << "NULL pointer specified as mother! Volume: " << pName;
    G4Exception("G4PVDivision::G4PVDivision()", "GeomDiv0002", FatalException, message);
    return;
  }
  if (pLogical == pMotherLogical) {
    std::ostringstream message;
    message << "Invalid setup." << G4endl
            << "Cannot place a volume inside itself! Volume: " << pName;
    G4Exception("G4PVDivision::G4PVDivision()", "GeomDiv0002", FatalException, message);
  }
  SetMotherLogical(pMotherLogical);
  pMotherLogical->AddDaughter(this);
  // Navigation moves and resizes the one cell: each thread keeps its own.
  KeepStatePerThread();
  pLogical->KeepSolidPerThread();

  G4VSolid* motherSolid = pMotherLogical->GetSolid();
  const G4String type = motherSolid->GetEntityType();
  faxis = pAxis;
  if (type == "G4Box") {
    if (pAxis == kXAxis) {
      fparam = new G4ParameterisationBoxX(pAxis, nDivs, offset, width, motherSolid, divType);
    } else if (pAxis == kYAxis) {
      fparam = new G4ParameterisationBoxY(pAxis, nDivs, offset, width, motherSolid, divType);
    } else if (pAxis == kZAxis) {
      fparam = new G4ParameterisationBoxZ(pAxis, nDivs, offset, width, motherSolid, divType);
    } else {
      std::ostringstream message;
      message << "Axis not supported for divisions of G4Box " << motherSolid->GetName()
              << ": only x, y and z.";
      G4Exception("G4PVDivision::SetParameterisation()", "GeomDiv0001", FatalException, message);
      return;
    }
  } else if (type == "G4Tubs" || type == "G4Cons") {
    if (pAxis == kRho) {
      fparam = new G4ParameterisationTubsRho(pAxis, nDivs, offset, width, motherSolid, divType);
    } else if (pAxis == kPhi) {
      fparam = new G4ParameterisationTubsPhi(pAxis, nDivs, offset, width, motherSolid, divType);
    } else {
      fparam = new G4ParameterisationTubsZ(pAxis, nDivs, offset, width, motherSolid, divType);
    }
  } else if (type == "G4Polycone" || type == "G4Polyhedra") {
    if (pAxis == kRho) {
      fparam = new G4ParameterisationPolyconeRho(pAxis, nDivs, offset, width, motherSolid, divType);
    } else if (pAxis == kPhi) {
      fparam = new G4ParameterisationPolyconePhi(pAxis, nDivs, offset, width, motherSolid, divType);
    } else {
      fparam = new G4ParameterisationPolyconeZ(pAxis, nDivs, offset, width, motherSolid, divType);
    }
  } else {
    std::ostringstream message;
    message << "Solid type not supported: " << type << "." << G4endl << "Divisions for " << type
            << " are not implemented.";
    G4Exception("G4PVDivision::SetParameterisation()", "GeomDiv0001", FatalException, message);
    return;
  }
  fnReplicas = fparam->GetNoDiv();
  fwidth = fparam->GetWidth();
  foffset = fparam->GetOffset();
  fdivAxis = fparam->GetAxis();
  fparam->CheckParametersValidity();
}

G4PVDivision::~G4PVDivision() {
  delete fparam;
}

void G4PVDivision::GetReplicationData(EAxis& axis, G4int& nDivs, G4double& width, G4double& offset,
                                      G4bool& consuming) const {
  axis = faxis;
  nDivs = fnReplicas;
  width = fwidth;
  offset = foffset;
  consuming = false;
}
