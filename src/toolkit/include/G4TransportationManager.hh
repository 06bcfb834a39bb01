#ifndef G4TRANSPORTATIONMANAGER_HH
#define G4TRANSPORTATIONMANAGER_HH

#include <memory>
#include <vector>

#include "globals.hh"

class G4Navigator;
class G4FieldManager;
class G4PropagatorInField;
class G4VPhysicalVolume;

/// The calling thread's navigators, one per registered world (the mass world
/// first), the navigator for tracking, the global field manager and the
/// propagator in field.
class G4TransportationManager {
 public:
  static G4TransportationManager* GetTransportationManager();
  static G4TransportationManager* GetInstanceIfExist();
  ~G4TransportationManager();

  G4Navigator* GetNavigatorForTracking() const { return fNavigators.front(); }
  void SetNavigatorForTracking(G4Navigator* newNavigator);
  G4FieldManager* GetFieldManager() const { return fFieldManager; }
  void SetFieldManager(G4FieldManager* newFieldManager);
  G4PropagatorInField* GetPropagatorInField() const { return fPropagatorInField.get(); }

  G4Navigator* GetNavigator(const G4String& worldName);
  G4Navigator* GetNavigator(G4VPhysicalVolume* aWorld);
  G4bool RegisterWorld(G4VPhysicalVolume* aWorld);
  /// Makes aWorld the mass world, forgetting the worlds of an earlier geometry.
  void SetWorldForTracking(G4VPhysicalVolume* theWorld);
  G4VPhysicalVolume* GetParallelWorld(const G4String& worldName);
  G4VPhysicalVolume* IsWorldExisting(const G4String& worldName);
  std::size_t GetNoWorlds() const { return fWorlds.size(); }
  std::vector<G4VPhysicalVolume*>::iterator GetWorldsIterator() { return fWorlds.begin(); }
  std::size_t GetNoActiveNavigators() const { return fActiveNavigators.size(); }
  std::vector<G4Navigator*>::iterator GetActiveNavigatorsIterator() {
    return fActiveNavigators.begin();
  }
  G4int ActivateNavigator(G4Navigator* aNavigator);
  void DeActivateNavigator(G4Navigator* aNavigator);
  void InactivateAll();
  /// Forgets every world except the mass world (between geometries).
  void ClearParallelWorlds();

 private:
  G4TransportationManager();
  std::vector<G4Navigator*> fNavigators;  // owned, index = world index
  std::vector<G4Navigator*> fActiveNavigators;
  std::vector<G4VPhysicalVolume*> fWorlds;
  G4FieldManager* fFieldManager;
  std::unique_ptr<G4PropagatorInField> fPropagatorInField;
};

#endif
