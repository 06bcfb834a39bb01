#ifndef G4VTRAJECTORY_HH
#define G4VTRAJECTORY_HH

#include "G4ThreeVector.hh"
#include "globals.hh"

class G4Step;

class G4VTrajectoryPoint {
 public:
  virtual ~G4VTrajectoryPoint() = default;
  virtual const G4ThreeVector GetPosition() const = 0;
};

/// The path of one track: its points and what the track was.
class G4VTrajectory {
 public:
  virtual ~G4VTrajectory() = default;
  virtual G4int GetTrackID() const = 0;
  virtual G4int GetParentID() const = 0;
  virtual G4String GetParticleName() const = 0;
  virtual G4double GetCharge() const = 0;
  virtual G4int GetPDGEncoding() const = 0;
  virtual G4ThreeVector GetInitialMomentum() const = 0;
  virtual G4int GetPointEntries() const = 0;
  virtual G4VTrajectoryPoint* GetPoint(G4int i) const = 0;
  virtual void AppendStep(const G4Step* aStep) = 0;
  virtual void MergeTrajectory(G4VTrajectory* secondTrajectory) = 0;
};

#endif
