#ifndef G4TRAJECTORY_HH
#define G4TRAJECTORY_HH

#include <memory>
#include <vector>

#include "G4VTrajectory.hh"

class G4Track;

class G4TrajectoryPoint : public G4VTrajectoryPoint {
 public:
  explicit G4TrajectoryPoint(G4ThreeVector pos) : fPosition(pos) {}
  const G4ThreeVector GetPosition() const override { return fPosition; }

 private:
  G4ThreeVector fPosition;
};

/// The points of a track: its start and the end of every step.
class G4Trajectory : public G4VTrajectory {
 public:
  explicit G4Trajectory(const G4Track* aTrack);
  G4int GetTrackID() const override { return fTrackID; }
  G4int GetParentID() const override { return fParentID; }
  G4String GetParticleName() const override { return ParticleName; }
  G4double GetCharge() const override { return PDGCharge; }
  G4int GetPDGEncoding() const override { return PDGEncoding; }
  G4ThreeVector GetInitialMomentum() const override { return initialMomentum; }
  G4int GetPointEntries() const override { return G4int(positionRecord.size()); }
  G4VTrajectoryPoint* GetPoint(G4int i) const override { return positionRecord[i].get(); }
  void AppendStep(const G4Step* aStep) override;
  void MergeTrajectory(G4VTrajectory* secondTrajectory) override;

 private:
  std::vector<std::unique_ptr<G4TrajectoryPoint>> positionRecord;
  G4int fTrackID, fParentID, PDGEncoding;
  G4double PDGCharge;
  G4String ParticleName;
  G4ThreeVector initialMomentum;
};

#endif
