#ifndef G4OPENGLSTOREDX_HH
#define G4OPENGLSTOREDX_HH

#include "G4VGraphicsSystem.hh"

/// The graphics system of the stored OpenGL viewer on X11: "OpenGLStoredX", "OGLSX".
class G4OpenGLStoredX : public G4VGraphicsSystem {
 public:
  G4OpenGLStoredX();
  G4VSceneHandler* CreateSceneHandler(const G4String& name) override;
  G4VViewer* CreateViewer(G4VSceneHandler& sceneHandler, const G4String& name) override;
  /// An X display can be opened (DISPLAY names a running server).
  G4bool IsAvailable(G4String& why) const override;
};

#endif
