#ifndef G4USEREVENTACTION_HH
#define G4USEREVENTACTION_HH

class G4Event;

class G4UserEventAction {
 public:
  G4UserEventAction() = default;
  virtual ~G4UserEventAction() = default;
  virtual void BeginOfEventAction(const G4Event*) {}
  virtual void EndOfEventAction(const G4Event*) {}
};

#endif
