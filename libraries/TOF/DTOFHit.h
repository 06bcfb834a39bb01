#ifndef TOF_DTOFHIT_H
#define TOF_DTOFHIT_H

#include <MOTA/JObject.h>

#include <limits>

/// Calibrated hit of one end of one time-of-flight bar. Plane 0 holds the vertical bars, plane 1
/// the horizontal ones; end 0 is the north end, end 1 the south end. `t` is the walk-corrected
/// TDC time when a TDC time was joined, else the ADC time. A TDC-only hit has `dE` 0 and
/// `t_fADC` NaN.
class DTOFHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFHit)

  int plane = 0;
  int bar = 0;  ///< from 1
  int end = 0;
  float dE = 0.0f;                                         ///< GeV
  float t_fADC = std::numeric_limits<float>::quiet_NaN();  ///< ns
  float t_TDC = std::numeric_limits<float>::quiet_NaN();   ///< ns
  float t = 0.0f;                                          ///< ns
  bool has_fADC = false;
  bool has_TDC = false;

  void toStrings(Row& rows) const override {
    AddString(rows, "bar", "%d", bar);
    AddString(rows, "plane", "%d", plane);
    AddString(rows, "end", "%d", end);
    AddString(rows, "dE", "%12.4f", dE);
    AddString(rows, "t", "%12.4f", t);
    AddString(rows, "t_TDC", "%12.4f", t_TDC);
    AddString(rows, "t_fADC", "%12.4f", t_fADC);
  }
};

#endif
