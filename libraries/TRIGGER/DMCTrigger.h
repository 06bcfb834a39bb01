#ifndef TRIGGER_DMCTRIGGER_H
#define TRIGGER_DMCTRIGGER_H

#include <MOTA/JObject.h>

#include <cstdint>

/// The simulated level-1 trigger of an event: three decisions and the calorimeter energy sums and
/// start-counter hit count they were made from. Summary files carry only the three decisions.
class DMCTrigger : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DMCTrigger)

  bool L1a_fired = false;
  bool L1b_fired = false;
  bool L1c_fired = false;
  double Ebcal = 0.0;  ///< barrel energy at the module middle, GeV
  double Efcal = 0.0;  ///< forward energy sum, GeV
  uint32_t Nschits = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "L1a_fired", "%d", static_cast<int>(L1a_fired));
    AddString(rows, "L1b_fired", "%d", static_cast<int>(L1b_fired));
    AddString(rows, "Ebcal", "%5.3f", Ebcal);
    AddString(rows, "Efcal", "%5.3f", Efcal);
    AddString(rows, "Nschits", "%2d", Nschits);
  }
};

#endif
