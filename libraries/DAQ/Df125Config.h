#ifndef DAQ_DF125CONFIG_H
#define DAQ_DF125CONFIG_H

#include <DAQ/DDAQConfig.h>

#include <cstdint>

/// Window settings of flash-125 ADC modules, as for the flash-250, plus the readout window
/// width in samples.
/// Every parameter is `kNotReported` (0xFFFF) until the configuration bank reports it.
class Df125Config : public DDAQConfig {
 public:
  MOTA_CLASS_NAME(Df125Config)

  Df125Config(uint32_t rocid, uint32_t slot_mask) : DDAQConfig(rocid, slot_mask) {}

  uint16_t NSA = kNotReported;
  uint16_t NSB = kNotReported;
  uint16_t NSA_NSB = kNotReported;
  uint16_t NPED = kNotReported;
  uint16_t WINWIDTH = kNotReported;

  void toStrings(Row& rows) const override {
    DDAQConfig::toStrings(rows);
    AddString(rows, "NSA", "%d", NSA);
    AddString(rows, "NSB", "%d", NSB);
    AddString(rows, "NSA_NSB", "%d", NSA_NSB);
    AddString(rows, "NPED", "%d", NPED);
    AddString(rows, "WINWIDTH", "%d", WINWIDTH);
  }
};

#endif
