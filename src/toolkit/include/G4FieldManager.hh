#ifndef G4FIELDMANAGER_HH
#define G4FIELDMANAGER_HH

#include "G4Types.hh"

class G4Field;
class G4MagneticField;
class G4ChordFinder;
class G4Track;

/// A field with its chord finder and accuracy parameters.
class G4FieldManager {
 public:
  G4FieldManager(G4Field* detectorField = nullptr, G4ChordFinder* pChordFinder = nullptr,
                 G4bool b = true);
  G4FieldManager(G4MagneticField* detectorMagneticField);
  virtual ~G4FieldManager();
  G4FieldManager(const G4FieldManager&) = delete;
  G4FieldManager& operator=(const G4FieldManager&) = delete;

  G4bool SetDetectorField(G4Field* detectorField, G4int failMode = 0);
  const G4Field* GetDetectorField() const { return fDetectorField; }
  G4bool DoesFieldExist() const { return fDetectorField != nullptr; }
  void CreateChordFinder(G4MagneticField* detectorMagField);
  void SetChordFinder(G4ChordFinder* aChordFinder) { fChordFinder = aChordFinder; }
  G4ChordFinder* GetChordFinder() { return fChordFinder; }
  const G4ChordFinder* GetChordFinder() const { return fChordFinder; }
  virtual void ConfigureForTrack(const G4Track*) {}

  G4double GetDeltaIntersection() const { return fDelta_Intersection_Val; }
  G4double GetDeltaOneStep() const { return fDelta_One_Step_Value; }
  void SetAccuraciesWithDeltaOneStep(G4double valDeltaOneStep);
  void SetDeltaOneStep(G4double valDeltaOneStep) { fDelta_One_Step_Value = valDeltaOneStep; }
  void SetDeltaIntersection(G4double valDeltaIntersection) {
    fDelta_Intersection_Val = valDeltaIntersection;
  }
  G4double GetMinimumEpsilonStep() const { return fEpsilonMin; }
  G4bool SetMinimumEpsilonStep(G4double newEpsMin);
  G4double GetMaximumEpsilonStep() const { return fEpsilonMax; }
  G4bool SetMaximumEpsilonStep(G4double newEpsMax);
  G4bool DoesFieldChangeEnergy() const { return fFieldChangesEnergy; }
  void SetFieldChangesEnergy(G4bool value) { fFieldChangesEnergy = value; }
  virtual G4FieldManager* Clone() const;

  static G4double GetMaxAcceptedEpsilon() { return fMaxAcceptedEpsilon; }

 private:
  G4Field* fDetectorField;
  G4ChordFinder* fChordFinder;
  G4bool fAllocatedChordFinder = false;
  G4bool fFieldChangesEnergy;
  G4double fDelta_One_Step_Value = 0.01;     // mm
  G4double fDelta_Intersection_Val = 0.001;  // mm
  G4double fEpsilonMin = 5.0e-5;
  G4double fEpsilonMax = 1.0e-3;
  static constexpr G4double fMaxAcceptedEpsilon = 0.04;
};

#endif
