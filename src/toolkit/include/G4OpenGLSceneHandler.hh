#ifndef G4OPENGLSCENEHANDLER_HH
#define G4OPENGLSCENEHANDLER_HH

#include <map>
#include <vector>

#include "G4OpenGL.hh"
#include "G4VSceneHandler.hh"

class G4AttHolder;

/// The common part of the OpenGL scene handlers: GL drawing of polylines, markers and
/// polyhedra (wireframe edges, hidden-line fills, lit surfaces), the pick names and the
/// attributes kept under them, and the three passes of a scene (opaque, translucent, markers
/// not hidden by surfaces).
class G4OpenGLSceneHandler : public G4VSceneHandler {
 public:
  ~G4OpenGLSceneHandler() override;

  void PreAddSolid(const G4Transform3D& objectTransformation,
                   const G4VisAttributes& visAttribs) override;
  void AddPrimitive(const G4Polyline&) override;
  void AddPrimitive(const G4Text&) override;
  void AddPrimitive(const G4Circle&) override;
  void AddPrimitive(const G4Square&) override;
  void AddPrimitive(const G4Polymarker&) override;
  void AddPrimitive(const G4Polyhedron&) override;
  void ProcessScene() override;

  /// Pick name -> attributes of the primitive drawn under it; the holders are owned.
  const std::map<GLuint, G4AttHolder*>& GetPickMap() const { return fPickMap; }
  static G4int GetEventsDrawInterval() { return fEventsDrawInterval; }
  static void SetEventsDrawInterval(G4int interval) { fEventsDrawInterval = interval; }

 protected:
  G4OpenGLSceneHandler(G4VGraphicsSystem& system, G4int id, const G4String& name = "");
  void ClearAndDestroyAtts();
  /// Flushes GL every events-draw interval of end-of-primitive calls.
  void ScaledFlush();
  G4bool IsModelInPass(const G4VModel* model) const override;
  void ModelDescribed(const G4VModel* model) override;

  GLuint fPickName = 0;
  std::map<GLuint, G4AttHolder*> fPickMap;
  G4bool fThreePassCapable = false;
  G4bool fSecondPassForTransparencyRequested = false;
  G4bool fSecondPassForTransparency = false;
  G4bool fThirdPassForNonHiddenMarkersRequested = false;
  G4bool fThirdPassForNonHiddenMarkers = false;
  static G4int fEventsDrawInterval;

 private:
  void DrawMarkerPoints(const std::vector<G4Point3D>& points, const G4VMarker& marker);
  G4int fFlushCount = 0;
  std::vector<const G4VModel*> fModelsForSecondPass, fModelsForThirdPass;
};

#endif
