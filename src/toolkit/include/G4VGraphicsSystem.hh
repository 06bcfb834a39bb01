#ifndef G4VGRAPHICSSYSTEM_HH
#define G4VGRAPHICSSYSTEM_HH

#include "globals.hh"

class G4VSceneHandler;
class G4VViewer;

/// A kind of viewer ("OpenGLStoredX", nickname "OGLSX"): makes its scene handlers and viewers.
class G4VGraphicsSystem {
 public:
  G4VGraphicsSystem(const G4String& name, const G4String& nickname, const G4String& description)
      : fName(name), fNickname(nickname), fDescription(description) {}
  virtual ~G4VGraphicsSystem() = default;
  virtual G4VSceneHandler* CreateSceneHandler(const G4String& name) = 0;
  virtual G4VViewer* CreateViewer(G4VSceneHandler& sceneHandler, const G4String& name) = 0;
  /// Whether a viewer could be opened now; `why` says what is missing when not.
  virtual G4bool IsAvailable(G4String& why) const { return (void)why, true; }
  const G4String& GetName() const { return fName; }
  const G4String& GetNickname() const { return fNickname; }
  const G4String& GetDescription() const { return fDescription; }

 private:
  G4String fName, fNickname, fDescription;
};

#endif
