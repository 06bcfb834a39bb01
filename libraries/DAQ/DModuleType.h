#ifndef DAQ_DMODULETYPE_H
#define DAQ_DMODULETYPE_H

#include <string>
#include <vector>

/// An electronics module type of the data acquisition: the small integer that
/// the hall's modules write into bits 21-18 of their block headers, with its
/// name and description. `GetModule` never fails: an id without an entry of
/// its own gives the `UNKNOWN` entry.
class DModuleType {
 public:
  enum type_id_t {
    TID = 0,
    FADC250 = 1,
    FADC125 = 2,
    F1TDC32 = 3,
    F1TDC48 = 4,
    MORVANE_TS = 5,
    TD = 6,
    SSP = 7,
    MORVANE_DISC = 8,
    MODULE_TYPE_RES1 = 9,
    MODULE_TYPE_RES2 = 10,
    MODULE_TYPE_RES3 = 11,
    MODULE_TYPE_RES4 = 12,
    MODULE_TYPE_RES5 = 13,
    MODULE_TYPE_RES6 = 14,
    MODULE_TYPE_RES7 = 15,
    UNKNOWN = 16,
    VMECPU = 17,
    CAEN1190 = 18,
    CAEN1290 = 19,
    N_MODULE_TYPES = 20
  };

  DModuleType(type_id_t type, std::string name, std::string description)
      : type(type), name(std::move(name)), description(std::move(description)) {}

  /// The table entry of `type`; the `UNKNOWN` entry (type 16) for ids without one.
  static DModuleType GetModule(type_id_t type);
  /// The entry whose name is `name`; the `UNKNOWN` entry when none has it.
  static DModuleType GetModule(const std::string& name);
  /// Every named entry, in ascending type order, the `UNKNOWN` entry among them.
  static void GetModuleList(std::vector<DModuleType>& modules);
  static std::string GetName(type_id_t type) { return GetModule(type).name; }
  static std::string GetDescription(type_id_t type) { return GetModule(type).description; }

  type_id_t GetType() const { return type; }
  std::string GetName() const { return name; }
  std::string GetDescription() const { return description; }

  type_id_t type;
  std::string name;
  std::string description;
};

/// The module-type enumeration under its second name.
typedef DModuleType::type_id_t MODULE_TYPE;

#endif
