#include "G4VDivisionParameterisation.hh"

#include <memory>
#include <vector>

#include "G4GeometryTolerance.hh"
#include "G4LogicalVolume.hh"
#include "G4VPhysicalVolume.hh"
#include "G4VSolid.hh"

G4ThreadLocal G4int G4VDivisionParameterisation::verbose = 5;

namespace {
// Matrices given to volumes that had none in a thread; they live as long as
// the thread does.
G4ThreadLocal std::vector<std::unique_ptr<G4RotationMatrix>>* threadMatrices = nullptr;

G4RotationMatrix* NewThreadMatrix() {
  if (threadMatrices == nullptr) {
    static thread_local std::vector<std::unique_ptr<G4RotationMatrix>> owned;
    threadMatrices = &owned;
  }
  threadMatrices->push_back(std::make_unique<G4RotationMatrix>());
  return threadMatrices->back().get();
}
}  // namespace

G4VDivisionParameterisation::G4VDivisionParameterisation(EAxis axis, G4int nDiv, G4double width,
                                                         G4double offset, DivisionType divType,
                                                         G4VSolid* motherSolid)
    : faxis(axis),
      fnDiv(nDiv),
      fwidth(width),
      foffset(offset),
      fDivisionType(divType),
      fmotherSolid(motherSolid),
      kCarTolerance(G4GeometryTolerance::GetInstance()->GetSurfaceTolerance()) {}

G4VDivisionParameterisation::~G4VDivisionParameterisation() {
  if (fDeleteSolid && fmotherSolid != nullptr) delete fmotherSolid;
  if (fRotMatrix != nullptr) {
    delete fRotMatrix;
    fRotMatrix = nullptr;
  }
}

G4VSolid* G4VDivisionParameterisation::ComputeSolid(const G4int i, G4VPhysicalVolume* pv) {
  G4VSolid* solid = G4VPVParameterisation::ComputeSolid(i, pv);
  if (solid->GetEntityType() == "G4ReflectedSolid") {
    G4VSolid* moved = solid->GetConstituentSolid(0);
    if (moved != nullptr) solid = moved;
  }
  return solid;
}

// Identity, then a turn by rotZ about z, written into the volume's own matrix.
void G4VDivisionParameterisation::ChangeRotMatrix(G4VPhysicalVolume* physVol, G4double rotZ) const {
  G4RotationMatrix* rm = physVol->GetRotation();
  if (rm == nullptr) {
    rm = NewThreadMatrix();
    physVol->SetRotation(rm);
  }
  *rm = G4RotationMatrix();
  rm->rotateZ(rotZ);
}

G4int G4VDivisionParameterisation::CalculateNDiv(G4double motherDim, G4double width,
                                                 G4double offset) const {
  return G4int((motherDim - offset) / width);
}

G4double G4VDivisionParameterisation::CalculateWidth(G4double motherDim, G4int nDiv,
                                                     G4double offset) const {
  return (motherDim - offset) / nDiv;
}

void G4VDivisionParameterisation::CheckParametersValidity() {
  const G4double maxPar = GetMaxParameter();
  CheckOffset(maxPar);
  CheckNDivAndWidth(maxPar);
}

void G4VDivisionParameterisation::CheckOffset(G4double maxPar) {
  if (foffset >= maxPar) {
    std::ostringstream message;
    message << "Configuration not supported." << G4endl << "Division of solid "
            << fmotherSolid->GetName() << " has too big offset = " << G4endl << "        "
            << foffset << " > " << maxPar << " !";
    G4Exception("G4VDivisionParameterisation::CheckOffset()", "GeomDiv0001", FatalException,
                message);
  }
}

void G4VDivisionParameterisation::CheckNDivAndWidth(G4double maxPar) {
  if ((fDivisionType == DivNDIVandWIDTH) && (foffset + fwidth * fnDiv - maxPar > kCarTolerance)) {
    std::ostringstream message;
    message << "Configuration not supported." << G4endl << "Division of solid "
            << fmotherSolid->GetName() << " has too big offset + width*nDiv = " << G4endl
            << "        " << foffset + fwidth * fnDiv << " > " << maxPar << ". Width = " << G4endl
            << "        " << fwidth << ". nDiv = " << fnDiv << " !";
    G4Exception("G4VDivisionParameterisation::CheckNDivAndWidth()", "GeomDiv0001", FatalException,
                message);
  }
}

G4double G4VDivisionParameterisation::OffsetZ() const {
  G4double offset = foffset;
  if (fReflectedSolid) offset = GetMaxParameter() - fnDiv * fwidth - foffset;
  return offset;
}
