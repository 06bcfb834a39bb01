#ifndef G4VUSERACTIONINITIALIZATION_HH
#define G4VUSERACTIONINITIALIZATION_HH

class G4VSteppingVerbose;
class G4VUserPrimaryGeneratorAction;
class G4UserRunAction;
class G4UserEventAction;
class G4UserStackingAction;
class G4UserTrackingAction;
class G4UserSteppingAction;

/// Makes the user actions of each thread: Build on every worker (and on a
/// sequential run), BuildForMaster on the master of a multithreaded run.
class G4VUserActionInitialization {
 public:
  G4VUserActionInitialization() = default;
  virtual ~G4VUserActionInitialization() = default;
  virtual void Build() const = 0;
  virtual void BuildForMaster() const {}
  virtual G4VSteppingVerbose* InitializeSteppingVerbose() const { return nullptr; }

 protected:
  void SetUserAction(G4VUserPrimaryGeneratorAction*) const;
  void SetUserAction(G4UserRunAction*) const;
  void SetUserAction(G4UserEventAction*) const;
  void SetUserAction(G4UserTrackingAction*) const;
  void SetUserAction(G4UserSteppingAction*) const;
};

#endif
