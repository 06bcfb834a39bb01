#ifndef TPOL_DTPOLHIT_H
#define TPOL_DTPOLHIT_H

#include <MOTA/JObject.h>

/// Calibrated hit of one triplet-polarimeter sector: the pedestal-subtracted pulse integral (ADC
/// counts, no gain applied) and the calibrated ADC time. Carries its digitised hit.
class DTPOLHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTPOLHit)

  int sector = 0;       ///< 1 to 32
  int ring = 0;         ///< not measured by the sector read-out
  float dE = 0.0f;      ///< ADC counts
  float t = 0.0f;       ///< ns
  float t_fADC = 0.0f;  ///< ns
  bool has_sector = false;
  bool has_ring = false;

  void toStrings(Row& rows) const override {
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "ring", "%d", ring);
    AddString(rows, "dE", "%3.3f", dE);
    AddString(rows, "t", "%3.3f", t);
    AddString(rows, "t_fADC", "%3.3f", t_fADC);
    AddString(rows, "has_sector", "%d", static_cast<int>(has_sector));
    AddString(rows, "has_ring", "%d", static_cast<int>(has_ring));
  }
};

#endif
