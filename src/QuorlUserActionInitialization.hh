#ifndef QUORLUSERACTIONINITIALIZATION_HH
#define QUORLUSERACTIONINITIALIZATION_HH

#include "G4VUserActionInitialization.hh"

/// The user actions of every thread: run, event and stepping actions and a primary generator
/// on each worker, a run action on the master, and each worker's stepping printout.
class QuorlUserActionInitialization : public G4VUserActionInitialization {
 public:
  QuorlUserActionInitialization() = default;
  ~QuorlUserActionInitialization() override = default;

  void Build() const override;
  void BuildForMaster() const override;
  G4VSteppingVerbose* InitializeSteppingVerbose() const override;
};

#endif
