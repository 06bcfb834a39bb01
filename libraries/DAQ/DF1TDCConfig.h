#ifndef DAQ_DF1TDCCONFIG_H
#define DAQ_DF1TDCCONFIG_H

#include <DAQ/DDAQConfig.h>

#include <cstdint>

/// Settings of F1 TDC modules: reference count, trigger window, trigger latency, high-speed
/// divider, bin size (ps) and reference clock divider.
/// Every parameter is `kNotReported` (0xFFFF) until the configuration bank reports it.
class DF1TDCConfig : public DDAQConfig {
 public:
  MOTA_CLASS_NAME(DF1TDCConfig)

  DF1TDCConfig(uint32_t rocid, uint32_t slot_mask) : DDAQConfig(rocid, slot_mask) {}

  uint16_t REFCNT = kNotReported;
  uint16_t TRIGWIN = kNotReported;
  uint16_t TRIGLAT = kNotReported;
  uint16_t HSDIV = kNotReported;
  uint16_t BINSIZE = kNotReported;
  uint16_t REFCLKDIV = kNotReported;

  void toStrings(Row& rows) const override {
    DDAQConfig::toStrings(rows);
    AddString(rows, "REFCNT", "%d", REFCNT);
    AddString(rows, "TRIGWIN", "%d", TRIGWIN);
    AddString(rows, "TRIGLAT", "%d", TRIGLAT);
    AddString(rows, "HSDIV", "%d", HSDIV);
    AddString(rows, "BINSIZE(ps)", "%d", BINSIZE);
    AddString(rows, "REFCLKDIV", "%d", REFCLKDIV);
  }
};

#endif
