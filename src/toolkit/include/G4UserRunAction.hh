#ifndef G4USERRUNACTION_HH
#define G4USERRUNACTION_HH

#include "G4Run.hh"

class G4UserRunAction {
 public:
  G4UserRunAction() = default;
  virtual ~G4UserRunAction() = default;
  virtual G4Run* GenerateRun() { return nullptr; }
  virtual void BeginOfRunAction(const G4Run*) {}
  virtual void EndOfRunAction(const G4Run*) {}
  void SetMaster(G4bool val = true) { isMaster = val; }
  G4bool IsMaster() const { return isMaster; }

 protected:
  G4bool isMaster = true;
};

#endif
