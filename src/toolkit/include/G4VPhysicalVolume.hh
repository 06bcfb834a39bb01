#ifndef G4VPHYSICALVOLUME_HH
#define G4VPHYSICALVOLUME_HH

#include "G4RotationMatrix.hh"
#include "G4ThreeVector.hh"
#include "geomdefs.hh"

class G4LogicalVolume;
class G4VPVParameterisation;

/// A volume placed in its mother: logical volume, frame rotation and
/// translation. The rotation is the frame's: a point p of the mother lies at
/// rot (p - t) in the daughter, so the daughter appears turned by rot^-1.
/// A division keeps its rotation and translation per thread: worker threads
/// start from the master's values and change their own while navigating.
/// Other volumes share theirs, which do not change during a run.
class G4VPhysicalVolume {
 public:
  G4VPhysicalVolume(G4RotationMatrix* pRot, const G4ThreeVector& tlate, const G4String& pName,
                    G4LogicalVolume* pLogical, G4VPhysicalVolume* pMother);
  virtual ~G4VPhysicalVolume();
  G4VPhysicalVolume(const G4VPhysicalVolume&) = delete;
  G4VPhysicalVolume& operator=(const G4VPhysicalVolume&) = delete;

  G4bool operator==(const G4VPhysicalVolume& p) const { return this == &p; }

  G4RotationMatrix* GetObjectRotation() const;  // a per-thread copy of the inverse
  G4RotationMatrix GetObjectRotationValue() const;
  G4ThreeVector GetObjectTranslation() const { return GetTranslation(); }
  const G4RotationMatrix* GetFrameRotation() const { return GetRotation(); }
  G4ThreeVector GetFrameTranslation() const;

  const G4ThreeVector GetTranslation() const { return fPerThread ? ThreadTranslation() : ftrans; }
  const G4RotationMatrix* GetRotation() const { return fPerThread ? ThreadRotation() : frot; }
  G4RotationMatrix* GetRotation() { return fPerThread ? ThreadRotation() : frot; }
  void SetTranslation(const G4ThreeVector& v);
  void SetRotation(G4RotationMatrix* pRot);

  G4LogicalVolume* GetLogicalVolume() const { return flogical; }
  void SetLogicalVolume(G4LogicalVolume* pLogical) { flogical = pLogical; }
  G4LogicalVolume* GetMotherLogical() const { return flmother; }
  void SetMotherLogical(G4LogicalVolume* pMother) { flmother = pMother; }
  const G4String& GetName() const { return fname; }
  void SetName(const G4String& pName) { fname = pName; }

  virtual G4int GetMultiplicity() const { return 1; }
  virtual EVolume VolumeType() const = 0;
  virtual G4bool IsMany() const = 0;
  virtual G4int GetCopyNo() const = 0;
  virtual void SetCopyNo(G4int CopyNo) = 0;
  virtual G4bool IsReplicated() const = 0;
  virtual G4bool IsParameterised() const = 0;
  virtual G4VPVParameterisation* GetParameterisation() const = 0;
  virtual void GetReplicationData(EAxis& axis, G4int& nReplicas, G4double& width, G4double& offset,
                                  G4bool& consuming) const = 0;
  virtual G4bool IsRegularStructure() const = 0;
  virtual G4int GetRegularStructureId() const = 0;
  virtual G4bool CheckOverlaps(G4int res = 1000, G4double tol = 0., G4bool verbose = true,
                               G4int errMax = 1);

  G4int GetInstanceID() const { return instanceID; }

  /// Gives the calling worker thread its own rotations and translations, copied
  /// from the master's; ReleaseWorker drops them again.
  static void InitialiseWorker();
  static void ReleaseWorker();

 protected:
  /// From now on the rotation and translation are per thread (before workers start).
  void KeepStatePerThread() { fPerThread = true; }

  G4LogicalVolume* flogical;
  G4String fname;
  G4LogicalVolume* flmother;

 private:
  G4RotationMatrix* ThreadRotation() const;
  G4ThreeVector ThreadTranslation() const;

  G4RotationMatrix* frot;
  G4ThreeVector ftrans;
  G4bool fPerThread = false;
  G4int instanceID;
};

#endif
