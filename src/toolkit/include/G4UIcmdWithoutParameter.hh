#ifndef G4UICMDWITHOUTPARAMETER_HH
#define G4UICMDWITHOUTPARAMETER_HH

#include "G4UIcommand.hh"

class G4UIcmdWithoutParameter : public G4UIcommand {
 public:
  G4UIcmdWithoutParameter(const char* theCommandPath, G4UImessenger* theMessenger)
      : G4UIcommand(theCommandPath, theMessenger) {}
};

#endif
