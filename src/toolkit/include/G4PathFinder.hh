#ifndef G4PATHFINDER_HH
#define G4PATHFINDER_HH

#include <vector>

#include "G4ThreeVector.hh"
#include "G4TouchableHandle.hh"

class G4FieldTrack;
class G4Navigator;
class G4Material;

enum ELimited { kDoNot, kUnique, kSharedTransport, kSharedOther, kUndefLimited };

/// Steps a track through the mass world and every parallel world at once:
/// the step ends at the nearest boundary of any world, and only the worlds
/// whose boundary it reached relocate. One per thread, over the navigators
/// of the thread's transportation manager.
class G4PathFinder {
 public:
  static G4PathFinder* GetInstance();
  static G4PathFinder* GetInstanceIfExist();
  ~G4PathFinder();

  void PrepareNewTrack(const G4ThreeVector& position, const G4ThreeVector& direction,
                       G4VPhysicalVolume* massStartVol = nullptr);
  /// The straight step of the track in world navigatorId; a new stepNo makes
  /// every world compute, the others then read the same step.
  G4double ComputeStep(const G4FieldTrack& pFieldTrack, G4double pCurrentProposedStepLength,
                       G4int navigatorId, G4int stepNo, G4double& pNewSafety, ELimited& limitedStep,
                       G4FieldTrack& EndState, G4VPhysicalVolume* currentVolume);
  /// Moves every world to the end of the step.
  void Locate(const G4ThreeVector& position, const G4ThreeVector& direction,
              G4bool relativeSearch = true);
  /// Moves every world to the end of a curved step, which the mass world alone limits: each
  /// world seeks the point from the volume it was in, going up while the point lies outside it
  /// and then down through the daughters that hold it. In a geometry without overlaps that is
  /// the volume a search from the top would find.
  void Relocate(const G4ThreeVector& position, const G4ThreeVector& direction);
  G4VPhysicalVolume* GetLocatedVolume(G4int navId) const;
  G4TouchableHandle CreateTouchableHandle(G4int navId) const;
  G4int GetNumberGeometriesLimitingStep() const { return fNoGeometriesLimiting; }
  G4double GetCurrentSafety() const { return fMinSafety; }
  G4double GetMinimumStep() const { return fMinStep; }
  G4Navigator* GetNavigator(G4int n) const;
  G4int GetNumberOfNavigators() const { return G4int(fNavigators.size()); }
  /// The material of layered mass geometry: that of the last world in which
  /// the point lies in a volume with a material.
  G4Material* GetLayeredMaterial() const;

 private:
  G4PathFinder() = default;
  void Refresh();
  std::vector<G4Navigator*> fNavigators;
  std::vector<G4double> fSteps;
  std::vector<G4VPhysicalVolume*> fLocated;
  std::vector<G4bool> fLimiting;
  G4int fLastStepNo = -1;
  G4int fNoGeometriesLimiting = 0;
  G4double fMinStep = 0, fMinSafety = 0;
};

#endif
