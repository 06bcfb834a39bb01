#ifndef G4PROPAGATORINFIELD_HH
#define G4PROPAGATORINFIELD_HH

#include "G4FieldTrack.hh"
#include "G4ThreeVector.hh"

class G4Navigator;
class G4FieldManager;
class G4VPhysicalVolume;

/// Moves a charged track along its curve through the geometry: chord by
/// chord, each chord checked with the navigator, and a chord that crosses a
/// boundary refined until the curve meets it within the delta intersection.
/// After steps of zero length in a row, each new step is offered a fraction of the length of the
/// last, so that its first chord comes to follow the curve's own direction at the boundary.
class G4PropagatorInField {
 public:
  G4PropagatorInField(G4Navigator* theNavigator, G4FieldManager* detectorFieldMgr,
                      void* vLocator = nullptr);
  ~G4PropagatorInField() = default;

  /// Curve length to the next boundary or to the proposed length; the end
  /// state is in EndPosition(), EndMomentumDir() and the track itself.
  G4double ComputeStep(G4FieldTrack& pFieldTrack, G4double pCurrentProposedStepLength,
                       G4double& pNewSafety, G4VPhysicalVolume* pPhysVol = nullptr,
                       G4bool canRelaxDeltaChord = false);
  G4ThreeVector EndPosition() const { return fEnd_PointAndTangent.GetPosition(); }
  G4ThreeVector EndMomentumDir() const { return fEnd_PointAndTangent.GetMomentumDir(); }
  G4bool IsParticleLooping() const { return fParticleIsLooping; }
  G4int GetMaxLoopCount() const { return fMax_loop_count; }
  void SetMaxLoopCount(G4int new_max) { fMax_loop_count = new_max; }
  G4double GetLargestAcceptableStep() const { return fLargestAcceptableStep; }
  void SetLargestAcceptableStep(G4double newBigDist) { fLargestAcceptableStep = newBigDist; }
  G4FieldManager* FindAndSetFieldManager(G4VPhysicalVolume* pCurrentPhysVol);
  G4FieldManager* GetCurrentFieldManager() const { return fCurrentFieldMgr; }
  void SetDetectorFieldManager(G4FieldManager* newGlobalFieldManager) {
    fDetectorFieldMgr = newGlobalFieldManager;
  }
  G4Navigator* GetNavigatorForPropagating() const { return fNavigator; }
  void SetNavigatorForPropagating(G4Navigator* SimpleOrMultiNavigator) {
    fNavigator = SimpleOrMultiNavigator;
  }
  void ClearPropagatorState();
  G4bool IsLastStepGeometryLimited() const { return fLastStepGeometryLimited; }

 private:
  G4Navigator* fNavigator;
  G4FieldManager* fDetectorFieldMgr;
  G4FieldManager* fCurrentFieldMgr = nullptr;
  G4FieldTrack fEnd_PointAndTangent{'0'};
  G4bool fParticleIsLooping = false;
  G4bool fLastStepGeometryLimited = false;
  G4int fMax_loop_count = 1000;
  G4double fLargestAcceptableStep = 1000.0 * 1000.0;  // 1 km
  // Curved steps of zero length in a row, and the length the last of them was offered.
  G4int fNoZeroStep = 0;
  G4double fFull_CurveLen_of_LastAttempt = 0;
};

#endif
