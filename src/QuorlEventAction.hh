#ifndef QUORLEVENTACTION_HH
#define QUORLEVENTACTION_HH

#include "G4UserEventAction.hh"

/// Prints a progress line for events 0 to 99 and every hundredth event after; after a stop
/// signal the thread's run takes no further event.
class QuorlEventAction : public G4UserEventAction {
 public:
  QuorlEventAction() = default;
  ~QuorlEventAction() override = default;
  void BeginOfEventAction(const G4Event*) override {}
  void EndOfEventAction(const G4Event* event) override;
};

#endif
