#include "G4PVPlacement.hh"

#include "G4AffineTransform.hh"
#include "G4LogicalVolume.hh"
#include "G4VSolid.hh"

G4PVPlacement::G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                             G4LogicalVolume* pCurrentLogical, const G4String& pName,
                             G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                             G4bool pSurfChk)
    : G4VPhysicalVolume(pRot, tlate, pName, pCurrentLogical, nullptr),
      fmany(pMany),
      fcopyNo(pCopyNo) {
  Attach(pMotherLogical, pSurfChk);
}

// The object rotation of the transform; the frame rotation is its inverse.
G4PVPlacement::G4PVPlacement(const G4Transform3D& Transform3D, G4LogicalVolume* pCurrentLogical,
                             const G4String& pName, G4LogicalVolume* pMotherLogical, G4bool pMany,
                             G4int pCopyNo, G4bool pSurfChk)
    : G4VPhysicalVolume(new G4RotationMatrix(Transform3D.getRotation().inverse()),
                        Transform3D.getTranslation(), pName, pCurrentLogical, nullptr),
      fmany(pMany),
      fallocatedRotM(true),
      fcopyNo(pCopyNo) {
  Attach(pMotherLogical, pSurfChk);
}

G4PVPlacement::G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                             const G4String& pName, G4LogicalVolume* pLogical,
                             G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo,
                             G4bool pSurfChk)
    : G4VPhysicalVolume(pRot, tlate, pName, pLogical, pMother), fmany(pMany), fcopyNo(pCopyNo) {
  Attach(pMother != nullptr ? pMother->GetLogicalVolume() : nullptr, pSurfChk);
}

G4PVPlacement::G4PVPlacement(const G4Transform3D& Transform3D, const G4String& pName,
                             G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother, G4bool pMany,
                             G4int pCopyNo, G4bool pSurfChk)
    : G4VPhysicalVolume(new G4RotationMatrix(Transform3D.getRotation().inverse()),
                        Transform3D.getTranslation(), pName, pLogical, pMother),
      fmany(pMany),
      fallocatedRotM(true),
      fcopyNo(pCopyNo) {
  Attach(pMother != nullptr ? pMother->GetLogicalVolume() : nullptr, pSurfChk);
}

void G4PVPlacement::Attach(G4LogicalVolume* pMotherLogical, G4bool pSurfChk) {
  if (pMotherLogical == nullptr) return;
  if (pMotherLogical == GetLogicalVolume()) {
    G4Exception("G4PVPlacement::G4PVPlacement()", "GeomVol0002", FatalException,
                "Cannot place a volume inside itself!");
  }
  SetMotherLogical(pMotherLogical);
  pMotherLogical->AddDaughter(this);
  if (pSurfChk) CheckOverlaps();
}

G4PVPlacement::~G4PVPlacement() {
  if (fallocatedRotM) delete GetRotation();
}

void G4PVPlacement::GetReplicationData(EAxis&, G4int&, G4double&, G4double&, G4bool&) const {}

// Points drawn on the daughter's surface must lie within the mother and
// outside every sibling (beyond the tolerance tol).
G4bool G4PVPlacement::CheckOverlaps(G4int res, G4double tol, G4bool verbose, G4int maxErr) {
  G4LogicalVolume* mother = GetMotherLogical();
  if (mother == nullptr || res <= 0) return false;
  const G4VSolid* solid = GetLogicalVolume()->GetSolid();
  const G4AffineTransform toMother(GetRotation(), GetTranslation());
  G4int errors = 0;
  G4bool overlaps = false;
  for (G4int i = 0; i < res && errors < maxErr; ++i) {
    const G4ThreeVector local = solid->GetPointOnSurface();
    const G4ThreeVector point = toMother.TransformPoint(local);
    const G4VSolid* motherSolid = mother->GetSolid();
    if (motherSolid->Inside(point) == kOutside && motherSolid->DistanceToIn(point) > tol) {
      overlaps = true;
      ++errors;
      if (verbose) {
        std::ostringstream message;
        message << "Overlap with mother volume !\n"
                << "          Overlap is detected for volume " << GetName() << ':' << fcopyNo
                << " with its mother volume " << mother->GetName() << "\n"
                << "          local point " << local << ", protruding by "
                << motherSolid->DistanceToIn(point);
        G4Exception("G4PVPlacement::CheckOverlaps()", "GeomVol1002", JustWarning, message);
      }
      continue;
    }
    for (std::size_t k = 0; k < mother->GetNoDaughters(); ++k) {
      const G4VPhysicalVolume* sibling = mother->GetDaughter(k);
      if (sibling == this || sibling->IsReplicated()) continue;
      const G4ThreeVector inSibling =
          G4AffineTransform(sibling->GetRotation(), sibling->GetTranslation())
              .InverseTransformPoint(point);
      const G4VSolid* siblingSolid = sibling->GetLogicalVolume()->GetSolid();
      if (siblingSolid->Inside(inSibling) == kInside &&
          siblingSolid->DistanceToOut(inSibling) > tol) {
        overlaps = true;
        ++errors;
        if (verbose) {
          std::ostringstream message;
          message << "Overlap with volume already placed !\n"
                  << "          Overlap is detected for volume " << GetName() << ':' << fcopyNo
                  << " with " << sibling->GetName() << ':' << sibling->GetCopyNo()
                  << " volume's\n          local point " << inSibling;
          G4Exception("G4PVPlacement::CheckOverlaps()", "GeomVol1002", JustWarning, message);
        }
        break;
      }
    }
  }
  return overlaps;
}
