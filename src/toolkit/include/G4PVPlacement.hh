#ifndef G4PVPLACEMENT_HH
#define G4PVPLACEMENT_HH

#include "G4Transform3D.hh"
#include "G4VPhysicalVolume.hh"

/// A single placement of a logical volume in its mother. The rotation given
/// with a translation is the frame rotation; a G4Transform3D gives the
/// object's rotation, whose inverse becomes the frame rotation.
class G4PVPlacement : public G4VPhysicalVolume {
 public:
  G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate,
                G4LogicalVolume* pCurrentLogical, const G4String& pName,
                G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(const G4Transform3D& Transform3D, G4LogicalVolume* pCurrentLogical,
                const G4String& pName, G4LogicalVolume* pMotherLogical, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo,
                G4bool pSurfChk = false);
  G4PVPlacement(const G4Transform3D& Transform3D, const G4String& pName, G4LogicalVolume* pLogical,
                G4VPhysicalVolume* pMother, G4bool pMany, G4int pCopyNo, G4bool pSurfChk = false);
  ~G4PVPlacement() override;

  G4int GetCopyNo() const override { return fcopyNo; }
  void SetCopyNo(G4int CopyNo) override { fcopyNo = CopyNo; }
  G4bool IsMany() const override { return fmany; }
  G4bool IsReplicated() const override { return false; }
  G4bool IsParameterised() const override { return false; }
  G4VPVParameterisation* GetParameterisation() const override { return nullptr; }
  void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                          G4bool& consuming) const override;
  G4bool IsRegularStructure() const override { return false; }
  G4int GetRegularStructureId() const override { return 0; }
  EVolume VolumeType() const override { return kNormal; }
  G4bool CheckOverlaps(G4int res = 1000, G4double tol = 0., G4bool verbose = true,
                       G4int maxErr = 1) override;

 private:
  void Attach(G4LogicalVolume* pMotherLogical, G4bool pSurfChk);
  G4bool fmany = false;
  G4bool fallocatedRotM = false;
  G4int fcopyNo = 0;
};

#endif
