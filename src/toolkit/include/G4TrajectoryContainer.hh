#ifndef G4TRAJECTORYCONTAINER_HH
#define G4TRAJECTORYCONTAINER_HH

#include <memory>
#include <vector>

#include "G4VTrajectory.hh"

/// The trajectories of an event; owns them.
class G4TrajectoryContainer {
 public:
  std::size_t size() const { return fTrajectories.size(); }
  std::size_t entries() const { return fTrajectories.size(); }
  void push_back(G4VTrajectory* p) { fTrajectories.emplace_back(p); }
  G4bool insert(G4VTrajectory* p) {
    push_back(p);
    return true;
  }
  G4VTrajectory* operator[](std::size_t n) { return fTrajectories[n].get(); }

 private:
  std::vector<std::unique_ptr<G4VTrajectory>> fTrajectories;
};

#endif
