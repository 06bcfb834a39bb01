#ifndef CERE_DCEREHIT_H
#define CERE_DCEREHIT_H

#include <MOTA/JObject.h>

/// A hit of one Cherenkov-counter sector, as the simulated-event source gives it.
class DCereHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DCereHit)

  int sector = 0;
  float pe = 0.0f;  ///< photo-electrons
  float t = 0.0f;   ///< ns

  void toStrings(Row& rows) const override {
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "pe", "%1.3f", pe);
    AddString(rows, "t", "%1.3f", t);
  }
};

#endif
