#ifndef G4EVENT_HH
#define G4EVENT_HH

#include <memory>
#include <vector>

#include "G4PrimaryVertex.hh"
#include "G4TrajectoryContainer.hh"
#include "G4VUserEventInformation.hh"

/// One event: its primary vertices, user information and trajectories.
class G4Event {
 public:
  G4Event() = default;
  explicit G4Event(G4int evID) : eventID(evID) {}
  ~G4Event() = default;
  G4Event(const G4Event&) = delete;
  G4Event& operator=(const G4Event&) = delete;

  void Print() const;
  G4int GetEventID() const { return eventID; }
  void SetEventID(G4int i) { eventID = i; }
  void AddPrimaryVertex(G4PrimaryVertex* aPrimaryVertex) { fVertices.emplace_back(aPrimaryVertex); }
  G4int GetNumberOfPrimaryVertex() const { return G4int(fVertices.size()); }
  G4PrimaryVertex* GetPrimaryVertex(G4int i = 0) const {
    return i >= 0 && i < GetNumberOfPrimaryVertex() ? fVertices[i].get() : nullptr;
  }
  void SetUserInformation(G4VUserEventInformation* anInfo) { userInfo.reset(anInfo); }
  G4VUserEventInformation* GetUserInformation() const { return userInfo.get(); }
  void SetTrajectoryContainer(G4TrajectoryContainer* value) { trajectoryContainer.reset(value); }
  G4TrajectoryContainer* GetTrajectoryContainer() const { return trajectoryContainer.get(); }
  void SetEventAborted() { eventAborted = true; }
  G4bool IsAborted() const { return eventAborted; }

 private:
  G4int eventID = 0;
  std::vector<std::unique_ptr<G4PrimaryVertex>> fVertices;
  std::unique_ptr<G4VUserEventInformation> userInfo;
  std::unique_ptr<G4TrajectoryContainer> trajectoryContainer;
  G4bool eventAborted = false;
};

#endif
