#ifndef QUORLPATHFINDER_HH
#define QUORLPATHFINDER_HH

#include "G4TouchableHandle.hh"

class G4VPhysicalVolume;

/// The volume whose material the physics uses at the track's point under layered mass
/// geometry: that of the last world (highest world index) in which the toolkit's path finder
/// located the point in a volume with a material.
class QuorlPathFinder {
 public:
  static G4VPhysicalVolume* GetLocatedVolume();
  /// The path finder's touchable for that world, or a handle holding null.
  static G4TouchableHandle CreateTouchableHandle();

 private:
  /// Index of that world, or -1.
  static int MaterialWorld();
};

#endif
