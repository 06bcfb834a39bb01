#ifndef G4TRAJECTORIESMODEL_HH
#define G4TRAJECTORIESMODEL_HH

#include <memory>
#include <vector>

#include "G4VModel.hh"
#include "G4VTrajectory.hh"

/// A trajectory kept for drawing after its event is gone: its track's identity and its points.
class G4KeptTrajectory : public G4VTrajectory {
 public:
  explicit G4KeptTrajectory(const G4VTrajectory& source);
  G4int GetTrackID() const override { return fTrackID; }
  G4int GetParentID() const override { return fParentID; }
  G4String GetParticleName() const override { return fParticleName; }
  G4double GetCharge() const override { return fCharge; }
  G4int GetPDGEncoding() const override { return fPDGEncoding; }
  G4ThreeVector GetInitialMomentum() const override { return fInitialMomentum; }
  G4int GetPointEntries() const override { return G4int(fPoints.size()); }
  G4VTrajectoryPoint* GetPoint(G4int i) const override { return fPoints[i].get(); }
  void AppendStep(const G4Step* aStep) override;
  void MergeTrajectory(G4VTrajectory* secondTrajectory) override;

 private:
  G4int fTrackID, fParentID, fPDGEncoding;
  G4double fCharge;
  G4String fParticleName;
  G4ThreeVector fInitialMomentum;
  std::vector<std::unique_ptr<G4VTrajectoryPoint>> fPoints;
};

/// The trajectories of the events the visualisation manager keeps, described as compounds.
class G4TrajectoriesModel : public G4VModel {
 public:
  G4TrajectoriesModel();
  void DescribeYourselfTo(G4VGraphicsScene& scene) override;
  /// The trajectory being described, for the scene's attributes.
  const G4VTrajectory* GetCurrentTrajectory() const { return fpCurrentTrajectory; }

 private:
  const G4VTrajectory* fpCurrentTrajectory = nullptr;
};

#endif
