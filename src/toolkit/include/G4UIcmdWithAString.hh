#ifndef G4UICMDWITHASTRING_HH
#define G4UICMDWITHASTRING_HH

#include "G4UIcommand.hh"

class G4UIcmdWithAString : public G4UIcommand {
 public:
  G4UIcmdWithAString(const char* theCommandPath, G4UImessenger* theMessenger);
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(const char* defVal);
  void SetCandidates(const char* candidateList);
};

#endif
