#ifndef G4PVDIVISION_HH
#define G4PVDIVISION_HH

#include "G4VDivisionParameterisation.hh"
#include "G4VPhysicalVolume.hh"

/// The cells of a mother volume cut into equal slices along one axis: by
/// number and width, by number, or by width, each from an offset. The
/// division is its mother's only daughter; its cells are found by index.
class G4PVDivision : public G4VPhysicalVolume {
 public:
  G4PVDivision(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMother,
               const EAxis pAxis, const G4int nReplicas, const G4double width,
               const G4double offset);
  G4PVDivision(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical,
               const EAxis pAxis, const G4int nReplicas, const G4double offset);
  G4PVDivision(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical,
               const EAxis pAxis, const G4double width, const G4double offset);
  ~G4PVDivision() override;

  G4bool IsMany() const override { return false; }
  G4int GetCopyNo() const override { return fcopyNo; }
  void SetCopyNo(G4int CopyNo) override { fcopyNo = CopyNo; }
  G4bool IsParameterised() const override { return true; }
  G4bool IsReplicated() const override { return true; }
  G4int GetMultiplicity() const override { return fnReplicas; }
  G4VPVParameterisation* GetParameterisation() const override { return fparam; }
  void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                          G4bool& consuming) const override;
  EAxis GetDivisionAxis() const { return fdivAxis; }
  G4bool IsRegularStructure() const override { return false; }
  G4int GetRegularStructureId() const override { return 0; }
  EVolume VolumeType() const override { return kParameterised; }

 private:
  void Build(const G4String& pName, G4LogicalVolume* pLogical, G4LogicalVolume* pMotherLogical,
             const EAxis pAxis, const G4int nDivs, const G4double width, const G4double offset,
             DivisionType divType);
  EAxis faxis = kUndefined;
  EAxis fdivAxis = kUndefined;
  G4int fnReplicas = 0;
  G4double fwidth = 0, foffset = 0;
  G4int fcopyNo = -1;
  G4VDivisionParameterisation* fparam = nullptr;
};

#endif
