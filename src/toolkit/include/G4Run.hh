#ifndef G4RUN_HH
#define G4RUN_HH

#include "G4Types.hh"

class G4Event;

/// A run: its identifier and the events processed in it.
class G4Run {
 public:
  G4Run() = default;
  virtual ~G4Run() = default;
  virtual void RecordEvent(const G4Event*) { ++numberOfEvent; }
  virtual void Merge(const G4Run* aRun) { numberOfEvent += aRun->numberOfEvent; }
  G4int GetRunID() const { return runID; }
  void SetRunID(G4int id) { runID = id; }
  G4int GetNumberOfEvent() const { return numberOfEvent; }
  G4int GetNumberOfEventToBeProcessed() const { return numberOfEventToBeProcessed; }
  void SetNumberOfEventToBeProcessed(G4int n_ev) { numberOfEventToBeProcessed = n_ev; }

 protected:
  G4int runID = 0;
  G4int numberOfEvent = 0;
  G4int numberOfEventToBeProcessed = 0;
};

#endif
