#ifndef G4SCENE_HH
#define G4SCENE_HH

#include <vector>

#include "G4Point3D.hh"
#include "G4VisExtent.hh"
#include "globals.hh"

class G4VModel;

/// What is drawn: run-duration models (the detector) and end-of-event models (trajectories),
/// with the extent of them all and the point the camera looks at. Owns its models.
class G4Scene {
 public:
  explicit G4Scene(const G4String& name = "scene-0");
  ~G4Scene();
  G4Scene(const G4Scene&) = delete;
  G4Scene& operator=(const G4Scene&) = delete;

  const G4String& GetName() const { return fName; }
  /// Returns false when a model with the same global tag is there already (and deletes it).
  G4bool AddRunDurationModel(G4VModel* model, G4bool warn = true);
  G4bool AddEndOfEventModel(G4VModel* model, G4bool warn = true);
  const std::vector<G4VModel*>& GetRunDurationModelList() const { return fRunDurationModels; }
  const std::vector<G4VModel*>& GetEndOfEventModelList() const { return fEndOfEventModels; }
  G4bool IsEmpty() const { return fRunDurationModels.empty() && fEndOfEventModels.empty(); }
  const G4VisExtent& GetExtent() const { return fExtent; }
  const G4Point3D& GetStandardTargetPoint() const { return fStandardTargetPoint; }
  G4bool GetRefreshAtEndOfEvent() const { return fRefreshAtEndOfEvent; }
  void SetRefreshAtEndOfEvent(G4bool refresh) { fRefreshAtEndOfEvent = refresh; }
  G4int GetMaxNumberOfKeptEvents() const { return fMaxNumberOfKeptEvents; }
  void SetMaxNumberOfKeptEvents(G4int n) { fMaxNumberOfKeptEvents = n; }
  /// The extent and target point from the run-duration models' extents.
  void CalculateExtent();

 private:
  G4String fName;
  std::vector<G4VModel*> fRunDurationModels;
  std::vector<G4VModel*> fEndOfEventModels;
  G4VisExtent fExtent;
  G4Point3D fStandardTargetPoint;
  G4bool fRefreshAtEndOfEvent = true;
  G4int fMaxNumberOfKeptEvents = 100;
};

#endif
