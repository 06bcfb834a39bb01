#include <DAQ/DModuleType.h>

namespace {

struct ModuleEntry {
  DModuleType::type_id_t type;
  const char* name;
  const char* description;
};

// clang-format off
constexpr ModuleEntry kModules[] = {
    {DModuleType::TID,          "TID",          "Morvane Trigger Interface"},
    {DModuleType::FADC250,      "FADC250",      "Morvane Flash 250 MHz ADC"},
    {DModuleType::FADC125,      "FADC125",      "Morvane Flash 125 MHz ADC"},
    {DModuleType::F1TDC32,      "F1TDC32",      "Morvane F1 TDC (32 chan)"},
    {DModuleType::F1TDC48,      "F1TDC48",      "Morvane F1 TDC (48 chan)"},
    {DModuleType::MORVANE_TS,   "MORVANE_TS",   "Morvane Trigger Supervisor"},
    {DModuleType::TD,           "TD",           "Morvane Trigger Distribution"},
    {DModuleType::SSP,          "SSP",          "Morvane Sub-System Processor"},
    {DModuleType::MORVANE_DISC, "MORVANE_DISC", "Morvane Discriminator"},
    {DModuleType::UNKNOWN,      "UNKNOWN",      "Unknown module type"},
    {DModuleType::VMECPU,       "VMECPU",       "VME CPU"},
    {DModuleType::CAEN1190,     "CAEN1190",     "CAEN 1190 TDC"},
    {DModuleType::CAEN1290,     "CAEN1290",     "CAEN 1290 TDC"},
};
// clang-format on

constexpr const ModuleEntry& kUnknown = kModules[9];

DModuleType Made(const ModuleEntry& e) {
  return DModuleType(e.type, e.name, e.description);
}

}  // namespace

DModuleType DModuleType::GetModule(type_id_t type) {
  for (const ModuleEntry& e : kModules) {
    if (e.type == type) return Made(e);
  }
  return Made(kUnknown);
}

DModuleType DModuleType::GetModule(const std::string& name) {
  for (const ModuleEntry& e : kModules) {
    if (name == e.name) return Made(e);
  }
  return Made(kUnknown);
}

void DModuleType::GetModuleList(std::vector<DModuleType>& modules) {
  modules.clear();
  for (const ModuleEntry& e : kModules)
    modules.push_back(Made(e));
}
