#ifndef G4ATTDEF_HH
#define G4ATTDEF_HH

#include <map>
#include <vector>

#include "globals.hh"

/// The definition of one attribute that a drawn object carries: its name, what it means, the
/// category it belongs to, an extra hint for its formatting and the type of its value.
class G4AttDef {
 public:
  G4AttDef() = default;
  G4AttDef(const G4String& name, const G4String& desc, const G4String& category,
           const G4String& extra, const G4String& valueType)
      : m_name(name), m_desc(desc), m_category(category), m_extra(extra), m_valueType(valueType) {}
  const G4String& GetName() const { return m_name; }
  const G4String& GetDesc() const { return m_desc; }
  const G4String& GetCategory() const { return m_category; }
  const G4String& GetExtra() const { return m_extra; }
  const G4String& GetValueType() const { return m_valueType; }

 private:
  G4String m_name, m_desc, m_category, m_extra, m_valueType;
};

/// One attribute value, always text.
class G4AttValue {
 public:
  G4AttValue() = default;
  G4AttValue(const G4String& name, const G4String& value, const G4String& showLabel)
      : m_name(name), m_value(value), m_showLabel(showLabel) {}
  const G4String& GetName() const { return m_name; }
  const G4String& GetValue() const { return m_value; }
  const G4String& GetShowLabel() const { return m_showLabel; }

 private:
  G4String m_name, m_value, m_showLabel;
};

/// The process-wide store of attribute-definition maps, one per name. A map lives to the end of
/// the process; the store is meant for the visualisation thread.
namespace G4AttDefStore {
/// The map stored under `storeKey`, made empty when it is new; `isNew` tells which.
std::map<G4String, G4AttDef>* GetInstance(const G4String& storeKey, G4bool& isNew);
}  // namespace G4AttDefStore

/// The attribute values and their definitions of one drawn object, as sets: the holder owns the
/// value vectors, the definition maps belong to the store.
class G4AttHolder {
 public:
  G4AttHolder() = default;
  ~G4AttHolder();
  G4AttHolder(const G4AttHolder&) = delete;
  G4AttHolder& operator=(const G4AttHolder&) = delete;
  /// Takes ownership of `values`.
  void AddAtts(const std::vector<G4AttValue>* values, const std::map<G4String, G4AttDef>* defs) {
    fValues.push_back(values);
    fDefs.push_back(defs);
  }
  const std::vector<const std::vector<G4AttValue>*>& GetAttValues() const { return fValues; }
  const std::vector<const std::map<G4String, G4AttDef>*>& GetAttDefs() const { return fDefs; }

 private:
  std::vector<const std::vector<G4AttValue>*> fValues;
  std::vector<const std::map<G4String, G4AttDef>*> fDefs;
};

/// Prints one set of values against its definitions: a line per value, its description, its
/// name in brackets and the value.
class G4AttCheck {
 public:
  G4AttCheck(const std::vector<G4AttValue>* values, const std::map<G4String, G4AttDef>* defs)
      : fpValues(values), fpDefinitions(defs) {}
  friend std::ostream& operator<<(std::ostream& os, const G4AttCheck& check);

 private:
  const std::vector<G4AttValue>* fpValues;
  const std::map<G4String, G4AttDef>* fpDefinitions;
};

#endif
