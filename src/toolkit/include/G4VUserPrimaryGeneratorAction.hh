#ifndef G4VUSERPRIMARYGENERATORACTION_HH
#define G4VUSERPRIMARYGENERATORACTION_HH

class G4Event;

class G4VUserPrimaryGeneratorAction {
 public:
  G4VUserPrimaryGeneratorAction() = default;
  virtual ~G4VUserPrimaryGeneratorAction() = default;
  virtual void GeneratePrimaries(G4Event* anEvent) = 0;
};

#endif
