#ifndef G4LOGICALVOLUME_HH
#define G4LOGICALVOLUME_HH

#include <atomic>
#include <memory>
#include <vector>

#include "G4VisAttributes.hh"
#include "geomdefs.hh"

class G4VSolid;
class G4Material;
class G4FieldManager;
class G4VSensitiveDetector;
class G4UserLimits;
class G4VPhysicalVolume;
class G4SmartVoxelHeader;
class G4Region;

/// A shape with its material, field manager and daughters. A daughter that
/// has no field manager takes its mother's when it is added, and when the
/// mother is given one. The field manager is kept per thread, and so is the
/// solid of a division's cells: workers start from the master's and may
/// replace their own.
class G4LogicalVolume {
 public:
  G4LogicalVolume(G4VSolid* pSolid, G4Material* pMaterial, const G4String& name,
                  G4FieldManager* pFieldMgr = nullptr, G4VSensitiveDetector* pSDetector = nullptr,
                  G4UserLimits* pULimits = nullptr, G4bool optimise = true);
  virtual ~G4LogicalVolume();
  G4LogicalVolume(const G4LogicalVolume&) = delete;
  G4LogicalVolume& operator=(const G4LogicalVolume&) = delete;

  const G4String& GetName() const { return fName; }
  void SetName(const G4String& pName);

  std::size_t GetNoDaughters() const { return fDaughters.size(); }
  G4VPhysicalVolume* GetDaughter(const std::size_t i) const { return fDaughters[i]; }
  void AddDaughter(G4VPhysicalVolume* p);
  G4bool IsDaughter(const G4VPhysicalVolume* p) const;
  G4bool IsAncestor(const G4VPhysicalVolume* p) const;
  void RemoveDaughter(const G4VPhysicalVolume* p);
  void ClearDaughters();
  EVolume CharacteriseDaughters() const;
  EVolume DeduceDaughtersType() const { return CharacteriseDaughters(); }
  G4int TotalVolumeEntities() const;

  G4VSolid* GetSolid() const { return fSolidPerThread ? ThreadSolid() : fSolid; }
  void SetSolid(G4VSolid* pSolid);
  G4Material* GetMaterial() const { return fMaterial; }
  void SetMaterial(G4Material* pMaterial) { fMaterial = pMaterial; }
  G4FieldManager* GetFieldManager() const;
  void SetFieldManager(G4FieldManager* pFieldMgr, G4bool forceToAllDaughters);
  G4VSensitiveDetector* GetSensitiveDetector() const { return fSensitiveDetector; }
  void SetSensitiveDetector(G4VSensitiveDetector* pSDetector) { fSensitiveDetector = pSDetector; }
  G4UserLimits* GetUserLimits() const { return fUserLimits; }
  void SetUserLimits(G4UserLimits* pULimits) { fUserLimits = pULimits; }
  /// The region the volume belongs to (none until a region's root tree takes it in), and
  /// whether it is the root of its region; set by G4Region.
  G4Region* GetRegion() const { return fRegion; }
  void SetRegion(G4Region* reg) { fRegion = reg; }
  G4bool IsRootRegion() const { return fRootRegion; }
  void SetRegionRootFlag(G4bool rreg) { fRootRegion = rreg; }
  G4bool IsToOptimise() const { return fOptimise; }
  void SetOptimisation(G4bool optim) { fOptimise = optim; }

  const G4VisAttributes* GetVisAttributes() const { return fVisAttributes.get(); }
  void SetVisAttributes(const G4VisAttributes* pVA);
  void SetVisAttributes(const G4VisAttributes& VA);

  /// The navigator's spatial index of the daughters, built when the geometry
  /// is closed (or on first need); shared by all threads, read only.
  G4SmartVoxelHeader* GetVoxelHeader() const { return fVoxel.load(std::memory_order_acquire); }
  void SetVoxelHeader(G4SmartVoxelHeader* pVoxel);

  G4int GetInstanceID() const { return instanceID; }

  /// The per-thread solid and field manager: see G4VPhysicalVolume.
  static void InitialiseWorker();
  static void ReleaseWorker();

 private:
  friend class G4PVDivision;
  void KeepSolidPerThread() { fSolidPerThread = true; }
  G4VSolid* ThreadSolid() const;

  G4String fName;
  G4VSolid* fSolid;
  G4bool fSolidPerThread = false;
  std::vector<G4VPhysicalVolume*> fDaughters;
  G4Material* fMaterial;
  G4VSensitiveDetector* fSensitiveDetector;
  G4UserLimits* fUserLimits;
  G4bool fOptimise;
  G4Region* fRegion = nullptr;
  G4bool fRootRegion = false;
  std::shared_ptr<const G4VisAttributes> fVisAttributes;
  std::atomic<G4SmartVoxelHeader*> fVoxel{nullptr};
  G4int instanceID;
};

#endif
