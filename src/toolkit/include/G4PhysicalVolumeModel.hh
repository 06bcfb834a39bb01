#ifndef G4PHYSICALVOLUMEMODEL_HH
#define G4PHYSICALVOLUMEMODEL_HH

#include <iosfwd>
#include <map>
#include <vector>

#include "G4AttDef.hh"
#include "G4Transform3D.hh"
#include "G4VModel.hh"
#include "G4VTouchable.hh"

class G4VPhysicalVolume;
class G4LogicalVolume;
class G4VSolid;
class G4Material;
class G4VisAttributes;

/// The volume tree below a top volume, described to a scene down to a requested depth.
/// Every copy that survives culling is handed to the scene as a solid (or, under a section,
/// cutaway or clipping solid, as the polyhedron of the combination); while it is described the
/// scene may ask for the current volume, logical volume, material, depth, the full and drawn
/// paths, the tag and the attribute values. A model is used by one thread at a time, and while
/// it traverses, no other thread may navigate the same geometry: replicas and parameterised
/// volumes are moved through their copies (and put back, see the traversal).
class G4PhysicalVolumeModel : public G4VModel {
 public:
  enum { UNLIMITED = -1 };
  enum ClippingMode { subtraction, intersection };

  /// One element of a path: the volume, its copy number and depth when the node was made, its
  /// global transformation and whether it is drawn. Nodes are ordered by volume address, copy
  /// number and depth.
  class G4PhysicalVolumeNodeID {
   public:
    G4PhysicalVolumeNodeID(G4VPhysicalVolume* pPV = nullptr, G4int iCopyNo = 0, G4int depth = 0,
                           const G4Transform3D& transform = G4Transform3D(), G4bool drawn = true)
        : fpPV(pPV),
          fCopyNo(iCopyNo),
          fNonCulledDepth(depth),
          fTransform(transform),
          fDrawn(drawn) {}
    G4VPhysicalVolume* GetPhysicalVolume() const { return fpPV; }
    G4int GetCopyNo() const { return fCopyNo; }
    G4int GetNonCulledDepth() const { return fNonCulledDepth; }
    const G4Transform3D& GetTransform() const { return fTransform; }
    G4bool GetDrawn() const { return fDrawn; }
    void SetDrawn(G4bool drawn) { fDrawn = drawn; }
    G4bool operator<(const G4PhysicalVolumeNodeID& right) const;

   private:
    G4VPhysicalVolume* fpPV;
    G4int fCopyNo;
    G4int fNonCulledDepth;
    G4Transform3D fTransform;
    G4bool fDrawn;
  };

  /// A touchable over a path (not a copy): depth 0 is its last node.
  class G4PhysicalVolumeModelTouchable : public G4VTouchable {
   public:
    explicit G4PhysicalVolumeModelTouchable(const std::vector<G4PhysicalVolumeNodeID>& fullPVPath)
        : fFullPVPath(fullPVPath) {}
    const G4ThreeVector& GetTranslation(G4int depth) const override;
    const G4RotationMatrix* GetRotation(G4int depth) const override;
    G4VPhysicalVolume* GetVolume(G4int depth) const override;
    G4VSolid* GetSolid(G4int depth) const override;
    G4int GetReplicaNumber(G4int depth) const override;
    G4int GetCopyNumber(G4int depth) const override { return GetReplicaNumber(depth); }
    G4int GetHistoryDepth() const override { return G4int(fFullPVPath.size()); }

   private:
    const std::vector<G4PhysicalVolumeNodeID>& fFullPVPath;
  };

  G4PhysicalVolumeModel(G4VPhysicalVolume* = nullptr, G4int requestedDepth = UNLIMITED,
                        const G4Transform3D& modelTransformation = G4Transform3D(),
                        const G4ModelingParameters* = nullptr, G4bool useFullExtent = false);
  ~G4PhysicalVolumeModel() override;

  void DescribeYourselfTo(G4VGraphicsScene&) override;
  G4String GetCurrentDescription() const override;
  G4String GetCurrentTag() const override;
  G4bool Validate(G4bool warn) override;

  G4VPhysicalVolume* GetTopPhysicalVolume() const { return fpTopPV; }
  G4int GetRequestedDepth() const { return fRequestedDepth; }
  const G4VSolid* GetClippingSolid() const { return fpClippingSolid; }
  G4int GetCurrentDepth() const { return fCurrentDepth; }
  G4VPhysicalVolume* GetCurrentPV() const { return fpCurrentPV; }
  G4LogicalVolume* GetCurrentLV() const { return fpCurrentLV; }
  G4Material* GetCurrentMaterial() const { return fpCurrentMaterial; }
  const std::vector<G4PhysicalVolumeNodeID>& GetFullPVPath() const { return fFullPVPath; }
  const std::vector<G4PhysicalVolumeNodeID>& GetDrawnPVPath() const { return fDrawnPVPath; }

  const std::map<G4String, G4AttDef>* GetAttDefs() const;
  /// A new vector of the current volume's attribute values; the caller owns it.
  std::vector<G4AttValue>* CreateCurrentAttValues() const;

  /// The creator keeps the full path at the base path's length between traversals: setting
  /// the base path seeds the full path with it.
  void SetBaseFullPVPath(const std::vector<G4PhysicalVolumeNodeID>& baseFullPVPath) {
    fBaseFullPVPath = baseFullPVPath;
    fFullPVPath = baseFullPVPath;
  }
  void SetRequestedDepth(G4int requestedDepth) { fRequestedDepth = requestedDepth; }
  /// Takes ownership.
  void SetClippingSolid(G4VSolid* pClippingSolid);
  void SetClippingMode(ClippingMode mode) { fClippingMode = mode; }
  /// Requests of a scene during a traversal: draw and descend no further; skip the daughters
  /// of the volume being described.
  void Abort() const { fAbort = true; }
  void CurtailDescent() const { fCurtailDescent = true; }

 protected:
  void CalculateExtent();
  void VisitGeometryAndGetVisReps(G4VPhysicalVolume*, G4int requestedDepth, const G4Transform3D&,
                                  G4VGraphicsScene&);
  void DescribeAndDescend(G4VPhysicalVolume*, G4int requestedDepth, G4LogicalVolume*, G4VSolid*,
                          G4Material*, const G4Transform3D&, G4VGraphicsScene&);
  virtual void DescribeSolid(const G4Transform3D& theAT, G4VSolid* pSol,
                             const G4VisAttributes* pVisAttribs, G4VGraphicsScene& sceneHandler);

  G4VPhysicalVolume* fpTopPV;
  G4String fTopPVName;
  G4int fTopPVCopyNo;
  G4int fRequestedDepth;
  G4bool fUseFullExtent;
  G4int fCurrentDepth;
  G4VPhysicalVolume* fpCurrentPV;
  G4LogicalVolume* fpCurrentLV;
  G4Material* fpCurrentMaterial;
  G4Transform3D* fpCurrentTransform;
  std::vector<G4PhysicalVolumeNodeID> fBaseFullPVPath;
  std::vector<G4PhysicalVolumeNodeID> fFullPVPath;
  std::vector<G4PhysicalVolumeNodeID> fDrawnPVPath;
  mutable G4bool fAbort;
  mutable G4bool fCurtailDescent;
  G4VSolid* fpClippingSolid;
  ClippingMode fClippingMode;

 private:
  /// Whether a section, cutaway or clipping solid leaves nothing of the copy: its box lies
  /// apart from the section's, or strictly inside the cutaway's.
  G4bool IsBypassedByClipping(const G4VSolid& solid) const;
  G4PhysicalVolumeModel(const G4PhysicalVolumeModel&);
  G4PhysicalVolumeModel& operator=(const G4PhysicalVolumeModel&);
  G4Transform3D fInitialTransform;
};

std::ostream& operator<<(std::ostream& os, const G4PhysicalVolumeModel::G4PhysicalVolumeNodeID);

/// Matrix rows with the translation, then the decomposition into translation, rotation and
/// scale, and the transformed axes; every number in a field of 10.
std::ostream& operator<<(std::ostream& os, const G4Transform3D transformation);

#endif
