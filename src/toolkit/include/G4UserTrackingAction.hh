#ifndef G4USERTRACKINGACTION_HH
#define G4USERTRACKINGACTION_HH

class G4Track;

class G4UserTrackingAction {
 public:
  G4UserTrackingAction() = default;
  virtual ~G4UserTrackingAction() = default;
  virtual void PreUserTrackingAction(const G4Track*) {}
  virtual void PostUserTrackingAction(const G4Track*) {}
};

#endif
