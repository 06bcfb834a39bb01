#ifndef CDC_DCDCHIT_H
#define CDC_DCDCHIT_H

#include <MOTA/JObject.h>

/// Calibrated hit of one central-chamber straw: charge and time. Hits made from raw data carry
/// their digitised hit as associated object, `d` = 0, `itrack` = -1 and `ptype` = 0; truth hits
/// of simulated files carry the drift distance and the track.
class DCDCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DCDCHit)

  int ring = 0;    ///< 1 to 28
  int straw = 0;   ///< 1 to the ring's straw count
  float q = 0.0f;  ///< gain-scaled pulse integral above pedestal
  float t = 0.0f;  ///< ns
  float d = 0.0f;  ///< drift distance, cm
  int itrack = 0;
  int ptype = 0;

  void toStrings(Row& rows) const override {
    AddString(rows, "ring", "%d", ring);
    AddString(rows, "straw", "%d", straw);
    AddString(rows, "q", "%10.4e", q);
    AddString(rows, "t", "%6.1f", t);
    AddString(rows, "d", "%10.4e", d);
    AddString(rows, "itrack", "%d", itrack);
    AddString(rows, "ptype", "%d", ptype);
  }
};

#endif
