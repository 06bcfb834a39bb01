#ifndef G4UNITSTABLE_HH
#define G4UNITSTABLE_HH

#include <vector>

#include "G4ThreeVector.hh"
#include "globals.hh"

/// A unit by name and symbol, in a category ("Length", "Energy", ...).
class G4UnitDefinition {
 public:
  G4UnitDefinition(const G4String& name, const G4String& symbol, const G4String& category,
                   G4double value);
  static G4double GetValueOf(const G4String& symbol);
  static G4String GetCategory(const G4String& symbol);
  static G4bool IsUnitDefined(const G4String& symbol);
  /// The units of a category, largest first.
  static std::vector<const G4UnitDefinition*> UnitsOf(const G4String& category);
  const G4String& GetName() const { return fName; }
  const G4String& GetSymbol() const { return fSymbol; }
  G4double GetValue() const { return fValue; }
  static void BuildUnitsTable();

 private:
  G4String fName, fSymbol, fCategory;
  G4double fValue;
};

/// A value printed in the unit of its category that gives it a mantissa of
/// at least one: "12.5 cm", "3.2 MeV".
class G4BestUnit {
 public:
  G4BestUnit(G4double internalValue, const G4String& category);
  G4BestUnit(const G4ThreeVector& internalValue, const G4String& category);
  friend std::ostream& operator<<(std::ostream&, const G4BestUnit& VU);
  operator G4String() const;

 private:
  G4double Value[3];
  G4int nbOfVals;
  G4String Category;
};

#endif
