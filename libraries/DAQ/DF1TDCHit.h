#ifndef DAQ_DF1TDCHIT_H
#define DAQ_DF1TDCHIT_H

#include <DAQ/DDAQAddress.h>
#include <DAQ/DModuleType.h>

/// One F1 TDC measurement: `trig_time` from the chip's header word, `time` the
/// hit's count, `data_word` the hit word as read, `modtype` F1TDC32 (32-channel,
/// high resolution) or F1TDC48 (48-channel, low resolution).
class DF1TDCHit : public DDAQAddress {
 public:
  MOTA_CLASS_NAME(DF1TDCHit)

  DF1TDCHit(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0, uint32_t itrigger = 0,
            uint32_t trig_time = 0, uint32_t time = 0, uint32_t data_word = 0,
            MODULE_TYPE modtype = DModuleType::UNKNOWN)
      : DDAQAddress(rocid, slot, channel, itrigger),
        trig_time(trig_time),
        time(time),
        data_word(data_word),
        modtype(modtype) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "trig_time", "%d", trig_time);
    AddString(rows, "time", "%d", time);
    AddString(rows, "data_word", "0x%08x", data_word);
  }

  uint32_t trig_time;
  uint32_t time;
  uint32_t data_word;
  MODULE_TYPE modtype;
};

#endif
