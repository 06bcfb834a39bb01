#ifndef QUORLSTEPPINGACTION_HH
#define QUORLSTEPPINGACTION_HH

#include "G4UserSteppingAction.hh"

/// Does nothing: the simulation records no hits of its own.
class QuorlSteppingAction : public G4UserSteppingAction {
 public:
  QuorlSteppingAction() = default;
  ~QuorlSteppingAction() override = default;
  void UserSteppingAction(const G4Step*) override {}
};

#endif
