#ifndef G4VUSEREVENTINFORMATION_HH
#define G4VUSEREVENTINFORMATION_HH

/// What a user attaches to an event; deleted with the event.
class G4VUserEventInformation {
 public:
  G4VUserEventInformation() = default;
  virtual ~G4VUserEventInformation() = default;
  virtual void Print() const = 0;
};

#endif
