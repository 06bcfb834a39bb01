#ifndef G4USERSTEPPINGACTION_HH
#define G4USERSTEPPINGACTION_HH

class G4Step;

class G4UserSteppingAction {
 public:
  G4UserSteppingAction() = default;
  virtual ~G4UserSteppingAction() = default;
  virtual void UserSteppingAction(const G4Step*) {}
};

#endif
