#ifndef G4VVIEWER_HH
#define G4VVIEWER_HH

#include "G4ViewParameters.hh"
#include "globals.hh"

class G4VSceneHandler;

/// A view of a scene handler's scene with its own view parameters. A redraw is SetView,
/// ClearView and DrawView; ProcessView has the scene handler traverse the scene again when a
/// change of view needs it.
class G4VViewer {
 public:
  G4VViewer(G4VSceneHandler& sceneHandler, G4int id, const G4String& name = "");
  virtual ~G4VViewer();
  G4VViewer(const G4VViewer&) = delete;
  G4VViewer& operator=(const G4VViewer&) = delete;

  virtual void Initialise() {}
  /// Back to the default view parameters.
  virtual void ResetView();
  virtual void SetView() = 0;
  virtual void ClearView() = 0;
  virtual void DrawView() = 0;
  virtual void ShowView() {}
  virtual void FinishView() {}
  /// Window-system events waiting for this viewer; returns whether any was handled.
  virtual G4bool ProcessEvents() { return false; }
  /// The connection whose input means events for this viewer, or -1.
  virtual G4int GetEventDescriptor() const { return -1; }
  /// Whether the viewer could make its window.
  virtual G4bool IsValid() const { return true; }

  void RefreshView() {
    SetView();
    ClearView();
    DrawView();
  }
  /// Traverses the scene again when it is needed; returns whether it was.
  G4bool ProcessView();
  void NeedKernelVisit() { fNeedKernelVisit = true; }
  G4bool GetNeedKernelVisit() const { return fNeedKernelVisit; }

  const G4String& GetName() const { return fName; }
  const G4String& GetShortName() const { return fShortName; }
  G4int GetViewId() const { return fViewId; }
  G4VSceneHandler* GetSceneHandler() const { return &fSceneHandler; }
  const G4ViewParameters& GetViewParameters() const { return fVP; }
  const G4ViewParameters& GetDefaultViewParameters() const { return fDefaultVP; }
  /// New view parameters; a change that alters what the scene handler stores marks the scene
  /// for a new traversal.
  void SetViewParameters(const G4ViewParameters& vp);
  void SetDefaultViewParameters(const G4ViewParameters& vp) { fDefaultVP = vp; }
  /// The attributes a visible is drawn with: its own, else the view's default.
  const G4VisAttributes* GetApplicableVisAttributes(const G4VisAttributes*) const;

 protected:
  G4VSceneHandler& fSceneHandler;
  G4int fViewId;
  G4String fName;
  G4String fShortName;
  G4ViewParameters fVP;
  G4ViewParameters fDefaultVP;
  G4bool fNeedKernelVisit = true;
};

#endif
