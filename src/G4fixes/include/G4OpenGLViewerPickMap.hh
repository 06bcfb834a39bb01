#ifndef G4OPENGLVIEWERPICKMAP_HH
#define G4OPENGLVIEWERPICKMAP_HH

// What the viewer records of one object hit by a pick: its name, hit numbers, attribute texts
// and the 3-D point of the pick, whose geometry report `print` returns.

#include <vector>

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4OpenGLViewerPickMap {
 public:
  void setName(G4String n) { fName = n; }
  void setHitNumber(G4int n) { fHitNumber = n; }
  void setSubHitNumber(G4int n) { fSubHitNumber = n; }
  void setPickName(G4int n) { fPickName = n; }
  void addAttributes(G4String att) { fAttributes.push_back(att); }
  void setPickCoordinates3D(const G4ThreeVector& v) { fCoordinates = v; }

  const G4String& getName() const { return fName; }
  G4int getHitNumber() const { return fHitNumber; }
  G4int getSubHitNumber() const { return fSubHitNumber; }
  G4int getPickName() const { return fPickName; }
  const std::vector<G4String>& getAttributes() const { return fAttributes; }
  G4ThreeVector getPickCoordinates3D() const { return fCoordinates; }

  /// The volume path, layer, material and field at the picked point (mm); empty outside
  /// every world.
  G4String print() const;

 private:
  G4String fName;
  G4int fHitNumber = 0;
  G4int fSubHitNumber = 0;
  G4int fPickName = 0;
  std::vector<G4String> fAttributes;
  G4ThreeVector fCoordinates;
};

#endif
