#ifndef DAQ_DCAEN1290TDCHIT_H
#define DAQ_DCAEN1290TDCHIT_H

#include <DAQ/DDAQAddress.h>

/// One CAEN 1190/1290 TDC measurement: `edge` 0 leading, 1 trailing; `tdc_num`
/// the chip that measured it; `event_id` and `bunch_id` from that chip's header.
class DCAEN1290TDCHit : public DDAQAddress {
 public:
  MOTA_CLASS_NAME(DCAEN1290TDCHit)

  DCAEN1290TDCHit(uint32_t rocid = 0, uint32_t slot = 0, uint32_t channel = 0,
                  uint32_t itrigger = 0, uint32_t edge = 0, uint32_t tdc_num = 0,
                  uint32_t event_id = 0, uint32_t bunch_id = 0, uint32_t time = 0)
      : DDAQAddress(rocid, slot, channel, itrigger),
        edge(edge),
        tdc_num(tdc_num),
        event_id(event_id),
        bunch_id(bunch_id),
        time(time) {}

  void toStrings(Row& rows) const override {
    DDAQAddress::toStrings(rows);
    AddString(rows, "edge", "%d", edge);
    AddString(rows, "tdc_num", "%d", tdc_num);
    AddString(rows, "event_id", "%d", event_id);
    AddString(rows, "bunch_id", "%d", bunch_id);
    AddString(rows, "time", "%d", time);
  }

  uint32_t edge;
  uint32_t tdc_num;
  uint32_t event_id;
  uint32_t bunch_id;
  uint32_t time;
};

#endif
