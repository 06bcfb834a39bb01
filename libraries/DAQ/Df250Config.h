#ifndef DAQ_DF250CONFIG_H
#define DAQ_DF250CONFIG_H

#include <DAQ/DDAQConfig.h>

#include <cstdint>

/// Window settings of flash-250 ADC modules: samples after (`NSA`) and before (`NSB`) the
/// threshold crossing that an integral covers, their combined setting, and the pedestal samples.
/// Every parameter is `kNotReported` (0xFFFF) until the configuration bank reports it.
class Df250Config : public DDAQConfig {
 public:
  MOTA_CLASS_NAME(Df250Config)

  Df250Config(uint32_t rocid, uint32_t slot_mask) : DDAQConfig(rocid, slot_mask) {}

  uint16_t NSA = kNotReported;
  uint16_t NSB = kNotReported;
  uint16_t NSA_NSB = kNotReported;
  uint16_t NPED = kNotReported;

  void toStrings(Row& rows) const override {
    DDAQConfig::toStrings(rows);
    AddString(rows, "NSA", "%d", NSA);
    AddString(rows, "NSB", "%d", NSB);
    AddString(rows, "NSA_NSB", "%d", NSA_NSB);
    AddString(rows, "NPED", "%d", NPED);
  }
};

#endif
