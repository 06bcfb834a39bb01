#ifndef START_COUNTER_DSCHIT_H
#define START_COUNTER_DSCHIT_H

#include <MOTA/JObject.h>

#include <limits>

/// Calibrated hit of one start-counter paddle. A hit made from an ADC pulse has `has_fADC` set,
/// its ADC time in `t_fADC` and its energy in `dE`; a joined TDC time sets `has_TDC`, `t_TDC`
/// (before the time-walk correction) and `t` (after it). A TDC-only hit has `dE` 0 and `t_fADC`
/// NaN. The hit carries its digitised hits as associated objects.
class DSCHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DSCHit)

  int sector = 0;   ///< 1 to 30
  float dE = 0.0f;  ///< a_scale * gain * pedestal-subtracted integral
  float t = 0.0f;   ///< ns
  float t_TDC = std::numeric_limits<float>::quiet_NaN();   ///< ns
  float t_fADC = std::numeric_limits<float>::quiet_NaN();  ///< ns
  float pulse_height = 0.0f;  ///< pulse peak above pedestal, ADC counts
  bool has_fADC = false;
  bool has_TDC = false;

  void toStrings(Row& rows) const override {
    AddString(rows, "sector", "%d", sector);
    AddString(rows, "dE", "%3.3f", dE);
    AddString(rows, "t", "%3.3f", t);
    AddString(rows, "t_TDC", "%3.3f", t_TDC);
    AddString(rows, "t_fADC", "%3.3f", t_fADC);
    AddString(rows, "has_fADC", "%d", static_cast<int>(has_fADC));
    AddString(rows, "has_TDC", "%d", static_cast<int>(has_TDC));
  }
};

#endif
