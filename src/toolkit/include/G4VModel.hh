#ifndef G4VMODEL_HH
#define G4VMODEL_HH

#include "G4Transform3D.hh"
#include "G4VisExtent.hh"
#include "globals.hh"

class G4VGraphicsScene;
class G4ModelingParameters;

/// Something that can describe itself to a scene: a volume tree, the trajectories of events.
/// It carries its type, tag and description, its extent and the transformation that places
/// it; the modeling parameters (not owned) say how it is described.
class G4VModel {
 public:
  explicit G4VModel(const G4Transform3D& modelTransformation = G4Transform3D(),
                    const G4ModelingParameters* = nullptr);
  virtual ~G4VModel() = default;
  G4VModel(const G4VModel&) = delete;
  G4VModel& operator=(const G4VModel&) = delete;

  virtual void DescribeYourselfTo(G4VGraphicsScene&) = 0;
  virtual G4String GetCurrentDescription() const { return fGlobalDescription; }
  virtual G4String GetCurrentTag() const { return fGlobalTag; }
  /// Whether the model is still valid for the current geometry.
  virtual G4bool Validate(G4bool warn = true) { return (void)warn, true; }

  const G4ModelingParameters* GetModelingParameters() const { return fpMP; }
  const G4String& GetType() const { return fType; }
  const G4String& GetGlobalDescription() const { return fGlobalDescription; }
  const G4String& GetGlobalTag() const { return fGlobalTag; }
  const G4VisExtent& GetExtent() const { return fExtent; }
  const G4Transform3D& GetTransformation() const { return fTransform; }
  void SetModelingParameters(const G4ModelingParameters* mp) { fpMP = mp; }
  void SetExtent(const G4VisExtent& extent) { fExtent = extent; }
  void SetType(const G4String& type) { fType = type; }
  void SetGlobalDescription(const G4String& desc) { fGlobalDescription = desc; }
  void SetGlobalTag(const G4String& tag) { fGlobalTag = tag; }
  void SetTransformation(const G4Transform3D& transform) { fTransform = transform; }

 protected:
  G4String fType;
  G4String fGlobalTag;
  G4String fGlobalDescription;
  G4VisExtent fExtent;
  G4Transform3D fTransform;
  const G4ModelingParameters* fpMP;
};

#endif
