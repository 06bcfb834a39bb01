#ifndef G4VISEXECUTIVE_HH
#define G4VISEXECUTIVE_HH

#include "G4VisManager.hh"

/// The visualisation manager with the graphics systems of the build: the stored OpenGL viewer
/// on X11 ("OpenGLStoredX", nicknames "OGLSX" and "OGL").
class G4VisExecutive : public G4VisManager {
 public:
  explicit G4VisExecutive(const G4String& verbosityString = "warnings")
      : G4VisManager(verbosityString) {}
  G4VisExecutive(G4int, char**, const G4String& = "", const G4String& verbosityString = "warnings")
      : G4VisManager(verbosityString) {}
  ~G4VisExecutive() override = default;

 protected:
  void RegisterGraphicsSystems() override;
};

#endif
