#ifndef G4OPENGLSTOREDVIEWER_HH
#define G4OPENGLSTOREDVIEWER_HH

#include "G4OpenGLViewer.hh"

class G4OpenGLStoredSceneHandler;

/// Draws the display lists of a stored scene handler: the persistent objects, then the
/// transient ones inside their time window, translucent objects after opaque ones, markers and
/// lines over surfaces while markers are not hidden. A change of view that alters what is
/// stored has the scene traversed again first.
class G4OpenGLStoredViewer : public G4OpenGLViewer {
 public:
  explicit G4OpenGLStoredViewer(G4OpenGLStoredSceneHandler& sceneHandler);
  ~G4OpenGLStoredViewer() override;

 protected:
  void KernelVisitDecision();
  void DrawDisplayLists();

  G4OpenGLStoredSceneHandler& fG4OpenGLStoredSceneHandler;
};

#endif
