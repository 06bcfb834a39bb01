#ifndef G4CHORDFINDER_HH
#define G4CHORDFINDER_HH

#include <memory>

#include "G4ThreeVector.hh"
#include "G4Types.hh"

class G4MagneticField;
class G4MagIntegratorStepper;
class G4VIntegrationDriver;
class G4FieldTrack;
class G4EquationOfMotion;

/// Cuts a track's curve into chords that stay within the delta chord of it.
class G4ChordFinder {
 public:
  G4ChordFinder(G4VIntegrationDriver* pIntegrationDriver);
  G4ChordFinder(G4MagneticField* itsMagField, G4double stepMinimum = 1.0e-2,
                G4MagIntegratorStepper* pItsStepper = nullptr, G4int stepperDriverChoice = 0);
  virtual ~G4ChordFinder();
  G4ChordFinder(const G4ChordFinder&) = delete;
  G4ChordFinder& operator=(const G4ChordFinder&) = delete;

  G4double AdvanceChordLimited(G4FieldTrack& yCurrent, G4double stepInitial,
                               G4double epsStep_Relative, const G4ThreeVector& latestSafetyOrigin,
                               G4double lasestSafetyRadius);
  G4double GetDeltaChord() const { return fDeltaChord; }
  void SetDeltaChord(G4double newval) { fDeltaChord = newval; }
  G4VIntegrationDriver* GetIntegrationDriver() { return fIntgrDriver; }
  void SetIntegrationDriver(G4VIntegrationDriver* newDriver) { fIntgrDriver = newDriver; }
  void SetVerbose(G4int newvalue = 1) { fVerbose = newvalue; }
  void OnStartTracking();
  void OnComputeStep(const G4FieldTrack* track = nullptr);

 private:
  G4double fDeltaChord = 0.25;  // mm
  G4VIntegrationDriver* fIntgrDriver = nullptr;
  std::unique_ptr<G4VIntegrationDriver> fOwnedDriver;
  std::unique_ptr<G4MagIntegratorStepper> fOwnedStepper;
  std::unique_ptr<G4EquationOfMotion> fOwnedEquation;
  G4int fVerbose = 0;
};

#endif
