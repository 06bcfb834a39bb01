#ifndef G4UIPARAMETER_HH
#define G4UIPARAMETER_HH

#include "globals.hh"

/// One parameter of a command: name, type ('d', 'i', 's', 'b'), default.
class G4UIparameter {
 public:
  G4UIparameter(const char* theName, char theType, G4bool theOmittable)
      : parameterName(theName), parameterType(theType), omittable(theOmittable) {}
  const G4String& GetParameterName() const { return parameterName; }
  char GetParameterType() const { return parameterType; }
  G4bool IsOmittable() const { return omittable; }
  void SetOmittable(G4bool om) { omittable = om; }
  void SetDefaultValue(const char* theDefaultValue) { defaultValue = theDefaultValue; }
  void SetDefaultValue(G4int theDefaultValue) { defaultValue = std::to_string(theDefaultValue); }
  void SetDefaultValue(G4double theDefaultValue);
  const G4String& GetDefaultValue() const { return defaultValue; }
  void SetCurrentAsDefault(G4bool val) { currentAsDefaultFlag = val; }
  G4bool GetCurrentAsDefault() const { return currentAsDefaultFlag; }
  void SetParameterCandidates(const char* theString) { parameterCandidate = theString; }
  const G4String& GetParameterCandidates() const { return parameterCandidate; }
  void SetParameterRange(const char* theRange) { parameterRange = theRange; }
  void SetGuidance(const char* theGuidance) { parameterGuidance = theGuidance; }

 private:
  G4String parameterName, parameterGuidance, defaultValue, parameterRange, parameterCandidate;
  char parameterType;
  G4bool omittable;
  G4bool currentAsDefaultFlag = false;
};

#endif
