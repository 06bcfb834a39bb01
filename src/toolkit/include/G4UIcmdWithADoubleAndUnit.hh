#ifndef G4UICMDWITHADOUBLEANDUNIT_HH
#define G4UICMDWITHADOUBLEANDUNIT_HH

#include "G4UIcommand.hh"

/// A command taking a number and a unit ("1.5 tesla"), the unit of a category.
class G4UIcmdWithADoubleAndUnit : public G4UIcommand {
 public:
  G4UIcmdWithADoubleAndUnit(const char* theCommandPath, G4UImessenger* theMessenger);
  G4int DoIt(G4String parameterList) override;
  static G4double GetNewDoubleValue(const char* paramString);
  static G4double GetNewDoubleRawValue(const char* paramString);
  static G4double GetNewUnitValue(const char* paramString);
  G4String ConvertToStringWithBestUnit(G4double val);
  G4String ConvertToStringWithDefaultUnit(G4double val);
  void SetParameterName(const char* theName, G4bool omittable, G4bool currentAsDefault = false);
  void SetDefaultValue(G4double defVal);
  void SetUnitCategory(const char* unitCategory) { fUnitCategory = unitCategory; }
  void SetUnitCandidates(const char* candidateList);
  void SetDefaultUnit(const char* defUnit);
  const G4String& GetUnitCategory() const { return fUnitCategory; }
  void SetRange(const char*) {}

 private:
  G4String fUnitCategory;
  G4String fDefaultUnit;
};

#endif
