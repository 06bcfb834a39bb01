#ifndef G4VSCENEHANDLER_HH
#define G4VSCENEHANDLER_HH

#include <memory>
#include <vector>

#include "G4ModelingParameters.hh"
#include "G4VGraphicsScene.hh"
#include "G4ViewParameters.hh"
#include "G4Visible.hh"

class G4Scene;
class G4VGraphicsSystem;
class G4VViewer;
class G4VModel;
class G4AttHolder;
class G4Colour;

/// Receives the primitives of a scene's models and hands them to its graphics system. Solids
/// become their polyhedra; trajectories polylines coloured by charge (negative red, neutral
/// green, positive blue). Owns its viewers; the current one supplies the view parameters from
/// which the modeling parameters, the section solid and the cutaway solid of each traversal
/// are made.
class G4VSceneHandler : public G4VGraphicsScene {
 public:
  enum MarkerSizeType { world, screen };

  G4VSceneHandler(G4VGraphicsSystem& system, G4int id, const G4String& name = "");
  ~G4VSceneHandler() override;

  void PreAddSolid(const G4Transform3D& objectTransformation,
                   const G4VisAttributes& visAttribs) override;
  void PostAddSolid() override;
  void AddSolid(const G4Box&) override;
  void AddSolid(const G4Cons&) override;
  void AddSolid(const G4Tubs&) override;
  void AddSolid(const G4Trap&) override;
  void AddSolid(const G4Sphere&) override;
  void AddSolid(const G4Polycone&) override;
  void AddSolid(const G4Polyhedra&) override;
  void AddSolid(const G4Orb&) override;
  void AddSolid(const G4Trd&) override;
  void AddSolid(const G4Para&) override;
  void AddSolid(const G4VSolid&) override;
  void AddCompound(const G4VTrajectory&) override;
  void BeginPrimitives(const G4Transform3D& objectTransformation = G4Transform3D()) override;
  void EndPrimitives() override;
  void BeginPrimitives2D(const G4Transform3D& objectTransformation = G4Transform3D()) override;
  void EndPrimitives2D() override;

  virtual void BeginModeling();
  virtual void EndModeling();
  virtual void ClearStore();
  virtual void ClearTransientStore();
  /// Describes every run-duration model, then, in the transient phase, every end-of-event model.
  virtual void ProcessScene();
  /// The end-of-event models alone, in the transient phase: the kept events after a run.
  virtual void DrawEndOfRunModels();
  virtual G4VSolid* CreateSectionSolid();
  virtual G4VSolid* CreateCutawaySolid();

  const G4String& GetName() const { return fName; }
  G4int GetSceneHandlerId() const { return fSceneHandlerId; }
  G4VGraphicsSystem* GetGraphicsSystem() const { return &fSystem; }
  G4Scene* GetScene() const { return fpScene; }
  void SetScene(G4Scene* pScene) { fpScene = pScene; }
  G4VViewer* GetCurrentViewer() const { return fpViewer; }
  void SetCurrentViewer(G4VViewer* pViewer) { fpViewer = pViewer; }
  /// Takes ownership.
  void AddViewerToList(G4VViewer* pViewer);
  const std::vector<std::unique_ptr<G4VViewer>>& GetViewerList() const { return fViewerList; }
  G4int IncrementViewCount() { return fViewCount++; }
  G4VModel* GetModel() const { return fpModel; }
  G4bool GetTransientsDrawnThisRun() const { return fTransientsDrawnThisRun; }

  /// The colour of a visible: its own vis attributes', else the viewer's default.
  const G4Colour& GetColour(const G4Visible&);
  const G4Colour& GetTextColour(const G4Text&);
  G4ViewParameters::DrawingStyle GetDrawingStyle(const G4VisAttributes*);
  G4double GetLineWidth(const G4VisAttributes*);
  /// Screen size in pixels of a marker.
  G4double GetMarkerSize(const G4VMarker&, MarkerSizeType&);
  /// The attribute sets of a visible and, while the physical-volume model describes a volume,
  /// of that volume.
  void LoadAtts(const G4Visible&, G4AttHolder*);

 protected:
  /// The polyhedron of a solid, with the current vis attributes, between Begin/EndPrimitives.
  virtual void RequestPrimitives(const G4VSolid& solid);
  std::unique_ptr<G4ModelingParameters> CreateModelingParameters();
  void DescribeModels(const std::vector<G4VModel*>& models, G4ModelingParameters* mp);
  /// Whether the current pass of the scene needs this model; a handler of several passes
  /// describes again only the models that asked for them.
  virtual G4bool IsModelInPass(const G4VModel*) const { return true; }
  /// Called after each model of a pass has been described.
  virtual void ModelDescribed(const G4VModel*) {}

  G4VGraphicsSystem& fSystem;
  const G4int fSceneHandlerId;
  G4String fName;
  G4int fViewCount = 0;
  std::vector<std::unique_ptr<G4VViewer>> fViewerList;
  G4VViewer* fpViewer = nullptr;
  G4Scene* fpScene = nullptr;
  G4bool fReadyForTransients = false;
  G4bool fTransientsDrawnThisRun = false;
  G4bool fProcessingSolid = false;
  G4bool fProcessing2D = false;
  G4VModel* fpModel = nullptr;
  G4Transform3D fObjectTransformation;
  G4int fNestingDepth = 0;
  const G4VisAttributes* fpVisAttribs = nullptr;
  std::unique_ptr<G4VSolid> fpSectionSolid;
  std::unique_ptr<G4VSolid> fpCutawaySolid;
  std::vector<std::unique_ptr<G4VSolid>> fCutawayParts;
  G4VisAttributes fTrajectoryVisAttributes;
};

#endif
