#ifndef DAQ_DCAEN1290TDCCONFIG_H
#define DAQ_DCAEN1290TDCCONFIG_H

#include <DAQ/DDAQConfig.h>

#include <cstdint>

/// Match window width and offset of CAEN 1290 TDC modules.
/// Every parameter is `kNotReported` (0xFFFF) until the configuration bank reports it.
class DCAEN1290TDCConfig : public DDAQConfig {
 public:
  MOTA_CLASS_NAME(DCAEN1290TDCConfig)

  DCAEN1290TDCConfig(uint32_t rocid, uint32_t slot_mask) : DDAQConfig(rocid, slot_mask) {}

  uint16_t WINWIDTH = kNotReported;
  uint16_t WINOFFSET = kNotReported;

  void toStrings(Row& rows) const override {
    DDAQConfig::toStrings(rows);
    AddString(rows, "WINWIDTH", "%d", WINWIDTH);
    AddString(rows, "WINOFFSET", "%d", WINOFFSET);
  }
};

#endif
