#ifndef TOF_DTOFPADDLEHIT_H
#define TOF_DTOFPADDLEHIT_H

#include <MOTA/JObject.h>

#include <limits>

/// One time-of-flight bar's hit, from its two ends or from one. The end values are 0 for a
/// missing end. The derived values (`meantime` to `dE`) are defined only when both end energies
/// are above threshold; otherwise they are NaN, and a NaN `meantime` means that the position
/// along the bar is unknown. Carries its end hits (`DTOFHit`) as associated objects.
class DTOFPaddleHit : public mota::JObject {
 public:
  MOTA_CLASS_NAME(DTOFPaddleHit)

  int orientation = 0;                                       ///< 0 vertical bars, 1 horizontal bars
  int bar = 0;                                               ///< from 1
  float t_north = 0.0f;                                      ///< ns
  float E_north = 0.0f;                                      ///< GeV
  float t_south = 0.0f;                                      ///< ns
  float E_south = 0.0f;                                      ///< GeV
  float meantime = std::numeric_limits<float>::quiet_NaN();  ///< crossing time, ns
  float timediff = std::numeric_limits<float>::quiet_NaN();  ///< (t_south - t_north) / 2, ns
  float pos = std::numeric_limits<float>::quiet_NaN();       ///< from the bar centre, + north, cm
  float dpos = std::numeric_limits<float>::quiet_NaN();      ///< cm
  float dE = std::numeric_limits<float>::quiet_NaN();        ///< attenuation-corrected, GeV

  void toStrings(Row& rows) const override {
    AddString(rows, "orientation", "%d", orientation);
    AddString(rows, "bar", "%d", bar);
    AddString(rows, "t_north", "%1.3f", t_north);
    AddString(rows, "E_north", "%1.3f", E_north);
    AddString(rows, "t_south", "%1.3f", t_south);
    AddString(rows, "E_south", "%1.3f", E_south);
    AddString(rows, "meantime", "%1.3f", meantime);
    AddString(rows, "timediff", "%1.3f", timediff);
    AddString(rows, "pos", "%1.3f", pos);
    AddString(rows, "dpos", "%1.3f", dpos);
    AddString(rows, "dE", "%1.3f", dE);
  }
};

#endif
