#ifndef G4VUSERDETECTORCONSTRUCTION_HH
#define G4VUSERDETECTORCONSTRUCTION_HH

#include <vector>

#include "globals.hh"

class G4VPhysicalVolume;
class G4VUserParallelWorld;

/// Builds the geometry (master) and its per-thread parts (every thread).
class G4VUserDetectorConstruction {
 public:
  G4VUserDetectorConstruction() = default;
  virtual ~G4VUserDetectorConstruction();
  virtual G4VPhysicalVolume* Construct() = 0;
  virtual void ConstructSDandField() {}
  virtual void CloneSD();
  void RegisterParallelWorld(G4VUserParallelWorld* aPW);
  G4int ConstructParallelGeometries();
  void ConstructParallelSD();
  G4int GetNumberOfParallelWorld() const { return G4int(parallelWorld.size()); }
  G4VUserParallelWorld* GetParallelWorld(G4int i) const;

 private:
  std::vector<G4VUserParallelWorld*> parallelWorld;
};

#endif
