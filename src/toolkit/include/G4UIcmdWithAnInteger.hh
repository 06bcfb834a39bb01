#ifndef G4UICMDWITHANINTEGER_HH
#define G4UICMDWITHANINTEGER_HH

#include "G4UIcommand.hh"

class G4UIcmdWithAnInteger : public G4UIcommand {
 public:
  G4UIcmdWithAnInteger(const char* theCommandPath, G4UImessenger* theMessenger);
  static G4int GetNewIntValue(const char* paramString) { return ConvertToInt(paramString); }
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(G4int defVal);
  void SetRange(const char*) {}
};

#endif
